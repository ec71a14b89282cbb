#include "alerts/mailthread.h"

#include "alerts/curlglobal.h"
#include "alerts/smtpsender.h"

#include <QPointer>
#include <QThread>

#include <memory>

namespace nimbal::alerts {

TMailThread::TMailThread(MailRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
}

TMailThread::~TMailThread() = default;

void TMailThread::start()
{
    if (m_started)
        return;
    m_started = true;

    auto outcome = std::make_shared<MailOutcome>();
    if (!ensureCurlGlobalInit()) {
        outcome->sensorLabel = m_request.sensorLabel;
        outcome->errorText = QStringLiteral("The mail client library cannot start");
        // Reported from the event loop like any other outcome, never from inside start().
        QMetaObject::invokeMethod(
            this, [this, outcome] { report(*outcome); }, Qt::QueuedConnection);
        return;
    }

    // The worker owns a copy of the request, and the QThread object deletes itself when the
    // worker ends, so destroying this object early leaves the send to finish on its own.
    QThread *worker = QThread::create(
        [request = m_request, outcome, cancel = m_cancel] { *outcome = sendMailAlert(request, cancel.get()); });
    worker->setObjectName(QStringLiteral("nimbal-mail"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Queued into this object's thread; the connection (and any outcome already posted) goes
    // away with this object, which is how an outcome for a closed window is dropped.
    connect(worker, &QThread::finished, this, [this, outcome] { report(*outcome); });
    worker->start();
}

void TMailThread::cancel()
{
    m_cancel->store(true);
}

void TMailThread::report(const MailOutcome &outcome)
{
    const QPointer<TMailThread> self(this);
    emit finished(outcome);
    if (self)
        deleteLater();
}

} // namespace nimbal::alerts
