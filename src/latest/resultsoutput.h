#pragma once

#include "latest/boardrows.h"
#include "links/portmap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The board's output of the latest readings to a serial port, for a display or a logger that
// follows them: one line per sampling sensor, the port opened only for the moment of each line.
namespace nimbal::latest {

// The line for one row at `now`: the date-time ("dd/mm/yy hh:nn:ss", the time left out at
// midnight), then, each after ", ", characters 1-6 of the handle, the location and the pairs
// Name n, Latest n for n = 1..8; CR LF at the end. Nineteen fields, empty ones included.
[[nodiscard]] QByteArray outputLine(const BoardRow &row, const QDateTime &now);

inline const QString kNoOutputPortText = QStringLiteral("No output port selected");
inline const QString kCouldntOpenOutputText = QStringLiteral("Couldn't open output port");
inline const QString kOutputBusyText = QStringLiteral("Output port is busy");
inline const QString kOutputProblemText = QStringLiteral("Problem with output port");

// One output pass at a time over a snapshot of the board's rows. A pass asked for while one runs
// waits for it to end; only the newest such snapshot is kept, since it supersedes the others.
// Every wait runs on the event loop, so the board stays live while a line goes out.
class ResultsOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{55};
    static constexpr int kOpenTicks = 4;
    static constexpr int kWriteTicks = 20;
    static constexpr int kCloseTicks = 2;
    // A line that has still not left the port this long after it was written is given up.
    static constexpr int kDrainLimitTicks = 200;
    static constexpr qint32 kBaud = 9600;

    explicit ResultsOutput(std::function<links::PortMap()> portMap, QObject *parent = nullptr);
    ~ResultsOutput() override;

    void setTick(std::chrono::milliseconds tick) { m_tick = tick; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The port number lines go to (0: none chosen); read when each line is opened.
    void setPortNumber(int number) { m_portNumber = number; }
    [[nodiscard]] int portNumber() const { return m_portNumber; }

    // Writes one line for every sampling row; the rows that are not sampling are passed over.
    void startPass(const QList<BoardRow> &rows);
    // No further lines: the line going out finishes, nothing queued follows.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }

signals:
    void passStarted();
    // A line could not go out; `text` is the operator's message for it.
    void failed(const QString &text);
    // A line went out whole and the port was closed again.
    void lineWritten(const QByteArray &line);
    void passFinished();

private:
    void beginPass(const QList<BoardRow> &rows);
    void nextLine();
    void writeLine();
    void drain();
    void closePort();
    void lineDone();
    void endPass();
    void after(int ticks, void (ResultsOutput::*step)());

    std::function<links::PortMap()> m_portMap;
    std::function<QDateTime()> m_now;
    std::chrono::milliseconds m_tick = kTick;
    int m_portNumber = 0;
    bool m_running = false;
    QList<BoardRow> m_rows; // the pass's snapshot
    qsizetype m_next = 0;
    std::optional<QList<BoardRow>> m_pending;
    std::unique_ptr<QSerialPort> m_port;
    QByteArray m_line;
    int m_drainTicks = 0;
    QTimer m_wait;
};

} // namespace nimbal::latest
