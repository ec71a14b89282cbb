/*
 * Reads a series table from its SQLite file through the store's connection, and converts time
 * stamps between the store's text, milliseconds and date-times. open() must run first: it fills
 * the column, unit and format lists that read(), unitOf() and the text export go by. Every
 * millisecond time here is the QDate Julian day times 86 400 000 plus the milliseconds of the day.
 */
#include "analysis/seriesfile.h"

#include "analysis/readingtext.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace nimbal::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kMsPerDay = 86'400'000;

// Reads `count` decimal digits from `from`. On a non-digit it clears *ok and returns 0; otherwise
// it leaves *ok untouched, so several calls can share one flag.
int digits(QStringView text, qsizetype from, int count, bool *ok)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(from + i);
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

double storeTextToMs(QStringView text)
{
    // The store's own form is read directly: a year of readings is half a million rows.
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':'
        && text.at(16) == u':' && text.at(19) == u'.') {
        // A bad digit run or an out-of-range field falls through to the general parser below
        // rather than giving NaN at once. The milliseconds need no check, since three digits stay
        // within 0 … 999.
        bool ok = true;
        const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
        const int h = digits(text, 11, 2, &ok), m = digits(text, 14, 2, &ok), s = digits(text, 17, 2, &ok),
                  z = digits(text, 20, 3, &ok);
        if (ok && date.isValid() && h < 24 && m < 60 && s < 60)
            return double(date.toJulianDay() * kMsPerDay + ((h * 60 + m) * 60 + s) * 1000 + z);
    }
    const QDateTime dt = fromStoreText(text);
    if (!dt.isValid())
        return kNaN;
    return double(dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay());
}

QString msToStoreText(double ms)
{
    return toStoreText(msToDateTime(ms));
}

QString timeStampText(const QString &storeText)
{
    // The two header rows are recognised by their sentinel time stamps, compared as store text.
    if (storeText == toStoreText(store::unitsRowTime()))
        return QStringLiteral(" Units      ");
    if (storeText == toStoreText(store::formatRowTime()))
        return QStringLiteral(" Format     ");
    return defaultDateTimeText(msToDateTime(storeTextToMs(storeText)));
}

QDateTime msToDateTime(double ms)
{
    if (!std::isfinite(ms))
        return {};
    // The value is rounded to whole milliseconds, then split with floor division: -1 ms gives day
    // -1 and 86 399 999 ms into that day, not day 0 and a negative time.
    const auto whole = qint64(std::llround(ms));
    qint64 day = whole / kMsPerDay;
    qint64 rest = whole % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --day;
    }
    return naiveDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

void ColumnReadings::append(const ColumnReadings &more)
{
    time += more.time;
    value += more.value;
    heading += more.heading;
    flux += more.flux;
}

SeriesFile::SeriesFile(store::TableStore &store, QString path)
    : m_store(store)
    , m_path(std::move(path))
    , m_table(QFileInfo(m_path).completeBaseName())
{
}

QString SeriesFile::tableName() const
{
    return m_table;
}

bool SeriesFile::open(QString *error)
{
    m_columns.clear();
    m_units.clear();
    m_formats.clear();
    if (!QFileInfo::exists(m_path)) {
        fail(error, QStringLiteral("%1 does not exist").arg(m_path));
        return false;
    }
    const auto def = m_store.describe(m_path, error);
    if (!def || def->fields.isEmpty() || def->fields.constFirst().name != store::kTimeStampColumn) {
        // With no description at all, *error is not overwritten here. Only a file that describes
        // but lacks a leading TimeStamp field gets this message.
        if (def)
            fail(error, QStringLiteral("%1 holds no series table").arg(m_path));
        return false;
    }
    for (int i = 1; i < def->fields.size(); ++i)
        m_columns << def->fields.at(i).name;
    m_units = QStringList(m_columns.size(), QString());
    m_formats = m_units;

    QSqlQuery q(m_store.database(m_path, error));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (?, ?)")
                  .arg(store::quoteIdentifier(m_table), store::quoteIdentifier(store::kTimeStampColumn)));
    q.addBindValue(toStoreText(store::unitsRowTime()));
    q.addBindValue(toStoreText(store::formatRowTime()));
    if (!q.exec()) {
        fail(error, q.lastError().text());
        return false;
    }
    const QString unitsKey = toStoreText(store::unitsRowTime());
    while (q.next()) {
        // Any row whose time stamp is not the units sentinel fills the formats. Cell i+1 is read
        // because column 0 of SELECT * is TimeStamp, which needs the table's column order to match
        // the description's fields.
        QStringList &row = q.value(0).toString() == unitsKey ? m_units : m_formats;
        for (int i = 0; i < m_columns.size(); ++i)
            row[i] = q.value(i + 1).toString();
    }
    return true;
}

QString SeriesFile::unitOf(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i) == column)
            return m_units.at(i).left(8);
    }
    return {};
}

QSqlDatabase SeriesFile::database(QString *error) const
{
    return m_store.database(m_path, error);
}

int SeriesFile::rowCount(QString *error) const
{
    QSqlQuery q(m_store.database(m_path, error));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(store::quoteIdentifier(m_table))) || !q.next()) {
        fail(error, q.lastError().text());
        return -1;
    }
    return q.value(0).toInt();
}

std::optional<ColumnReadings> SeriesFile::read(const ColumnRequest &request, std::optional<double> afterMs,
                                               QString *error) const
{
    if (!m_columns.contains(request.column)) {
        fail(error, QStringLiteral("%1 has no column %2").arg(m_table, request.column));
        return std::nullopt;
    }
    // A speed column is only used together with a heading column, so flux is read only when
    // headings are.
    const bool withHeading = !request.headingColumn.isEmpty() && m_columns.contains(request.headingColumn);
    const bool withSpeed = withHeading && !request.speedColumn.isEmpty() && m_columns.contains(request.speedColumn);
    QStringList select{request.column};
    if (withHeading)
        select << request.headingColumn;
    if (withSpeed)
        select << request.speedColumn;
    const QString timeColumn = store::quoteIdentifier(store::kTimeStampColumn);
    // SQLite turns the stored time text into a day number itself (a year of readings would
    // otherwise cost half a million strings); milliseconds are recovered by rounding, since the
    // day number's error is well under a millisecond. Rows whose text it cannot read come back
    // NULL and are read from their text instead.
    QString sql = QStringLiteral("SELECT julianday(%1), %1, %2 FROM %3 ")
                      .arg(timeColumn, store::quoteIdentifiers(select), store::quoteIdentifier(m_table));
    // The store text is fixed-width, so comparing time stamps as text orders them in time. Without
    // a bound, OFFSET 2 drops the first two rows in time order, the header rows.
    if (afterMs)
        sql += QStringLiteral("WHERE %1 > ? ORDER BY %1").arg(timeColumn);
    else
        sql += QStringLiteral("ORDER BY %1 LIMIT -1 OFFSET 2").arg(timeColumn);

    QSqlQuery q(m_store.database(m_path, error));
    q.setForwardOnly(true);
    q.prepare(sql);
    if (afterMs)
        q.addBindValue(msToStoreText(*afterMs));
    if (!q.exec()) {
        fail(error, q.lastError().text());
        return std::nullopt;
    }
    ColumnReadings out;
    // Channel cell k sits after the julianday and the raw time text, hence 2 + k. An empty result
    // from parseReading is treated as no reading.
    const auto cellValue = [&q](int k) { return parseReading(q.value(2 + k).toString()); };
    while (q.next()) {
        const QVariant day = q.value(0);
        // In SQLite's julianday(), midnight of the date with QDate Julian day N is N − 0.5, so
        // adding 0.5 restores N. For example, 06:00 gives N − 0.25 + 0.5 = N + 0.25, which is 21
        // 600 000 ms past the day's start.
        const double t = day.isNull() ? storeTextToMs(q.value(1).toString())
                                      : double(std::llround((day.toDouble() + 0.5) * double(kMsPerDay)));
        const auto v = cellValue(0);
        // A row without a numeric value or a readable time is dropped entirely, so no vector gets
        // an entry for it.
        if (!v || std::isnan(t))
            continue;
        double h = kNaN;
        double f = kNaN;
        if (withHeading) {
            if (const auto heading = cellValue(1))
                h = *heading;
        }
        if (withSpeed) {
            if (const auto speed = cellValue(2))
                f = *v * *speed;
        }
        out.time << t;
        out.value << *v;
        out.heading << h;
        out.flux << f;
    }
    // A failure while stepping ends the loop just as the last row does; this check tells the two
    // apart and discards the partial result.
    if (q.lastError().isValid()) {
        fail(error, q.lastError().text());
        return std::nullopt;
    }
    return out;
}

QVector<double> SeriesFile::lastTimes(int count, QString *error) const
{
    QVector<double> times;
    QSqlQuery q(m_store.database(m_path, error));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1 DESC LIMIT ?")
                  .arg(store::quoteIdentifier(store::kTimeStampColumn), store::quoteIdentifier(m_table)));
    // Only rows strictly after the format row's time stamp are taken, which leaves out both header
    // rows. Rows come newest first, at most `count` of them, and an empty vector also stands for a
    // failed query.
    q.addBindValue(toStoreText(store::formatRowTime()));
    q.addBindValue(count);
    if (!q.exec()) {
        fail(error, q.lastError().text());
        return times;
    }
    while (q.next())
        times << storeTextToMs(q.value(0).toString());
    return times;
}

} // namespace nimbal::analysis
