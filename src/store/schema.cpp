/*
 * Turns table definitions into SQLite statements and converts field values between the program's
 * Qt types and what the table files hold. TableDef finds fields by name, first in a lazily built
 * exact-case hash and then by a case-insensitive scan. createTableSql and createIndexSql build
 * their statements from the field list and the index list, quoting every identifier through
 * quoteIdentifier. toStoredValue and fromStoredValue are the write and read halves of one
 * conversion chosen by FieldType, so a value written through the first is read back by the second
 * into the field type's Qt type.
 */
#include "store/schema.h"

#include "common/daynumber.h"
#include "store/sqlident.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <climits>

namespace nimbal::store {

int TableDef::fieldIndex(const QString &name) const
{
    // Field names are looked up on every value read; an exact-case hit avoids the folded search.
    if (m_exactIndex.size() != fields.size()) {
        m_exactIndex.clear();
        for (int i = 0; i < fields.size(); ++i)
            m_exactIndex.insert(fields.at(i).name, i);
    }
    const auto hit = m_exactIndex.constFind(name);
    // A cache of the same size can still be stale. For example, if fields {"A","B"} are replaced
    // by {"C","D"}, "A" still hits index 0, but fields[0] is now "C". Checking the name makes that
    // fall through to the scan, which returns -1.
    if (hit != m_exactIndex.constEnd() && *hit < fields.size() && fields.at(*hit).name == name)
        return *hit;
    // The first case-insensitive match wins, so "start timestamp" finds "Start TimeStamp".
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const FieldDef *TableDef::field(const QString &name) const
{
    const int i = fieldIndex(name);
    // The pointer points into fields and is valid only while fields is unchanged.
    return i < 0 ? nullptr : &fields.at(i);
}

QStringList TableDef::fieldNames() const
{
    QStringList names;
    names.reserve(fields.size());
    for (const FieldDef &f : fields)
        names << f.name;
    return names;
}

TableDef TableDef::renamed(const QString &newName) const
{
    // Fields, key and indexes are copied as they are; index names keep their old values.
    TableDef copy = *this;
    copy.name = newName;
    return copy;
}

QString sqlType(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::Text:
        // The declared size goes into the type unchanged, so a Text field of size 8 becomes
        // CHAR(8).
        return QStringLiteral("CHAR(%1)").arg(field.size);
    case FieldType::Short:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Real:
        return QStringLiteral("FLOAT");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Memo:
        return QStringLiteral("BLOB(100)");
    }
    // Reached only for a type value that no case above matches.
    return QStringLiteral("CHAR(255)");
}

QString createTableSql(const TableDef &table)
{
    QStringList columns;
    for (const FieldDef &f : table.fields) {
        QString column = quoteIdentifier(f.name) + QLatin1Char(' ') + sqlType(f);
        // The primary key column is NOT NULL even when its field is not marked required.
        if (f.required || f.name == table.primaryKey)
            column += QStringLiteral(" NOT NULL");
        if (f.name == table.primaryKey)
            column += QStringLiteral(" PRIMARY KEY");
        columns << column;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table.name), columns.join(QStringLiteral(", ")));
}

QStringList createIndexSql(const TableDef &table)
{
    QStringList statements;
    for (const IndexDef &index : table.indexes) {
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(index.name),
                               quoteIdentifier(table.name), quoteIdentifiers(index.fields));
    }
    return statements;
}

QVariant toStoredValue(const FieldDef &field, const QVariant &value)
{
    // An invalid or null value stays null whatever the field type.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (field.type) {
    case FieldType::Text: {
        const QString text = value.toString();
        // A size of 0 means no cut; "ABCDEFGHIJ" in a CHAR(8) field is stored as "ABCDEFGH".
        return field.size > 0 ? text.left(field.size) : text;
    }
    case FieldType::Memo:
        return value.toString();
    case FieldType::Short:
    case FieldType::Integer: {
        // A blank or whitespace-only text becomes null rather than 0. Text that is not a number
        // (e.g. "abc") also becomes null.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            return QVariant();
        const qlonglong low = field.type == FieldType::Short ? -32768 : INT32_MIN;
        const qlonglong high = field.type == FieldType::Short ? 32767 : INT32_MAX;
        // Out-of-range numbers are clamped, not refused: 40000 in a Short field is stored as
        // 32767, and -70000 as -32768.
        return QVariant(int(std::clamp(n, low, high)));
    }
    case FieldType::Real: {
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case FieldType::Boolean:
        // The value is stored as 1 or 0 by QVariant::toBool, so the text "false" and the number 0
        // both store 0.
        return QVariant(value.toBool() ? 1 : 0);
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return toStoreDateText(value.toDate());
        return value.toString();
    case FieldType::Time:
        if (value.typeId() == QMetaType::QTime || value.typeId() == QMetaType::QDateTime)
            return toStoreTimeText(value.toTime());
        return value.toString();
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime)
            return toStoreText(value.toDateTime());
        // A double is taken as a day number and converted to a date-time through fromDayNumber
        // before it is formatted.
        if (value.typeId() == QMetaType::Double)
            return toStoreText(fromDayNumber(value.toDouble()));
        // Any other type is stored as its text without checking that it parses as a date or time.
        return value.toString();
    }
    return value;
}

QVariant fromStoredValue(const FieldDef &field, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (field.type) {
    case FieldType::Text:
    case FieldType::Memo:
        return stored.toString();
    case FieldType::Short:
    case FieldType::Integer:
        return stored.toInt();
    case FieldType::Real:
        return stored.toDouble();
    case FieldType::Boolean:
        // A stored value is true when it is a non-zero number or the text "true" in any case. For
        // example, "1" gives true and "false" gives false.
        return stored.toInt() != 0 || stored.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case FieldType::Date:
        return fromStoreDateText(stored.toString());
    case FieldType::Time:
        return fromStoreTimeText(stored.toString());
    case FieldType::DateTime:
        return fromStoreText(stored.toString());
    }
    return stored;
}

} // namespace nimbal::store
