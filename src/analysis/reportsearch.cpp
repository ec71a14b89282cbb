/*
 * Reads the sample table to offer the reporter its search keys, the samples of one key, and the
 * variables those samples' series tables hold. Every sample read goes through selectSamples, a
 * forward-only query in filing order with the requested fields as columns 0, 1 and so on.
 * reportSampleList keeps the greatest results handle for each start time and sensor, using the
 * letter-then-number order of handleOrder, and samplesInRange narrows such a list by day.
 * reportVariables gathers series columns per sample, while splitVariableText and decimalsOfFormat
 * take apart the texts variables are shown and formatted with.
 */
#include "analysis/reportsearch.h"

#include "analysis/readingtext.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "services/failurelog.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

// The category that skipped samples are reported under.
Q_LOGGING_CATEGORY(lcReportSearch, "nimbal.reporter")

namespace nimbal::analysis {

namespace {

const QString kResultsHandle = QStringLiteral("Results Handle");
const QString kLocation = QStringLiteral("Location");
const QString kSensorHandle = QStringLiteral("Sensor Handle");
const QString kStartTimeStamp = QStringLiteral("Start TimeStamp");

// SerialNo mode searches the sensor handle column.
QString keyField(ReportSearchMode mode)
{
    return mode == ReportSearchMode::Location ? kLocation : kSensorHandle;
}

// Fails with a message when the sample table's file is missing or the query cannot run; for an
// unopened database the message is left to store.database.
std::optional<QSqlQuery> selectSamples(store::TableStore &store, const QStringList &fields, QString *error)
{
    const QString path = store.folder().file(store::tables::Sample);
    if (!store.tableFileExists(path)) {
        if (error)
            *error = QStringLiteral("Couldn't open sample table.");
        return std::nullopt;
    }
    QSqlDatabase db = store.database(path, error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    // Rows are read once, front to back.
    q.setForwardOnly(true);
    // rowid order is the order the records were filed in.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                    .arg(store::quoteIdentifiers(fields),
                         store::quoteIdentifier(store::tableNameOfFile(store::tables::Sample))))) {
        if (error)
            *error = QStringLiteral("Couldn't open sample table.\n%1").arg(q.lastError().text());
        return std::nullopt;
    }
    return q;
}

// "T12" -> ("T", 12); a handle without a number sorts before the numbered ones of its letters.
struct HandleOrder
{
    QString letters;
    qint64 number = -1;
};

// Splits at the first digit after trimming: "T12" gives ("T", 12), "U" gives ("U", -1), and "T1x"
// also gets -1 because its remainder is not a whole number.
HandleOrder handleOrder(const QString &handle)
{
    const QString h = trimmedCell(handle);
    qsizetype split = 0;
    while (split < h.size() && !h.at(split).isDigit())
        ++split;
    bool ok = false;
    const qint64 n = h.mid(split).toLongLong(&ok);
    return {h.left(split), ok ? n : -1};
}

// Letters compare as plain case-sensitive strings, then numbers: "T9" before "T10", "T" before
// "T1", any "T…" before any "U…".
bool handleBefore(const QString &a, const QString &b)
{
    const HandleOrder x = handleOrder(a);
    const HandleOrder y = handleOrder(b);
    if (x.letters != y.letters)
        return x.letters < y.letters;
    return x.number < y.number;
}

// Keeps the first of each name matched without trailing blanks and case, reading the columns of
// one series table.
void addVariablesOf(const SeriesFile &file, QList<ReportVariable> &variables)
{
    // Units and formats are read with value(), so a shorter row gives an empty unit, an empty
    // format and 0 decimals.
    for (int i = 0; i < file.columns().size(); ++i) {
        ReportVariable v{trimmedCell(file.columns().at(i)), trimmedCell(file.units().value(i)),
                         decimalsOfFormat(file.formats().value(i))};
        // A variable is new only when no kept one has the same channel and unit; the first one
        // seen keeps its decimals.
        const bool known = std::any_of(variables.cbegin(), variables.cend(), [&v](const ReportVariable &o) {
            return sameChannel(o.name, v.name) && sameUnit(o.unit, v.unit);
        });
        if (!known)
            variables << v;
    }
}

} // namespace

// Keys are trimmed; blanks and repeats are dropped, and the first of each is kept in filing order.
std::optional<QStringList> reportSearchKeys(store::TableStore &store, ReportSearchMode mode, QString *error)
{
    auto q = selectSamples(store, {keyField(mode)}, error);
    if (!q)
        return std::nullopt;
    QStringList keys;
    QSet<QString> seen;
    while (q->next()) {
        const QString key = trimmedCell(q->value(0).toString());
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        keys << key;
    }
    return keys;
}

std::optional<QList<ReportSample>> reportSampleList(store::TableStore &store, ReportSearchMode mode, const QString &key,
                                                    QString *error)
{
    // Columns 0 to 3 are results handle, location, sensor handle and start time.
    auto q = selectSamples(store, {kResultsHandle, kLocation, kSensorHandle, kStartTimeStamp}, error);
    if (!q)
        return std::nullopt;
    const QString wanted = trimmedCell(key);
    // One sample per start time and sensor: the greatest handle ("U" above "T", "T10" above "T9").
    QHash<QPair<QString, QString>, ReportSample> kept;
    while (q->next()) {
        // Members are set in declaration order: start, location, sensor handle, results handle.
        ReportSample s{fromStoreText(q->value(3).toString()), q->value(1).toString(), q->value(2).toString(),
                       q->value(0).toString()};
        const QString field = trimmedCell(mode == ReportSearchMode::Location ? s.location : s.sensorHandle);
        // Both sides are trimmed; locations match regardless of case, sensor handles exactly.
        const bool match = mode == ReportSearchMode::Location ? field.compare(wanted, Qt::CaseInsensitive) == 0
                                                              : field == wanted;
        // A start that cannot be read as a valid date-time drops the record.
        if (!match || !s.start.isValid())
            continue;
        // The slot is the start as store text plus the trimmed sensor handle, so records of two
        // sensors with one start stay apart.
        const QPair<QString, QString> slot{toStoreText(s.start), trimmedCell(s.sensorHandle)};
        const auto it = kept.find(slot);
        // Example: T9 then T10 in one slot keeps T10; a later T5 leaves it, and a U3 replaces it
        // because U sorts after T.
        if (it == kept.end())
            kept.insert(slot, s);
        else if (handleBefore(it->resultsHandle, s.resultsHandle))
            *it = s;
    }
    // Hash order is arbitrary, so the list is sorted by start, then by sensor handle as stored,
    // then by handle order.
    QList<ReportSample> list = kept.values();
    std::sort(list.begin(), list.end(), [](const ReportSample &a, const ReportSample &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.sensorHandle != b.sensorHandle)
            return a.sensorHandle < b.sensorHandle;
        return handleBefore(a.resultsHandle, b.resultsHandle);
    });
    return list;
}

// Keeps the input order; both bounds count, and a first day after the last gives an empty list.
QList<ReportSample> samplesInRange(const QList<ReportSample> &samples, QDate first, QDate last)
{
    QList<ReportSample> inRange;
    for (const ReportSample &s : samples) {
        const QDate day = s.startDate();
        if (day >= first && day <= last)
            inRange << s;
    }
    return inRange;
}

QString ReportVariable::text() const
{
    // An empty unit still gives "Name ()".
    return name + QStringLiteral(" (") + unit + QLatin1Char(')');
}

// Example: "Flow (m3/(s))" is scanned back from the end with depth 1, 2, then 1, and 0 at the
// outer "(". That "(" follows a blank, giving name "Flow" and unit "m3/(s)".
VariableText splitVariableText(const QString &text)
{
    const QString whole = trimmedCell(text);
    if (whole.endsWith(u')')) {
        // The unit may hold parentheses of its own: find the "(" that matches the last ")".
        int depth = 0;
        for (qsizetype i = whole.size() - 1; i >= 0; --i) {
            if (whole.at(i) == u')') {
                ++depth;
            } else if (whole.at(i) == u'(' && --depth == 0) {
                if (i > 0 && whole.at(i - 1) == u' ')
                    return {trimmedCell(whole.left(i - 1)), trimmedCell(whole.mid(i + 1, whole.size() - i - 2))};
                break;
            }
        }
        // Fallback when the matching "(" has no blank before it or the parentheses never balance:
        // split at the last " (" and drop the final ")".
        const qsizetype open = whole.lastIndexOf(QStringLiteral(" ("));
        if (open >= 0)
            return {trimmedCell(whole.left(open)), trimmedCell(whole.mid(open + 2, whole.size() - open - 3))};
    }
    // A text with no closing parenthesis, or with no " (", is all name.
    return {whole, QString()};
}

// Example: "0.00%" gives 2, since counting stops at the first character after the point that is
// neither 0 nor #; a format without a point gives 0.
int decimalsOfFormat(QStringView format)
{
    const qsizetype point = format.indexOf(u'.');
    if (point < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = point + 1; i < format.size() && (format.at(i) == u'0' || format.at(i) == u'#'); ++i)
        ++decimals;
    return decimals;
}

QList<ReportVariable> reportVariables(store::TableStore &store, const QList<ReportSample> &samples,
                                      const std::function<void(int, int)> &progress)
{
    QList<ReportVariable> variables;
    const QString seriesDir = store.folder().seriesDir();
    int done = 0;
    for (const ReportSample &s : samples) {
        // Looked up by the sample's handles, location and start; a sample with no series table is
        // skipped without a message.
        const auto path = store::findSeriesTable(seriesDir, store::SampleKey{s.resultsHandle, s.sensorHandle,
                                                                             s.location, s.start});
        if (path) {
            SeriesFile file(store, *path);
            QString why;
            if (file.open(&why))
                addVariablesOf(file, variables);
            else
                services::FailureLog(store.folder().warningLogFile())
                    .report(lcReportSearch(),
                            QStringLiteral("Reporter: sample %1 skipped: %2").arg(s.resultsHandle, why));
        }
        // Progress counts every sample, skipped ones too, against the full sample count.
        if (progress)
            progress(++done, int(samples.size()));
    }
    return variables;
}

} // namespace nimbal::analysis
