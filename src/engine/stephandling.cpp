// Handling of an accepted reply by connect step: what each step takes from the reply and which
// step follows.
#include "engine/connectsteps.h"
#include "engine/decoding.h"
#include "engine/samples.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "engine/uploadrecord.h"

#include "common/datetimetext.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/replylayouts.h"
#include "store/cursor.h"

namespace nimbal::engine {

using store::Cursor;

namespace {

// Upper bound on the characters of a raw reply kept in the pager message field; a shorter reply is
// kept whole.
constexpr int kPagerMessageLength = 90;

} // namespace

ReplyOutcome TelemetryEngine::handleRawCommandReply(int step, QByteArrayView reply)
{
    // Whatever came back is kept for the operator, and the step stays where it was.
    m_scan->setValue(field::PagerMessage,
                     QString::fromLatin1(reply.first(std::min<qsizetype>(reply.size(), kPagerMessageLength))));
    // For a 'Y' reply to step 0, the 16 characters from offset 24 of the reply are also kept as
    // the other bits.
    if (step == 0 && m_check.kind() == 'Y')
        m_scan->setValue(field::OtherBits, QString::fromLatin1(protocol::textField(reply, 24, 16)));
    m_scan->setValue(field::NewCommand, 0);
    return ReplyOutcome::Accepted;
}

ReplyOutcome TelemetryEngine::handleAlarmBlockRead(QByteArrayView reply)
{
    // Only the block is kept: the calibration factors of this reply are the instrument's old
    // ones, and the record's may hold new ones waiting to be written.
    const protocol::StepCommand *row = protocol::stepCommand(step::ReadAlarmBlock);
    // Unlike handleReply, this path always checks the echo, whatever the row's echo flag says.
    if (!row || !row->accepts(m_check.kind()) || m_check.echo() != m_link->expectedEcho())
        return ReplyOutcome::NotAccepted;
    const auto text = protocol::decodeTextReply(reply);
    if (!text)
        return ReplyOutcome::NotAccepted;
    setAlarmBlock(m_scan->text(field::SensorHandle), text->first);
    return ReplyOutcome::Accepted; // the step stays; the next visit writes the block
}

// Checks a reply against its step's command row (accepted kind, echo, repeat), then handles it by
// step and moves m_state.nextStep through goTo. NotAccepted, StrictMiss and a bare Accepted leave
// the next step as it was; an upload hook may set it itself.
ReplyOutcome TelemetryEngine::handleReply(int step, QByteArrayView reply)
{
    const protocol::StepCommand *row = protocol::stepCommand(step);
    if (!row)
        return ReplyOutcome::NotAccepted;
    const char kind = m_check.kind();
    if (!row->accepts(kind))
        return ReplyOutcome::NotAccepted;
    if (row->echo && m_check.echo() != m_link->expectedEcho())
        return ReplyOutcome::NotAccepted;
    // A row flagged for repeat is answered Unrepeated until m_check reports the reply as repeated.
    if (row->repeat && !m_check.isRepeated())
        return ReplyOutcome::Unrepeated;

    int &next = m_state.nextStep;
    Cursor &scan = *m_scan;
    // goTo sets the next step and reports Accepted. A case that returns Accepted without goTo
    // keeps the current step, so the same step is visited again.
    const auto goTo = [&next](int target) {
        next = target;
        return ReplyOutcome::Accepted;
    };
    // Both lambdas work only when a case calls them; statusTime writes the current time as hours
    // and minutes into the results handle field.
    const auto status = [&]() { return decodeStatus(m_ctx, scan, *m_setup, reply); };
    const auto statusTime = [&]() { scan.setValue(field::ResultsHandle, formatDateTime(u"hh:nn", now())); };

    switch (step) {
    case step::ReadLatest:
        // A readings reply cut short would be filed as readings of 0 (scaled, often negative);
        // it is a miss, like any reply that does not hold its layout.
        if (kind == '1' && !protocol::decodeReadingsReply(reply))
            return ReplyOutcome::NotAccepted;
        storeReadingStatus(scan, reply);
        // The reading status is stored before the kind is looked at, so a '*' or '0' reply still
        // records it; only other kinds reach filing.
        if (kind == '*')
            return goTo(step::OnlineIdle);
        if (kind == '0')
            return goTo(step::StopThenStart);
        {
            QString why;
            // A missing sample record leads to stopping the sample. A missing series table or a
            // failed write is reported and the reply counts as a miss, so the step stays.
            switch (fileReading(m_ctx, scan, *m_setup, *m_sample, reply, &why)) {
            case FilingOutcome::Filed:
                return goTo(step::OnlineIdle);
            case FilingOutcome::NoSampleRecord:
                return goTo(step::StopSampling);
            case FilingOutcome::NoSeriesTable:
            case FilingOutcome::WriteFailed:
                fail(QStringLiteral("%1: reading not filed: %2").arg(scan.text(field::SensorHandle), why));
                return ReplyOutcome::NotAccepted;
            }
        }
        // Reached only when fileReading returns an outcome that the switch above does not handle.
        return ReplyOutcome::NotAccepted;
    case step::StartSampling:
        // An 'F' reply is decoded as a status: a good status returns to online idle, a bad one is
        // a strict miss.
        if (kind == 'F')
            return status().ok ? goTo(step::OnlineIdle) : ReplyOutcome::StrictMiss;
        {
            const auto otherBits = protocol::decodeOtherBits(reply);
            if (!otherBits)
                return ReplyOutcome::NotAccepted;
            const QString bits = QString::fromLatin1(*otherBits);
            scan.setValue(field::OtherBits, bits);
            if (!instrumentSampling(bits))
                return ReplyOutcome::Accepted; // not sampling yet: ask again
            QString why;
            const QString failureKey = scan.text(field::SensorHandle) + QStringLiteral(": sample creation");
            // The sample is created only once the other bits show the instrument sampling. The
            // failure key is per sensor, so failRecurring and failureEnded refer to the same
            // report.
            if (!createSample(m_ctx, scan, *m_setup, *m_sample, true, now(), {}, &why)) {
                // Asked again at the next visit with the same number; said once, its repeats counted.
                const QString text =
                    QStringLiteral("%1: cannot create the sample: %2").arg(scan.text(field::SensorHandle), why);
                failRecurring(failureKey, text);
                return ReplyOutcome::NotAccepted;
            }
            failureEnded(failureKey);
            scan.setValue(field::Sampling, true);
            stamp();
            return goTo(step::ReadLatest);
        }
    case step::SetClock:
        return goTo(step::StartSampling);
    case step::StopThenStart:
    case step::StopSampling: {
        if (!status().ok)
            return ReplyOutcome::StrictMiss;
        if (instrumentSampling(scan.text(field::OtherBits)))
            return ReplyOutcome::Accepted; // still sampling: stop again
        endOnlineSample(m_ctx, scan, *m_sample);
        // The two stop steps are handled alike and differ only in where they lead: StopThenStart
        // goes on to SetClock so sampling starts again, StopSampling goes to Status.
        return goTo(step == step::StopThenStart ? step::SetClock : step::Status);
    }
    case step::Erase:
    case step::OfflineStart:
        return goTo(step::Status);
    case step::OfflineSetClock:
        return goTo(step::OfflineStart);
    case step::OfflineStop:
        return goTo(step::OfflineSetClock);
    case step::Status: {
        const StatusDecode d = status();
        if (!d.ok)
            return ReplyOutcome::StrictMiss;
        statusTime();
        // A changed mode sends the session back through the description from DescriptionStart;
        // otherwise it goes to Idle.
        return goTo(d.modeChanged ? step::DescriptionStart : step::Idle);
    }
    case step::OfflineReadings:
        if (!protocol::decodeReadingsReply(reply))
            return ReplyOutcome::NotAccepted;
        computeLatest(m_ctx, scan, *m_setup, reply);
        return goTo(step::Status);
    case step::ReadServiceDate: {
        const auto serviced = protocol::decodeServiceDateWords(reply);
        if (!serviced)
            return ReplyOutcome::StrictMiss;
        scan.setValue(field::Serviced, serviced->date());
        return goTo(step::Status);
    }
    case step::ReadTimeStep: {
        const auto timeStep = protocol::decodeTimeStepWords(reply);
        if (!timeStep)
            return ReplyOutcome::StrictMiss;
        scan.setValue(field::TimeStep, int(*timeStep));
        return goTo(step::ReadServiceDate);
    }
    case step::ReadAlarmBlock: {
        const auto block = decodeAlarmBlock(scan, reply);
        if (!block)
            return ReplyOutcome::NotAccepted;
        setAlarmBlock(scan.text(field::SensorHandle), *block);
        return goTo(step::ReadTimeStep);
    }
    case step::ReadLocation: {
        const auto text = protocol::decodeTextReply(reply);
        if (!text)
            return ReplyOutcome::NotAccepted;
        scan.setValue(field::Location, QString::fromLatin1(text->first));
        return goTo(step::ReadAlarmBlock);
    }
    case step::ConnectStatus: {
        const StatusDecode d = status();
        if (!d.ok)
            return ReplyOutcome::StrictMiss;
        // With stored settings and an unchanged mode the description is skipped and the location
        // is read next; otherwise the description is read first.
        return goTo(m_setup->boolValue(field::HaveSettings) && !d.modeChanged ? step::ReadLocation
                                                                              : step::DescriptionStart);
    }
    case step::EndReconfiguration:
        return goTo(step::Status);
    case step::WriteTimeStep:
    case step::WriteOptionWord:
    case step::WriteFlags:
    case step::WriteLocation:
    case step::ReconfigureSetClock:
        // Each of these steps leads to the step numbered one below it, so this stretch runs as a
        // descending chain of step numbers.
        return goTo(step - 1);
    case step::WriteAlarmBlock:
        return goTo(step::WriteFlags);
    case step::ReconfigureStop:
        // Sampling is cleared in the scan record at the stop, before the clock is set.
        scan.setValue(field::Sampling, false);
        return goTo(step::ReconfigureSetClock);
    case step::UploadErase:
        return goTo(step::UploadNextSample);
    case step::UploadRunNumber: {
        const auto runNumber = protocol::decodeRunNumber(reply);
        const auto otherBits = protocol::decodeOtherBits(reply);
        if (!runNumber || !otherBits)
            return ReplyOutcome::StrictMiss;
        // The field holds one less than the run number the instrument reports; e.g. a reported 5
        // is stored as 4.
        scan.setValue(field::RunNumber, int(*runNumber) - 1);
        // The sample the instrument is storing now has its first rows in the memory the erase
        // would clear; the stored samples before it are fetched, the memory is left for a visit
        // after that sample has ended.
        if (instrumentSampling(QString::fromLatin1(*otherBits))
            && scan.boolValue(field::control(control::EraseAfterUpload))) {
            scan.setValue(field::control(control::EraseAfterUpload), false);
            // The warning is keyed by the six-character sensor handle and carries the run number
            // as reported, not the stored value one less.
            keepMemoryWarning(sensorHandleOf(scan.text(field::SensorHandle)), int(*runNumber));
        }
        return goTo(step::UploadNextSample);
    }
    case step::AutoDialSetClock:
        return goTo(step::Idle);
    case step::AutoDialStatus: {
        if (!status().ok)
            return ReplyOutcome::StrictMiss;
        statusTime();
        // If the upload record cannot be created, only the failure is reported: the step still
        // moves on to AutoDialSetClock.
        startAutoUpload();
        return goTo(step::AutoDialSetClock);
    }
    case step::SecondsWriteOptionWord:
        return goTo(step::Status);
    case step::SecondsWriteRegister:
    case step::SecondsStart:
    case step::SecondsSetClock:
    case step::SecondsStop:
        return goTo(step - 1);
    default:
        break;
    }

    // Description real-value chunks count downward: the last chunk leads to ConnectStatus and
    // every other chunk to the one numbered below it. A real chunk that will not store is a strict
    // miss, while a label chunk that will not store is only NotAccepted.
    if (step::isDescriptionReals(step)) {
        return storeReals(*m_setup, reply, step)
                   ? goTo(step == step::DescriptionLastChunk ? step::ConnectStatus : step - 1)
                   : ReplyOutcome::StrictMiss;
    }
    if (step::isDescriptionLabels(step))
        return storeLabels(*m_setup, reply, step) ? goTo(step - 1) : ReplyOutcome::NotAccepted;
    // Upload reads go to the upload hook together with a reference to the next step, so the hook
    // chooses the following step itself; with no hook installed the reply is refused.
    if (step::isUploadRead(step)) {
        if (!m_hooks.uploadReply)
            return ReplyOutcome::NotAccepted;
        UploadReply upload{m_ctx, scan, *m_setup, *m_sample, step, reply, m_check.isRepeated(), next};
        upload.trace = [this](const QString &line) { trace(line); };
        return m_hooks.uploadReply(upload);
    }
    return ReplyOutcome::NotAccepted;
}

void TelemetryEngine::startAutoUpload()
{
    QString why;
    // Uploading is flagged only when the upload record was created.
    if (!createUploadRecord(m_ctx, *m_scan, UploadKind::AutoDial, &why)) {
        fail(QStringLiteral("%1: cannot create the upload record: %2").arg(m_scan->text(field::SensorHandle), why));
        return;
    }
    m_scan->setValue(field::Uploading, true);
}

} // namespace nimbal::engine
