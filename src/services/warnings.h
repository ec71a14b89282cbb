#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace nimbal::services {

// Where the engine and the alert rules send warnings that need the operator's attention. The
// desktop program shows them in the warning window (shell/warningcentre.h); a program without
// windows may only log them. Never pass a password in a warning.
class WarningSink
{
public:
    virtual ~WarningSink() = default;
    // ShowWarning(line): adds a line to the warnings on show, opening the window when needed. A
    // line with text is written to the warning log once, as it arrives (warningLogLine()).
    virtual void showWarning(const QString &line) = 0;
    // RemoveWarning(text): deletes the line equal to text and the line after it.
    virtual void removeWarning(const QString &text) = 0;
};

inline constexpr const char *kWarningLogHeader = "Nimbal Warning Log";
inline constexpr const char *kWarningTimeSeparator = "     at ";

// The warning log's line for one warning: the line followed by "     at " and the short date and
// long time of `now`.
[[nodiscard]] QString warningLogLine(const QString &line, const QDateTime &now);

// Writes one warning to the warning log `logFile` (started with its header when missing) as
// warningLogLine(line, now); nothing for a line without text. False when it could not be saved.
bool logWarningLine(const QString &logFile, const QString &line, const QDateTime &now);

// The warnings of a station without windows: nothing is shown, each warning line is written to
// the warning log once, with its time (the headless program prints them as well).
class WarningLogSink final : public WarningSink
{
public:
    explicit WarningLogSink(QString logFile, std::function<QDateTime()> now = {});
    void showWarning(const QString &line) override;
    void removeWarning(const QString &) override {}

private:
    QString m_logFile;
    std::function<QDateTime()> m_now;
};

// One minute's log line of the warnings on show: every non-empty line followed by "     at " and
// the short date and long time of now, the pieces joined without separators. Empty when no line
// has text.
[[nodiscard]] QString warningSnapshot(const QStringList &lines, const QDateTime &now);

// The lines left after RemoveWarning(text): the first line equal to text goes, together with the
// line after it (the detail line that came with the warning).
[[nodiscard]] QStringList withoutWarning(QStringList lines, const QString &text);

} // namespace nimbal::services
