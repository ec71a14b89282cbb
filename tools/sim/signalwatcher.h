#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT, and optionally the end of standard input, into a Qt signal so that the
// simulator leaves its event loop and cleans up instead of dying inside a write.
namespace nimbal::sim {

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(bool watchStdin, QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void stopRequested(const QString &reason);

private:
    void onSignalPipe();
    void onStdin();

    QSocketNotifier *m_signalNotifier = nullptr;
    QSocketNotifier *m_stdinNotifier = nullptr;
};

} // namespace nimbal::sim
