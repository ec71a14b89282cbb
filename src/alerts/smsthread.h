#pragma once

#include "alerts/alertrequests.h"

#include <QObject>

#include <atomic>
#include <memory>

// One call to the SMS gateway (a credit query or a send), made over HTTPS on a worker thread; the
// outcome comes back on the thread that made the object. The object deletes itself once it has
// reported. It does not follow a send with the credit query: SmsService does.
namespace nimbal::alerts {

class TSMSThread : public QObject
{
    Q_OBJECT
public:
    explicit TSMSThread(SmsRequest request, QObject *parent = nullptr);
    ~TSMSThread() override;

    // Starts the worker and returns at once. finished() follows exactly once, unless the object
    // is destroyed first: the worker then ends on its own and its outcome is dropped.
    void start();

    [[nodiscard]] const SmsRequest &request() const { return m_request; }

    // Asks a running call to give up (the program is ending): it ends within about a second,
    // reporting its failure as usual.
    void cancel();

    // Workers of any object still busy with their call (for an orderly end of a run, and tests).
    [[nodiscard]] static int runningWorkers();
    // Asks every worker running now to give up (the program is ending); later ones are not
    // affected. Each ends within about a second, reporting its failure as usual.
    static void cancelRunning();

signals:
    void finished(const nimbal::alerts::SmsOutcome &outcome);

private:
    SmsRequest m_request;
    bool m_started = false;
    // Shared with the worker, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace nimbal::alerts
