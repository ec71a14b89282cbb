#include "shell/manual.h"

#include "services/prompter.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace nimbal::shell {

bool openManual(const store::DataFolder &folder, Prompter &prompter, const UrlOpener &opener)
{
    const QString path = folder.manualFile();
    // The desktop's opener reports success as soon as it started a viewer, even for a file that
    // does not exist, so a missing manual is caught here.
    bool opened = false;
    if (QFileInfo(path).isFile()) {
        const QUrl url = QUrl::fromLocalFile(path);
        opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    }
    if (!opened)
        prompter.warning(QLatin1String(kCouldntOpenManualText));
    return opened;
}

} // namespace nimbal::shell
