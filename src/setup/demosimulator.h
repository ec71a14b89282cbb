#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace nimbal::setup {

// The instrument simulator that demo mode runs in the background: nimbal-sim from the program's
// own folder, with its default network on a new pseudo-terminal. It ends with this object, and
// also when the program dies without cleaning up (it is told to stop when its parent goes and
// when its standard input closes).
class DemoSimulator : public QObject
{
    Q_OBJECT
public:
    explicit DemoSimulator(QString program = defaultProgram(), QObject *parent = nullptr);
    ~DemoSimulator() override;

    // nimbal-sim beside the running program.
    [[nodiscard]] static QString defaultProgram();

    // The addresses of the simulated sensors (nimbal-sim --list); empty with *error on failure.
    [[nodiscard]] QStringList listSensors(QString *error = nullptr) const;

    // Starts the simulator and waits (at most timeoutMs) for the device path it serves.
    [[nodiscard]] bool start(QString *error = nullptr, int timeoutMs = 10000);
    void stop();

    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] const QString &devicePath() const { return m_devicePath; }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }

private:
    QString m_program;
    QProcess m_process;
    QString m_devicePath;
};

} // namespace nimbal::setup
