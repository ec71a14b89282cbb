/*
 * Turns plain lines an operator supplies into enciphered settings files. plainSettingsLines splits
 * the input, and mailSettingsProblem or smsDefaultsProblem refuses a text of the wrong shape with
 * a message naming the line. Only after both pass does write() make the data folder, open or
 * create the key file and store the tidied lines, so nothing is written while a problem remains.
 */
#include "alerts/settingswriter.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "store/datafolder.h"

#include <QDir>
#include <QUrl>

namespace nimbal::alerts {

namespace {

constexpr qsizetype kMailLines = 4;
constexpr qsizetype kSmsDefaultLines = 2;

// For example, three mail lines give "expected 4 lines (host, port, account, password), got 3".
// Any count other than the wanted one is refused, too many as well as too few.
QString lineCountProblem(const QStringList &lines, qsizetype wanted, const QString &what)
{
    if (lines.size() == wanted)
        return {};
    return QStringLiteral("expected %1 lines (%2), got %3").arg(wanted).arg(what).arg(lines.size());
}

// error must not be null here, since it is written directly when the folder cannot be made.
bool write(const store::DataFolder &folder, const QString &path, const QStringList &lines, QString *error)
{
    // The folder is made before the key file is opened in CreateIfMissing mode.
    if (!QDir().mkpath(folder.root())) {
        *error = QStringLiteral("Cannot create the data folder %1").arg(folder.root());
        return false;
    }
    const auto cipher = SettingsCipher::open(folder.settingsKeyFile(), SettingsCipher::KeyFile::CreateIfMissing, error);
    return cipher && writeEncipheredLines(*cipher, path, lines, error);
}

} // namespace

QStringList plainSettingsLines(const QByteArray &input)
{
    // For example, "a\r\nb\n\n" splits to "a\r", "b", "", "", loses its CRs, then drops the two
    // blank tail lines, leaving "a" and "b". Blank lines before the end stay.
    QStringList lines = QString::fromUtf8(input).split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QString mailSettingsProblem(const QStringList &lines)
{
    QString problem = lineCountProblem(lines, kMailLines, QStringLiteral("host, port, account, password"));
    if (!problem.isEmpty())
        return problem;
    const QString host = lines.at(0).trimmed();
    if (host.isEmpty() || host.contains(u' ') || host.contains(u'\t'))
        return QStringLiteral("line 1: the SMTP server host name is empty or holds blanks");
    bool ok = false;
    const int port = lines.at(1).trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("line 2: the SMTP server port must be a whole number from 1 to 65535, not \"%1\"")
            .arg(lines.at(1).trimmed());
    if (lines.at(2).trimmed().isEmpty())
        return QStringLiteral("line 3: the account name is empty");
    return {};
}

QString smsDefaultsProblem(const QStringList &lines)
{
    QString problem = lineCountProblem(lines, kSmsDefaultLines, QStringLiteral("credit address, send address"));
    if (!problem.isEmpty())
        return problem;
    // Each address is parsed strictly, and a failing one is reported with its 1-based line number.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QUrl url(lines.at(i).trimmed(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return QStringLiteral("line %1: \"%2\" is not an https address").arg(i + 1).arg(lines.at(i).trimmed());
    }
    return {};
}

bool writeMailSettings(const store::DataFolder &folder, const QStringList &lines, QString *error)
{
    const QString problem = mailSettingsProblem(lines);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("Mail settings not written: %1").arg(problem);
        return false;
    }
    // The password stays exactly as typed; the other lines lose stray blanks.
    const QStringList tidy{lines.at(0).trimmed(), lines.at(1).trimmed(), lines.at(2).trimmed(), lines.at(3)};
    return write(folder, folder.mailSettingsFile(), tidy, error);
}

bool writeSmsDefaults(const store::DataFolder &folder, const QStringList &lines, QString *error)
{
    const QString problem = smsDefaultsProblem(lines);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("SMS defaults not written: %1").arg(problem);
        return false;
    }
    // The two addresses are stored trimmed, as they were checked.
    return write(folder, folder.smsDefaultsFile(), {lines.at(0).trimmed(), lines.at(1).trimmed()}, error);
}

} // namespace nimbal::alerts
