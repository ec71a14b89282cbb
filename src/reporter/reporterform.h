#pragma once

#include "analysis/reportsearch.h"
#include "shell/manual.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;

namespace nimbal::analysis {
class CompiledTable;
struct CalculationRequest;
} // namespace nimbal::analysis
namespace nimbal::services {
class Prompter;
}
namespace nimbal::store {
class TableStore;
}

namespace nimbal::reporter {

class CompiledGridModel;
class ReporterGraph;
class SearchCalendar;
class TReporterDataSelect;
class TReporterStats;
struct ReportContent;

// How a modal dialog is run: exec() unless a test answers it in place of the operator.
using DialogRunner = std::function<int(QDialog &)>;
// The print dialog: true when the operator chose a printer.
using PrinterChooser = std::function<bool(QPrinter &)>;

// The reporter (`TReporterForm`): search of samples by location or serial number and dates, the
// compiled table of up to eight of their variables, the daily averages and exceedences, level
// statistics, graphs, the printed report and CSV export. Its panel `ReporterAll` and its menu
// bar are docked into the main window's "Reporter" tab; the work itself is done by the core
// (analysis/report*.h), this form only asks and shows.
class TReporterForm : public QWidget
{
    Q_OBJECT
public:
    TReporterForm(store::TableStore &store, services::Prompter &prompter, QWidget *parent = nullptr);
    ~TReporterForm() override;

    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    void setPrinterChooser(PrinterChooser chooser) { m_choosePrinter = std::move(chooser); }
    void setUrlOpener(shell::UrlOpener opener) { m_openUrl = std::move(opener); }

    // State, as the rest of the reporter and the tests read it.
    [[nodiscard]] QString caption() const { return windowTitle(); }
    [[nodiscard]] const QString &searchKey() const { return SearchKey; }
    [[nodiscard]] const QStringList &selectedVariables() const { return SelectedVariables; }
    [[nodiscard]] const QList<int> &variableDecimals() const { return VariableDecimals; }
    [[nodiscard]] const QList<analysis::ReportSample> &sampleList() const { return m_sampleList; }
    [[nodiscard]] const QList<analysis::ReportSample> &samplesInRange() const { return m_samplesInRange; }
    [[nodiscard]] double limit() const { return Limit; }
    [[nodiscard]] qint64 exceedenceCount() const { return ExceedenceCount; }
    [[nodiscard]] const QString &exceedenceVariable() const { return ExceedenceVariable; }
    [[nodiscard]] const QString &averageVariable() const { return AverageVariable; }
    [[nodiscard]] const QString &statsVariable() const { return StatsVariable; }
    [[nodiscard]] bool dailyStats() const { return DailyStats; }
    [[nodiscard]] const QString &databaseFileName() const { return DatabaseFileName; }
    // The compiled table's file; empty while there is none.
    [[nodiscard]] const QString &compiledPath() const { return m_compiledPath; }
    [[nodiscard]] qint64 compiledRowCount() const;
    // The date format in force for dates the reporter writes ("dd/mm/yy" except during an export).
    [[nodiscard]] const QString &dateFormat() const { return m_dateFormat; }
    [[nodiscard]] const QList<QStringList> &statsRows() const { return m_statsRows; }
    [[nodiscard]] TReporterDataSelect *dataSelect() const;
    [[nodiscard]] TReporterStats *calculationsDialog() const { return m_calculations; }
    [[nodiscard]] ReporterGraph *graph() const { return m_graph; }
    [[nodiscard]] CompiledGridModel *gridModel() const { return m_gridModel; }
    [[nodiscard]] bool activated() const { return m_activated; }
    // What the printed report would show now.
    [[nodiscard]] ReportContent reportContent() const;

    // The operations, named after the controls that run them.
    void FormActivate();
    void FillSearchList(const QString &mode); // "Location" or "Serial No"
    void LocationSearch();
    void Button2Click(); // Search
    void New1Click();
    void Open1Click();
    void SpeedButton3Click(); // Save
    void Exit1Click();
    void HelpClick();
    void SupportClick();
    void About1Click();
    void Button8Click(); // Calculations
    void SetLimit1Click();
    void Button4Click(); // "View Exceedences" / "View All"
    void Button6Click(); // Delete
    void StatsButtonClick();
    void Button5Click(); // Print the statistics
    void GraphTabShow();
    void PlotClick();
    void GraphEditClick();
    void GraphPrintPreviewClick();
    void BitmapClick();
    void ChartClick();
    void ImportClick();
    void ReportPrintPreviewClick();
    void Export1Click();
    void StartCalendarClick(QDate date);
    void StopCalendarClick(QDate date);

    // Panels and controls by their design names.
    QWidget *ReporterAll = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QLabel *Label6 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *StartEdit = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    SearchCalendar *OvcCalendar1 = nullptr;
    QLineEdit *StopEdit = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    SearchCalendar *OvcCalendar2 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button8 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QToolButton *SearchHelp = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *AboutTab = nullptr;
    QWidget *TableTab = nullptr;
    QWidget *StatsTab = nullptr;
    QWidget *GraphTab = nullptr;
    QTableView *DBGrid1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button6 = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QPushButton *StatsButton = nullptr;
    QPushButton *Button5 = nullptr;
    QLabel *Label9 = nullptr;
    QAction *New1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *Locations1 = nullptr;
    QAction *SerialNos1 = nullptr;
    QAction *SetLimit1 = nullptr;
    QAction *GraphEdit1 = nullptr;
    QAction *GraphPrintPreview1 = nullptr;
    QAction *Bitmap1 = nullptr;
    QAction *Chart1 = nullptr;
    QAction *Import1 = nullptr;
    QAction *Export1 = nullptr;
    QAction *ReportPrintPreview1 = nullptr;
    QAction *ReporterHelp1 = nullptr;
    QAction *Support1 = nullptr;
    QAction *About1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Exit: the reporter's tables are closed; whoever holds the reporter closes it.
    void exitRequested();

private:
    void buildToolBar(QWidget *bar);
    void buildMenus();
    void buildTabs();
    void connectControls();
    int runDialog(QDialog &dialog);
    [[nodiscard]] std::function<void(int, int)> progress(int threshold);
    void hideProgress();
    [[nodiscard]] std::optional<analysis::ReportSearchMode> searchMode() const;
    [[nodiscard]] bool rebuildSampleList(const QString &key);
    void compileSelection(const QStringList &items, const QList<int> &decimals);
    [[nodiscard]] bool showCompiled(bool flaggedOnly);
    [[nodiscard]] std::optional<analysis::CompiledTable> openCompiled(QString *error = nullptr) const;
    void setFileControlsEnabled(bool on);
    void resetExceedenceView();
    void resetStatsGrid();
    void fillStatsGrid();
    void clearGraph();
    bool runCalculations(const analysis::CalculationRequest &request);
    [[nodiscard]] QImage graphPicture() const;
    [[nodiscard]] QString databasesDir() const;
    [[nodiscard]] QString reporterSubDir(const QString &name) const;
    void toggleCalendar(SearchCalendar *calendar, QWidget *under);
    void updateCalendarDates();

    store::TableStore &m_store;
    services::Prompter &m_prompter;
    DialogRunner m_runDialog;
    PrinterChooser m_choosePrinter;
    shell::UrlOpener m_openUrl;
    CompiledGridModel *m_gridModel = nullptr;
    ReporterGraph *m_graph = nullptr;
    QPointer<TReporterDataSelect> m_dataSelect;
    TReporterStats *m_calculations = nullptr;

    // The reporter's state; all of it survives until New.
    QString m_mode = QStringLiteral("Location");
    QString SearchKey;
    QDate SearchStart;
    QDate SearchEnd;
    QStringList SelectedVariables;
    QList<int> VariableDecimals;
    QString ExceedenceVariable = QStringLiteral("Nothing");
    QString AverageVariable = QStringLiteral("Nothing");
    int AverageDecimals = 1;
    bool EnergyAverage = false;
    bool DayNightAverages = false;
    double Limit = 50;
    qint64 ExceedenceCount = 0;
    QString StatsVariable;
    bool DailyStats = true;
    QString DatabaseFileName;
    QString m_compiledPath;
    QString m_stringsPath;
    QList<analysis::ReportSample> m_sampleList;
    QList<analysis::ReportSample> m_samplesInRange;
    QList<QStringList> m_statsRows;
    QString m_dateFormat;
    bool m_activated = false;
    bool m_exceedenceView = false;
};

} // namespace nimbal::reporter
