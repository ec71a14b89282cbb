/*
 * Implements Cursor as keyset navigation. Each move turns "after or before the current record in
 * the chosen order" into a WHERE clause, adds the optional range, and fetches with ORDER BY and
 * LIMIT through statements cached per SQL text. The record lives in m_values (with edits) and
 * m_readValues (as read, the position), and m_id addresses the row by key or rowid. Forward moves
 * read several rows, and next() serves them from m_ahead until the table changes. post() and
 * deleteRecord() notify the store, whose tableChanged signal makes other cursors on the same path
 * refresh; open() must come before any move.
 */
#include "store/cursor.h"

#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::store {

Cursor::Cursor(TableStore &store, QString fileOrPath, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_path(store.pathOf(fileOrPath))
{
    // tableChanged drops rows read ahead and re-reads the record; connectionClosing drops the
    // cached statements that belong to that path's connection.
    connect(&m_store, &TableStore::tableChanged, this, &Cursor::onTableChanged);
    connect(&m_store, &TableStore::connectionClosing, this, &Cursor::dropStatements);
}

Cursor::~Cursor() = default;

QSqlDatabase Cursor::db() const
{
    return m_store.database(m_path);
}

QSqlQuery &Cursor::prepared(const QString &sql) const
{
    auto it = m_queries.find(sql);
    if (it != m_queries.end())
        return *it;
    // Statements are kept per cursor: a reading filed every minute should not parse its SQL anew.
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(sql);
    // Beyond 32 distinct texts the whole cache is emptied rather than one entry evicted, so a
    // reference returned earlier is only usable until the next call that prepares a new text.
    if (m_queries.size() > 32)
        m_queries.clear();
    return *m_queries.insert(sql, std::move(q));
}

void Cursor::dropStatements(const QString &path)
{
    if (path == m_path)
        m_queries.clear();
}

QString Cursor::table() const
{
    return quoteIdentifier(m_def.name);
}

void Cursor::setError(const QString &text)
{
    m_lastError = text;
}

bool Cursor::open(QString *error)
{
    // Resetting first means a reopen re-reads the layout instead of trusting the previous one.
    close();
    QString why;
    auto def = m_store.describe(m_path, &why);
    if (!def) {
        setError(why);
        if (error)
            *error = why;
        return false;
    }
    m_def = *def;
    m_orderField = m_def.primaryKey;
    // A key column that admits NULL cannot tell rows apart; such a file is addressed by rowid.
    const int key = m_def.fieldIndex(m_def.primaryKey);
    // A required key column gives its index; a nullable key, or no key at all (fieldIndex returns
    // -1), gives -1 and rowid addressing.
    m_keyIndex = key >= 0 && m_def.fields.at(key).required ? key : -1;
    m_idColumn = isKeyed() ? quoteIdentifier(m_def.primaryKey) : QStringLiteral("rowid");
    m_id = m_idBeforeAppend = QVariant();
    m_values = QVector<QVariant>(m_def.fields.size());
    m_readValues = m_values;
    m_dirty = QVector<bool>(m_def.fields.size(), false);
    m_state = State::Browse;
    // The open succeeds even when the table is empty or the first read fails; the cursor is then
    // simply without a record.
    first();
    return true;
}

void Cursor::close()
{
    m_ahead.clear();
    // Cached statement texts depend on the layout and the order field, so none may survive into
    // the next open.
    m_queries.clear();
    m_fetchSql.clear();
    m_state = State::Closed;
    m_keyIndex = -1;
    m_id = m_idBeforeAppend = QVariant();
    m_values.clear();
    m_readValues.clear();
    m_dirty.clear();
    m_eof = m_bof = true;
    m_rangeLow = m_rangeHigh = QVariant();
}

bool Cursor::setIndex(const QString &indexName)
{
    if (indexName.isEmpty()) {
        m_orderField = m_def.primaryKey;
    } else {
        const auto it = std::find_if(m_def.indexes.cbegin(), m_def.indexes.cend(), [&](const IndexDef &i) {
            return i.name.compare(indexName, Qt::CaseInsensitive) == 0;
        });
        // Only one-field indexes are accepted, because the positioning clauses compare a single
        // order field.
        if (it == m_def.indexes.cend() || it->fields.size() != 1) {
            setError(QStringLiteral("No index %1 on %2").arg(indexName, m_def.name));
            return false;
        }
        m_orderField = it->fields.first();
    }
    // The range is expressed in terms of the order field, so a new order invalidates it.
    m_rangeLow = m_rangeHigh = QVariant();
    first();
    return true;
}

bool Cursor::orderIsUnique() const
{
    return isKeyed() && m_orderField == m_def.primaryKey;
}

void Cursor::setRange(const QVariant &low, const QVariant &high)
{
    const FieldDef *f = m_def.field(m_orderField);
    // Bounds are converted to the field's stored form so the SQL comparison matches what is in the
    // table; with no order field both stay null and no range applies.
    m_rangeLow = f ? toStoredValue(*f, low) : QVariant();
    m_rangeHigh = f ? toStoredValue(*f, high) : QVariant();
    first();
}

void Cursor::cancelRange()
{
    m_rangeLow = m_rangeHigh = QVariant();
    first();
}

QString Cursor::rangeClause() const
{
    QStringList parts;
    if (!m_orderField.isEmpty()) {
        if (!m_rangeLow.isNull())
            parts << quoteIdentifier(m_orderField) + QStringLiteral(" >= ?");
        if (!m_rangeHigh.isNull())
            parts << quoteIdentifier(m_orderField) + QStringLiteral(" <= ?");
    }
    // "1" keeps the WHERE template valid when there is no bound. The parts must come in the same
    // order and under the same tests as rangeBinds(), because the two are paired by position.
    return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
}

QVariantList Cursor::rangeBinds() const
{
    QVariantList binds;
    if (!m_orderField.isEmpty()) {
        if (!m_rangeLow.isNull())
            binds << m_rangeLow;
        if (!m_rangeHigh.isNull())
            binds << m_rangeHigh;
    }
    return binds;
}

QString Cursor::orderSql(bool descending) const
{
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    if (m_orderField.isEmpty())
        return m_idColumn + dir;
    if (orderIsUnique())
        return quoteIdentifier(m_orderField) + dir;
    // Equal values of a secondary index follow the key, so their order survives a rewrite too.
    return quoteIdentifier(m_orderField) + dir + QStringLiteral(", ") + m_idColumn + dir;
}

QString Cursor::selectList() const
{
    // A keyed row carries its address among its fields; only rowid has to be asked for.
    const QString fields = quoteIdentifiers(m_def.fieldNames());
    // Without a key, rowid is column 0 of every row read, which is why readers shift field
    // positions by one.
    return isKeyed() ? fields : QStringLiteral("rowid, ") + fields;
}

QVariant Cursor::currentOrderValue() const
{
    // The position is where the record was read, not where an unposted edit would put it.
    const int i = m_def.fieldIndex(m_orderField);
    return i < 0 ? QVariant() : m_readValues.value(i);
}

QString Cursor::describeRecord() const
{
    return isKeyed() ? m_id.toString() : QStringLiteral("at row %1").arg(m_id.toLongLong());
}

QString Cursor::followingClause(bool descending, QVariantList *binds) const
{
    const QString cmp = descending ? QStringLiteral("<") : QStringLiteral(">");
    // Order by address alone: the next row is simply the next key or rowid.
    if (m_orderField.isEmpty()) {
        *binds = {m_id};
        return QStringLiteral("%1 %2 ?").arg(m_idColumn, cmp);
    }
    const QString o = quoteIdentifier(m_orderField);
    const QVariant v = currentOrderValue();
    // NULL sorts first: only nulls with a lower address come before a null, and every null comes
    // before any value.
    if (v.isNull()) {
        *binds = {m_id};
        return descending ? QStringLiteral("%1 IS NULL AND %2 < ?").arg(o, m_idColumn)
                          : QStringLiteral("(%1 IS NULL AND %2 > ?) OR %1 IS NOT NULL").arg(o, m_idColumn);
    }
    if (orderIsUnique()) {
        // The key admits no NULL, so the plain comparison is the whole condition.
        *binds = {v};
        return QStringLiteral("%1 %2 ?").arg(o, cmp);
    }
    // A row-value comparison with a NULL member is never true, so nulls drop out of the tuple
    // test; ascending that is right because they come first, but descending they come after every
    // value and must be added back. Example: NAME 'B', ID 5 ascending binds ('B', 5) and matches
    // NAME > 'B', or NAME = 'B' with ID > 5.
    const QString nulls = descending ? QStringLiteral(" OR %1 IS NULL").arg(o) : QString();
    *binds = {v, m_id};
    return QStringLiteral("(%1, %2) %3 (?, ?)").arg(o, m_idColumn, cmp) + nulls;
}

bool Cursor::loadRow(QSqlQuery &q)
{
    // Filled apart and then shared by both: writing into m_values while it shares its data with
    // m_readValues would copy the whole record first.
    const int offset = isKeyed() ? 0 : 1;
    QVector<QVariant> values(m_def.fields.size());
    for (int i = 0; i < values.size(); ++i)
        values[i] = q.value(i + offset);
    // A keyed row finds its address among its own fields; otherwise it is the rowid at column 0.
    m_id = isKeyed() ? values.at(m_keyIndex) : q.value(0);
    m_values = values;
    m_readValues = std::move(values);
    m_dirty.fill(false);
    return true;
}

bool Cursor::fetchOne(const QString &where, const QVariantList &binds, bool descending, int limit)
{
    // Read-ahead belongs to the previous move and is dropped before anything else, even when the
    // cursor turns out to be closed.
    m_ahead.clear();
    if (m_state == State::Closed)
        return false;
    // The statement text depends only on the clause, the direction, the order, the range and the
    // limit, so it is built once per shape: a scan walk moves through many records every tick.
    const QString shapeKey = where + (descending ? QLatin1Char('-') : QLatin1Char('+')) + m_orderField
                             + QLatin1Char(m_rangeLow.isNull() ? '0' : '1')
                             + QLatin1Char(m_rangeHigh.isNull() ? '0' : '1') + QString::number(limit);
    auto sqlIt = m_fetchSql.constFind(shapeKey);
    if (sqlIt == m_fetchSql.constEnd())
        sqlIt = m_fetchSql.insert(shapeKey, QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND (%4) ORDER BY %5 LIMIT %6")
                                                .arg(selectList(), table(), rangeClause(), where, orderSql(descending))
                                                .arg(limit));
    QSqlQuery &q = prepared(*sqlIt);
    // Range values are bound first because rangeClause() precedes the caller's clause in the
    // statement.
    int i = 0;
    for (const QVariant &v : rangeBinds())
        q.bindValue(i++, v);
    for (const QVariant &v : binds)
        q.bindValue(i++, v);
    if (!q.exec()) {
        setError(q.lastError().text());
        return false;
    }
    // On a miss nothing is loaded, so the cursor keeps its previous record; only the first row
    // becomes current, and the rest are queued only when it was found.
    const bool found = q.next() && loadRow(q);
    if (found) {
        const int offset = isKeyed() ? 0 : 1;
        while (q.next()) {
            AheadRow row{QVariant(), QVector<QVariant>(m_def.fields.size())};
            for (int f = 0; f < m_def.fields.size(); ++f)
                row.values[f] = q.value(f + offset);
            row.id = isKeyed() ? row.values.at(m_keyIndex) : q.value(0);
            m_ahead.append(std::move(row));
        }
    }
    // A statement left open would hold a read snapshot and keep the log from being checkpointed.
    q.finish();
    return found;
}

bool Cursor::first()
{
    const bool found = fetchOne(QStringLiteral("1"), {}, false);
    // An empty result clears the record so hasRecord() reports false.
    if (!found)
        clearRecord();
    m_bof = true;
    m_eof = !found;
    emit recordChanged();
    return found;
}

bool Cursor::last()
{
    const bool found = fetchOne(QStringLiteral("1"), {}, true);
    if (!found)
        clearRecord();
    m_eof = true;
    m_bof = !found;
    emit recordChanged();
    return found;
}

bool Cursor::next()
{
    // A null address means no current record, as after an empty first() or last(), so there is
    // nothing to step from.
    if (m_id.isNull()) {
        m_eof = true;
        return false;
    }
    if (!m_ahead.isEmpty()) {
        // Rows read ahead by the last move stay valid until anything changes the table.
        AheadRow row = m_ahead.takeFirst();
        m_id = std::move(row.id);
        m_values = std::move(row.values);
        m_readValues = m_values;
        m_dirty.fill(false);
        m_eof = m_bof = false;
        emit recordChanged();
        return true;
    }
    QVariantList binds;
    const QString where = followingClause(false, &binds);
    // With kReadAhead at 16, the first row found becomes current and up to 15 more are queued for
    // the next calls.
    const bool found = fetchOne(where, binds, false, kReadAhead);
    m_eof = !found;
    m_bof = false;
    if (found)
        emit recordChanged();
    return found;
}

bool Cursor::prior()
{
    if (m_id.isNull()) {
        m_bof = true;
        return false;
    }
    QVariantList binds;
    const QString where = followingClause(true, &binds);
    // Backward moves read no rows ahead, and fetchOne() has emptied the queue, so a following
    // next() queries again.
    const bool found = fetchOne(where, binds, true);
    m_bof = !found;
    m_eof = false;
    if (found)
        emit recordChanged();
    return found;
}

bool Cursor::isEmpty() const
{
    int count = 0;
    // A count that fails to run is also reported as empty; the count respects any range.
    return !runCount(QStringLiteral("1"), {}, &count) || count == 0;
}

bool Cursor::findKey(const QVariant &key)
{
    const FieldDef *f = m_def.field(m_orderField);
    if (!f)
        return false;
    const QVariant stored = toStoredValue(*f, key);
    // A key that converts to null could never match with "=", so no query is run.
    if (stored.isNull())
        return false;
    // Already there: the record is current, since every change made through this store re-reads
    // it, so the engine can look its sensor up every tick without a query.
    const bool alreadyThere = m_state == State::Browse && !m_id.isNull() && orderIsUnique()
                              && currentOrderValue() == stored;
    const bool found = alreadyThere
                       || fetchOne(QStringLiteral("%1 = ?").arg(quoteIdentifier(m_orderField)), {stored}, false);
    if (found) {
        m_eof = m_bof = false;
        emit recordChanged();
    }
    return found;
}

bool Cursor::findNearest(const QVariant &key)
{
    const FieldDef *f = m_def.field(m_orderField);
    if (!f)
        return false;
    const QVariant stored = toStoredValue(*f, key);
    if (fetchOne(QStringLiteral("%1 >= ?").arg(quoteIdentifier(m_orderField)), {stored}, false)) {
        m_eof = m_bof = false;
        emit recordChanged();
        return true;
    }
    // A null key matches nothing with ">=", so it too lands on the last record.
    return last();
}

bool Cursor::refresh()
{
    if (m_state == State::Closed)
        return false;
    // No current record, for example after the table was empty: take the last one, if any now
    // exists.
    if (m_id.isNull())
        return last();
    if (fetchOne(m_idColumn + QStringLiteral(" = ?"), {m_id}, false))
        return true;
    // The record is gone: take the one that followed it, else the last.
    QVariantList binds;
    // The position is still that of the vanished record (its address and values as read), so this
    // finds the row that followed it.
    const QString where = followingClause(false, &binds);
    return fetchOne(where, binds, false) || last();
}

bool Cursor::runCount(const QString &where, const QVariantList &binds, int *count) const
{
    QSqlQuery &q = prepared(
        QStringLiteral("SELECT count(*) FROM %1 WHERE (%2) AND (%3)").arg(table(), rangeClause(), where));
    int i = 0;
    for (const QVariant &v : rangeBinds())
        q.bindValue(i++, v);
    for (const QVariant &v : binds)
        q.bindValue(i++, v);
    const bool ok = q.exec() && q.next();
    if (ok)
        *count = q.value(0).toInt();
    q.finish();
    return ok;
}

int Cursor::recordCount() const
{
    int count = 0;
    return runCount(QStringLiteral("1"), {}, &count) ? count : 0;
}

// Counts the rows that precede the record in the current order and adds one: with 3 before it,
// recNo() is 4. Each call runs a count query.
int Cursor::recNo() const
{
    if (m_id.isNull())
        return 0;
    int before = 0;
    QVariantList binds;
    const QString where = followingClause(true, &binds);
    return runCount(where, binds, &before) ? before + 1 : 0;
}

QVariant Cursor::value(int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_def.fields.size())
        return QVariant();
    // value() converts from the stored form, whereas text() returns the stored form unconverted.
    return fromStoredValue(m_def.fields.at(fieldIndex), m_values.at(fieldIndex));
}

QVariant Cursor::value(const QString &field) const
{
    return value(m_def.fieldIndex(field));
}

QString Cursor::text(const QString &field) const
{
    const int i = m_def.fieldIndex(field);
    return i < 0 ? QString() : m_values.at(i).toString();
}

int Cursor::intValue(const QString &field) const
{
    return value(field).toInt();
}

double Cursor::realValue(const QString &field) const
{
    return value(field).toDouble();
}

bool Cursor::boolValue(const QString &field) const
{
    return value(field).toBool();
}

// The dirty flags are left as they are; callers reset them where needed.
void Cursor::clearRecord()
{
    m_id = QVariant();
    m_values = QVector<QVariant>(m_def.fields.size());
    m_readValues = m_values;
}

void Cursor::append()
{
    if (m_state == State::Closed)
        return;
    // Only the first append() records where to return, so repeated appends still cancel back to
    // the original record.
    if (m_state != State::Insert)
        m_idBeforeAppend = m_id;
    m_state = State::Insert;
    m_id = QVariant();
    // m_readValues keeps the record before, for cancel() to find it or the one that followed it.
    m_values = QVector<QVariant>(m_def.fields.size());
    m_dirty.fill(false);
}

bool Cursor::edit()
{
    if (m_state == State::Insert || m_state == State::Edit)
        return true;
    // Editing needs a current record in Browse; an Insert or an Edit in progress is already
    // editable.
    if (m_state != State::Browse || m_id.isNull())
        return false;
    m_state = State::Edit;
    return true;
}

bool Cursor::setValue(int fieldIndex, const QVariant &value)
{
    if ((m_state != State::Edit && m_state != State::Insert) || fieldIndex < 0 || fieldIndex >= m_def.fields.size())
        return false;
    // Values are kept in stored form immediately; the dirty flag picks the columns post() writes.
    m_values[fieldIndex] = toStoredValue(m_def.fields.at(fieldIndex), value);
    m_dirty[fieldIndex] = true;
    return true;
}

bool Cursor::setValue(const QString &field, const QVariant &value)
{
    const int i = m_def.fieldIndex(field);
    if (i < 0) {
        setError(QStringLiteral("%1 has no field %2").arg(m_def.name, field));
        return false;
    }
    return setValue(i, value);
}

bool Cursor::post()
{
    // Nothing pending: succeeds in Browse, fails when closed.
    if (m_state != State::Edit && m_state != State::Insert)
        return m_state == State::Browse;
    QStringList columns;
    QVariantList binds;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        if (!m_dirty.at(i))
            continue;
        columns << m_def.fields.at(i).name;
        binds << m_values.at(i);
    }
    QString sql;
    if (m_state == State::Insert) {
        // An insert with no field set still creates a row, filled with the column defaults.
        if (columns.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table());
        } else {
            QStringList marks(columns.size(), QStringLiteral("?"));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table(), quoteIdentifiers(columns), marks.join(QStringLiteral(", ")));
        }
    } else {
        if (columns.isEmpty()) {
            m_state = State::Browse;
            return true;
        }
        // The key the record was read with: an edit of the key field itself still finds its row.
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(table(), quoteIdentifiers(columns, QStringLiteral(" = ?, ")), m_idColumn);
        binds << m_id;
    }
    QSqlQuery &q = prepared(sql);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec()) {
        setError(q.lastError().text());
        q.finish();
        return false;
    }
    if (m_state == State::Edit && q.numRowsAffected() == 0) {
        // Deleted meanwhile through another cursor or process; the edit has nowhere to go.
        q.finish();
        setError(QStringLiteral("%1: no record %2 to update").arg(m_def.name, describeRecord()));
        return false;
    }
    // A keyed record's address follows its key value, so an edited key moves it; a row inserted
    // without a key gets its rowid from the insert, while an edit keeps the rowid it had.
    if (isKeyed())
        m_id = m_values.at(m_keyIndex);
    else if (m_state == State::Insert)
        m_id = q.lastInsertId();
    q.finish();
    m_readValues = m_values;
    m_state = State::Browse;
    m_dirty.fill(false);
    m_eof = m_bof = false;
    // The record now holds what was written; reading it back would only cost another query. Rows
    // read ahead may be stale, though.
    m_ahead.clear();
    // Passing this cursor as the source lets its own onTableChanged() skip the refresh while the
    // others re-read.
    m_store.notifyChanged(m_path, this);
    emit recordChanged();
    return true;
}

void Cursor::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (m_state == State::Insert)
        m_id = m_idBeforeAppend;
    m_values = m_readValues;
    m_dirty.fill(false);
    m_state = State::Browse;
    // After an append, refresh() re-reads the record from before; if there was none, it moves to
    // the last record.
    refresh();
}

bool Cursor::deleteRecord()
{
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    if (m_state != State::Browse && m_state != State::Edit)
        return false;
    if (m_id.isNull())
        return false;
    // A pending edit is discarded before the row is deleted.
    m_state = State::Browse;
    m_values = m_readValues;
    m_dirty.fill(false);
    QSqlQuery &q = prepared(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table(), m_idColumn));
    q.bindValue(0, m_id);
    if (!q.exec()) {
        setError(q.lastError().text());
        q.finish();
        return false;
    }
    const bool deleted = q.numRowsAffected() > 0;
    q.finish();
    if (!deleted) {
        setError(QStringLiteral("%1: no record %2 to delete").arg(m_def.name, describeRecord()));
        // Whatever removed it changed the table without telling this cursor: show what is there.
        refresh();
        emit recordChanged();
        return false;
    }
    // The address now names no row, so refresh() moves to the record that followed, or else to the
    // last.
    refresh();
    m_store.notifyChanged(m_path, this);
    emit recordChanged();
    return true;
}

void Cursor::onTableChanged(const QString &path, const QObject *source)
{
    // Any change to this path, including this cursor's own posts, makes queued rows stale.
    if (path == m_path)
        m_ahead.clear();
    // Only changes from other cursors are re-read, and only in Browse, so an unposted edit is
    // never overwritten.
    if (source == this || path != m_path || m_state != State::Browse)
        return;
    refresh();
    emit dataChanged();
}

} // namespace nimbal::store
