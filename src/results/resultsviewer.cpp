/*
 * Builds the results viewer into the main window and primes it afterwards. The builder's lambda
 * creates a hidden TResultsForm, wires the image and edit/save/print buttons of its time graph and
 * rose to the shared chooseImage and openChartDialog helpers, and docks four of the form's panels
 * into the window. The primer later looks for that form among the window's children and calls
 * prime on it, and does nothing if no form was built.
 */
#include "results/resultsviewer.h"

#include "results/chartcontrols.h"
#include "results/chartdialog.h"
#include "results/pollutionrose.h"
#include "results/resultsform.h"
#include "results/timegraph.h"
#include "shell/controlpanelform.h"
#include "store/tablestore.h"

#include <QPolarChart>
#include <QPushButton>

namespace nimbal::results {

std::function<void(shell::TControlPanelForm &)> resultsViewerBuilder(store::TableStore &store)
{
    // The store is captured by reference, so it must outlive the returned builder and the form the
    // builder creates.
    return [&store](shell::TControlPanelForm &window) {
        auto *form = new TResultsForm(store, window.prompter(), &window.dataChangeStamp(), &window);
        form->hide();
        // Background pictures for both charts are chosen starting from the reporter's Images
        // subfolder of the data folder.
        const QString images = window.dataFolder().reporterSubDir(QStringLiteral("Images"));
        TimeGraph *graph = form->timeGraph();
        PollutionRose *rose = form->rose();
        // Each connection is owned by the form, so it goes away with the form; the lambdas hold
        // plain pointers to the graph and rose, whose lifetime is tied to the form.
        QObject::connect(graph->LinearImageButton, &QPushButton::clicked, form, [graph, images] {
            chooseImage(graph, images, [graph](const QImage &picture) { graph->setBackgroundPicture(picture); });
        });
        QObject::connect(rose->PolarImageButton, &QPushButton::clicked, form, [rose, images] {
            chooseImage(rose, images, [rose](const QImage &picture) { rose->setBackgroundPicture(picture); });
        });
        QObject::connect(graph->EditSavePrintButton1, &QPushButton::clicked, form,
                         [graph] { openChartDialog(graph->chart(), graph->view(), true, graph); });
        QObject::connect(rose->EditSavePrintButton2, &QPushButton::clicked, form,
                         [rose] { openChartDialog(rose->chart(), rose->view(), false, rose); });
        window.dockResults({form->ResultsAll, form->TablePanel, graph, rose});
    };
}

std::function<void(shell::TControlPanelForm &)> resultsViewerPrimer()
{
    return [](shell::TControlPanelForm &window) {
        if (auto *form = window.findChild<TResultsForm *>())
            form->prime();
    };
}

} // namespace nimbal::results
