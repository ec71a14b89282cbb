#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace nimbal::transfer {

// Runs one piece of slow work (reading a large file, writing tables) on a thread of its own so
// the window keeps answering, and hands its result back on the window's thread. The job belongs
// to a window; when the window goes first, the job asks the work to stop and waits for it, so the
// work never outlives what it uses.
class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundJob(QObject *parent = nullptr);
    ~BackgroundJob() override;

    [[nodiscard]] bool isRunning() const { return m_thread != nullptr; }
    // Set while the work should stop early; the work polls it.
    [[nodiscard]] const std::atomic_bool &cancelFlag() const { return m_cancel; }
    void cancel() { m_cancel.store(true); }

    // Starts `work` on a new thread; `done` runs on this object's thread with its result. Only
    // one piece of work at a time: false when one is still running. The cancel flag is cleared.
    template<class Result>
    bool start(std::function<Result()> work, std::function<void(Result)> done)
    {
        if (m_thread)
            return false;
        m_cancel.store(false);
        auto result = std::make_shared<Result>();
        m_thread = QThread::create([work = std::move(work), result] { *result = work(); });
        connect(m_thread, &QThread::finished, this, [this, result, done = std::move(done)] {
            finishThread();
            done(std::move(*result));
        });
        m_thread->start();
        return true;
    }

    // Progress reported from the work's thread, delivered here on this object's thread.
    void reportProgress(int value);

signals:
    void progress(int value);

private:
    void finishThread();

    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
};

} // namespace nimbal::transfer
