/*
 * Reads, writes and deletes whole records through plain SQL on a given connection, naming the
 * columns from a TableDef and quoting every identifier. Values pass through unchanged, so callers
 * convert natural values first with storedRecord. ThreadConnections collects the table paths a
 * worker used and closes them through the store when it is destroyed, except on the store's own
 * thread.
 */
#include "store/records.h"

#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace nimbal::store {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QVariantMap> readRecord(QSqlDatabase db, const TableDef &def, const QVariant &key, QString *error)
{
    // Without a key, no WHERE clause can pick the record.
    if (def.primaryKey.isEmpty()) {
        setError(error, QStringLiteral("%1 has no key").arg(def.name));
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                  .arg(quoteIdentifiers(def.fieldNames()), quoteIdentifier(def.name), quoteIdentifier(def.primaryKey)));
    q.addBindValue(key);
    if (!q.exec()) {
        setError(error, QStringLiteral("%1: %2").arg(def.name, q.lastError().text()));
        return std::nullopt;
    }
    // Cleared only after a successful query, so a missing record leaves *error empty and the
    // caller can tell it apart from a failure.
    if (error)
        error->clear();
    if (!q.next())
        return std::nullopt;
    QVariantMap record;
    // Values are read by position, so the i-th selected column is taken as the i-th field.
    for (int i = 0; i < def.fields.size(); ++i)
        record.insert(def.fields.at(i).name, q.value(i));
    return record;
}

bool writeRecord(QSqlDatabase db, const TableDef &def, const QVariantMap &stored, bool replace, QString *error)
{
    QStringList columns;
    QVariantList values;
    for (const FieldDef &f : def.fields) {
        // Field names are matched without regard to case, as the table store does.
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            // When the map holds two keys that differ only in case, the first one wins, and the
            // column is written in the table's spelling. Keys the table lacks are dropped
            // silently.
            if (it.key().compare(f.name, Qt::CaseInsensitive) == 0) {
                columns << f.name;
                values << it.value();
                break;
            }
        }
    }
    if (columns.isEmpty()) {
        setError(error, QStringLiteral("%1: the record has none of its fields").arg(def.name));
        return false;
    }
    QSqlQuery q(db);
    // Without replace, a second record of the same key makes the insert fail, and that failure is
    // returned as the error.
    q.prepare(QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                  .arg(replace ? QStringLiteral("OR REPLACE ") : QString(), quoteIdentifier(def.name),
                       quoteIdentifiers(columns), QStringList(columns.size(), QStringLiteral("?")).join(u',')));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(error, QStringLiteral("%1: %2").arg(def.name, q.lastError().text()));
        return false;
    }
    // Catches an insert that ran but wrote no row.
    if (q.numRowsAffected() < 1) {
        setError(error, QStringLiteral("%1: nothing was written").arg(def.name));
        return false;
    }
    return true;
}

bool deleteRecord(QSqlDatabase db, const TableDef &def, const QVariant &key, QString *error)
{
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoteIdentifier(def.name), quoteIdentifier(def.primaryKey)));
    q.addBindValue(key);
    // No affected-row check follows, so deleting a missing key succeeds.
    if (!q.exec()) {
        setError(error, QStringLiteral("%1: %2").arg(def.name, q.lastError().text()));
        return false;
    }
    return true;
}

QVariantMap storedRecord(const TableDef &def, const QVariantMap &values)
{
    QVariantMap stored;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Names the table does not know are left out; known ones are stored under the field's own
        // name, with their value converted.
        if (const FieldDef *f = def.field(it.key()))
            stored.insert(f->name, toStoredValue(*f, it.value()));
    }
    return stored;
}

ThreadConnections::~ThreadConnections()
{
    // The store's own thread keeps its connections for the cursors that share them.
    if (QThread::currentThread() == m_store.thread())
        return;
    for (const QString &path : m_paths)
        m_store.closeDatabase(path);
}

} // namespace nimbal::store
