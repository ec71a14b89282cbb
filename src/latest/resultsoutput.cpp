/*
 * Sends one line per sampling row as a chain of single-shot timer steps. nextLine finds the next
 * sampling row and opens the port, writeLine writes kOpenTicks later, drain waits for the bytes to
 * leave, closePort closes and waits kCloseTicks, and lineDone moves on. Each failure emits failed
 * with the operator's text and goes on to the next row rather than ending the pass. A pass asked
 * for mid-run waits in m_pending and is started from endPass.
 */
#include "latest/resultsoutput.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "links/portopening.h"

#include <QLoggingCategory>

namespace nimbal::latest {

Q_LOGGING_CATEGORY(lcOutput, "nimbal.latest.output")

namespace {
constexpr qsizetype kHandleLength = 6;
}

QByteArray outputLine(const BoardRow &row, const QDateTime &now)
{
    QStringList fields{defaultDateTimeText(now), row.sensorHandle.left(kHandleLength), row.location};
    for (int i = 0; i < kChannels; ++i)
        fields << row.names[size_t(i)] << row.latest[size_t(i)];
    // Characters outside Latin-1 come out as '?' in the line.
    return (fields.join(QStringLiteral(", ")) + QStringLiteral("\r\n")).toLatin1();
}

ResultsOutput::ResultsOutput(std::function<links::PortMap()> portMap, QObject *parent)
    : QObject(parent)
    , m_portMap(std::move(portMap))
    , m_now(&wallClockNow)
{
    m_wait.setSingleShot(true);
}

ResultsOutput::~ResultsOutput() = default;

void ResultsOutput::after(int ticks, void (ResultsOutput::*step)())
{
    // Dropping the previous step's connection first means each timeout runs only the step named
    // last; without it, earlier steps would run again on every later timeout.
    m_wait.disconnect(this);
    connect(&m_wait, &QTimer::timeout, this, step);
    // The wait is the tick times the count; for example, 55 ms × kOpenTicks 4 gives 220 ms before
    // a freshly opened port is written.
    m_wait.start(m_tick * ticks);
}

void ResultsOutput::startPass(const QList<BoardRow> &rows)
{
    if (m_running) {
        m_pending = rows;
        return;
    }
    beginPass(rows);
}

void ResultsOutput::stop()
{
    m_pending.reset();
    if (m_running)
        m_rows = m_rows.first(qMin(m_rows.size(), m_next + 1));
}

void ResultsOutput::beginPass(const QList<BoardRow> &rows)
{
    m_running = true;
    m_rows = rows;
    m_next = 0;
    emit passStarted();
    nextLine();
}

void ResultsOutput::nextLine()
{
    for (; m_next < m_rows.size(); ++m_next) {
        const BoardRow &row = m_rows.at(m_next);
        if (!row.sampling)
            continue; // another sensor further down may still be sampling
        m_line = outputLine(row, m_now());
        // With no port chosen, every sampling row reports its own failure and the loop goes on.
        if (m_portNumber == 0) {
            emit failed(kNoOutputPortText);
            continue;
        }
        // The port map is read afresh for each line, so a changed setting applies from the next
        // line.
        const QString path = m_portMap ? m_portMap().devicePath(m_portNumber) : QString();
        if (path.isEmpty()) {
            emit failed(kCouldntOpenOutputText);
            continue;
        }
        m_port = std::make_unique<QSerialPort>();
        QString error;
        switch (links::openSerialPort(*m_port, path, kBaud, &error)) {
        case links::PortOpenOutcome::Opened:
            after(kOpenTicks, &ResultsOutput::writeLine);
            return;
        case links::PortOpenOutcome::Busy:
            m_port.reset();
            emit failed(kOutputBusyText);
            continue;
        case links::PortOpenOutcome::Failed:
            qCDebug(lcOutput) << "output port" << m_portNumber << path << error;
            m_port.reset();
            emit failed(kOutputProblemText);
            continue;
        }
    }
    endPass();
}

void ResultsOutput::writeLine()
{
    if (!m_port->isOpen()) {
        emit failed(kCouldntOpenOutputText);
        lineDone();
        return;
    }
    // A short write counts as a failure; the port is still closed and waited on before the next
    // row.
    if (m_port->write(m_line) != m_line.size()) {
        emit failed(kOutputProblemText);
        closePort();
        return;
    }
    m_drainTicks = 0;
    after(kWriteTicks, &ResultsOutput::drain);
}

void ResultsOutput::drain()
{
    // The port hands its buffer to the device from the event loop; the line must be out whole
    // before the port closes, however slow the device.
    if (m_port->isOpen() && m_port->bytesToWrite() > 0 && m_drainTicks < kDrainLimitTicks) {
        // At most kDrainLimitTicks extra waits are made; at the default tick that is 200 × 55 ms,
        // or 11 s.
        ++m_drainTicks;
        after(1, &ResultsOutput::drain);
        return;
    }
    if (m_port->isOpen() && m_port->bytesToWrite() == 0)
        emit lineWritten(m_line);
    else
        emit failed(kOutputProblemText);
    closePort();
}

void ResultsOutput::closePort()
{
    m_port->close();
    after(kCloseTicks, &ResultsOutput::lineDone);
}

void ResultsOutput::lineDone()
{
    m_port.reset();
    ++m_next;
    nextLine();
}

void ResultsOutput::endPass()
{
    m_running = false;
    m_rows.clear();
    emit passFinished();
    if (m_pending) {
        const QList<BoardRow> rows = std::move(*m_pending);
        m_pending.reset();
        beginPass(rows);
    }
}

} // namespace nimbal::latest
