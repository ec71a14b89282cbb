/*
 * Manages the desktop autostart file behind "Start on boot". The constructor fixes the
 * configuration folder: the one given, else XDG_CONFIG_HOME, else ~/.config. enable() turns a
 * program path into a quoted Exec value and writes the entry through a save file, and disable()
 * removes it. Failures come back as false, with an error text when the caller passes a place for
 * one.
 */
#include "setup/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace nimbal::setup {

namespace {

QString configHomeFromEnvironment()
{
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    // Also used when XDG_CONFIG_HOME is unset or empty.
    return QDir::homePath() + QStringLiteral("/.config");
}

void setError(QString *error, const QString &text)
{
    // Callers may pass no error pointer; the text is then dropped.
    if (error)
        *error = text;
}

} // namespace

AutoStartEntry::AutoStartEntry(QString configHome)
    : m_configHome(configHome.isEmpty() ? configHomeFromEnvironment() : std::move(configHome))
{
}

QString AutoStartEntry::filePath() const
{
    return m_configHome + QStringLiteral("/autostart/nimbal.desktop");
}

bool AutoStartEntry::exists() const
{
    return QFileInfo::exists(filePath());
}

QString AutoStartEntry::execValue(const QString &program)
{
    if (program.isEmpty())
        return {};
    for (const QChar c : program) {
        // A control character such as a line break or tab cannot sit in one entry line, so the
        // whole path is refused with an empty result.
        if (c.category() == QChar::Other_Control)
            return {};
    }
    // Quoted argument: ", `, $ and \ get a backslash; then the string-value escaping of the
    // entry file doubles every backslash once more.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Example: /opt/a$b becomes /opt/a\$b after quoting, then /opt/a\\$b here, and is finally
    // written as "/opt/a\\$b".
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // A literal percent sign is written %% in Exec.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return u'"' + quoted + u'"';
}

bool AutoStartEntry::enable(const QString &program, QString *error) const
{
    const QString exec = execValue(program);
    if (exec.isEmpty()) {
        setError(error, QStringLiteral("The program's path cannot be written into an autostart entry"));
        return false;
    }
    const QFileInfo file(filePath());
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(file.absolutePath())) {
        setError(error, QStringLiteral("Couldn't create %1").arg(file.absolutePath()));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry intact.
    QSaveFile out(file.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        setError(error, out.errorString());
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Nimbal\n"
                                         "Comment=Telemetry controller for air-quality monitors\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    out.write(entry.toUtf8());
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

bool AutoStartEntry::disable(QString *error) const
{
    QFile file(filePath());
    // A missing entry already counts as disabled.
    if (!file.exists())
        return true;
    if (!file.remove()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace nimbal::setup
