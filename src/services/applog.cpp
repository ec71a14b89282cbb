/*
 * Appends one line to a dated text log, either by extending the file in place or by rewriting it
 * whole. appendLog first opens the file read-only to judge it. With months > 0 the first line is
 * read as the log's start moment, first with parseDefaultDateTimeText and then as ISO 8601, and a
 * header that cannot be read or is too old marks the log outdated. The last byte is also checked
 * so that an appended line never runs onto an unterminated one. A missing, unreadable, empty or
 * outdated file goes through writeFresh (header plus line through QSaveFile); any other file gets
 * the line through appendInPlace.
 */
#include "services/applog.h"

#include "common/daynumber.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace nimbal::services {

namespace {

// Longest first line read for the age test; a longer one is no date anyway.
constexpr qint64 kMaxHeaderBytes = 256;

QByteArray encodeLine(const QString &text)
{
    // Log lines end the way the program's other text files end, CR LF.
    return text.toUtf8() + "\r\n";
}

// Replaces the whole file with header then line. QSaveFile writes to a temporary file and only
// commit() puts it in place of the target, so a failure before commit leaves the old file as it
// was and returns false.
bool writeFresh(const QString &file, const QString &header, const QString &line)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeLine(header) + encodeLine(line);
    // A short write counts as a failure; returning without commit discards the temporary file.
    if (out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

// appendLog has already opened and closed this QFile for reading; here it is reopened in append
// mode. needsLineBreak puts a CR LF first when the file's last byte was not a line end.
bool appendInPlace(QFile &log, const QString &line, bool needsLineBreak)
{
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes;
    if (needsLineBreak)
        bytes += "\r\n";
    bytes += encodeLine(line);
    // flush pushes the buffered bytes out now so a write error shows here; close can still fail,
    // and error() reports that afterwards.
    const bool written = log.write(bytes) == bytes.size() && log.flush();
    log.close();
    return written && log.error() == QFileDevice::NoError;
}

} // namespace

// The regex captures day, month, year and an optional hour, minute and second. Two-digit years are
// windowed around reference's year, or around 2000 when reference is invalid.
QDateTime parseDefaultDateTimeText(QStringView text, const QDateTime &reference)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return {};
    const int day = m.capturedView(1).toInt();
    const int month = m.capturedView(2).toInt();
    int year = m.capturedView(3).toInt();
    // The window is (refYear - 50, refYear + 50]. With a reference in 2024, "97" becomes 2097,
    // which is above 2074, so it ends as 1997. "30" stays 2030, and "73" stays 2073.
    if (m.capturedView(3).size() == 2) {
        const int refYear = reference.isValid() ? reference.date().year() : 2000;
        year += (refYear / 100) * 100;
        if (year > refYear + 50)
            year -= 100;
        else if (year <= refYear - 50)
            year += 100;
    }
    // QDate rejects impossible dates such as 31/02, which makes the whole text invalid.
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    // Group 4 is empty when only a date was written, so the time stays midnight; seconds default
    // to 0 when absent.
    if (m.capturedLength(4) > 0) {
        time = QTime(m.capturedView(4).toInt(), m.capturedView(5).toInt(),
                     m.capturedLength(6) > 0 ? m.capturedView(6).toInt() : 0);
        if (!time.isValid())
            return {};
    }
    return naiveDateTime(date, time);
}

bool appendLog(const QString &file, const QString &header, const QString &line, int months)
{
    // Uses the wall-clock time and passes no notice pointer.
    return appendLog(file, header, line, months, wallClockNow());
}

bool appendLog(const QString &file, const QString &header, const QString &line, int months, const QDateTime &now,
               QString *notice)
{
    QFile log(file);
    bool readable = false;
    bool outdated = false;
    bool needsLineBreak = false;
    // A file that cannot be opened for reading leaves readable false and is then written fresh.
    if (log.open(QIODevice::ReadOnly)) {
        readable = true;
        if (months > 0) {
            // At most kMaxHeaderBytes are read, and CR and LF are stripped so either line ending
            // parses.
            const QByteArray first = log.readLine(kMaxHeaderBytes);
            const QString headerText = QString::fromUtf8(first).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            // A header in ISO 8601 (the call log's) is read as well as the program's default text.
            QDateTime started = parseDefaultDateTimeText(headerText, now);
            if (!started.isValid()) {
                const QDateTime iso = QDateTime::fromString(headerText.trimmed(), Qt::ISODate);
                if (iso.isValid())
                    started = naiveDateTime(iso.date(), iso.time());
            }
            const QDateTime today = naiveDateTime(now.date(), now.time());
            // A header of 01/01/24 00:00 with months 3 ages out on 01/04/24 00:00. Only a later
            // today counts as outdated; the exact moment does not.
            if (!started.isValid() || started.addMonths(months) < today) {
                outdated = true;
                if (notice)
                    *notice = QStringLiteral("Log older than %1 months.").arg(months);
            }
        }
        const qint64 size = log.size();
        // Only the final byte decides, so a file ending in LF, CR or CR LF gets no extra break.
        if (size > 0 && log.seek(size - 1)) {
            char last = 0;
            needsLineBreak = log.getChar(&last) && last != '\n' && last != '\r';
        }
        // An error left by the reads or the seek turns the file into an unreadable one, so it is
        // rewritten instead of appended to.
        readable = log.error() == QFileDevice::NoError;
        log.close();
    }

    // An empty file has no header to keep; it starts like a new log.
    if (!readable || outdated || log.size() == 0)
        return writeFresh(file, header, line);
    return appendInPlace(log, line, needsLineBreak);
}

} // namespace nimbal::services
