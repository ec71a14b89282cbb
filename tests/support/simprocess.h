#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running nimbal-sim for tests: started from NIMBAL_BIN_DIR, its first output line (the
// pseudo-terminal path in serial mode, the listening line in TCP mode) read before start()
// returns, and stopped with SIGTERM when the object goes away.
namespace nimbal::test {

class SimProcess
{
public:
    explicit SimProcess(QStringList arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    [[nodiscard]] static QString binary();

    // Starts it and waits for the first line; false (see error()) when it did not come.
    [[nodiscard]] bool start(int timeoutMs = 10000);
    // TCP mode on `sensors` consecutive free loopback ports; retries on a clash with another
    // program. The ports are basePort() .. basePort() + sensors - 1.
    [[nodiscard]] bool startTcp(int sensors, int timeoutMs = 10000);

    [[nodiscard]] QString firstLine() const { return m_firstLine; }
    [[nodiscard]] QString ptyPath() const { return m_firstLine; }
    [[nodiscard]] quint16 basePort() const { return m_basePort; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QProcess &process() { return m_process; }
    // Everything it wrote on standard error so far.
    [[nodiscard]] QByteArray standardError();

    // SIGTERM and wait; true when it ended by itself with exit code 0.
    bool stop(int timeoutMs = 5000);

private:
    QStringList m_arguments;
    QProcess m_process;
    QString m_firstLine;
    QString m_error;
    QByteArray m_stderr;
    quint16 m_basePort = 0;
};

} // namespace nimbal::test
