/*
 * Works on names and paths for moving sample files between folders. It derives a sample key from a
 * file name, swaps the key's prefix letter, checks that a name stays inside a folder, compares two
 * folders and words the error list shown to the operator.
 */
#include "exchange/folderfiles.h"

#include <QDir>
#include <QFileInfo>

namespace nimbal::exchange {

QString sampleKeyOfFile(const QString &fileName)
{
    const qsizetype dash = fileName.indexOf(u'-');
    if (dash >= 0)
        return fileName.left(dash).toUpper();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at position 0 is not treated as an extension, so ".db" keeps its whole name; the dash
    // test comes first, so "T57-x.db" gives T57.
    return (dot > 0 ? fileName.left(dot) : fileName).toUpper();
}

QString renamedSampleFile(const QString &fileName, QChar prefix)
{
    if (fileName.isEmpty())
        return fileName;
    // Only the first character is replaced, whatever it is; an empty name comes back unchanged.
    return QString(prefix) + fileName.mid(1);
}

std::optional<QString> fileInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName == u"." || fileName == u".." || fileName.contains(u'/')
        || fileName.contains(u'\\') || fileName.contains(QChar(0)))
        return std::nullopt;
    const QString path = QDir(folder).filePath(fileName);
    const QFileInfo info(path);
    if (info.exists()) {
        // A link inside the folder must not reach out of it.
        const QString real = info.canonicalFilePath();
        const QString base = QFileInfo(folder).canonicalFilePath();
        // The resolved file must sit directly in the resolved folder. A name that does not exist
        // yet passes on the name checks alone, since there is nothing to resolve.
        if (real.isEmpty() || base.isEmpty() || QFileInfo(real).absolutePath() != base)
            return std::nullopt;
    }
    return path;
}

bool isSameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // When either path cannot be resolved, for example because it does not exist, the comparison
    // falls back to cleaned absolute paths.
    if (ca.isEmpty() || cb.isEmpty())
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    return ca == cb;
}

QString errorListMessage(const QStringList &entries)
{
    const bool one = entries.size() == 1;
    return QString::number(entries.size()) + QStringLiteral(" sample")
           + (one ? QStringLiteral(" had errors and was") : QStringLiteral("s had errors and were"))
           + QStringLiteral(" skipped:\r\n\r\n") + entries.join(QStringLiteral("\r\n"));
}

} // namespace nimbal::exchange
