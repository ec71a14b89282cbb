/*
 * Runs one windowless transfer and turns its outcome into an exit status. It first prepares the
 * data folder, printing each problem to standard error and stopping if the folder cannot be used;
 * notes about restored tables go to the warning log only after that. Then it either imports one
 * Trevik file, which needs the startup settings, or moves sample files between the series folder
 * and a given folder. Folder runs are checked for a refusal before any file is listed or touched.
 * Any failure returns 1, with the message on standard error.
 */
#include "shell/transfercommand.h"

#include "exchange/folderfiles.h"
#include "exchange/foldertransfer.h"
#include "exchange/treviksave.h"
#include "services/failurelog.h"
#include "store/installation.h"
#include "store/settingsfile.h"
#include "store/tablestore.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdio>

Q_LOGGING_CATEGORY(lcTransferCommand, "nimbal.transfer")

namespace nimbal::shell {

namespace {

constexpr int kExitFailure = 1;

// Writes in the local 8-bit encoding and flushes after each line, so stdout and stderr lines
// appear in the order they were written when both go to one terminal.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Returns bare file names, sorted without regard to case, in the same form as files named on the
// command line.
QStringList sampleFilesOf(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

int runTransferCommand(const CommandLine &commandLine, const store::DataFolder &folder)
{
    store::TableStore tables(folder);
    const store::InstallationReport report = store::prepareDataFolder(tables);
    for (const QString &problem : report.problems)
        print(stderr, QStringLiteral("nimbal: %1").arg(problem));
    // Restore notes and notices are logged only when the folder is usable; on failure only the
    // problems are printed.
    if (!report.ok)
        return kExitFailure;
    const services::FailureLog failures(folder.warningLogFile());
    for (const QString &note : report.restored + report.notices)
        failures.report(lcTransferCommand(), note);

    if (commandLine.mode == CommandLine::Mode::ImportTrevik) {
        // Settings are loaded only in this mode, because the Trevik import needs them and the
        // settings file path.
        std::optional<store::SettingsList> settings = store::loadStartupSettings(folder);
        if (!settings) {
            print(stderr, QStringLiteral("nimbal: Settings blank or missing"));
            return kExitFailure;
        }
        const exchange::TrevikImport result = exchange::importTrevikFile(tables, *settings, folder.settingsFile(),
                                                                         commandLine.transferPath,
                                                                         commandLine.instrument, commandLine.prefix);
        // The note is logged even when the import then fails.
        if (!result.note.isEmpty())
            failures.report(lcTransferCommand(), result.note);
        if (!result.ok) {
            print(stderr, QStringLiteral("nimbal: %1").arg(result.message));
            return kExitFailure;
        }
        print(stdout, result.handle);
        return 0;
    }

    const bool exporting = commandLine.mode == CommandLine::Mode::ExportFolder;
    const QString dir = commandLine.transferPath;
    // A non-empty refusal ends the run before any file is listed or moved.
    const QString refusal = exporting ? exchange::exportRefusal(tables, dir, commandLine.prefix)
                                      : exchange::importRefusal(tables, dir);
    if (!refusal.isEmpty()) {
        print(stderr, QStringLiteral("nimbal: %1").arg(refusal));
        return kExitFailure;
    }
    // In all-files mode, export takes every "*.db" in the series folder, while import takes every
    // one in the given folder.
    const QStringList files = commandLine.allFiles ? sampleFilesOf(exporting ? folder.seriesDir() : dir)
                                                   : commandLine.transferFiles;
    // Export receives only the first character of the prefix.
    const exchange::FolderRun run = exporting ? exchange::exportSamples(tables, files, dir, commandLine.prefix.at(0))
                                              : exchange::importSamples(tables, dir, files);
    for (const QString &problem : run.problems)
        failures.report(lcTransferCommand(), problem);
    // A stopped run wins over per-file problems, which are already in the warning log either way.
    if (!run.stopped.isEmpty()) {
        print(stderr, QStringLiteral("nimbal: %1").arg(run.stopped));
        return kExitFailure;
    }
    if (!run.problems.isEmpty()) {
        print(stderr, exchange::errorListMessage(run.problems));
        return kExitFailure;
    }
    // The count is the number of files listed, not the number that succeeded; this is reached only
    // when there were no problems. For example, three files give "Imported 3 sample file(s)".
    print(stdout, QStringLiteral("%1 %2 sample file(s)")
                      .arg(exporting ? QStringLiteral("Exported") : QStringLiteral("Imported"))
                      .arg(files.size()));
    return 0;
}

} // namespace nimbal::shell
