#pragma once

#include "services/failurelog.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

// The alert mails and SMS on their way out. Each alert job is held here from its start until its
// outcome is in, for the whole run: the comms window (and the senders it made) may close while a
// job still talks to its server, and the job then ends here instead of being dropped. When the
// program stops, finish() waits for what is still on its way (a bounded time, with the event
// loop running) and then writes each alert not sent to the warning log by recipient and text.
namespace nimbal::alerts {

class TMailThread;
class TSMSThread;

class AlertOutbox : public QObject
{
    Q_OBJECT
public:
    // How long the program waits at its end for alerts on their way.
    static constexpr std::chrono::milliseconds kFinishLimit{15000};
    // How long it then waits for the sends it gave up on to end (they end within about a second).
    static constexpr std::chrono::milliseconds kCancelLimit{5000};

    // `log` is the warning log (and warning channel) of the data folder.
    explicit AlertOutbox(services::FailureLog log, QObject *parent = nullptr);
    // Alerts still held are logged as not sent, and their sends are cancelled.
    ~AlertOutbox() override;

    // Holds a started job (it becomes this object's child) until it reports. `reporter` reports
    // the job's outcome to the operator while it exists; a job that fails after its reporter has
    // gone is logged here instead.
    void hold(TMailThread *job, const QObject *reporter);
    void hold(TSMSThread *job, const QObject *reporter);

    // Alerts started and not reported yet.
    [[nodiscard]] int pending() const { return int(m_held.size()); }
    [[nodiscard]] bool finishing() const { return bool(m_done); }

    // Waits for the alerts on their way at most `limit`; then logs each one still on its way as
    // not sent, cancels its send and waits for it to end (at most kCancelLimit). Gateway calls
    // still running then (the credit query after each SMS) are cancelled too and given as long:
    // no worker should outlive the program. `done` is called once, from the event loop, never
    // inside this call. Nothing waits inside this call.
    void finish(std::function<void()> done, std::chrono::milliseconds limit = kFinishLimit);

    // "Sending N alerts..." ("alert" for one).
    [[nodiscard]] static QString sendingText(int count);

signals:
    // The number of alerts on their way changed.
    void pendingChanged(int count);

private:
    struct Held
    {
        QPointer<QObject> job;
        QPointer<const QObject> reporter;
        QString description; // "email to ...: text" or "SMS to ...: text"
        bool givenUp = false;
    };

    quint64 add(QObject *job, const QObject *reporter, QString description);
    void release(quint64 id, bool failed, const QString &why);
    void giveUp();
    void cancel(const Held &held) const;
    void endFinish();
    void checkWorkers();
    void callDone();

    services::FailureLog m_log;
    std::map<quint64, Held> m_held;
    quint64 m_next = 0;
    QTimer m_deadline;
    QTimer m_workers; // polls the gateway calls still running at the end
    QDeadlineTimer m_workersDeadline;
    std::function<void()> m_done;
};

} // namespace nimbal::alerts
