#include "analysis/reportcsv.h"

#include "analysis/compiledtable.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/numberformat.h"
#include "common/numbertext.h"
#include "store/schema.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tablestore.h"

#include <QLocale>
#include <QSaveFile>

#include <string>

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
        , m_separatorBytes(QString(separator).toStdString())
    {
        m_buffer.reserve(kFlushBytes + 4096);
    }

    bool open(QString *error) { return m_file.open(QIODevice::WriteOnly) || fail(error, m_file.errorString()); }

    void cell(const QString &text, bool isNumber)
    {
        const QByteArray utf8 = csvCell(text, isNumber, m_separator).toUtf8();
        plainCell(utf8);
    }
    // Bytes known to need no quoting (empty cells).
    void plainCell(QByteArrayView bytes)
    {
        m_buffer.append(bytes.data(), size_t(bytes.size()));
        m_buffer += m_separatorBytes;
    }
    // Dates and numbers made by the export itself: quoted only when they hold the separator or a
    // quote (a date format may), never guarded as formulas unless they look like one.
    void madeCell(QByteArrayView bytes, bool isNumber)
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
    // A number in the general form: written straight into the block when it cannot hold the
    // separator.
    void numberCell(double value, QChar decimalSeparator)
    {
        char text[32];
        const char16_t point = decimalSeparator.unicode();
        const int length = point < 0x80 && decimalSeparator != m_separator ? writeGeneral(text, value, char(point))
                                                                           : -1;
        if (length >= 0) {
            m_buffer.append(text, size_t(length));
            m_buffer += m_separatorBytes;
        } else {
            cell(formatGeneral(value, decimalSeparator), true);
        }
    }
    bool endLine(QString *error)
    {
        m_buffer += "\r\n";
        return m_buffer.size() < size_t(kFlushBytes) || flush(error);
    }
    bool commit(QString *error)
    {
        if (!flush(error))
            return false;
        return m_file.commit() || fail(error, m_file.errorString());
    }

private:
    bool flush(QString *error)
    {
        if (m_file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
            return fail(error, m_file.errorString());
        m_buffer.clear(); // keeps its room for the next block
        return true;
    }

    QSaveFile m_file;
    QChar m_separator;
    std::string m_separatorBytes;
    std::string m_buffer;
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

// "HH:mm:ss.zzz" with a possible time of day.
bool isStoreTime(QByteArrayView t)
{
    const auto number = [t](qsizetype at, qsizetype length, int below) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            if (t.at(i) < '0' || t.at(i) > '9')
                return false;
            n = n * 10 + (t.at(i) - '0');
        }
        return n < below;
    };
    return t.size() == 12 && number(0, 2, 24) && number(3, 2, 60) && number(6, 2, 60) && number(9, 3, 1000);
}

// A date-time cell as the export writes it; the date text of one day is made once.
class DateTimeCells
{
public:
    explicit DateTimeCells(const CsvStyle &style)
        : m_style(style)
        , m_plainTime(style.timeFormat.compare(kLongTimeFormat, Qt::CaseInsensitive) == 0)
    {
    }

    // Writes the cell into `out` (emptied first); false when the text is no store date-time.
    bool dateTime(QByteArrayView storeText, std::string &out)
    {
        out.clear();
        // The store's own "yyyy-MM-ddTHH:mm:ss.zzz" is read by its parts; its "HH:mm:ss" is the
        // program's long time as it stands.
        if (m_plainTime && storeText.size() == 23 && storeText.at(10) == 'T' && storeText.at(13) == ':'
            && storeText.at(16) == ':' && storeText.at(19) == '.') {
            const QByteArray &day = date(storeText.first(10));
            if (day.isEmpty() || !isStoreTime(storeText.sliced(11)))
                return false;
            out.append(day.constData(), size_t(day.size()));
            if (storeText.sliced(11) != QByteArrayView("00:00:00.000")) {
                out += ' ';
                out.append(storeText.data() + 11, 8);
            }
            return true;
        }
        const QDateTime dt = fromStoreText(QString::fromUtf8(storeText));
        if (!dt.isValid())
            return false;
        out += date(dt.date()).toStdString();
        if (dt.time() != QTime(0, 0))
            out += ' ' + formatDateTime(m_style.timeFormat, dt.time()).toStdString();
        return true;
    }

    // A store date ("yyyy-MM-dd"); empty when it is none.
    const QByteArray &date(QByteArrayView storeDate)
    {
        if (storeDate != m_dayKey) {
            m_dayKey = storeDate.toByteArray();
            m_dayText = date(fromStoreDateText(QString::fromLatin1(storeDate)));
        }
        return m_dayText;
    }

private:
    QByteArray date(QDate day) const
    {
        return day.isValid() ? formatDateTime(m_style.dateFormat, day).toUtf8() : QByteArray();
    }

    const CsvStyle &m_style;
    bool m_plainTime;
    QByteArray m_dayKey;
    QByteArray m_dayText;
};

// Looks like a number as the grid shows it (with the style's decimal separator).
bool isNumberText(const QString &text, QChar decimalSeparator)
{
    return readNumber(text, decimalSeparator).has_value();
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
    std::string made; // one cell's text, its room kept from row to row
    made.reserve(64);
    while (rows.next()) {
        for (int c = 0; c < def->fields.size(); ++c) {
            if (rows.isNull(c)) {
                out.plainCell({});
                continue;
            }
            if (rows.isNumber(c)) {
                out.numberCell(rows.doubleValue(c), style.decimalSeparator);
                continue;
            }
            const QByteArrayView text = rows.utf8(c);
            const store::FieldType type = def->fields.at(c).type;
            bool shown = false;
            if (type == store::FieldType::DateTime) {
                shown = dates.dateTime(text, made);
            } else if (type == store::FieldType::Date) {
                const QByteArray &day = dates.date(text);
                made.assign(day.constData(), size_t(day.size()));
                shown = !made.empty();
            }
            if (shown)
                out.madeCell(QByteArrayView(made.data(), qsizetype(made.size())), false);
            else
                out.cell(QString::fromUtf8(text), false);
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
