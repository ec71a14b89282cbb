// The reporter's daily averages and exceedences: the "Calculations" dialog, Set Limit and the
// exceedence view of the "Table" tab.

#include "analysis/compiledtable.h"
#include "analysis/reportcalculations.h"
#include "common/numbertext.h"
#include "reporter/busycursor.h"
#include "reporter/checklist.h"
#include "reporter/compiledgridmodel.h"
#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "reporter/reporterstats.h"
#include "services/prompter.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace nimbal::reporter {

namespace {

// Handed to progress() as its threshold for the calculation run; what the threshold governs is
// decided inside progress().
constexpr int kCalculationProgressRows = 40;

} // namespace

// Opens the "Calculations" dialog for the current compiled table. It first loads the dialog with
// the current Limit and decimals, then lists each compiled column as a variable; the dialog runs
// through runDialog, so a test can answer it.
void TReporterForm::Button8Click()
{
    QString error;
    const auto table = openCompiled(&error);
    // A table that fails to open and one with no rows get the same message; the error text is not
    // shown.
    if (!table || table->rowCount() <= 0) {
        m_prompter.information(QStringLiteral("No data to calculate"));
        return;
    }
    m_calculations->setLimit(Limit);
    m_calculations->setVariableDecimals(VariableDecimals);
    // The first column is never offered. The exceedence and average-date columns are skipped too,
    // because they hold results of an earlier run and are not variables to calculate on.
    for (const QString &column : table->columns().mid(1)) {
        if (column != analysis::kExceedencesColumn && column != analysis::kAverageDateColumn)
            m_calculations->addVariable(column);
    }
    m_calculations->FormActivate();
    (void)runDialog(*m_calculations);
}

// Runs the daily averages and exceedences through the core. The limit is stored and passed to the
// graph before the run, so it stays even when the run fails. The grid is emptied while the core
// works on the compiled file, and showCompiled(false) refills it on both outcomes.
bool TReporterForm::runCalculations(const analysis::CalculationRequest &request)
{
    // One run per compiled table: "Calculations" stays disabled whatever happens.
    Button8->setEnabled(false);
    const BusyCursor busy;
    Limit = request.limit;
    m_graph->setLimit(Limit);
    m_gridModel->clearTable();
    QString error;
    const auto result = analysis::runCalculations(m_store, m_compiledPath, request, progress(kCalculationProgressRows),
                                                  &error);
    hideProgress();
    // On failure the previous average, exceedence and count settings stay as they were; only Limit
    // has changed.
    if (!result) {
        (void)showCompiled(false);
        m_prompter.warning(error);
        return false;
    }
    // The request is copied into the form's state only after a successful run. "View Exceedences"
    // and the count labels are shown only from here.
    AverageVariable = request.averageVariable;
    AverageDecimals = request.averageDecimals;
    EnergyAverage = request.energyAverage;
    DayNightAverages = request.dayNightAverages;
    ExceedenceVariable = request.exceedenceVariable;
    ExceedenceCount = result->exceedences;
    Label1->setText(QString::number(ExceedenceCount));
    Button4->show();
    Label5->show();
    Label1->show();
    (void)showCompiled(false);
    return true;
}

// Asks for a limit until the answer reads as a number or the operator cancels. The first prompt
// shows Limit with up to 15 significant digits, e.g. 50 as "50". After a bad answer such as "5o",
// that text is offered again so it can be corrected. A new limit reaches the graph and the
// calculations dialog, but nothing is recalculated, so ExceedenceCount is unchanged.
void TReporterForm::SetLimit1Click()
{
    QString initial = QString::number(Limit, 'g', 15);
    for (;;) {
        const std::optional<QString> answer = m_prompter.inputText(QStringLiteral("Reporter - Set Limit"),
                                                                   QStringLiteral("Please Enter a Pollution Limit"),
                                                                   initial);
        if (!answer)
            return;
        if (const std::optional<double> value = readNumber(*answer)) {
            Limit = *value;
            m_graph->setLimit(*value);
            m_calculations->setLimit(*value);
            return;
        }
        m_prompter.information(QStringLiteral("Please enter a numerical value!"));
        initial = *answer;
    }
}

// Locks or unlocks New, Open and Save, on both the toolbar and the menu, as one group.
// Button4Click locks them while the exceedence view is shown.
void TReporterForm::setFileControlsEnabled(bool on)
{
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setEnabled(on);
    New1->setEnabled(on);
    Open1->setEnabled(on);
    Save1->setEnabled(on);
}

// Returns the "Table" tab to how it looks before any calculation: the exceedence controls are
// hidden and the file controls are enabled.
void TReporterForm::resetExceedenceView()
{
    m_exceedenceView = false;
    Button4->setText(QStringLiteral("View Exceedences"));
    Button4->hide();
    Button6->hide();
    Label5->hide();
    Label1->hide();
    setFileControlsEnabled(true);
}

// Toggles between all rows and the flagged rows. Entering the exceedence view always switches the
// mode, relabels the button and locks the file controls, even when there are no exceedences and
// the grid is left as it was. Leaving it hides Delete but keeps the count labels visible.
void TReporterForm::Button4Click()
{
    if (!m_exceedenceView) {
        if (ExceedenceCount != 0) {
            (void)showCompiled(true);
            Label1->setText(QString::number(ExceedenceCount));
            Label1->show();
            Label5->show();
            m_prompter.information(QStringLiteral("Exceedences can be Deleted, select row press delete"));
            Button6->show();
        } else {
            m_prompter.information(QStringLiteral("No Exceedences to view"));
        }
        m_exceedenceView = true;
        Button4->setText(QStringLiteral("View All"));
        setFileControlsEnabled(false);
        return;
    }
    m_exceedenceView = false;
    (void)showCompiled(false);
    Button6->hide();
    Button4->setText(QStringLiteral("View Exceedences"));
    setFileControlsEnabled(true);
}

// Deletes one exceedence, found by the time stamp of the first selected row; any other selected
// rows are ignored. A grid with no selection model counts as nothing selected.
void TReporterForm::Button6Click()
{
    const QModelIndexList rows = DBGrid1->selectionModel() ? DBGrid1->selectionModel()->selectedRows()
                                                           : QModelIndexList();
    if (rows.isEmpty()) {
        m_prompter.information(QStringLiteral("Select the exceedence to delete first"));
        return;
    }
    const QString timeStamp = m_gridModel->timeStampText(rows.constFirst().row());
    if (!m_prompter.question(QStringLiteral("OK to delete?")))
        return;
    QString error;
    if (!analysis::deleteExceedence(m_store, m_compiledPath, ExceedenceVariable, timeStamp, &error)) {
        m_prompter.warning(QStringLiteral("Cannot delete the exceedence: ") + error);
        return;
    }
    // After a successful delete, the count drops by one and the grid is redrawn in whichever view
    // is current.
    --ExceedenceCount;
    Label1->setText(QString::number(ExceedenceCount));
    (void)showCompiled(m_exceedenceView);
}

} // namespace nimbal::reporter
