/*
 * Reads and writes the enciphered settings files. A read takes the file's first line, has
 * SettingsCipher decipher it and splits the plain text at CR LF. A write joins the lines with CR
 * LF, enciphers them and stores the Base64 as one line through QSaveFile. settingsPlainText builds
 * the text and settingsLinesOf splits it, so the two must stay each other's inverse.
 * mailServerFrom and tlsOptionsFrom then turn lines and per-user settings into a sender's options.
 */
#include "alerts/settingsfiles.h"

#include "alerts/settingscipher.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QSettings>

namespace nimbal::alerts {

namespace {

// Every failure path here reports through an optional error pointer; a null pointer simply drops
// the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QStringList> readEncipheredLines(const SettingsCipher &cipher, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // A read can fail after a successful open, so the content only counts when the device shows no
    // error afterwards.
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return decipherSettingsLines(cipher, content, path, error);
}

std::optional<QStringList> decipherSettingsLines(const SettingsCipher &cipher, QByteArrayView content,
                                                 const QString &name, QString *error)
{
    // Only the first line holds the cipher text. For example, "QUJD\r\nnote" gives "QUJD", with
    // the CR trimmed away, and the rest of the content is never looked at.
    const qsizetype lineEnd = content.indexOf('\n');
    const QByteArrayView firstLine = (lineEnd < 0 ? content : content.first(lineEnd)).trimmed();
    if (firstLine.isEmpty()) {
        setError(error, QStringLiteral("%1 is empty").arg(name));
        return std::nullopt;
    }
    QString why;
    const std::optional<QByteArray> plain = cipher.decipher(firstLine, &why);
    if (!plain) {
        setError(error, QStringLiteral("Cannot decipher %1: %2").arg(name, why));
        return std::nullopt;
    }
    return settingsLinesOf(*plain);
}

QByteArray settingsPlainText(const QStringList &lines)
{
    QByteArray plain;
    for (const QString &line : lines)
        plain += line.toUtf8() + "\r\n";
    return plain;
}

QStringList settingsLinesOf(QByteArrayView plain)
{
    // For "a\r\n\r\n" the split gives "a", "", "" and only the last empty piece goes, leaving "a"
    // and one empty line. An empty text yields no lines at all.
    QStringList lines = QString::fromUtf8(plain).split(QStringLiteral("\r\n"));
    // The text ends with CR LF, which leaves one empty piece behind it.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QStringList> readEncipheredLines(const QString &keyFile, const QString &path, QString *error)
{
    // The cipher lives only for this call and is released when the function returns, whether the
    // read succeeds or fails.
    const auto cipher = SettingsCipher::open(keyFile, SettingsCipher::KeyFile::MustExist, error);
    if (!cipher)
        return std::nullopt;
    return readEncipheredLines(*cipher, path, error);
}

bool writeEncipheredLines(const SettingsCipher &cipher, const QString &path, const QStringList &lines, QString *error)
{
    QByteArray plain = settingsPlainText(lines);
    QString why;
    const std::optional<QByteArray> line = cipher.encipher(plain, &why);
    // The settings text, password included, is overwritten as soon as it has been enciphered, so
    // this buffer no longer holds it whichever way the call goes on.
    plain.fill('\0');
    if (!line) {
        setError(error, QStringLiteral("Cannot encipher %1: %2").arg(path, why));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = *line + "\r\n";
    // A short write skips commit(), and QSaveFile then discards its unfinished copy. That is how
    // the existing file survives a failed write.
    if (file.write(content) != content.size() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

MailServer mailServerFrom(const QStringList &lines)
{
    MailServer server;
    server.host = lines.value(0).trimmed();
    bool ok = false;
    const int port = lines.value(1).trimmed().toInt(&ok);
    // For example, "587 " gives 587, while "0", "70000" or "smtp" all give 0.
    server.port = ok && port >= 1 && port <= 65535 ? port : 0;
    server.account = lines.value(2).trimmed();
    // The password is taken untrimmed, since blanks may belong to it.
    server.password = lines.value(3);
    return server;
}

TlsOptions tlsOptionsFrom(QSettings &settings, const QString &group)
{
    TlsOptions options;
    // beginGroup and endGroup are paired so the settings object is handed back at the group it
    // came in with. VerifyPeer reads true when the key is absent.
    settings.beginGroup(group);
    options.verifyPeer = settings.value(QStringLiteral("VerifyPeer"), true).toBool();
    options.caFile = settings.value(QStringLiteral("CaFile")).toString();
    settings.endGroup();
    return options;
}

} // namespace nimbal::alerts
