#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace nimbal::services {

// AppendLog(file, header, line, months): appends one line to a text log.
//
// A log that is missing, empty or cannot be read is started afresh with header as its first line. With
// months > 0 the first line of the log (its header) must be a date and time, the moment the log
// was started; a log whose header cannot be read as one, or whose header plus months lies before
// now, is outdated and is started afresh too ("Log older than " + months + " months." goes to
// *notice). With months 0 the log never ages.
//
// An existing log is extended in place; a new one is written whole through a temporary file, so
// a crash never leaves a half-written log behind. Returns false when the line could not be saved
// (the line is then lost; nothing else happens).
[[nodiscard]] bool appendLog(const QString &file, const QString &header, const QString &line, int months);

// The same with the current time given (naive wall-clock value, see common/daynumber.h).
[[nodiscard]] bool appendLog(const QString &file, const QString &header, const QString &line, int months,
                             const QDateTime &now, QString *notice = nullptr);

// Reads a date and time written in the program's default text, "dd/mm/yy hh:nn:ss" or
// "dd/mm/yy" alone (midnight); four-digit years are accepted too. Two-digit years are placed in
// the century that puts them nearest to reference's year. Invalid when the text is anything else.
[[nodiscard]] QDateTime parseDefaultDateTimeText(QStringView text, const QDateTime &reference);

} // namespace nimbal::services
