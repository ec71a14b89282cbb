#include "analysis/reportcsv.h"

#include "analysis/compiledtable.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/numberformat.h"
#include "store/schema.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tablestore.h"

#include <QLocale>
#include <QSaveFile>

namespace nimbal::analysis {

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;
constexpr qint64 kProgressRows = 4096;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Lines go to a save file in large blocks: a failed or cancelled export leaves the old file.
class CsvWriter
{
public:
    CsvWriter(const QString &file, QChar separator)
        : m_file(file)
        , m_separator(separator)
    {
        m_buffer.reserve(kFlushBytes + 4096);
    }

    bool open(QString *error) { return m_file.open(QIODevice::WriteOnly) || fail(error, m_file.errorString()); }

    void cell(const QString &text, bool isNumber)
    {
        m_buffer += csvCell(text, isNumber, m_separator).toUtf8();
        separator();
    }
    // Bytes known to need no quoting (empty cells).
    void plainCell(QByteArrayView bytes)
    {
        m_buffer += bytes;
        separator();
    }
    // Dates and numbers made by the export itself: quoted only when they hold the separator or a
    // quote (a date format may), never guarded as formulas unless they look like one.
    void madeCell(const QByteArray &bytes, bool isNumber)
    {
        const char16_t sep = m_separator.unicode();
        bool plain = sep < 0x80 && (isNumber || bytes.isEmpty() || !QByteArrayView("=+-@\t\r").contains(bytes.front()));
        for (qsizetype i = 0; plain && i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            plain = c != char(sep) && c != '"' && c != '\n' && c != '\r';
        }
        if (plain)
            plainCell(bytes);
        else
            cell(QString::fromUtf8(bytes), isNumber);
    }
    bool endLine(QString *error)
    {
        m_buffer += "\r\n";
        return m_buffer.size() < kFlushBytes || flush(error);
    }
    bool commit(QString *error)
    {
        if (!flush(error))
            return false;
        return m_file.commit() || fail(error, m_file.errorString());
    }

private:
    void separator()
    {
        const char16_t c = m_separator.unicode();
        if (c < 0x80)
            m_buffer += char(c);
        else
            m_buffer += QString(m_separator).toUtf8();
    }
    bool flush(QString *error)
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            return fail(error, m_file.errorString());
        m_buffer.clear();
        return true;
    }

    QSaveFile m_file;
    QChar m_separator;
    QByteArray m_buffer;
};

bool needsQuotes(QStringView text, QChar separator)
{
    for (QChar c : text) {
        if (c == separator || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

bool startsLikeFormula(QStringView text)
{
    return !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
}

// A date-time cell as the export writes it; the date texts of one day are made once.
class DateTimeCells
{
public:
    explicit DateTimeCells(const CsvStyle &style)
        : m_style(style)
        , m_plainTime(style.timeFormat.compare(kLongTimeFormat, Qt::CaseInsensitive) == 0)
    {
    }

    // Empty when the text is no store date-time.
    QByteArray dateTime(const QString &storeText)
    {
        const QDateTime dt = fromStoreText(storeText);
        if (!dt.isValid())
            return {};
        QByteArray out = date(dt.date());
        if (dt.time() == QTime(0, 0))
            return out;
        out += ' ';
        // The store's own "HH:mm:ss" is the program's long time as it stands.
        if (m_plainTime && storeText.size() >= 19 && storeText.at(10) == u'T')
            out += QStringView(storeText).mid(11, 8).toLatin1();
        else
            out += formatDateTime(m_style.timeFormat, dt.time()).toUtf8();
        return out;
    }

    QByteArray date(QDate day)
    {
        if (day != m_day) {
            m_day = day;
            m_dayText = formatDateTime(m_style.dateFormat, day).toUtf8();
        }
        return m_dayText;
    }

private:
    const CsvStyle &m_style;
    bool m_plainTime;
    QDate m_day;
    QByteArray m_dayText;
};

// Looks like a number as the grid shows it (with the style's decimal separator).
bool isNumberText(const QString &text, QChar decimalSeparator)
{
    if (text.trimmed().isEmpty())
        return false;
    QString c = text.trimmed();
    if (decimalSeparator != u'.')
        c.replace(decimalSeparator, u'.');
    bool ok = false;
    QLocale::c().toDouble(c, &ok);
    return ok;
}

// One Qt format letter run translated into the program's date-time tokens.
QString tokenFor(QChar letter, qsizetype count)
{
    switch (letter.unicode()) {
    case u'd':
        return QString(std::min<qsizetype>(count, 4), u'd');
    case u'M':
        return QString(std::min<qsizetype>(count, 4), u'm');
    case u'y':
        return count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case u'h':
    case u'H':
        return QString(std::min<qsizetype>(count, 2), u'h');
    case u'm': // minutes in Qt, "n" here: "m" would be a month unless it follows an hour
        return QString(std::min<qsizetype>(count, 2), u'n');
    case u's':
        return QString(std::min<qsizetype>(count, 2), u's');
    case u'z':
        return count >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
    case u't': // the time zone: the program's times carry none
        return {};
    default:
        return {};
    }
}

} // namespace

QString dateTimeTokensFromQt(const QString &qtFormat)
{
    QString out;
    for (qsizetype i = 0; i < qtFormat.size();) {
        const QChar c = qtFormat.at(i);
        if (c == u'\'') {
            // Quoted text stays quoted; '' is a quote character.
            const qsizetype end = qtFormat.indexOf(u'\'', i + 1);
            if (end == i + 1) {
                out += QStringLiteral("\"'\"");
                i += 2;
                continue;
            }
            const qsizetype stop = end < 0 ? qtFormat.size() : end;
            out += u'"' + qtFormat.mid(i + 1, stop - i - 1) + u'"';
            i = stop + 1;
            continue;
        }
        if (c.isLetter()) {
            qsizetype run = 1;
            while (i + run < qtFormat.size() && qtFormat.at(i + run) == c)
                ++run;
            if (c.toLower() == u'a') {
                // AP / ap / A / a: the am/pm marker in the case written.
                const bool twoLetters = i + run < qtFormat.size() && qtFormat.at(i + run).toLower() == u'p';
                out += c.isUpper() ? QStringLiteral("AM/PM") : QStringLiteral("am/pm");
                i += run + (twoLetters ? 1 : 0);
                continue;
            }
            const QString token = tokenFor(c, run);
            if (token.isEmpty() && c != u't')
                out += u'"' + qtFormat.mid(i, run) + u'"';
            else
                out += token;
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out.trimmed();
}

CsvStyle systemCsvStyle()
{
    return csvStyleFor(QLocale::system());
}

CsvStyle csvStyleFor(const QLocale &locale)
{
    CsvStyle style;
    const QString point = locale.decimalPoint();
    style.decimalSeparator = point.isEmpty() ? u'.' : point.at(0);
    style.separator = style.decimalSeparator == u',' ? u';' : u',';
    const QString date = dateTimeTokensFromQt(locale.dateFormat(QLocale::ShortFormat));
    if (!date.isEmpty() && !date.endsWith(QStringLiteral("/yyyy")))
        style.dateFormat = date;
    return style;
}

QString csvCell(const QString &text, bool isNumber, QChar separator)
{
    QString cell = text;
    // A spreadsheet runs a text that begins like a formula; the apostrophe makes it plain text.
    if (!isNumber && startsLikeFormula(cell))
        cell.prepend(u'\'');
    if (!needsQuotes(cell, separator))
        return cell;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

bool exportCompiledTable(store::TableStore &store, const QString &tablePath, const QString &file, const CsvStyle &style,
                         const std::function<void(qint64, qint64)> &progress, QString *error)
{
    const auto def = store.describe(tablePath, error);
    if (!def)
        return false;
    CompiledTable table(store, tablePath);
    if (!table.open(error))
        return false;
    const qint64 total = table.rowCount(error);
    if (total < 0)
        return false;
    if (total == 0)
        return fail(error, QStringLiteral("Empty Table, No Data To Export"));

    CsvWriter out(file, style.separator);
    if (!out.open(error))
        return false;
    for (const store::FieldDef &f : def->fields)
        out.cell(f.name, false);
    if (!out.endLine(error))
        return false;

    store::SqliteStatement rows(table.database(error),
                                QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                    .arg(store::quoteIdentifiers(def->fieldNames()), store::quoteIdentifier(def->name),
                                         store::quoteIdentifier(store::kTimeStampColumn)));
    if (!rows.isReady())
        return fail(error, rows.error());
    DateTimeCells dates(style);
    qint64 done = 0;
    while (rows.next()) {
        for (int c = 0; c < def->fields.size(); ++c) {
            if (rows.isNull(c)) {
                out.plainCell({});
                continue;
            }
            if (rows.isNumber(c)) {
                out.madeCell(formatGeneral(rows.doubleValue(c), style.decimalSeparator).toUtf8(), true);
                continue;
            }
            const QString text = rows.text(c);
            const store::FieldType type = def->fields.at(c).type;
            QByteArray shown;
            if (type == store::FieldType::DateTime)
                shown = dates.dateTime(text);
            else if (type == store::FieldType::Date)
                shown = dates.date(fromStoreDateText(text));
            if (shown.isEmpty())
                out.cell(text, false);
            else
                out.madeCell(shown, false);
        }
        if (!out.endLine(error))
            return false;
        if (progress && (++done % kProgressRows == 0 || done == total))
            progress(done, total);
    }
    if (rows.failed())
        return fail(error, rows.error());
    return out.commit(error);
}

bool exportGrid(const QList<QStringList> &rows, const QString &file, const CsvStyle &style, QString *error)
{
    CsvWriter out(file, style.separator);
    if (!out.open(error))
        return false;
    for (const QStringList &row : rows) {
        for (const QString &cell : row)
            out.cell(cell, isNumberText(cell, style.decimalSeparator));
        if (!out.endLine(error))
            return false;
    }
    return out.commit(error);
}

} // namespace nimbal::analysis
