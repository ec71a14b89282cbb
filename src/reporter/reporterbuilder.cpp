/*
 * Returns the closure the main window runs to put the reporter in its Reporter tab; the store is
 * captured by reference and must outlive every call. Each call builds a new TReporterForm under
 * the window, wires its picture buttons to a file chooser in the Images folder and its exit
 * request to closing the window, then docks the form's panel and menu bar.
 */
#include "reporter/reporterbuilder.h"

#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "results/chartcontrols.h"
#include "shell/controlpanelform.h"

#include <QPushButton>

namespace nimbal::reporter {

std::function<void(shell::TControlPanelForm &)> reporterBuilder(store::TableStore &store)
{
    return [&store](shell::TControlPanelForm &window) {
        auto *form = new TReporterForm(store, window.prompter(), &window);
        // The form itself stays hidden; only its docked parts are seen.
        form->hide();
        ReporterGraph *graph = form->graph();
        const QString images = window.dataFolder().reporterSubDir(QStringLiteral("Images"));
        QObject::connect(graph->LinearImageButton, &QPushButton::clicked, form, [graph, images] {
            results::chooseImage(graph, images, [graph](const QImage &picture) { graph->setLinearPicture(picture); });
        });
        QObject::connect(graph->PolarImageButton, &QPushButton::clicked, form, [graph, images] {
            results::chooseImage(graph, images, [graph](const QImage &picture) { graph->setPolarPicture(picture); });
        });
        QObject::connect(form, &TReporterForm::exitRequested, &window, &QWidget::close);
        window.dockReporter(form->ReporterAll, form->MainMenu1);
    };
}

} // namespace nimbal::reporter
