#include "shell/startup.h"

#include "services/failurelog.h"

#include "services/prompter.h"
#include "store/installation.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace nimbal::shell {

Q_LOGGING_CATEGORY(lcStartup, "nimbal.shell.startup")

using store::DataFolder;
using store::SettingsList;

QStringList deleteLeftoverQueryFiles(const DataFolder &folder, Prompter &prompter, const FileRemover &removeFile)
{
    QStringList failed;
    // The store keeps its temporary results in Temp; older installations left them in the data
    // folder itself, so both are cleared.
    for (const QString &dirPath : {folder.root(), folder.tempDir()}) {
        const QDir dir(dirPath);
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("_QSQ*.db")},
                                                      QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // The name filter ignores case, as the file system these names come from did.
        for (const QFileInfo &info : files) {
            if (removeFile ? removeFile(info.filePath()) : QFile::remove(info.filePath()))
                continue;
            const QString path = QDir::toNativeSeparators(info.filePath());
            failed << path;
            prompter.warning(QLatin1String(kCouldntDeleteText) + path);
        }
    }
    return failed;
}

std::optional<SettingsList> runStartup(const DataFolder &folder, Prompter &prompter)
{
    deleteLeftoverQueryFiles(folder, prompter);
    auto settings = store::loadStartupSettings(folder);
    if (!settings)
        prompter.warning(QLatin1String(kSettingsMissingText));
    return settings;
}

std::optional<SettingsList> prepareProgramStart(store::TableStore &tables, Prompter &prompter)
{
    const store::InstallationReport report = store::prepareDataFolder(tables);
    const services::FailureLog failures(tables.folder().warningLogFile());
    const QStringList notes = report.restored + report.notices;
    for (const QString &note : notes)
        failures.report(lcStartup(), note);
    const QStringList shown = report.problems + notes;
    if (!shown.isEmpty())
        prompter.warning(shown.join(QLatin1String("\r\n")));
    // A table that cannot be read is left for the operator to deal with; starting on top of it
    // would only fail later, less clearly.
    if (!report.ok)
        return std::nullopt;
    return runStartup(tables.folder(), prompter);
}

} // namespace nimbal::shell
