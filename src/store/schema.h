#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace nimbal::store {

enum class FieldType { Text, Short, Integer, Real, Boolean, Date, Time, DateTime, Memo };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // characters, for Text
    bool required = false;
};

struct IndexDef
{
    QString name;
    QStringList fields;
    bool unique = false;
};

// One keyed table: the stored field order, the primary key (empty: no key, rows keep insertion
// order) and the named secondary indexes.
struct TableDef
{
    QString name; // table name inside the file: the file name's stem, e.g. "AZ_SCAN"
    QList<FieldDef> fields;
    QString primaryKey; // one field or empty
    QList<IndexDef> indexes;

    [[nodiscard]] int fieldIndex(const QString &field) const;
    [[nodiscard]] const FieldDef *field(const QString &field) const;
    [[nodiscard]] QStringList fieldNames() const;
    // The same layout under another table name (backup copies).
    [[nodiscard]] TableDef renamed(const QString &newName) const;

private:
    mutable QHash<QString, int> m_exactIndex;
};

// SQL column type as declared in the table file (CHAR(n), SMALLINT, INTEGER, FLOAT, BOOLEAN, DATE,
// TIME, TIMESTAMP, BLOB(100)); the same names the older table upgrade uses.
[[nodiscard]] QString sqlType(const FieldDef &field);
[[nodiscard]] QString createTableSql(const TableDef &table);
[[nodiscard]] QStringList createIndexSql(const TableDef &table);

// Converts a value to what the store holds for that field type: texts cut to their size, numbers
// as numbers, booleans as 0/1, dates and times as ISO texts. A null or empty value stays null.
[[nodiscard]] QVariant toStoredValue(const FieldDef &field, const QVariant &value);
// Reads a stored value back into the field type's natural Qt type (QString, int, double, bool,
// QDate, QTime, QDateTime); null stays null.
[[nodiscard]] QVariant fromStoredValue(const FieldDef &field, const QVariant &stored);

} // namespace nimbal::store
