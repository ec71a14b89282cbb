/*
 * Drives demo mode through three phases on a 500 ms timer. It first waits until the setup panel
 * has a comms session and asks that session to connect each sensor handle. It then checks the scan
 * table until every sensor is connected and idle or the timeout passes, presses Start All and
 * stops the timer.
 */
#include "setup/demodriver.h"

#include "setup/aboutform.h"
#include "store/cursor.h"
#include "store/tables.h"

namespace nimbal::setup {

namespace {
constexpr int kPollMs = 500;
constexpr int kIdleConnectedStep = 49;
} // namespace

DemoDriver::DemoDriver(TAboutForm &setupPanel, store::TableStore &store, QStringList sensorHandles, QObject *parent)
    : QObject(parent)
    , m_panel(&setupPanel)
    , m_store(store)
    , m_handles(std::move(sensorHandles))
    , m_scan(std::make_unique<store::Cursor>(store, store::tables::Scan))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &DemoDriver::poll);
    m_timer.start();
}

DemoDriver::~DemoDriver() = default;

bool DemoDriver::allConnectedAndIdle()
{
    // The scan cursor is opened on first use and kept open between polls.
    if (!m_scan->isOpen() && !m_scan->open())
        return false;
    for (const QString &handle : std::as_const(m_handles)) {
        // Each sensor's live record is keyed by its handle plus V, and refresh rereads it so the
        // values are current. A missing record means the sensor is not ready yet. With no handles
        // the check passes at once.
        if (!m_scan->findKey(handle + u'V') || !m_scan->refresh())
            return false;
        if (!m_scan->boolValue(QStringLiteral("Connected"))
            || m_scan->intValue(QStringLiteral("Connect Step")) != kIdleConnectedStep)
            return false;
    }
    return true;
}

void DemoDriver::poll()
{
    // The panel is held through a QPointer, so a destroyed panel reads as no session.
    CommsSession *session = m_panel ? m_panel->commsSession() : nullptr;
    switch (m_phase) {
    case Phase::WaitingForComms:
        if (!session)
            return;
        for (const QString &handle : std::as_const(m_handles))
            session->connectSensor(handle);
        if (!m_handles.isEmpty())
            session->showSensor(m_handles.constFirst());
        m_connectStarted = std::chrono::steady_clock::now();
        m_phase = Phase::Connecting;
        return;
    case Phase::Connecting:
        if (!session) {
            // The operator closed comms meanwhile; the demo leaves the rest to them.
            m_timer.stop();
            return;
        }
        // Starts when all sensors are ready or when the time since the connect requests reaches
        // the timeout, whichever comes first.
        if (!allConnectedAndIdle() && std::chrono::steady_clock::now() - m_connectStarted < m_connectTimeout)
            return;
        session->startAll();
        m_phase = Phase::Started;
        m_timer.stop();
        m_scan->close();
        emit samplingStarted();
        return;
    case Phase::Started:
        m_timer.stop();
        return;
    }
}

} // namespace nimbal::setup
