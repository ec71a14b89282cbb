#pragma once

#include "alerts/alertrequests.h"

#include <QObject>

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

signals:
    void finished(const nimbal::alerts::MailOutcome &outcome);

private:
    void report(const MailOutcome &outcome);

    MailRequest m_request;
    bool m_started = false;
};

} // namespace nimbal::alerts
