#include "analysis/levelstatistics.h"

#include "analysis/compiledtable.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/numberformat.h"
#include "common/rounding.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tablestore.h"

#include <algorithm>
#include <cmath>

namespace nimbal::analysis {

namespace {

// The fractions of the readings that L1 … L99 stand at, highest level first.
constexpr std::array<double, 8> kFractions{0.99, 0.95, 0.90, 0.75, 0.50, 0.25, 0.10, 0.01};

// A value in whole hundredths, cut toward zero on its decimal view. Kept in a double: exact for
// any reading, and no value is too large for it.
double hundredths(double v)
{
    return std::round(truncateToDecimals(v, 2) * 100.0);
}

// The level at fraction p of the sorted hundredths, interpolated between neighbours; the position
// is kept in single precision as the statistics have always been computed.
double levelAt(const QVector<double> &sorted, double p)
{
    const auto n = sorted.size();
    const float q = static_cast<float>(double(n) * p - 0.5);
    double level = 0;
    if (q <= 0.0f) {
        level = sorted.constFirst();
    } else if (q >= float(n - 1)) {
        level = sorted.constLast();
    } else {
        const auto k = qsizetype(q);
        const double f = double(q) - double(k);
        level = (1.0 - f) * sorted.at(k) + f * sorted.at(k + 1);
    }
    return level / 100.0;
}

} // namespace

std::optional<LevelRow> levelsOf(const QVector<double> &values)
{
    QVector<double> counted;
    counted.reserve(values.size());
    double max = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (std::isnan(v))
            continue;
        counted << hundredths(v);
        max = std::max(max, v);
    }
    if (counted.size() < 2)
        return std::nullopt;
    // The energy sum relative to the largest level never overflows, whatever the levels.
    double energy = 0;
    for (double v : values) {
        if (!std::isnan(v))
            energy += std::pow(10.0, (v - max) / 10.0);
    }
    std::sort(counted.begin(), counted.end());
    LevelRow row;
    row.leq = max + 10.0 * std::log10(energy / double(counted.size()));
    row.lmax = counted.constLast() / 100.0;
    row.lmin = counted.constFirst() / 100.0;
    for (size_t i = 0; i < kFractions.size(); ++i)
        row.exceeded[i] = levelAt(counted, kFractions[i]);
    return row;
}

std::optional<QList<LevelRow>> levelStatistics(store::TableStore &store, const QString &tablePath,
                                               const QString &column, bool daily, QString *error)
{
    CompiledTable table(store, tablePath);
    if (!table.open(error))
        return std::nullopt;
    if (!table.hasColumn(column)) {
        if (error)
            *error = QStringLiteral("%1 has no column %2").arg(table.tableName(), column);
        return std::nullopt;
    }
    const QString time = store::quoteIdentifier(store::kTimeStampColumn);
    store::SqliteStatement q(table.database(error),
                             QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 IS NOT NULL ORDER BY %1")
                                 .arg(time, store::quoteIdentifier(column), store::quoteIdentifier(table.tableName())));
    // Groups are keyed by the time stamp text's date ("yyyy-MM-dd") or date and hour.
    const qsizetype keyLength = daily ? 10 : 13;
    QList<LevelRow> rows;
    QVector<double> group;
    QByteArray key;
    QString firstStamp;
    const auto close = [&] {
        if (const auto levels = levelsOf(group)) {
            LevelRow row = *levels;
            const QDateTime first = fromStoreText(firstStamp);
            row.label = daily ? defaultDateText(first.date()) : defaultDateTimeText(first);
            rows << row;
        }
        group.clear();
    };
    while (q.next()) {
        if (!q.isNumber(1))
            continue;
        const QByteArrayView stamp = q.utf8(0);
        const QByteArrayView stampKey = stamp.first(std::min(keyLength, stamp.size()));
        if (stampKey != key) {
            close();
            key = stampKey.toByteArray();
            firstStamp = QString::fromUtf8(stamp);
        }
        group << q.doubleValue(1);
    }
    if (!q.isReady() || q.failed()) {
        if (error)
            *error = q.error();
        return std::nullopt;
    }
    close();
    return rows;
}

QStringList levelHeadings()
{
    return {QStringLiteral("TimeStamp"), QStringLiteral("Leq"), QStringLiteral("Lmax"), QStringLiteral("L1"),
            QStringLiteral("L5"),        QStringLiteral("L10"), QStringLiteral("L25"),  QStringLiteral("L50"),
            QStringLiteral("L75"),       QStringLiteral("L90"), QStringLiteral("L99"),  QStringLiteral("Lmin")};
}

QList<QStringList> levelGrid(const QList<LevelRow> &rows, QChar decimalSeparator)
{
    QList<QStringList> grid{levelHeadings()};
    const auto number = [decimalSeparator](double v) { return formatNumber(v, u"0.00", decimalSeparator); };
    for (const LevelRow &r : rows) {
        QStringList line{r.label, number(r.leq), number(r.lmax)};
        for (double level : r.exceeded)
            line << number(level);
        line << number(r.lmin);
        grid << line;
    }
    grid << QStringList(levelHeadings().size(), QString());
    return grid;
}

} // namespace nimbal::analysis
