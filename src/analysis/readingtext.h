#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The text cells of series tables as numbers and names. The engine stores 8-character cells with
// their trailing blanks, an import stores them trimmed, and files from PCs with a decimal comma
// hold "12,5": all of them are read the same way here.
namespace nimbal::analysis {

// The number a cell holds, with "." or "," as decimal separator (readNumberEitherSeparator):
// "0,290" is 0.29, never 290. Nothing for blanks, "inf", "nan" or other text.
[[nodiscard]] std::optional<double> parseReading(QStringView text);
// The same for a cell's UTF-8 bytes, as SQLite hands them over; the common plain cell is read
// without making a string of it.
[[nodiscard]] std::optional<double> parseReadingUtf8(QByteArrayView utf8);

// Unit, format and variable names compared with trailing blanks removed.
[[nodiscard]] QString trimmedCell(const QString &text);
[[nodiscard]] bool sameUnit(const QString &a, const QString &b);
// Channel names compare case-insensitively ("PM2 Particles" and "PM2 particles" are one).
[[nodiscard]] bool sameChannel(const QString &a, const QString &b);

} // namespace nimbal::analysis
