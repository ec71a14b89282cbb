#include "analysis/readingtext.h"

#include <QLocale>

namespace nimbal::analysis {

std::optional<double> parseReading(QStringView text)
{
    const QStringView cell = text.trimmed();
    if (cell.isEmpty())
        return std::nullopt;
    const QLocale c = QLocale::c();
    bool ok = false;
    const double value = c.toDouble(cell, &ok);
    if (ok)
        return value;
    if (cell.contains(u',') && !cell.contains(u'.')) {
        QString dotted = cell.toString();
        dotted.replace(u',', u'.');
        const double again = c.toDouble(dotted, &ok);
        if (ok)
            return again;
    }
    return std::nullopt;
}

QString trimmedCell(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool sameUnit(const QString &a, const QString &b)
{
    return trimmedCell(a) == trimmedCell(b);
}

bool sameChannel(const QString &a, const QString &b)
{
    return trimmedCell(a).compare(trimmedCell(b), Qt::CaseInsensitive) == 0;
}

} // namespace nimbal::analysis
