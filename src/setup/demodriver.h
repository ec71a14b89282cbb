#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::setup {

class TAboutForm;

// Plays the operator's first minute in demo mode: once the setup panel has opened comms on the
// simulator, it connects every demo sensor in the comms window and, when all of them report
// back connected and idle (or the wait is over), presses Start All so that online samples start.
class DemoDriver : public QObject
{
    Q_OBJECT
public:
    DemoDriver(TAboutForm &setupPanel, store::TableStore &store, QStringList sensorHandles, QObject *parent = nullptr);
    ~DemoDriver() override;

    enum class Phase { WaitingForComms, Connecting, Started };
    [[nodiscard]] Phase phase() const { return m_phase; }

    // How long the driver waits for the slowest sensor before starting the connected ones.
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // One look at the comms state; the driver's timer calls it, tests may too.
    void poll();

signals:
    void samplingStarted();

private:
    [[nodiscard]] bool allConnectedAndIdle();

    QPointer<TAboutForm> m_panel;
    store::TableStore &m_store;
    QStringList m_handles;
    std::unique_ptr<store::Cursor> m_scan;
    QTimer m_timer;
    Phase m_phase = Phase::WaitingForComms;
    std::chrono::milliseconds m_connectTimeout{90000};
    std::chrono::steady_clock::time_point m_connectStarted;
};

} // namespace nimbal::setup
