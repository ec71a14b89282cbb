#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// How a CSV export writes its cells: every cell followed by the separator (the last one too),
// lines ended by CR LF.
struct CsvStyle
{
    QChar separator = u',';                          // ";" when the decimal separator is ","
    QChar decimalSeparator = u'.';                   // numbers in the shortest general form with this separator
    QString dateFormat = QStringLiteral("dd/mm/yy"); // date-time text tokens (common/datetimetext.h)
    QString timeFormat = QStringLiteral("hh:nn:ss");
};

// A Qt date or time format ("dd/MM/yyyy", "HH:mm:ss") in the program's date-time tokens
// ("dd/mm/yyyy", "hh:nn:ss"): Qt's "M" is the month and its "m" the minute, which become "m" and
// "n"; Qt's time zone is left out; other letters are quoted.
[[nodiscard]] QString dateTimeTokensFromQt(const QString &qtFormat);

// The style of the system's regional settings: its decimal separator, and its short date format
// unless that ends in "/yyyy" (then "dd/mm/yy").
[[nodiscard]] CsvStyle systemCsvStyle();
// The same for any locale.
[[nodiscard]] CsvStyle csvStyleFor(const QLocale &locale);

// One cell as written: quoted by RFC 4180 when it holds the separator, a quote or a line break;
// a text (not a number) that begins with =, +, - or @ is written so that a spreadsheet never runs
// it as a formula.
[[nodiscard]] QString csvCell(const QString &text, bool isNumber, QChar separator);

// The compiled table: its column names, then every row in "TimeStamp" order (date-times as date,
// blank and time, the time left out at midnight; dates as dates; numbers in the general form;
// empty cells as nothing). Written through a save file: a failed export leaves the old file.
[[nodiscard]] bool exportCompiledTable(store::TableStore &store, const QString &tablePath, const QString &file,
                                       const CsvStyle &style, const std::function<void(qint64, qint64)> &progress = {},
                                       QString *error = nullptr);

// A grid of texts (the statistics grid) as shown, one line per row.
[[nodiscard]] bool exportGrid(const QList<QStringList> &rows, const QString &file, const CsvStyle &style,
                              QString *error = nullptr);

} // namespace nimbal::analysis
