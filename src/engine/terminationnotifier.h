#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM and SIGINT into a Qt signal delivered on the event loop (self-pipe), so that the
// program can end through its normal close path instead of dying mid-write. One instance at a
// time; the previous handlers come back when it is destroyed.
namespace nimbal::engine {

class TerminationNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TerminationNotifier(QObject *parent = nullptr);
    ~TerminationNotifier() override;

    [[nodiscard]] bool isValid() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace nimbal::engine
