#pragma once

#include "alerts/alertrequests.h"

#include <QObject>

#include <atomic>
#include <memory>

// One e-mail alert: the message is built and sent over SMTP with implicit TLS on a worker thread,
// and the outcome comes back on the thread that made the object. Each alert has its own object;
// several may run at once. The object deletes itself once it has reported.
namespace nimbal::alerts {

class TMailThread : public QObject
{
    Q_OBJECT
public:
    explicit TMailThread(MailRequest request, QObject *parent = nullptr);
    ~TMailThread() override;

    // Starts the worker and returns at once. finished() follows exactly once, unless the object
    // is destroyed first: the worker then ends on its own and its outcome is dropped.
    void start();

    [[nodiscard]] const MailRequest &request() const { return m_request; }

    // Asks a running send to give up (the program is ending): it ends within about a second,
    // reporting a failure as usual.
    void cancel();

signals:
    void finished(const nimbal::alerts::MailOutcome &outcome);

private:
    void report(const MailOutcome &outcome);

    MailRequest m_request;
    bool m_started = false;
    // Shared with the worker, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace nimbal::alerts
