// The reporter's search, compile and reporter databases: FillSearchList, LocationSearch, Search,
// "Data Select" Continue, New, Open, Save and Exit.

#include "analysis/compiledtable.h"
#include "analysis/reportcalculations.h"
#include "analysis/reportcompile.h"
#include "analysis/reportdatabase.h"
#include "analysis/samplerange.h"
#include "reporter/busycursor.h"
#include "reporter/checklist.h"
#include "reporter/compiledgridmodel.h"
#include "reporter/reporterdataselect.h"
#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "reporter/reporterstats.h"
#include "reporter/searchcalendar.h"
#include "services/prompter.h"
#include "store/tablestore.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace nimbal::reporter {

namespace {

const QString kPleaseSelectLocation = QStringLiteral("Please Select Location");
const QString kDatabaseFilter = QStringLiteral("Paradox (*.db)");
// Passed to progress() both for the scan of variables in Button2Click and for the compile in
// compileSelection, and each use is followed by hideProgress().
constexpr int kSearchProgressRows = 40;

} // namespace

// Gives no value for any text other than the two accepted ones. FillSearchList and
// rebuildSampleList dereference the result directly, so m_mode must already hold "Location" or
// "Serial No". In this file only FillSearchList assigns m_mode, and only after checking for those
// two strings.
std::optional<analysis::ReportSearchMode> TReporterForm::searchMode() const
{
    if (m_mode == QLatin1String("Location"))
        return analysis::ReportSearchMode::Location;
    if (m_mode == QLatin1String("Serial No"))
        return analysis::ReportSearchMode::SerialNo;
    return std::nullopt;
}

// Any other mode string returns at once and leaves the mode, menu checks and list as they were.
// The checks and the label follow the accepted mode before the keys are read, so they change even
// when the sample table cannot be opened and the list stays empty.
void TReporterForm::FillSearchList(const QString &mode)
{
    if (mode != QLatin1String("Location") && mode != QLatin1String("Serial No"))
        return;
    m_mode = mode;
    Locations1->setChecked(mode == QLatin1String("Location"));
    SerialNos1->setChecked(mode == QLatin1String("Serial No"));
    Label6->setText(QLatin1Char(' ') + mode);
    // The blocker stops ComboBox1 emitting any signal while it is cleared, refilled and left with
    // no selection. It is released when the function returns.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    QString error;
    const std::optional<QStringList> keys = analysis::reportSearchKeys(m_store, *searchMode(), &error);
    if (!keys) {
        m_prompter.warning(QStringLiteral("Couldn't open sample table."));
        return;
    }
    ComboBox1->addItems(*keys);
    // Index -1 leaves no key chosen, so LocationSearch and Button2Click ask for one until the user
    // picks from the fresh list.
    ComboBox1->setCurrentIndex(-1);
}

// Writes the samples for the key to the store's work table before taking them as m_sampleList. If
// either step fails, the warning names the key, m_sampleList keeps its old content and false is
// returned. The calendar dates are refreshed only on success.
bool TReporterForm::rebuildSampleList(const QString &key)
{
    QString error;
    const std::optional<QList<analysis::ReportSample>> list = analysis::reportSampleList(m_store, *searchMode(), key,
                                                                                         &error);
    if (!list || !analysis::storeSampleList(m_store, *list, &error)) {
        m_prompter.warning(QStringLiteral("Cannot list the samples of %1: %2").arg(key, error));
        return false;
    }
    m_sampleList = *list;
    updateCalendarDates();
    return true;
}

// Unlike Button2Click, the dates are not checked here, and SearchEnd is the stop date as parsed,
// without the extra day. A failed rebuild has already shown its warning, so its result is dropped.
void TReporterForm::LocationSearch()
{
    if (ComboBox1->currentText().isEmpty()) {
        m_prompter.information(kPleaseSelectLocation);
        return;
    }
    const BusyCursor busy;
    SearchStart = analysis::parseShortDate(StartEdit->text());
    SearchEnd = analysis::parseShortDate(StopEdit->text());
    SearchKey = ComboBox1->currentText();
    (void)rebuildSampleList(SearchKey);
}

// Both dates must parse. SearchEnd is one day past the stop date, while samplesInRange receives
// first and last themselves. After an accepted dialog, Button2 stays disabled until New1Click
// enables it; a cancelled dialog enables it again.
void TReporterForm::Button2Click()
{
    OvcCalendar1->hide();
    OvcCalendar2->hide();
    if (ComboBox1->currentText().isEmpty()) {
        m_prompter.information(kPleaseSelectLocation);
        return;
    }
    const QDate first = analysis::parseShortDate(StartEdit->text());
    const QDate last = analysis::parseShortDate(StopEdit->text());
    if (!first.isValid() || !last.isValid()) {
        m_prompter.information(QStringLiteral("Please enter the dates as dd/mm/yy"));
        return;
    }
    {
        // The busy cursor's scope ends with this block, before the dialog runs below.
        const BusyCursor busy;
        SearchStart = first;
        SearchEnd = last.addDays(1);
        SearchKey = ComboBox1->currentText();
        if (!rebuildSampleList(SearchKey))
            return;
        m_samplesInRange = analysis::samplesInRange(m_sampleList, first, last);
        QString error;
        if (!analysis::storeSamplesInRange(m_store, m_samplesInRange, &error)) {
            m_prompter.warning(QStringLiteral("Cannot keep the samples in range: ") + error);
            return;
        }
        Button2->setEnabled(false);
        ExceedenceCount = 0;
        // A fresh dialog for every search, so that no item of an earlier one is offered.
        delete m_dataSelect;
        m_dataSelect = new TReporterDataSelect(m_prompter, this);
        m_dataSelect->setCompileAction(
            [this](const QStringList &items, const QList<int> &decimals) { compileSelection(items, decimals); });
        const QList<analysis::ReportVariable> variables = analysis::reportVariables(m_store, m_samplesInRange,
                                                                                    progress(kSearchProgressRows));
        for (const analysis::ReportVariable &v : variables)
            m_dataSelect->addItem(v.text(), v.decimals);
        hideProgress();
        m_dataSelect->CheckListBox1->setAllChecked(true);
    }
    m_dataSelect->showStatisticsPanel(false);
    if (runDialog(*m_dataSelect) == QDialog::Accepted) {
        m_calculations->clearList();
        Button8->setEnabled(true);
    } else {
        Button2->setEnabled(true);
    }
}

// Pads SelectedVariables with empty strings up to kMaxSelectedVariables entries. If that maximum
// were eight, three chosen items would be followed by five empty ones; a longer selection is kept
// whole. The compile request takes the unpadded items.
void TReporterForm::compileSelection(const QStringList &items, const QList<int> &decimals)
{
    const BusyCursor busy;
    SelectedVariables = items;
    while (SelectedVariables.size() < kMaxSelectedVariables)
        SelectedVariables << QString();
    VariableDecimals = decimals;
    QString error;
    // CreateTable: after New (or at start) the reporter names no compiled table, so both are made
    // afresh, replacing any old files; otherwise the named ones are used as they stand.
    if (m_compiledPath.isEmpty()) {
        m_gridModel->clearTable();
        const QString strings = QDir(databasesDir()).filePath(QStringLiteral("NewStrings.db"));
        const QString compiled = QDir(databasesDir()).filePath(QStringLiteral("New.db"));
        // An old table that cannot be deleted stops the compile before the paths are set.
        // m_compiledPath then stays empty, so the next compile tries again.
        for (const QString &old : {strings, compiled}) {
            if (m_store.tableFileExists(old) && !m_store.deleteTable(old, &error)) {
                m_prompter.warning(QStringLiteral("Cannot replace %1: %2").arg(QFileInfo(old).fileName(), error));
                return;
            }
        }
        m_stringsPath = strings;
        m_compiledPath = compiled;
        setWindowTitle(QStringLiteral("Nimbal Reporter - New"));
    }
    analysis::CompileRequest request;
    request.samples = m_samplesInRange;
    request.variables = items;
    request.stringsTable = m_stringsPath;
    request.compiledTable = m_compiledPath;
    ExceedenceCount = 0;
    const auto result = analysis::compileReport(m_store, request, progress(kSearchProgressRows), &error);
    hideProgress();
    // A failed compile and a partial one both still reach showCompiled, which shows whatever the
    // compiled table now holds. Each skipped sample is listed as handle, series file name and
    // reason.
    if (!result) {
        m_prompter.warning(QStringLiteral("Cannot compile the samples: ") + error);
    } else if (!result->skipped.isEmpty()) {
        QStringList lines;
        for (const analysis::SkippedSample &skipped : result->skipped)
            lines << QStringLiteral("%1 (%2): %3")
                         .arg(skipped.resultsHandle, QFileInfo(skipped.seriesTable).fileName(), skipped.reason);
        m_prompter.warning(QStringLiteral("These samples were left out, their series tables cannot be read:\n")
                           + lines.join(u'\n'));
    }
    if (showCompiled(false))
        PageControl1->setCurrentWidget(TableTab);
}

// An empty m_compiledPath fails without touching the store, and the error text is written only
// when a pointer is given. Otherwise the table is opened and returned by value, or nullopt comes
// back with the error from open().
std::optional<analysis::CompiledTable> TReporterForm::openCompiled(QString *error) const
{
    if (m_compiledPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("no compiled table");
        return std::nullopt;
    }
    analysis::CompiledTable table(m_store, m_compiledPath);
    if (!table.open(error))
        return std::nullopt;
    return table;
}

// Returns 0 when no table is named or it fails to open, and clamps a negative row count, so -1
// reads as 0.
qint64 TReporterForm::compiledRowCount() const
{
    const auto table = openCompiled();
    if (!table)
        return 0;
    return std::max<qint64>(0, table->rowCount());
}

// With no table to open, the grid is emptied and false is returned without a message. A table that
// opens but cannot be shown is reported. The first row is selected when there is one.
bool TReporterForm::showCompiled(bool flaggedOnly)
{
    QString error;
    const auto table = openCompiled(&error);
    if (!table) {
        m_gridModel->clearTable();
        return false;
    }
    if (!m_gridModel->show(table->database(), table->tableName(), flaggedOnly, &error)) {
        m_prompter.warning(QStringLiteral("Cannot show %1: %2").arg(QFileInfo(m_compiledPath).fileName(), error));
        return false;
    }
    if (m_gridModel->rowCount() > 0)
        DBGrid1->selectRow(0);
    return true;
}

// Used by New1Click, Open1Click and Exit1Click to empty and hide every part of the graph.
void TReporterForm::clearGraph()
{
    m_graph->CheckListBox1->clear();
    m_graph->setAnimate(false);
    m_graph->clearPlot();
    m_graph->hideCharts();
}

// Returns the form to its starting state. Clearing m_compiledPath makes the next compile create
// the New tables afresh.
void TReporterForm::New1Click()
{
    Button2->setEnabled(true);
    Button8->setEnabled(false);
    m_gridModel->clearTable();
    m_compiledPath.clear();
    m_stringsPath.clear();
    m_sampleList.clear();
    m_samplesInRange.clear();
    QString error;
    // Empty lists overwrite both work tables. Because of the ||, a failure to empty the sample
    // list skips the range table and reports only the first error.
    if (!analysis::storeSampleList(m_store, {}, &error) || !analysis::storeSamplesInRange(m_store, {}, &error))
        m_prompter.warning(QStringLiteral("Cannot empty the reporter's work tables: ") + error);
    updateCalendarDates();
    Label1->clear();
    PageControl1->setCurrentWidget(TableTab);
    m_statsRows.clear();
    resetStatsGrid();
    resetExceedenceView();
    clearGraph();
    ExceedenceVariable = AverageVariable = QStringLiteral("Nothing");
    ExceedenceCount = 0;
    // With a key still chosen, the sample list and calendar dates are rebuilt for it at once.
    if (!ComboBox1->currentText().isEmpty())
        LocationSearch();
}

// The chosen file is opened before anything changes, so a file that will not open leaves the
// form's state as it was.
void TReporterForm::Open1Click()
{
    // Nothing changes until a file is chosen.
    const std::optional<QString> file = m_prompter.openFileNameIn(QStringLiteral("Open"), kDatabaseFilter,
                                                                  databasesDir());
    if (!file || file->isEmpty())
        return;
    analysis::CompiledTable table(m_store, *file);
    QString error;
    if (!table.open(&error)) {
        m_prompter.warning(QStringLiteral("Cannot open %1: %2").arg(QFileInfo(*file).fileName(), error));
        return;
    }
    Button2->setEnabled(false);
    m_gridModel->clearTable();
    m_compiledPath = *file;
    m_stringsPath.clear();
    DatabaseFileName = *file;
    // The averages take the decimals of the opened table's variables, not of the last compile.
    // By the positions the "Calculations" dialog lists them at.
    VariableDecimals.clear();
    // mid(1) passes over the first column. A variable without stored decimals takes the default
    // averageDecimals of CalculationRequest, so columns first, A, Exceedences, B give the decimals
    // of A then B.
    for (const QString &column : table.columns().mid(1)) {
        if (column != analysis::kExceedencesColumn && column != analysis::kAverageDateColumn)
            VariableDecimals << table.decimalsOf(column).value_or(analysis::CalculationRequest{}.averageDecimals);
    }
    setWindowTitle(QStringLiteral("Nimbal Reporter - ") + *file);
    resetExceedenceView();
    (void)showCompiled(false);
    PageControl1->setCurrentWidget(TableTab);
    clearGraph();
    if (!table.hasColumn(analysis::kAverageDateColumn)) {
        m_calculations->clearList();
        Button8->setEnabled(true);
    } else {
        Button8->setEnabled(false);
    }
}

// Needs a compiled table. A name without a suffix gets .db, so report becomes report.db, and a
// target that resolves to the open table's own path is refused. After a save the title and
// DatabaseFileName name the target, while m_compiledPath still names the table the form works on.
void TReporterForm::SpeedButton3Click()
{
    if (m_compiledPath.isEmpty()) {
        m_prompter.information(QStringLiteral("There is no compiled table to save"));
        return;
    }
    const std::optional<QString> file = m_prompter.saveFileName(QStringLiteral("Save"), kDatabaseFilter,
                                                                databasesDir());
    if (!file || file->isEmpty())
        return;
    QString target = *file;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".db");
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(m_compiledPath).absoluteFilePath()) {
        m_prompter.warning(QStringLiteral("The open table cannot be saved onto itself; choose another name"));
        return;
    }
    QString error;
    if (!analysis::saveReportDatabase(m_store, m_compiledPath, target, &error)) {
        m_prompter.warning(QStringLiteral("Cannot save %1: %2").arg(QFileInfo(target).fileName(), error));
        return;
    }
    DatabaseFileName = target;
    setWindowTitle(QStringLiteral("Nimbal Reporter - ") + target);
}

// Closing is left to whatever receives exitRequested.
void TReporterForm::Exit1Click()
{
    m_gridModel->clearTable();
    clearGraph();
    emit exitRequested();
}

} // namespace nimbal::reporter
