// Handling of an accepted reply by connect step: what each step takes from the reply and which
// step follows.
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

constexpr int kPagerMessageLength = 90;

} // namespace

ReplyOutcome TelemetryEngine::handleRawCommandReply(int step, QByteArrayView reply)
{
    // Whatever came back is kept for the operator, and the step stays where it was.
    m_scan->setValue(field::PagerMessage, QString::fromLatin1(reply.first(std::min<qsizetype>(reply.size(), kPagerMessageLength))));
    if (step == 0 && m_check.kind() == 'Y')
        m_scan->setValue(field::OtherBits, QString::fromLatin1(protocol::textField(reply, 24, 16)));
    m_scan->setValue(field::NewCommand, 0);
    return ReplyOutcome::Accepted;
}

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
    if (row->repeat && !m_check.isRepeated())
        return ReplyOutcome::NotAccepted;

    int &next = m_state.nextStep;
    Cursor &scan = *m_scan;
    const auto goTo = [&next](int target) {
        next = target;
        return ReplyOutcome::Accepted;
    };
    const auto status = [&]() { return decodeStatus(m_ctx, scan, *m_setup, reply); };
    const auto statusTime = [&]() {
        scan.setValue(field::ResultsHandle, formatDateTime(u"hh:nn", now()));
    };

    switch (step) {
    case 1:
        storeReadingStatus(scan, reply);
        if (kind == '*')
            return goTo(0);
        if (kind == '0')
            return goTo(4);
        {
            QString why;
            switch (fileReading(m_ctx, scan, *m_setup, *m_sample, reply, &why)) {
            case FilingOutcome::Filed:
                return goTo(0);
            case FilingOutcome::NoSampleRecord:
                return goTo(100);
            case FilingOutcome::NoSeriesTable:
            case FilingOutcome::WriteFailed:
                trace(QStringLiteral("%1: reading not filed %2").arg(scan.text(field::SensorHandle), why));
                return ReplyOutcome::NotAccepted;
            }
        }
        return ReplyOutcome::NotAccepted;
    case 2:
        if (kind == 'F')
            return status().ok ? goTo(0) : ReplyOutcome::StrictMiss;
        {
            const auto otherBits = protocol::decodeOtherBits(reply);
            if (!otherBits)
                return ReplyOutcome::NotAccepted;
            const QString bits = QString::fromLatin1(*otherBits);
            scan.setValue(field::OtherBits, bits);
            if (!instrumentSampling(bits))
                return ReplyOutcome::Accepted; // not sampling yet: ask again
            QString why;
            if (!createSample(m_ctx, scan, *m_setup, *m_sample, true, now(), {}, &why)) {
                trace(QStringLiteral("%1: cannot create the sample: %2").arg(scan.text(field::SensorHandle), why));
                return ReplyOutcome::NotAccepted;
            }
            scan.setValue(field::Sampling, true);
            stamp();
            return goTo(1);
        }
    case 3:
        return goTo(2);
    case 4:
    case 100: {
        if (!status().ok)
            return ReplyOutcome::StrictMiss;
        if (instrumentSampling(scan.text(field::OtherBits)))
            return ReplyOutcome::Accepted; // still sampling: stop again
        endOnlineSample(m_ctx, scan, *m_sample);
        return goTo(step == 4 ? 3 : 50);
    }
    case 10:
    case 12:
        return goTo(50);
    case 13:
        return goTo(12);
    case 14:
        return goTo(13);
    case 50: {
        const StatusDecode d = status();
        if (!d.ok)
            return ReplyOutcome::StrictMiss;
        statusTime();
        return goTo(d.modeChanged ? 200 : 49);
    }
    case 51:
        computeLatest(m_ctx, scan, *m_setup, reply);
        return goTo(50);
    case 76: {
        const auto serviced = protocol::decodeServiceDateWords(reply);
        if (!serviced)
            return ReplyOutcome::StrictMiss;
        scan.setValue(field::Serviced, serviced->date());
        return goTo(50);
    }
    case 77: {
        const auto timeStep = protocol::decodeTimeStepWords(reply);
        if (!timeStep)
            return ReplyOutcome::StrictMiss;
        scan.setValue(field::TimeStep, int(*timeStep));
        return goTo(76);
    }
    case 78: {
        const auto block = decodeAlarmBlock(scan, reply);
        if (!block)
            return ReplyOutcome::NotAccepted;
        setAlarmBlock(scan.text(field::SensorHandle), *block);
        return goTo(77);
    }
    case 79: {
        const auto text = protocol::decodeTextReply(reply);
        if (!text)
            return ReplyOutcome::NotAccepted;
        scan.setValue(field::Location, QString::fromLatin1(text->first));
        return goTo(78);
    }
    case 80: {
        const StatusDecode d = status();
        if (!d.ok)
            return ReplyOutcome::StrictMiss;
        return goTo(m_setup->boolValue(field::HaveSettings) && !d.modeChanged ? 79 : 200);
    }
    case 83:
        return goTo(50);
    case 84:
    case 85:
    case 86:
    case 88:
    case 89:
        return goTo(step - 1);
    case 87:
        return goTo(86);
    case 90:
        scan.setValue(field::Sampling, false);
        return goTo(89);
    case 290:
        return goTo(300);
    case 301: {
        const auto runNumber = protocol::decodeRunNumber(reply);
        if (!runNumber)
            return ReplyOutcome::StrictMiss;
        scan.setValue(field::RunNumber, int(*runNumber) - 1);
        return goTo(300);
    }
    case 302:
        return goTo(49);
    case 303: {
        if (!status().ok)
            return ReplyOutcome::StrictMiss;
        statusTime();
        startAutoUpload();
        return goTo(302);
    }
    case 1012:
        return goTo(50);
    case 1013:
    case 1014:
    case 1015:
    case 1016:
        return goTo(step - 1);
    default:
        break;
    }

    if (step >= 180 && step <= 183)
        return storeReals(*m_setup, reply, step) ? goTo(step == 180 ? 80 : step - 1) : ReplyOutcome::StrictMiss;
    if (step >= 184 && step <= 200)
        return storeLabels(*m_setup, reply, step) ? goTo(step - 1) : ReplyOutcome::NotAccepted;
    if (step >= 295 && step <= 300) {
        if (!m_hooks.uploadReply)
            return ReplyOutcome::NotAccepted;
        UploadReply upload{scan, *m_setup, *m_sample, step, reply, m_check.isRepeated(), next};
        return m_hooks.uploadReply(upload);
    }
    return ReplyOutcome::NotAccepted;
}

void TelemetryEngine::startAutoUpload()
{
    QString why;
    if (!createUploadRecord(m_store, *m_scan, UploadKind::AutoDial, &why)) {
        trace(QStringLiteral("%1: cannot create the upload record: %2").arg(m_scan->text(field::SensorHandle), why));
        return;
    }
    m_scan->setValue(field::Uploading, true);
}

} // namespace nimbal::engine
