#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbal::exchange {

// Names of sample files ("folders" to the operator) moved between data folders.

// A sample's key from its series table's file name: the name up to the first "-", or the whole
// name without its extension when it has no "-" ("T57-O2797a-…db" and "T57.db" are both T57),
// upper-cased.
[[nodiscard]] QString sampleKeyOfFile(const QString &fileName);
// The file name under a prefix letter: the key's first letter replaced, the rest of the name kept
// ("T57-O2797a-….db" with X gives "X57-O2797a-….db").
[[nodiscard]] QString renamedSampleFile(const QString &fileName, QChar prefix);

// The path of a plain file name inside a folder; nothing when the name could lead elsewhere (a
// separator, "." or "..", or a link pointing out of the folder).
[[nodiscard]] std::optional<QString> fileInFolder(const QString &folder, const QString &fileName);
// Whether two paths name the same folder (after resolving links).
[[nodiscard]] bool isSameFolder(const QString &a, const QString &b);

// "1 sample had errors and was skipped:" or "2 samples had errors and were skipped:", a blank
// line, then one line per entry.
[[nodiscard]] QString errorListMessage(const QStringList &entries);

} // namespace nimbal::exchange
