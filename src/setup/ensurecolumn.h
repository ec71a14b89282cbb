#pragma once

#include "store/schema.h"

#include <QString>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::setup {

// Adds a column to an existing table file when the file lacks it, with the column's declared SQL
// type. True when the column exists afterwards; false for any other failure (the file cannot be
// opened or altered), which callers ignore: the column is then simply absent and reads as null.
[[nodiscard]] bool EnsureColumn(store::TableStore &store, const QString &tableFile, const store::FieldDef &column);

// Brings a lookup table of an older layout up to date: the alert and internet columns, in their
// order. Safe to run at every start; a table that has them all is left untouched.
void upgradeLookupTable(store::TableStore &store);

} // namespace nimbal::setup
