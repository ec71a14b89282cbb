/*
 * Maps one root folder onto the fixed paths of the program's tables, settings files, logs and
 * sub-folders, and creates those folders on demand. resolveRoot picks the root by precedence, and
 * the constructor cleans it. Every path getter then builds on file(), which joins the cleaned root
 * and a name with a forward slash. ensureFolders must run before the folders are relied on, and
 * privateDir afterwards checks whether Temp was actually made.
 */
#include "store/datafolder.h"

#include "common/absolutepath.h"

#include <QDir>
#include <QFileInfo>

namespace nimbal::store {

namespace {
// ensureFolders creates these under Reporter in this order; reporterSubDir itself accepts any
// name, not only these.
const char *const kReporterSubDirs[] = {"Databases", "Images", "Graphs", "Charts", "Excel"};
}

QString DataFolder::resolveRoot(const QString &commandLineRoot)
{
    // An explicit root wins even when the environment variable is set; both sources go through
    // absolutePath.
    if (!commandLineRoot.isEmpty())
        return absolutePath(commandLineRoot);
    const QString fromEnv = qEnvironmentVariable("NIMBAL_DATA");
    if (!fromEnv.isEmpty())
        return absolutePath(fromEnv);
    // Reached only when both sources are empty, so an environment variable set to an empty string
    // counts as unset.
    return QDir::home().filePath(QStringLiteral("Nimbal32"));
}

// cleanPath drops doubled separators and a trailing slash, so "/data/x/" becomes "/data/x" and
// file() never yields "root//name".
DataFolder::DataFolder(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{
}

QString DataFolder::file(const QString &name) const
{
    // The name is appended unchecked and always with '/', whatever the platform.
    return m_root + QLatin1Char('/') + name;
}

QString DataFolder::seriesDir() const
{
    return file(QStringLiteral("series"));
}
QString DataFolder::tempDir() const
{
    return file(QStringLiteral("Temp"));
}
QString DataFolder::manualsDir() const
{
    return file(QStringLiteral("Manuals"));
}
QString DataFolder::reporterDir() const
{
    return file(QStringLiteral("Reporter"));
}

QString DataFolder::reporterSubDir(const QString &name) const
{
    return reporterDir() + QLatin1Char('/') + name;
}

QString DataFolder::settingsFile() const
{
    return file(QStringLiteral("Az_names.txt"));
}
QString DataFolder::settingsBackupFile() const
{
    return file(QStringLiteral("Bz_names.txt"));
}
QString DataFolder::callLogFile() const
{
    return file(QStringLiteral("TapiLog.txt"));
}

QString DataFolder::warningLogFile() const
{
    return file(QStringLiteral("Warning.txt"));
}

QString DataFolder::mailSettingsFile() const
{
    return file(QStringLiteral("mailinfo.txt"));
}

QString DataFolder::smsSettingsFile() const
{
    return file(QStringLiteral("smsinfo.txt"));
}

QString DataFolder::smsDefaultsFile() const
{
    return file(QStringLiteral("smsdefault.txt"));
}

QString DataFolder::settingsKeyFile() const
{
    return file(QStringLiteral("settingskey.pem"));
}

QString DataFolder::manualFile() const
{
    return manualsDir() + QStringLiteral("/Monitor Training Manual.pdf");
}

bool DataFolder::ensureFolders(QString *error) const
{
    // Temp is only a private working folder: when it cannot be made, the data folder serves.
    QStringList folders{m_root, seriesDir(), manualsDir(), reporterDir()};
    for (const char *sub : kReporterSubDirs)
        folders << reporterSubDir(QLatin1String(sub));
    // The list runs parent first, so the first failure reported is the highest folder that could
    // not be made.
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("Couldn't create folder %1").arg(QDir::toNativeSeparators(folder));
            return false;
        }
    }
    // The result is ignored, so a failure here still returns true; privateDir then falls back to
    // the root.
    QDir().mkpath(tempDir());
    return true;
}

QString DataFolder::privateDir() const
{
    // Checked on every call, so a Temp folder made or removed later changes the answer.
    return QFileInfo(tempDir()).isDir() ? tempDir() : m_root;
}

} // namespace nimbal::store
