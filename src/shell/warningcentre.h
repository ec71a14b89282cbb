#pragma once

#include "services/warnings.h"
#include "shell/warningform.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace nimbal::shell {

// Owns the warning window and the `WarningShown` flag: ShowWarning opens the window when none is
// shown, RemoveWarning takes lines away and releases the window when none remain. Each warning
// line is logged to the warning log (Warning.txt) once, with its time, as it arrives: the window
// keeps its text, but logging all of it every minute made the log grow with the square of an
// exceedence's length.
class WarningCentre : public QObject, public services::WarningSink
{
    Q_OBJECT
public:
    explicit WarningCentre(QString logFile, QObject *parent = nullptr);
    ~WarningCentre() override;

    void showWarning(const QString &line) override;
    void removeWarning(const QString &text) override;

    [[nodiscard]] bool warningShown() const { return m_warningShown; }
    // The window while one exists.
    [[nodiscard]] TWarningForm *window() const { return m_window; }
    [[nodiscard]] const QString &logFile() const { return m_logFile; }

    // The clock the log lines are stamped with; the PC's wall clock unless replaced (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    // The window went away (Exit, or no lines left).
    void windowReleased();

private:
    void releaseWindow();

    QString m_logFile;
    std::function<QDateTime()> m_clock;
    QPointer<TWarningForm> m_window;
    bool m_warningShown = false;
};

} // namespace nimbal::shell
