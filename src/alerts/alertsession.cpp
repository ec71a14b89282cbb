/*
 * Connects the alert rules to the telemetry engine. install replaces three of the engine's hooks.
 * Each hook finds the sensor's lookup record, reads it into an AlertRecord and lets the pure rule
 * functions decide; it then hands mail and SMS requests to AlertSenders, which return at once. The
 * sensor's SensorClocks hold when an SMS and a lost-contact alert last went out, so the periods
 * hold across calls. One lookup cursor is opened on first use and reused after that.
 */
#include "alerts/alertsession.h"

#include "alerts/alertrecord.h"
#include "alerts/alertsenders.h"
#include "alerts/contactrules.h"
#include "alerts/exceedencerules.h"
#include "alerts/settingsfiles.h"
#include "engine/connectsteps.h"
#include "engine/decoding.h"
#include "engine/scanfields.h"
#include "engine/sensorlists.h"
#include "engine/telemetryengine.h"
#include "protocol/commands.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/settingslist.h"
#include "store/tables.h"

namespace nimbal::alerts {

namespace {

// This allowance is taken off the SMS period: with a 60-minute period an SMS is due again from 59
// min 55 s after the last one, so one sent at 59 min 56 s still goes out.
constexpr qint64 kSmsSlackMs = 5000;

QString addressOf(const QString &sensorHandle)
{
    return sensorHandle.left(protocol::kAddressLength);
}

} // namespace

QString sensorLabel(const QString &sensorHandle)
{
    return QStringLiteral("TN") + addressOf(sensorHandle);
}

AlertSession::AlertSession(engine::TelemetryEngine &engine, AlertSenders &senders, AlertSessionSettings settings,
                           AlertLog log)
    : m_engine(engine)
    , m_senders(senders)
    , m_settings(std::move(settings))
    , m_log(std::move(log))
{
}

AlertSession::~AlertSession() = default;

bool AlertSession::install()
{
    // Works on a copy of the engine's current hooks with only these three replaced, so any other
    // hooks stay; the answer from setHooks is returned.
    engine::EngineHooks hooks = m_engine.hooks();
    hooks.exceedence = [this](engine::EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                              const engine::ChannelValues &values) { evaluateExceedence(ctx, scan, setup, values); };
    hooks.lostContactRule = [this](store::Cursor &scan, engine::SensorClocks &clocks) {
        lostContactCheck(scan, clocks);
    };
    hooks.contactRestored = [this](store::Cursor &scan, engine::SensorClocks &clocks) { contactSeen(scan, clocks); };
    return m_engine.setHooks(std::move(hooks));
}

store::Cursor *AlertSession::findLookup(const QString &sensorHandle)
{
    // The cursor is opened on first use. On failure it is dropped, so the next call tries again
    // and logs the warning again.
    if (!m_lookup) {
        m_lookup = std::make_unique<store::Cursor>(m_engine.tableStore(), store::tables::Lookup);
        QString why;
        if (!m_lookup->open(&why)) {
            m_log.warn(QStringLiteral("Cannot open the alert settings (%1): %2").arg(store::tables::Lookup, why));
            m_lookup.reset();
            return nullptr;
        }
    }
    const QString key = engine::sensorHandleOf(sensorHandle);
    // An empty key never reaches findKey. A nullptr makes every rule return without alerting; the
    // exceedence rule still clears its flag.
    return !key.isEmpty() && m_lookup->findKey(key) ? m_lookup.get() : nullptr;
}

MailServer AlertSession::mailServer() const
{
    return mailServerFrom(m_settings.mailLines.value_or(QStringList()));
}

void AlertSession::sendMail(const QString &label, const QStringList &recipients, const QString &subject,
                            const QString &body)
{
    MailRequest request;
    request.sensorLabel = label;
    request.recipients = recipients;
    request.subject = subject;
    request.body = body;
    request.server = mailServer();
    request.tls = m_settings.mailTls;
    m_senders.sendMail(request);
}

bool AlertSession::sendSms(const QString &label, const QStringList &numbers, const QString &text)
{
    // With no numbers nothing is started, and false keeps the caller from moving the SMS clock.
    if (numbers.isEmpty())
        return false;
    SmsRequest request;
    request.mode = SmsRequest::Send;
    request.destination = numbers.join(u',');
    request.text = text;
    request.originator = label;
    m_senders.sendSms(request);
    return true;
}

void AlertSession::evaluateExceedence(engine::EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                      const engine::ChannelValues &values)
{
    const QString handle = scan.text(engine::field::SensorHandle);
    // Enters edit mode only from browse, so a row already being edited is not re-entered, then
    // stores the exceedence control flag.
    const auto writeFlag = [&scan](bool exceedence) {
        if (scan.state() == store::Cursor::State::Browse)
            scan.edit();
        scan.setValue(engine::field::control(engine::control::Exceedence), exceedence);
    };
    store::Cursor *lookup = findLookup(handle);
    if (!lookup) {
        writeFlag(false);
        return;
    }
    const AlertRecord record = alertRecordFrom(*lookup);

    ReadingChannels channels;
    // The formats the board shows the readings with (Latest n was written with them).
    const engine::ChannelScaling scaling = engine::ChannelScaling::read(scan, setup);
    // Channels 1 to 8 fill array slots 0 to 7; the setup field names, such as "Param 3", are
    // 1-based.
    for (int n = 1; n <= 8; ++n) {
        channels.pictures[n - 1] = scaling.unitString[n - 1];
        channels.values[n - 1] = values[n - 1];
        channels.present[n - 1] = scan.boolValue(engine::field::flag(n - 1));
        channels.names[n - 1] = setup.text(QStringLiteral("Param ") + QString::number(n));
    }
    WindRole role;
    const QString master = m_engine.settings().line(store::SettingsList::kWindMasterLine).trimmed();
    // A sensor is the wind master only when the settings name one and its handle key matches that
    // one; an empty master line makes no sensor master.
    role.master = !master.isEmpty() && engine::sensorHandleOf(handle) == engine::sensorHandleOf(master);
    role.slave = scan.boolValue(engine::field::WindSlave);
    role.offlineSampling = scan.boolValue(engine::field::control(engine::control::OfflineSampleRunning));

    const bool exceedence =
        alerts::evaluateExceedence(channels, record.thresholds, role, ctx.windMasterHeading).exceedence();
    const QString label = sensorLabel(handle);
    const QDateTime now = ctx.now();

    if (exceedence && record.emailAlerting) {
        // Fewer than four settings lines (host, port, account, password) get a warning, but the
        // mail is still handed to the sender.
        if (!m_settings.mailLines || m_settings.mailLines->size() < 4)
            m_log.warn(QStringLiteral("Couldn't find mail settings"));
        sendMail(label, record.emailAddresses, QStringLiteral("Dust exceedence alert"), record.emailMessage);
    }

    if (exceedence && record.smsAlerting) {
        engine::SensorClocks *clocks = m_engine.alertClocks(handle);
        // Minutes are converted to ms in 64 bits. A period of 0 makes every exceedence due, since
        // now is past the last SMS time minus 5 s.
        const qint64 periodMs = qint64(record.smsPeriodMinutes) * 60 * 1000;
        // With no clocks for the sensor, or before any SMS, an SMS is due; with no clocks its time
        // is also never recorded.
        const bool due = !clocks || !clocks->lastSmsAlert.isValid()
                         || now >= clocks->lastSmsAlert.addMSecs(periodMs - kSmsSlackMs);
        if (due) {
            if (record.smsMessage.isEmpty())
                m_log.warn(QStringLiteral("Error - SMS alert message is blank."));
            else if (record.smsNumbers.isEmpty())
                m_log.warn(QStringLiteral("Error - No SMS recipient numbers."));
            else if (sendSms(label, record.smsNumbers, record.smsMessage) && clocks)
                clocks->lastSmsAlert = now;
        }
    }

    // Written last, after the alerts have gone out.
    writeFlag(exceedence);
}

void AlertSession::lostContactCheck(store::Cursor &scan, engine::SensorClocks &clocks)
{
    const QString handle = scan.text(engine::field::SensorHandle);
    store::Cursor *lookup = findLookup(handle);
    if (!lookup)
        return;
    const AlertRecord record = alertRecordFrom(*lookup);
    // The time comes from the engine, because this hook gets no context.
    const QDateTime now = m_engine.now();
    const std::optional<QString> text = lostContactAlert(clocks, now, addressOf(handle),
                                                         scan.boolValue(engine::field::Sampling),
                                                         record.contactPeriodMinutes, record.contactRepeat);
    if (!text)
        return;
    const QString label = sensorLabel(handle);
    if (record.emailAlerting)
        sendMail(label, record.emailAddresses, QStringLiteral("Lost contact alert"), *text);
    // A lost-contact SMS also moves lastSmsAlert, so the exceedence SMS period counts from it too.
    if (record.smsAlerting && sendSms(label, record.smsNumbers, *text))
        clocks.lastSmsAlert = now;
    // This is set even when neither alert kind is on, so the repeat period and the
    // restored-contact alert still follow it.
    clocks.lastLostContactAlert = now;
}

void AlertSession::contactSeen(store::Cursor &scan, engine::SensorClocks &clocks)
{
    const QString handle = scan.text(engine::field::SensorHandle);
    store::Cursor *lookup = findLookup(handle);
    if (!lookup)
        return;
    const AlertRecord record = alertRecordFrom(*lookup);
    const QDateTime now = m_engine.now();
    const std::optional<QString> text = restoredContactAlert(clocks, now, addressOf(handle), record.contactRestore);
    if (!text)
        return;
    const QString label = sensorLabel(handle);
    if (record.emailAlerting)
        sendMail(label, record.emailAddresses, QStringLiteral("Contact restored"), *text);
    if (record.smsAlerting && sendSms(label, record.smsNumbers, *text))
        clocks.lastSmsAlert = now;
}

} // namespace nimbal::alerts
