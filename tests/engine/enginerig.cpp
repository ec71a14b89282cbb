/*
 * Test rig that runs a TelemetryEngine against a temporary data store with default settings, with
 * engine timers off so the test moves it forward by calling tick. Each open variant writes port
 * and speed lines into the settings, builds a link request and a link from them, hands the link to
 * the engine and starts comms. switchLine swaps the link without restarting comms. Trace and
 * warning signals are collected into lists, and small helpers read or edit Scan and Lookup records
 * by key.
 */
#include "enginerig.h"

#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "links/linkfactory.h"
#include "links/portmap.h"
#include "links/seriallink.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace nimbal::test {

using engine::TelemetryEngine;

void useTemporarySettings()
{
    // Static so the directory lives for the whole test process; pointing XDG_CONFIG_HOME at it
    // keeps config reads and writes inside it.
    static QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
}

EngineRig::EngineRig()
    : m_settings(store::SettingsList::defaults())
{
    m_engine = std::make_unique<TelemetryEngine>(m_data.store(), m_settings, m_data.folder().settingsFile());
    // With timers off, only tick() advances the engine, so a test controls every step.
    m_engine->setTimersEnabled(false);
    QObject::connect(m_engine.get(), &TelemetryEngine::traceLine, [this](const QString &line) { m_trace << line; });
    QObject::connect(m_engine.get(), &TelemetryEngine::warningLine,
                     [this](const QString &line) { m_warnings << line; });
}

EngineRig::~EngineRig()
{
    // The engine is destroyed explicitly first, before the store and settings it was built from.
    m_engine.reset();
}

QStringList EngineRig::warningLog() const
{
    QFile file(m_data.folder().warningLogFile());
    // A missing or unreadable log yields an empty list, so warningLogCount then returns 0.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int EngineRig::warningLogCount(const QString &text) const
{
    // Counts lines containing text as a substring; two logged lines holding "timeout" give 2.
    return int(warningLog().filter(text).size());
}

bool EngineRig::addLookup(const QString &sensorHandle, const QString &mode)
{
    store::Cursor lookup(store(), store::tables::Lookup);
    if (!lookup.open())
        return false;
    // Appends a new record with a fixed name and serial number; the result of post() tells whether
    // it was stored.
    lookup.append();
    lookup.setValue(engine::field::SensorHandle, sensorHandle);
    lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Test sensor"));
    lookup.setValue(engine::field::LookupSerialNumber, QStringLiteral("1234"));
    lookup.setValue(engine::field::LookupMode, mode);
    return lookup.post();
}

bool EngineRig::open(const QString &devicePath, QString *error)
{
    m_settings.setLine(store::SettingsList::kPortLine, QString::number(kPort));
    m_settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
    // Maps kPort to the given device, so the link built from the port line opens devicePath.
    const links::PortMap ports({{kPort, devicePath}}, {});
    const auto request = links::linkRequestFrom(m_settings, error);
    if (!request)
        return false;
    auto link = links::makeLink(*request, ports, error);
    if (!link)
        return false;
    // Each step returns false at its first failure, leaving any message in error from the link
    // helpers.
    m_engine->setLink(std::move(link), request->directLine());
    return m_engine->commsStart(error);
}

bool EngineRig::switchLine(const QString &devicePath, QString *error)
{
    const links::PortMap ports({{kPort, devicePath}}, {});
    const auto request = links::linkRequestFrom(m_settings, error);
    if (!request)
        return false;
    auto link = links::makeLink(*request, ports, error);
    // Unlike open(), the link is opened here and commsStart() is not called, so the running
    // session carries on over the new line.
    if (!link || !link->open())
        return false;
    m_engine->setLink(std::move(link), request->directLine());
    return true;
}

void EngineRig::tick(int replyWaitMs)
{
    const engine::EngineState &s = m_engine->state();
    const engine::ModemState &modem = m_engine->modem();
    // Wait counter value right after a command is sent: kDirectLineStart on a direct line with no
    // call active, otherwise 0.
    const int justSent = m_engine->isDirectLine() && !modem.autoDialCallActive && !modem.manualCallActive
                             ? TelemetryEngine::kDirectLineStart
                             : 0;
    // Blocks only when a command has just gone out and no reply is in yet; otherwise events are
    // processed once.
    if (s.commandOutstanding && s.waitCounter == justSent && !s.replyValid && !s.replyBad) {
        links::TcpLink *tcp = tcpLink();
        bool exchangeEnded = false;
        QMetaObject::Connection watch;
        // On a TCP link, the end of the exchange also ends the wait early.
        if (tcp)
            watch = QObject::connect(tcp, &links::TcpLink::exchangeFinished,
                                     [&exchangeEnded] { exchangeEnded = true; });
        const QDeadlineTimer deadline(replyWaitMs);
        // Events are processed at most 5 ms at a time so the reply flags and deadline are checked
        // often.
        while (!s.replyValid && !s.replyBad && !exchangeEnded && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Disconnecting stops the lambda from writing to exchangeEnded after this function
        // returns.
        QObject::disconnect(watch);
    } else {
        QCoreApplication::processEvents();
    }
    m_engine->tick();
}

bool EngineRig::tickUntil(const std::function<bool()> &pred, int maxTicks, int replyWaitMs)
{
    // The predicate is checked before each tick and once after the last, so maxTicks 3 gives at
    // most 3 ticks and 4 checks.
    for (int i = 0; i < maxTicks; ++i) {
        if (pred())
            return true;
        tick(replyWaitMs);
    }
    return pred();
}

QVariant EngineRig::scanValue(const QString &scanHandle, const QString &field)
{
    auto c = cursorOn(store::tables::Scan, scanHandle);
    // Returns a null QVariant when the table cannot be opened or the key is not found.
    return c ? c->value(field) : QVariant();
}

bool EngineRig::setScanValues(const QString &scanHandle, const QVariantMap &values)
{
    auto c = cursorOn(store::tables::Scan, scanHandle);
    if (!c || !c->edit())
        return false;
    // Each map key is used as a field name; nothing is written if edit() failed.
    for (auto it = values.begin(); it != values.end(); ++it)
        c->setValue(it.key(), it.value());
    return c->post();
}

std::unique_ptr<store::Cursor> EngineRig::cursorOn(const QString &file, const QString &key)
{
    auto c = std::make_unique<store::Cursor>(store(), file);
    if (!c->open() || !c->findKey(key))
        return nullptr;
    return c;
}

QStringList EngineRig::commandsSent() const
{
    QStringList out;
    for (const QString &line : m_trace) {
        if (line.startsWith(u'!'))
            out << line;
    }
    return out;
}

bool EngineRig::openInternet(const links::TcpTimeouts &timeouts, QString *error)
{
    // The internet port needs no PortMap entries; the caller's TCP timeouts replace those from the
    // request.
    m_settings.setLine(store::SettingsList::kPortLine, QString::number(store::SettingsList::kInternetPort));
    m_settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
    auto request = links::linkRequestFrom(m_settings, error);
    if (!request)
        return false;
    request->tcp = timeouts;
    auto link = links::makeLink(*request, links::PortMap(), error);
    if (!link)
        return false;
    // Session hooks are installed before the link is set and comms start.
    engine::installSessionHooks(*m_engine);
    m_engine->setLink(std::move(link), request->directLine());
    return m_engine->commsStart(error);
}

bool EngineRig::setInternetAddress(const QString &sensorHandle, const QString &host, int port)
{
    auto c = cursorOn(store::tables::Lookup, sensorHandle);
    if (!c || !c->edit())
        return false;
    c->setValue(engine::field::IpHost, host);
    c->setValue(engine::field::IpPort, port);
    return c->post();
}

bool EngineRig::openWithModem(const QString &directPath, const QString &modemPath, const links::ModemTimings &timings,
                              QString *error)
{
    m_settings.setLine(store::SettingsList::kPortLine, QString::number(kPort));
    m_settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
    // The modem line names COM plus kModemPort, which the port map sends to modemPath.
    m_settings.setLine(store::SettingsList::kModemLine, QStringLiteral("COM%1").arg(kModemPort));
    const links::PortMap ports({{kPort, directPath}, {kModemPort, modemPath}}, {});
    auto request = links::linkRequestFrom(m_settings, error);
    if (!request)
        return false;
    request->modemTimings = timings;
    auto link = links::makeLink(*request, ports, error);
    if (!link)
        return false;
    engine::installSessionHooks(*m_engine);
    m_engine->setLink(std::move(link), request->directLine());
    return m_engine->commsStart(error);
}

links::TcpLink *EngineRig::tcpLink() const
{
    // Null when the engine's link is not a TcpLink.
    return qobject_cast<links::TcpLink *>(m_engine->link());
}

} // namespace nimbal::test
