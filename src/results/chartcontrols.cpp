/*
 * Small factories for side controls: each one creates a button or check box with its object name
 * and tooltip set. chooseImage opens a file chooser that does not block, reads the chosen file and
 * hands over the picture only when it decodes.
 */
#include "results/chartcontrols.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QPushButton>

namespace nimbal::results {

QPushButton *namedButton(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

QCheckBox *namedCheckBox(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

void chooseImage(QWidget *parent, const QString &folder, std::function<void(const QImage &)> use)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Choose background image"), folder,
                                   QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // The dialog deletes itself when closed; open() returns at once, and the work happens in the
    // fileSelected handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // With parent as the connection context, the handler no longer runs once parent is destroyed.
    // A file that does not decode leaves `use` uncalled, and no message is shown.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [use = std::move(use)](const QString &file) {
        QImageReader reader(file);
        const QImage picture = reader.read();
        if (!picture.isNull())
            use(picture);
    });
    dialog->open();
}

} // namespace nimbal::results
