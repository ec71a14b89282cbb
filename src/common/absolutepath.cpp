/*
 * Resolves a path against the current working folder and cleans out ".", ".." and doubled
 * separators.
 */
#include "common/absolutepath.h"

#include <QDir>
#include <QFileInfo>

namespace nimbal {

QString absolutePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace nimbal
