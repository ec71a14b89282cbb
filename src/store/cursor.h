#pragma once

#include "store/schema.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace nimbal::store {

class TableStore;

// A record cursor over one table file: find by key, move first/next/prior/last in key order (or in
// the order of a named secondary index), limit to a range of that index, and append, edit, post
// and delete records. Each post is one committed statement. When any cursor of the same store
// posts to the table, the others re-read their current record and emit dataChanged().
//
// The cursor's layout is read from the file, so tables of older layouts and series tables with
// their per-sample columns open the same way; fields the file lacks read as null.
//
// A record is held by its primary key, never by where SQLite happens to store it: restoring a
// table from its backup, or any rewrite of the file, renumbers the rows, and a cursor open across
// that must still show and write the same record. Only a table without a key (or whose key column
// admits NULL) falls back to the row number.
class Cursor : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };

    Cursor(TableStore &store, QString fileOrPath, QObject *parent = nullptr);
    ~Cursor() override;

    [[nodiscard]] bool open(QString *error = nullptr);
    void close();
    [[nodiscard]] bool isOpen() const { return m_state != State::Closed; }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const TableDef &definition() const { return m_def; }
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] QString lastError() const { return m_lastError; }

    // Order: the primary key (empty name) or a secondary index of one field.
    [[nodiscard]] bool setIndex(const QString &indexName);
    [[nodiscard]] QString orderField() const { return m_orderField; }
    // Limits the cursor to rows whose order field lies in [low, high]; null means open-ended.
    void setRange(const QVariant &low, const QVariant &high);
    void cancelRange();

    bool first();
    bool last();
    bool next();  // false (and eof) at the end; stays on the last record
    bool prior(); // false (and bof) at the start; stays on the first record
    [[nodiscard]] bool eof() const { return m_eof; }
    [[nodiscard]] bool bof() const { return m_bof; }
    [[nodiscard]] bool hasRecord() const { return !m_id.isNull() || m_state == State::Insert; }
    [[nodiscard]] bool isEmpty() const;
    // Exact match on the order field; the cursor stays where it was when there is none.
    bool findKey(const QVariant &key);
    // First record whose order field is >= key (last record when none).
    bool findNearest(const QVariant &key);
    // Re-reads the current record by its key (or the nearest following one if it was deleted).
    bool refresh();

    [[nodiscard]] int recordCount() const;
    [[nodiscard]] int recNo() const; // 1-based position in the current order; 0 when empty

    [[nodiscard]] QVariant value(const QString &field) const;
    [[nodiscard]] QString text(const QString &field) const;
    [[nodiscard]] int intValue(const QString &field) const;
    [[nodiscard]] double realValue(const QString &field) const;
    [[nodiscard]] bool boolValue(const QString &field) const;
    [[nodiscard]] QVariant value(int fieldIndex) const;

    void append();                                              // new empty record in Insert state
    bool edit();                                                // current record into Edit state
    bool setValue(const QString &field, const QVariant &value); // only in Edit/Insert
    bool setValue(int fieldIndex, const QVariant &value);
    // Writes and commits; false with lastError() on failure, also when the record being edited is
    // no longer in the table. An edit that changed nothing writes nothing and succeeds.
    [[nodiscard]] bool post();
    // Drops the edit and re-reads the record; after append() goes back to the record current before.
    void cancel();
    // False with lastError() when the record is no longer in the table.
    [[nodiscard]] bool deleteRecord();

signals:
    // The current record was re-read because another cursor changed the table.
    void dataChanged();
    // This cursor moved to another record, or its record was written.
    void recordChanged();

private:
    // Reads the first matching row into the record; with limit > 1 the following rows are kept
    // for next().
    bool fetchOne(const QString &where, const QVariantList &binds, bool descending, int limit = 1);
    bool loadRow(QSqlQuery &q);
    void clearRecord();
    // The rows after (or before) the current record in the current order, as a WHERE clause.
    [[nodiscard]] QString followingClause(bool descending, QVariantList *binds) const;
    [[nodiscard]] bool isKeyed() const { return m_keyIndex >= 0; }
    [[nodiscard]] QString describeRecord() const;
    [[nodiscard]] QSqlDatabase db() const;
    [[nodiscard]] QString table() const;
    [[nodiscard]] QString orderSql(bool descending) const;
    // True when the order field alone tells rows apart (it is the key rows are addressed by).
    [[nodiscard]] bool orderIsUnique() const;
    QSqlQuery &prepared(const QString &sql) const;
    void dropStatements(const QString &path);
    bool runCount(const QString &where, const QVariantList &binds, int *count) const;
    void onTableChanged(const QString &path, const QObject *source);
    QString selectList() const;
    QString rangeClause() const;
    QVariantList rangeBinds() const;
    QVariant currentOrderValue() const;
    void setError(const QString &text);

    TableStore &m_store;
    QString m_path;
    TableDef m_def;
    State m_state = State::Closed;
    QString m_orderField; // empty: rowid order
    QVariant m_rangeLow;
    QVariant m_rangeHigh;
    // How a row is addressed: the primary key column, or rowid for a table without a usable key.
    int m_keyIndex = -1;
    QString m_idColumn;
    QVariant m_id;                  // the current record's key (or rowid) as read; null: none
    QVariant m_idBeforeAppend;      // the record cancel() returns to from Insert
    QVector<QVariant> m_values;     // stored form, with any unposted edits
    QVector<QVariant> m_readValues; // the record as last read or written: the cursor's position
    QVector<bool> m_dirty;
    bool m_eof = true;
    bool m_bof = true;
    QString m_lastError;
    mutable QHash<QString, QSqlQuery> m_queries;
    QHash<QString, QString> m_fetchSql;
    struct AheadRow
    {
        QVariant id;
        QVector<QVariant> values;
    };
    QList<AheadRow> m_ahead; // rows after the current one, read by the last forward move
    static constexpr int kReadAhead = 16;
};

} // namespace nimbal::store
