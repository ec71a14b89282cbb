#pragma once

#include <QString>
#include <QStringList>

namespace nimbal::store {

// The one way an identifier (table, column or index name) enters SQL text: wrapped in double quotes
// with embedded quotes doubled, so names with spaces or outside text can never change a statement.
// Values are never spliced into SQL; they are always bound.
[[nodiscard]] QString quoteIdentifier(const QString &name);
[[nodiscard]] QString quoteIdentifiers(const QStringList &names, const QString &separator = QStringLiteral(", "));

} // namespace nimbal::store
