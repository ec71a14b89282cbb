#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::exchange {

// Samples moved between data folders through an ordinary directory: export copies series tables
// out of the series folder under another prefix letter, with their sample and setup records;
// import copies them into the local data folder.

inline const QString kPrefixAdvice = QStringLiteral("Prefix needs to be a single upper case letter.");

struct FolderRun
{
    QStringList problems; // one "file: why" per sample that had errors
    QString stopped;      // set when the run ended early (import: "Folder … in use")
    int handled = 0;      // files gone through
};

struct FolderRunControl
{
    // Before each file: its position in the list and its name.
    std::function<void(int, const QString &)> progress;
};

// Why an export to that folder cannot start (prefix not one upper-case letter, target the data
// folder or its series folder, target missing); empty when it can.
[[nodiscard]] QString exportRefusal(const store::TableStore &store, const QString &targetDir, const QString &prefix);
// Why an import from that folder cannot start; empty when it can.
[[nodiscard]] QString importRefusal(const store::TableStore &store, const QString &sourceDir);

// Exports series tables of the local series folder (file names) into targetDir under the prefix.
// A target table of the new name is replaced; the target's AZ_SAMPL.DB and AZ_SETUP.DB are
// created when missing (never when they exist and cannot be opened).
[[nodiscard]] FolderRun exportSamples(store::TableStore &store, const QStringList &fileNames, const QString &targetDir,
                                      QChar prefix, const FolderRunControl &control = {});

// Imports series tables (file names in sourceDir) with their sample and setup records. The
// sample and setup tables themselves are passed over; a sample whose series table or sample
// record is already here is skipped and listed, never replaced; a local setup record stays.
// A series table that cannot be created stops the run.
[[nodiscard]] FolderRun importSamples(store::TableStore &store, const QString &sourceDir, const QStringList &fileNames,
                                      const FolderRunControl &control = {});

} // namespace nimbal::exchange
