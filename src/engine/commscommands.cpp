/*
 * Carries out the operator's sensor commands against the scan and lookup tables. Each
 * single-sensor command finds the live record with findLive, checks the command rules with
 * allowed, asks the Prompter where a confirmation is needed, and then writes a new ConnectStep and
 * a few flags into the record through post. connectSensor instead builds a fresh live record from
 * the lookup record, and the All commands walk the whole scan table. Every command reports through
 * a CommandResult carrying the failure text.
 */
#include "engine/commscommands.h"

#include "engine/commandrules.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "engine/uploadrecord.h"
#include "protocol/fields.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/lookuprules.h"
#include "store/tables.h"

namespace nimbal::engine {

using store::Cursor;

namespace {

constexpr int kMaxPort = 65535;
constexpr quint32 kSecondsBit = 0x0800;

bool validPort(int port)
{
    return port >= 1 && port <= kMaxPort;
}

// Clears the Live flag of the sample named by resultsHandle; false when the handle is empty, the
// table does not open, no such sample exists, it is already not live, or the save fails, in which
// case the edit is cancelled.
bool endLiveSample(store::TableStore &tables, const QString &resultsHandle)
{
    Cursor sample(tables, store::tables::Sample);
    if (resultsHandle.isEmpty() || !sample.open() || !sample.findKey(resultsHandle) || !sample.boolValue(field::Live))
        return false;
    sample.edit();
    sample.setValue(field::Live, false);
    if (sample.post())
        return true;
    sample.cancel();
    return false;
}

} // namespace

HostAndPort normaliseHost(const QString &hostText, int storedPort)
{
    // Blanks around a pasted address are never part of a host name.
    QString host = hostText.trimmed();
    const qsizetype scheme = host.indexOf(QLatin1String("//"));
    if (scheme >= 0)
        host = host.mid(scheme + 2);
    const qsizetype path = host.indexOf(u'/');
    if (path >= 0)
        host.truncate(path);
    int port = 0;
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        port = host.mid(colon + 1).trimmed().toInt(&ok);
        if (!ok)
            port = 0;
        host.truncate(colon);
    }
    if (!validPort(port))
        port = validPort(storedPort) ? storedPort : store::kDefaultIpPort;
    return {host, port};
}

bool secondsInterval(const QString &otherBits)
{
    bool ok = false;
    // Characters 12 to 15 are read as one hex word; a shorter or non-hex text fails toUInt and
    // gives false. "0800" there sets kSecondsBit and gives true.
    const quint32 word = otherBits.mid(12, 4).toUInt(&ok, 16);
    return ok && (word & kSecondsBit) != 0;
}

QString secondsIntervalQuestion(int timeStep)
{
    // A timeStep of 1 reads "1 minute"; any other value takes the plural, as in "5 minutes".
    return QStringLiteral("Can't do online sampling in seconds\r\nStorage interval will revert to ")
           + QString::number(timeStep) + QStringLiteral(" minute") + (timeStep == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral("\r\n\r\nStill start sampling?");
}

CommsCommands::CommsCommands(TelemetryEngine &engine)
    : m_engine(engine)
{
}

CommandResult CommsCommands::findLive(Cursor &live, const QString &sensorHandle)
{
    QString why;
    if (!live.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the scan table: ") + why);
    // A handle shorter than kSensorHandleLength is reported as not connected, the same as one with
    // no live record; on success the cursor stands on that record.
    if (sensorHandle.size() < kSensorHandleLength || !live.findKey(liveHandleOf(sensorHandle)))
        return CommandResult::fail(QStringLiteral("%1 is not connected").arg(sensorHandle));
    return CommandResult::ok();
}

CommandResult CommsCommands::allowed(const Cursor &live, SensorCommand command)
{
    // Hold comes from the engine's modem flags, and the refusal names the sensor by sensorHandleOf
    // of the stored handle.
    const QString why = commandRefusal(command, commandStateOf(live, m_engine.modem().hold),
                                       sensorHandleOf(live.text(field::SensorHandle)));
    return why.isEmpty() ? CommandResult::ok() : CommandResult::fail(why);
}

CommandResult CommsCommands::post(Cursor &cursor)
{
    if (cursor.post())
        return CommandResult::ok();
    // The error text is taken before cancel discards the pending edit.
    const QString why = cursor.lastError();
    cursor.cancel();
    return CommandResult::fail(QStringLiteral("Cannot save the record: ") + why);
}

CommandResult CommsCommands::connectSensor(const QString &sensorHandle)
{
    store::TableStore &tables = m_engine.tableStore();
    Cursor lookup(tables, store::tables::Lookup);
    QString why;
    if (!lookup.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the lookup table: ") + why);
    if (!lookup.findKey(sensorHandleOf(sensorHandle)))
        return CommandResult::fail(QStringLiteral("%1 is not a known sensor").arg(sensorHandle));
    // A lookup record whose serial number is 0000 is refused before anything is changed.
    if (lookup.text(field::LookupSerialNumber).trimmed() == QLatin1String("0000"))
        return CommandResult::fail(
            QStringLiteral("%1 stands for no instrument and cannot be connected").arg(sensorHandle));
    const QString handle = lookup.text(field::SensorHandle);

    // 1. The lookup record follows the link in use.
    const QString mode = lookup.text(field::LookupMode).trimmed();
    // Over a network link the lookup record is switched to Internet and its host and port are
    // normalised; over the serial link an Internet record goes back to Direct, and any other mode
    // is left as it is.
    if (!m_engine.serialMode()) {
        lookup.edit();
        lookup.setValue(field::LookupMode, QStringLiteral("Internet"));
        const QString hostText = lookup.text(field::IpHost);
        const HostAndPort hp = normaliseHost(hostText, lookup.intValue(field::IpPort));
        // The host is rewritten only when normalising changed it, but the port is always written
        // back, so a bad stored port is replaced by the fallback.
        if (hp.host != hostText)
            lookup.setValue(field::IpHost, hp.host);
        lookup.setValue(field::IpPort, hp.port);
        if (CommandResult r = post(lookup); !r.done)
            return r;
    } else if (mode == QLatin1String("Internet")) {
        lookup.edit();
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        if (CommandResult r = post(lookup); !r.done)
            return r;
    }

    // 2. An existing live record gives only its wind settings to the new one.
    Cursor live(tables, store::tables::Scan);
    if (!live.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the scan table: ") + why);
    bool windSlave = false;
    double windMinimum = 0.0;
    // Only WindSlave and WindMinimum carry over; every other field is reset on the new record.
    if (live.findKey(liveHandleOf(handle))) {
        windSlave = live.boolValue(field::WindSlave);
        windMinimum = live.realValue(field::WindMinimum);
        // The new record no longer samples, so its online sample must not stay marked live.
        if (live.boolValue(field::Sampling))
            endLiveSample(tables, live.text(field::ResultsHandle));
        // The old record is deleted before the new one is appended, since both use the same
        // liveHandleOf key.
        if (!live.deleteRecord())
            return CommandResult::fail(QStringLiteral("Cannot replace the live record: ") + live.lastError());
    }

    // 3. The new live record starts the connect sequence.
    const QString lookupMode = lookup.text(field::LookupMode).trimmed();
    // The phone text starts with the fourth character of the lookup port, then "9600" for PC Link
    // or "1200" for Telemetry before the number; a "2" there gives "29600" plus the number. Those
    // two modes also set AutoDialState 4, the state the dialer's autoDial works on.
    QString phone = lookup.text(field::LookupPort).mid(3, 1);
    int autoDial = 0;
    if (lookupMode == QLatin1String("PC Link")) {
        phone += QStringLiteral("9600") + lookup.text(field::LookupPhoneNumber);
        autoDial = 4;
    } else if (lookupMode == QLatin1String("Telemetry")) {
        phone += QStringLiteral("1200") + lookup.text(field::LookupPhoneNumber);
        autoDial = 4;
    }
    live.append();
    live.setValue(field::SensorHandle, liveHandleOf(handle));
    live.setValue(field::NewCommand, 0);
    live.setValue(field::Connected, false);
    live.setValue(field::Sampling, false);
    live.setValue(field::Uploading, false);
    for (int n = 1; n <= 5; ++n)
        live.setValue(field::control(n), false);
    live.setValue(field::PagerNumber, 0);
    live.setValue(field::alarm(3), 0.0);
    live.setValue(field::alarm(4), 360.0);
    live.setValue(field::WindSlave, windSlave);
    live.setValue(field::WindMinimum, windMinimum);
    live.setValue(field::AutoDialState, autoDial);
    live.setValue(field::DialCountDown, 0);
    live.setValue(field::PhoneNumber, phone);
    live.setValue(field::Misses, 0);
    live.setValue(field::ConnectStep, step::ConnectStatus);
    return post(live);
}

CommandResult CommsCommands::startOnline(const QString &sensorHandle, services::Prompter &prompter)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::StartOnline); !r.done)
        return r;
    // The question is asked only for a seconds interval; declining leaves the record unchanged.
    if (secondsInterval(live.text(field::OtherBits))
        && !prompter.question(secondsIntervalQuestion(live.intValue(field::TimeStep))))
        return CommandResult::fail(QStringLiteral("Not started"));
    // The alert clocks are reset before the step is saved, so they stay reset even if the save
    // fails.
    m_engine.resetAlertClocks(sensorHandle);
    live.edit();
    live.setValue(field::ConnectStep, step::StopThenStart);
    return post(live);
}

CommandResult CommsCommands::startAll()
{
    // All alert clocks are reset first, even when the scan table then fails to open. No command
    // rules are checked: every connected record gets the step, and the walk stops at the first
    // failed save, keeping the records already changed.
    m_engine.resetAllAlertClocks();
    Cursor scan(m_engine.tableStore(), store::tables::Scan);
    QString why;
    if (!scan.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the scan table: ") + why);
    for (bool more = scan.first(); more; more = scan.next()) {
        if (!scan.boolValue(field::Connected))
            continue;
        scan.edit();
        scan.setValue(field::ConnectStep, step::StopThenStart);
        if (CommandResult r = post(scan); !r.done)
            return r;
    }
    return CommandResult::ok();
}

CommandResult CommsCommands::stop(const QString &sensorHandle)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::Stop); !r.done)
        return r;
    // noteStopped runs before the edit, so it takes effect even if the save fails.
    m_engine.noteStopped(sensorHandle);
    live.edit();
    live.setValue(field::ConnectStep, step::StopSampling);
    live.setValue(field::Misses, 1);
    return post(live);
}

CommandResult CommsCommands::stopAll()
{
    Cursor scan(m_engine.tableStore(), store::tables::Scan);
    QString why;
    if (!scan.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the scan table: ") + why);
    for (bool more = scan.first(); more; more = scan.next()) {
        // Every record is noted as stopped, sampling or not; only the sampling ones get the stop
        // step.
        m_engine.noteStopped(scan.text(field::SensorHandle));
        if (!scan.boolValue(field::Sampling))
            continue;
        scan.edit();
        scan.setValue(field::ConnectStep, step::StopSampling);
        if (CommandResult r = post(scan); !r.done)
            return r;
    }
    return CommandResult::ok();
}

CommandResult CommsCommands::startUploadOn(Cursor &live)
{
    QString why;
    if (!createUploadRecord(m_engine.context(), live, UploadKind::Operator, &why))
        return CommandResult::fail(QStringLiteral("Cannot create the upload record: ") + why);
    // The cursor was moved by nothing but its own table changing; make sure it is on the live
    // record before marking it.
    const QString handle = live.text(field::SensorHandle);
    if (!live.findKey(handle))
        return CommandResult::fail(QStringLiteral("%1 is not connected").arg(handle));
    live.edit();
    // Uploading is set only once the upload record exists, so a failed creation leaves the record
    // unmarked.
    live.setValue(field::Uploading, true);
    return post(live);
}

CommandResult CommsCommands::upload(const QString &sensorHandle)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::Upload); !r.done)
        return r;
    return startUploadOn(live);
}

CommandResult CommsCommands::getAll()
{
    Cursor scan(m_engine.tableStore(), store::tables::Scan);
    QString why;
    if (!scan.open(&why))
        return CommandResult::fail(QStringLiteral("Cannot open the scan table: ") + why);
    // Collect first: creating upload records adds rows to the table being walked.
    QStringList handles;
    for (bool more = scan.first(); more; more = scan.next()) {
        const QString handle = scan.text(field::SensorHandle);
        // The same test as the Upload rule's runNum of at least 2 and not uploading, without its
        // connected and dialling checks; upload records themselves are skipped.
        if (!scan.boolValue(field::Uploading) && scan.intValue(field::RunNumber) > 1 && !isUploadHandle(handle))
            handles << handle;
    }
    for (const QString &handle : handles) {
        // A handle whose record is gone by now is skipped; the first failed upload stops the rest.
        if (!scan.findKey(handle))
            continue;
        if (CommandResult r = startUploadOn(scan); !r.done)
            return r;
    }
    return CommandResult::ok();
}

CommandResult CommsCommands::erase(const QString &sensorHandle, services::Prompter &prompter)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::Erase); !r.done)
        return r;
    // The confirmation comes after the rule check, so a refused erase never asks.
    if (!prompter.question(kEraseQuestion))
        return CommandResult::fail(QStringLiteral("Not erased"));
    live.edit();
    live.setValue(field::ConnectStep, step::Erase);
    return post(live);
}

CommandResult CommsCommands::remove(const QString &sensorHandle)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::Remove); !r.done)
        return r;
    live.edit();
    live.setValue(field::ConnectStep, step::Remove);
    live.setValue(field::AutoDialState, autodial::NotDialled);
    CommandResult result = post(live);
    // With an auto-dial sensor the call is ended too (its failure does not matter).
    Cursor lookup(m_engine.tableStore(), store::tables::Lookup);
    // The hang-up runs only after the save succeeded, only for a Telemetry or PC Link sensor, and
    // only when the engine has a hangUp hook; a lookup table that fails to open just skips it.
    if (result.done && lookup.open() && lookup.findKey(sensorHandleOf(sensorHandle))) {
        const QString mode = lookup.text(field::LookupMode).trimmed();
        if ((mode == QLatin1String("Telemetry") || mode == QLatin1String("PC Link")) && m_engine.hooks().hangUp)
            m_engine.hooks().hangUp();
    }
    return result;
}

CommandResult CommsCommands::startOffline(const QString &sensorHandle)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::StartOffline); !r.done)
        return r;
    live.edit();
    // A seconds interval takes the SecondsStop step, any other the OfflineStop step.
    live.setValue(field::ConnectStep,
                  secondsInterval(live.text(field::OtherBits)) ? step::SecondsStop : step::OfflineStop);
    return post(live);
}

CommandResult CommsCommands::view(const QString &sensorHandle)
{
    Cursor live(m_engine.tableStore(), store::tables::Scan);
    if (CommandResult r = findLive(live, sensorHandle); !r.done)
        return r;
    if (CommandResult r = allowed(live, SensorCommand::View); !r.done)
        return r;
    // View toggles control 5: from off it selects the offline readings and their step, from on it
    // returns to the Status step; the eight latest values are cleared either way.
    const bool readings = !live.boolValue(field::control(5));
    live.edit();
    live.setValue(field::control(5), readings);
    for (int n = 1; n <= 8; ++n)
        live.setValue(field::latest(n), QString());
    live.setValue(field::ConnectStep, readings ? step::OfflineReadings : step::Status);
    // A sensor with any positive AutoDialState is put back to 4, the state autoDial works on; a
    // state of 0 stays 0.
    if (live.intValue(field::AutoDialState) > 0)
        live.setValue(field::AutoDialState, 4);
    return post(live);
}

} // namespace nimbal::engine
