/*
 * Runs a job on a thread object it owns. reportProgress re-emits progress on the job's own thread
 * through a queued call, and destruction requests cancellation, waits for the thread and deletes
 * it.
 */
#include "transfer/backgroundjob.h"

#include <QMetaObject>

namespace nimbal::transfer {

BackgroundJob::BackgroundJob(QObject *parent)
    : QObject(parent)
{
}

BackgroundJob::~BackgroundJob()
{
    if (m_thread) {
        m_cancel.store(true);
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundJob::reportProgress(int value)
{
    QMetaObject::invokeMethod(
        this, [this, value] { emit progress(value); }, Qt::QueuedConnection);
}

void BackgroundJob::finishThread()
{
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
}

} // namespace nimbal::transfer
