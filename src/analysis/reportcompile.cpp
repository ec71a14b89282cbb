/*
 * Compiles report samples into two table files keyed by time stamp: a strings table of the series
 * texts and a compiled table of numbers. compileReport checks the selection, makes sure both
 * tables exist, then opens a private in-memory connection and copies the strings table into a
 * stage table. For each sample it attaches the series table, upserts the participating columns
 * into the stage, and detaches it again. It then drops the units and format rows and, in one
 * transaction, rewrites the strings table from the stage, upserts numbers into the compiled table
 * through the nimbal_number SQL function, and records each variable's format. Finally it counts
 * the compiled rows.
 */
#include "analysis/reportcompile.h"

#include "analysis/compiledtable.h"
#include "analysis/readingtext.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "services/failurelog.h"
#include "store/schema.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcReportCompile, "nimbal.reporter")

namespace nimbal::analysis {

namespace {

// The error text in compileReport spells out this limit as "8", so the two must change together.
constexpr int kMaxVariables = 8;
// Width given to each text column of a newly created strings table; the compiled table's numeric
// columns get 0.
constexpr int kStringsWidth = 20;

// Always returns false, so callers can write `return fail(...)` or `ok || fail(...)`.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A connection of its own for one compilation: an in-memory main database holding the merge, with
// the two compiled tables and one series table at a time attached. The store's connections are
// left as they are (attaching to them would leave other users with a changed schema).
class CompileConnection
{
public:
    // A UUID in the name keeps concurrent compilations apart in Qt's registry of named
    // connections. The result of open() is not checked here; compileReport stops when
    // store::sqliteHandle gives no handle.
    CompileConnection()
        : m_name(QStringLiteral("nimbal-compile-%1").arg(QUuid::createUuid().toString(QUuid::Id128)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
    }
    // The inner scope destroys the QSqlDatabase copy before removeDatabase, since Qt warns about a
    // connection still in use when a handle outlives its removal.
    ~CompileConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    CompileConnection(const CompileConnection &) = delete;
    CompileConnection &operator=(const CompileConnection &) = delete;

    // Passing false means a closed connection is never reopened behind the caller's back.
    [[nodiscard]] QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Values are bound positionally in list order; on failure the driver's error text goes to
    // *error.
    bool exec(const QString &sql, QString *error, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        if (!q.prepare(sql))
            return fail(error, q.lastError().text());
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() || fail(error, q.lastError().text());
    }

private:
    QString m_name;
};

// nimbal_number(text): the number a strings cell holds (C locale, "," tried as the decimal
// separator when "." fails), NULL for anything else.
void numberFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    // Integers and floats pass through as doubles, and text goes through parseReadingUtf8. Blobs,
    // NULLs and unparsable text all give SQL NULL, which leaves the compiled cell empty.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_double(context, sqlite3_value_double(argv[0]));
        return;
    case SQLITE_TEXT: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const auto value = parseReadingUtf8(QByteArrayView(bytes, sqlite3_value_bytes(argv[0])));
        if (value)
            sqlite3_result_double(context, *value);
        else
            sqlite3_result_null(context);
        return;
    }
    default:
        sqlite3_result_null(context);
    }
}

// The variable columns are Real in the compiled layout and Text in the strings layout, with
// "TimeStamp" as primary key in both.
store::TableDef compiledLayout(const QString &path, const QStringList &variables, bool numbers)
{
    store::TableDef t;
    t.name = store::tableNameOfFile(path);
    t.primaryKey = store::kTimeStampColumn;
    t.fields << store::FieldDef{store::kTimeStampColumn, store::FieldType::DateTime, 0, true};
    for (const QString &v : variables)
        t.fields << store::FieldDef{v, numbers ? store::FieldType::Real : store::FieldType::Text,
                                    numbers ? 0 : kStringsWidth, false};
    return t;
}

// The layout is only used when the file is missing. An existing table is taken as described, even
// if its columns differ from the variables, and is rejected only when it has no fields or its
// first field is not "TimeStamp".
std::optional<store::TableDef> ensureTable(store::TableStore &store, const QString &path, const QStringList &variables,
                                           bool numbers, QString *error)
{
    if (!store.tableFileExists(path) && !store.createTable(path, compiledLayout(path, variables, numbers), error))
        return std::nullopt;
    auto def = store.describe(path, error);
    if (def && (def->fields.isEmpty() || def->fields.constFirst().name != store::kTimeStampColumn)) {
        fail(error, QStringLiteral("%1 holds no compiled table").arg(path));
        return std::nullopt;
    }
    return def;
}

// The series columns that feed the strings table's columns for one sample: pairs of (series
// column, strings column).
QList<QPair<QString, QString>> participating(const SeriesFile &file, const QStringList &variables,
                                             const QStringList &stringsColumns)
{
    // Only variables that are already columns of the strings table take part, and only the first
    // series column matching both channel and unit is paired. For example, if the strings table
    // lacks "Lmax (dB)", that variable is ignored for every sample.
    QList<QPair<QString, QString>> pairs;
    for (const QString &entry : variables) {
        if (!stringsColumns.contains(entry))
            continue;
        const VariableText v = splitVariableText(entry);
        for (int i = 0; i < file.columns().size(); ++i) {
            if (sameChannel(file.columns().at(i), v.name) && sameUnit(file.units().value(i), v.unit)) {
                pairs << QPair<QString, QString>(file.columns().at(i), entry);
                break;
            }
        }
    }
    return pairs;
}

// Builds the upsert's SET list: for columns A and B it gives A = excluded.A, B = excluded.B, each
// name quoted by store::quoteIdentifier.
QString assignments(const QStringList &columns)
{
    QStringList set;
    for (const QString &c : columns)
        set << QStringLiteral("%1 = excluded.%1").arg(store::quoteIdentifier(c));
    return set.join(QStringLiteral(", "));
}

} // namespace

std::optional<CompileResult> compileReport(store::TableStore &store, const CompileRequest &request,
                                           const std::function<void(int, int)> &progress, QString *error)
{
    if (request.variables.isEmpty()) {
        fail(error, QStringLiteral("No variable selected"));
        return std::nullopt;
    }
    if (request.variables.size() > kMaxVariables) {
        fail(error, QStringLiteral("There is a maximum selection of 8 variables. Reduce selection"));
        return std::nullopt;
    }
    const QString stringsPath = store.pathOf(request.stringsTable);
    const QString compiledPath = store.pathOf(request.compiledTable);
    const auto stringsDef = ensureTable(store, stringsPath, request.variables, false, error);
    if (!stringsDef)
        return std::nullopt;
    const auto compiledDef = ensureTable(store, compiledPath, request.variables, true, error);
    if (!compiledDef)
        return std::nullopt;
    // The stage mirrors the strings table's actual columns rather than the request, so the final
    // copy back matches it column for column.
    const QStringList stringsColumns = stringsDef->fieldNames();

    CompileConnection connection;
    QSqlDatabase db = connection.db();
    // The raw handle is needed to register the C function used by the final fill statement.
    sqlite3 *handle = store::sqliteHandle(db);
    if (!handle) {
        fail(error, db.lastError().text());
        return std::nullopt;
    }
    sqlite3_create_function_v2(handle, "nimbal_number", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, numberFunction,
                               nullptr, nullptr, nullptr);
    const QString timeColumn = store::quoteIdentifier(store::kTimeStampColumn);
    // The "s." and "c." prefixes refer to the attachments made just below.
    const QString strings = QStringLiteral("s.") + store::quoteIdentifier(stringsDef->name);
    const QString compiled = QStringLiteral("c.") + store::quoteIdentifier(compiledDef->name);

    // The merge runs in memory, starting from what the strings table already holds; the tables
    // themselves are written once at the end, in one transaction.
    QStringList stageColumns;
    // A WITHOUT ROWID stage keyed by "TimeStamp" gives ON CONFLICT(TimeStamp) something to match.
    // The other columns are left untyped, so texts are kept as written.
    for (const QString &c : stringsColumns)
        stageColumns << store::quoteIdentifier(c)
                            + (c == store::kTimeStampColumn ? QStringLiteral(" PRIMARY KEY") : QString());
    // A negative cache_size is in KiB, so each attached file gets a 64 MiB page cache.
    if (!connection.exec(QStringLiteral("ATTACH DATABASE ? AS s"), error, {stringsPath})
        || !connection.exec(QStringLiteral("ATTACH DATABASE ? AS c"), error, {compiledPath})
        // The files grow by long sorted runs; a roomy page cache keeps them from spilling early.
        || !connection.exec(QStringLiteral("PRAGMA s.cache_size = -65536"), error)
        || !connection.exec(QStringLiteral("PRAGMA c.cache_size = -65536"), error)
        || !connection.exec(QStringLiteral("CREATE TABLE main.stage (%1) WITHOUT ROWID").arg(stageColumns.join(u',')),
                            error)
        || !connection.exec(QStringLiteral("INSERT INTO main.stage (%1) SELECT %1 FROM %2")
                                .arg(store::quoteIdentifiers(stringsColumns), strings),
                            error))
        return std::nullopt;

    CompileResult result;
    // Each variable's display format, from the first sample that gives it.
    QList<QPair<QString, QString>> formats;
    // The first format seen for a variable wins. The linear scan stays short because at most eight
    // variables exist.
    const auto addFormat = [&formats](const QString &entry, const QString &format) {
        for (const auto &f : std::as_const(formats)) {
            if (f.first == entry)
                return;
        }
        formats << QPair<QString, QString>(entry, format);
    };
    const QString seriesDir = store.folder().seriesDir();
    int done = 0;
    // Progress is reported before each sample and once more after the loop; with 3 samples the
    // calls are (0,3), (1,3), (2,3), (3,3).
    for (const ReportSample &s : request.samples) {
        if (progress)
            progress(done, int(request.samples.size()));
        ++done;
        // A sample with no series table is passed over quietly: it is neither logged nor listed as
        // skipped.
        const auto path = store::findSeriesTable(seriesDir, store::SampleKey{s.resultsHandle, s.sensorHandle,
                                                                             s.location, s.start});
        if (!path)
            continue;
        SeriesFile file(store, *path);
        QString why;
        // The lambda captures `why` by reference, so it logs whichever failure, open or merge, was
        // recorded last.
        const auto skip = [&] {
            result.skipped << SkippedSample{s.resultsHandle, *path, why};
            services::FailureLog(store.folder().warningLogFile())
                .report(lcReportCompile(), QStringLiteral("Reporter: sample %1 left out of the compilation, its series "
                                                          "table %2 cannot be read: %3")
                                               .arg(s.resultsHandle, QDir::toNativeSeparators(*path), why));
        };
        if (!file.open(&why)) {
            skip();
            continue;
        }
        const auto pairs = participating(file, request.variables, stringsColumns);
        // A sample whose series table matches no variable is neither used nor skipped.
        if (pairs.isEmpty())
            continue;
        // "TimeStamp" leads both lists so that to.mid(1) leaves the key out of the update set. A
        // new time stamp gets NULLs in the other columns, while an existing one keeps them.
        QStringList from{store::kTimeStampColumn};
        QStringList to{store::kTimeStampColumn};
        for (const auto &[column, entry] : pairs) {
            from << column;
            to << entry;
        }
        // "WHERE true" keeps SQLite from reading ON CONFLICT as part of the SELECT's join.
        const QString merge = QStringLiteral("INSERT INTO main.stage (%1) SELECT %2 FROM src.%3 WHERE true "
                                             "ON CONFLICT(%4) DO UPDATE SET %5")
                                  .arg(store::quoteIdentifiers(to), store::quoteIdentifiers(from),
                                       store::quoteIdentifier(file.tableName()), timeColumn, assignments(to.mid(1)));
        // A damaged page shows only while the rows are read: the merge statement then fails as a
        // whole and leaves the stage as it was.
        const bool attached = connection.exec(QStringLiteral("ATTACH DATABASE ? AS src"), &why, {*path});
        // The merge runs only when the attach succeeded; otherwise `why` already holds the attach
        // error.
        const bool merged = attached && connection.exec(merge, &why);
        QString detachError;
        // A failed detach ends the whole compilation because the "src" name would stay taken for
        // the next sample. Nothing has been written to the files yet at this point.
        if (attached && !connection.exec(QStringLiteral("DETACH DATABASE src"), &detachError)) {
            fail(error, detachError);
            return std::nullopt;
        }
        if (!merged) {
            skip();
            continue;
        }
        // Formats come from the series file's formats list at the same index as the matched
        // column.
        ++result.samplesUsed;
        for (const auto &[column, entry] : pairs)
            addFormat(entry, trimmedCell(file.formats().value(file.columns().indexOf(column))));
    }
    if (progress)
        progress(done, int(request.samples.size()));

    // The merged units and format rows are found by their own time stamps.
    if (!connection.exec(QStringLiteral("DELETE FROM main.stage WHERE %1 IN (?, ?)").arg(timeColumn), error,
                         {toStoreText(store::unitsRowTime()), toStoreText(store::formatRowTime())}))
        return std::nullopt;

    // Only columns present in both tables are converted; a column found in just one of them is
    // left alone.
    const QStringList compiledColumns = compiledDef->fieldNames();
    QStringList numberColumns;
    QStringList numberValues;
    for (const QString &c : stringsColumns) {
        if (c == store::kTimeStampColumn || !compiledColumns.contains(c))
            continue;
        numberColumns << c;
        numberValues << QStringLiteral("nimbal_number(%1)").arg(store::quoteIdentifier(c));
    }
    // The compiled table is upserted, never cleared, so rows from earlier compilations stay. With
    // no number columns, DO NOTHING only adds the new time stamps.
    QString fill = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM main.stage WHERE true ON CONFLICT(%4) ")
                       .arg(compiled, store::quoteIdentifiers(QStringList{store::kTimeStampColumn} + numberColumns),
                            (QStringList{timeColumn} + numberValues).join(QStringLiteral(", ")), timeColumn);
    fill += numberColumns.isEmpty() ? QStringLiteral("DO NOTHING")
                                    : QStringLiteral("DO UPDATE SET ") + assignments(numberColumns);
    {
        // The transaction on the main connection spans both attached files, so the strings
        // rewrite, the fill and the formats commit together or not at all.
        store::Transaction tx(db);
        if (!tx.isActive()) {
            fail(error, db.lastError().text());
            return std::nullopt;
        }
        // Unlike the compiled table, the strings table is emptied and refilled from the stage in
        // "TimeStamp" order.
        if (!connection.exec(QStringLiteral("DELETE FROM %1").arg(strings), error)
            || !connection.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM main.stage ORDER BY %3")
                                    .arg(strings, store::quoteIdentifiers(stringsColumns), timeColumn),
                                error)
            || !connection.exec(fill, error)
            || !connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS c.%1 (\"Variable\" TEXT PRIMARY KEY, "
                                               "\"Format\" TEXT)")
                                    .arg(store::quoteIdentifier(kVariableFormatsTable)),
                                error))
            return std::nullopt;
        // Later compilations overwrite a variable's stored format, keyed by its "Name (unit)"
        // text.
        for (const auto &[entry, format] : std::as_const(formats)) {
            if (!connection.exec(QStringLiteral("INSERT INTO c.%1 (\"Variable\", \"Format\") VALUES (?, ?) "
                                                "ON CONFLICT(\"Variable\") DO UPDATE SET "
                                                "\"Format\" = excluded.\"Format\"")
                                     .arg(store::quoteIdentifier(kVariableFormatsTable)),
                                 error, {entry, format}))
                return std::nullopt;
        }
        if (!tx.commit()) {
            fail(error, db.lastError().text());
            return std::nullopt;
        }
    }
    // The count covers the whole compiled table, including rows kept from earlier compilations.
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT count(*) FROM %1").arg(compiled)) || !count.next()) {
        fail(error, count.lastError().text());
        return std::nullopt;
    }
    result.rows = count.value(0).toLongLong();
    // The statement is released before the connection is closed by CompileConnection's destructor.
    count.finish();
    // The changes were made over a separate connection, so the store is told about both files.
    store.notifyChanged(stringsPath);
    store.notifyChanged(compiledPath);
    return result;
}

} // namespace nimbal::analysis
