#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

// Failures an operator must see: a table that could not be written, a backup or restore that
// failed, a repair that did not run. An unattended station has nobody watching the comms trace,
// so each failure goes to the warning log of the data folder (one dated line) and to the
// category's warning channel, which Qt writes to standard error unless a handler says otherwise.
namespace nimbal::services {

class FailureLog
{
public:
    FailureLog() = default;
    // `logFile` is the warning log ("Warning.txt" of the data folder); empty: no file is written.
    explicit FailureLog(QString logFile)
        : m_logFile(std::move(logFile))
    {
    }

    void setLogFile(const QString &logFile) { m_logFile = logFile; }
    [[nodiscard]] const QString &logFile() const { return m_logFile; }

    // The clock for the date in front of each line; the wall clock unless a test sets its own.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Reports one failure. `text` names what failed (table and record, file); never a password.
    // Returns false when the warning log could not be written (the warning channel still has it).
    bool report(const QLoggingCategory &category, const QString &text) const;

private:
    QString m_logFile;
    std::function<QDateTime()> m_now;
};

} // namespace nimbal::services
