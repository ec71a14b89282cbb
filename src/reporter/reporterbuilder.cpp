#include "reporter/reporterbuilder.h"

#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "shell/controlpanelform.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPushButton>

namespace nimbal::reporter {

namespace {

// A picture file from the reporter's Images folder, chosen without blocking.
void chooseImage(QWidget *parent, const QString &folder, std::function<void(const QImage &)> use)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Choose background image"), folder,
                                   QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [use = std::move(use)](const QString &file) {
        QImageReader reader(file);
        const QImage picture = reader.read();
        if (!picture.isNull())
            use(picture);
    });
    dialog->open();
}

} // namespace

std::function<void(shell::TControlPanelForm &)> reporterBuilder(store::TableStore &store)
{
    return [&store](shell::TControlPanelForm &window) {
        auto *form = new TReporterForm(store, window.prompter(), &window);
        form->hide();
        ReporterGraph *graph = form->graph();
        const QString images = window.dataFolder().reporterSubDir(QStringLiteral("Images"));
        QObject::connect(graph->LinearImageButton, &QPushButton::clicked, form, [graph, images] {
            chooseImage(graph, images, [graph](const QImage &picture) { graph->setLinearPicture(picture); });
        });
        QObject::connect(graph->PolarImageButton, &QPushButton::clicked, form, [graph, images] {
            chooseImage(graph, images, [graph](const QImage &picture) { graph->setPolarPicture(picture); });
        });
        QObject::connect(form, &TReporterForm::exitRequested, &window, &QWidget::close);
        window.dockReporter(form->ReporterAll, form->MainMenu1);
    };
}

} // namespace nimbal::reporter
