#include "setup/ensurecolumn.h"

#include "services/failurelog.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcUpgrade, "nimbal.setup.upgrade")

namespace nimbal::setup {

namespace {

// Unknown covers both a failed query and a table that yields no columns.
enum class Presence { Present, Missing, Unknown };

Presence columnPresence(QSqlDatabase db, const QString &table, const QString &column)
{
    // The table's columns as the file declares them; an unknown table gives no rows.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    q.addBindValue(table);
    if (!q.exec()) {
        qCWarning(lcUpgrade) << "cannot list the columns of" << table << q.lastError().text();
        return Presence::Unknown;
    }
    bool anyColumn = false;
    while (q.next()) {
        anyColumn = true;
        if (q.value(0).toString() == column)
            return Presence::Present;
    }
    return anyColumn ? Presence::Missing : Presence::Unknown;
}

} // namespace

bool EnsureColumn(store::TableStore &store, const QString &tableFile, const store::FieldDef &column)
{
    QString error;
    QSqlDatabase db = store.database(tableFile, &error);
    if (!db.isValid() || !db.isOpen()) {
        qCWarning(lcUpgrade) << "cannot open" << tableFile << error;
        return false;
    }
    const QString table = store::tableNameOfFile(tableFile);
    // Unknown returns false without any change; only Missing goes on to alter.
    switch (columnPresence(db, table, column.name)) {
    case Presence::Present:
        return true;
    case Presence::Unknown:
        return false;
    case Presence::Missing:
        break;
    }
    QSqlQuery alter(db);
    // Table and column names are quoted as identifiers, so names with spaces work.
    const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                            .arg(store::quoteIdentifier(table), store::quoteIdentifier(column.name),
                                 store::sqlType(column));
    if (!alter.exec(sql)) {
        // A lookup table without its alert and internet columns loses every value written to
        // them, so the operator must hear of it.
        services::FailureLog(store.folder().warningLogFile())
            .report(lcUpgrade(), QStringLiteral("Cannot add the column \"%1\" to %2: %3")
                                     .arg(column.name, tableFile, alter.lastError().text()));
        return false;
    }
    qCInfo(lcUpgrade) << "added" << column.name << "to" << table;
    return true;
}

void upgradeLookupTable(store::TableStore &store)
{
    // Results are ignored, so one failed column does not stop the rest from being tried.
    for (const store::FieldDef &field : store::lookupUpgradeFields())
        (void)EnsureColumn(store, store::tables::Lookup, field);
}

} // namespace nimbal::setup
