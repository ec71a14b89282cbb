#pragma once

#include "engine/telemetryengine.h"
#include "links/hayesmodem.h"
#include "links/tcplink.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "testdatafolder.h"

#include <QStringList>

#include <functional>
#include <memory>

// A data folder, settings and a telemetry engine on a serial device (a pseudo-terminal played by
// nimbal-sim or by the test), with the timers off so that the test drives every tick.
namespace nimbal::test {

class EngineRig
{
public:
    static constexpr int kPort = 7;

    EngineRig();
    ~EngineRig();

    [[nodiscard]] bool isValid() const { return m_data.isValid(); }
    [[nodiscard]] store::TableStore &store() { return m_data.store(); }
    [[nodiscard]] engine::TelemetryEngine &engine() { return *m_engine; }
    [[nodiscard]] store::SettingsList &settings() { return m_settings; }
    [[nodiscard]] const TestDataFolder &data() const { return m_data; }

    // A lookup record for a sensor (handle = address + "a").
    bool addLookup(const QString &sensorHandle, const QString &mode = QStringLiteral("Direct"));
    // Opens comms on `devicePath` (mapped to port 7). False with the engine's error.
    bool open(const QString &devicePath, QString *error = nullptr);
    // Moves the open session onto another device (as when the line is plugged into another
    // instrument): a new link on `devicePath`, opened and handed to the engine.
    bool switchLine(const QString &devicePath, QString *error = nullptr);

    // One scan tick. When the last tick sent a command and no answer is in yet, the events run
    // (up to replyWaitMs) until the answer is complete, as the real 150 ms between ticks would
    // (on a TCP link also until the exchange ended without a reply).
    void tick(int replyWaitMs = 1000);
    // Ticks until pred() holds; false after maxTicks ticks.
    bool tickUntil(const std::function<bool()> &pred, int maxTicks, int replyWaitMs = 1000);

    // The scan record of a handle, read fresh.
    [[nodiscard]] QVariant scanValue(const QString &scanHandle, const QString &field);
    bool setScanValues(const QString &scanHandle, const QVariantMap &values);
    [[nodiscard]] std::unique_ptr<store::Cursor> cursorOn(const QString &file, const QString &key);

    // Trace lines of commands sent ("!..."), in order.
    [[nodiscard]] QStringList commandsSent() const;
    [[nodiscard]] const QStringList &trace() const { return m_trace; }
    void clearTrace() { m_trace.clear(); }
    [[nodiscard]] const QStringList &warnings() const { return m_warnings; }
    // The lines of the data folder's warning log, where failures the operator must see go.
    [[nodiscard]] QStringList warningLog() const;
    // How many lines of the warning log contain `text`.
    [[nodiscard]] int warningLogCount(const QString &text) const;

    // Opens comms in internet mode (settings line 3 "-2") with the session's TCP hooks, so each
    // lookup record gets its connection. False with the engine's error.
    bool openInternet(const links::TcpTimeouts &timeouts = {}, QString *error = nullptr);
    // Host and port of a lookup record.
    bool setInternetAddress(const QString &sensorHandle, const QString &host, int port);
    [[nodiscard]] links::TcpLink *tcpLink() const;

    static constexpr int kModemPort = 8;
    // Opens comms on the direct line `directPath` (port 7) with the modem `modemPath` (port 8,
    // named "COM8" in settings line 14) and the session's hooks, so auto-dial calls are placed.
    bool openWithModem(const QString &directPath, const QString &modemPath, const links::ModemTimings &timings,
                       QString *error = nullptr);

private:
    TestDataFolder m_data;
    store::SettingsList m_settings;
    std::unique_ptr<engine::TelemetryEngine> m_engine;
    QStringList m_trace;
    QStringList m_warnings;
};

// Points QSettings at a private folder for the whole test run, so that no test reads or writes
// the user's own settings. Call once before anything uses QSettings.
void useTemporarySettings();

} // namespace nimbal::test
