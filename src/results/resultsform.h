#pragma once

#include "analysis/axischoice.h"
#include "results/slotcolours.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace nimbal::analysis {
class SeriesFile;
}
namespace nimbal::services {
class DataChangeStamp;
class Prompter;
} // namespace nimbal::services
namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::results {

class PollutionRose;
class SeriesGridModel;
class TimeGraph;
struct PointReadOut;

// The results viewer: pages through the samples of AZ_SAMPL.DB, shows a sample's details,
// averages, notes and series table, and fills up to eight graph slots from series columns for
// the time graph and the pollution rose. Slots stay while the operator moves between samples; a
// slot of a live sample takes the sample's new readings once a second.
class TResultsForm : public QWidget
{
    Q_OBJECT
public:
    enum class Order { Folder, Date, Location };
    enum class View { Table, Linear, Polar };

    TResultsForm(store::TableStore &store, services::Prompter &prompter, services::DataChangeStamp *stamp,
                 QWidget *parent = nullptr);
    ~TResultsForm() override;

    // Opens the tables, stands on the first sample and opens its series table.
    void prime();

    // Navigator and order.
    void firstSample();
    void priorSample();
    void nextSample();
    void lastSample();
    [[nodiscard]] bool goToSample(const QString &resultsHandle);
    void setOrder(Order order);
    // Browse a range of the order's field (store texts for dates); cleared by setOrder.
    void setRange(Order order, const QVariant &low, const QVariant &high);
    [[nodiscard]] QString currentHandle() const;
    [[nodiscard]] bool currentIsLive() const;
    [[nodiscard]] int sampleCount() const;

    // Series table of the current sample.
    void openSeriesTable();
    [[nodiscard]] const analysis::SeriesFile *seriesFile() const { return m_series.get(); }
    [[nodiscard]] SeriesGridModel *gridModel() const { return m_grid; }

    // Graph slots.
    void pickColumn(int gridColumn); // a double-click on the grid
    void ClearButtonClick();
    [[nodiscard]] int slotCount() const { return m_used; }
    struct SlotInfo
    {
        QString table; // file name without ".db"
        QString path;
        QString column;
        QString resultsHandle;
        QString location;
        analysis::Axis axis = analysis::Axis::Left;
        int rowsSeen = 0;
        bool live = false;
        double lastTime = 0;
        QString heading;
        QString speed;
    };
    [[nodiscard]] const SlotInfo &slotInfo(int n) const { return m_slots.at(size_t(n)); }
    [[nodiscard]] const analysis::AxisUnits &axisUnits() const { return m_axes; }

    void DeleteButtonClick();
    void RefreshTimerTimer();
    void ClipButtonClick();
    void PrintButtonClick();
    void DatesButtonClick();
    void showView(View view);
    // Stores the user notes when they were changed; true when nothing needed storing or it was stored.
    bool saveUserNotes();
    // The chart reading window's "Memo": appends two lines to the user notes of the sample `handle`.
    bool addMemo(const QString &resultsHandle, const QString &caption, const QString &line);

    [[nodiscard]] TimeGraph *timeGraph() const { return m_graph; }
    [[nodiscard]] PollutionRose *rose() const { return m_rose; }
    [[nodiscard]] store::TableStore &tableStore() const { return m_store; }
    [[nodiscard]] services::Prompter &prompter() const { return m_prompter; }
    [[nodiscard]] store::Cursor &sampleCursor() const { return *m_samples; }
    [[nodiscard]] QWidget *allPanel() const { return ResultsAll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildWidgets();
    void afterMove();
    // Moves the sample cursor, in its order and range, onto the record of that key.
    bool positionOn(const QString &resultsHandle);
    void showRecord();
    void showAverages();
    void remarkColumns();
    void dropLastSlot();
    void clearSlot(int n);
    void onPointClicked(const PointReadOut &readOut, bool onRose);
    [[nodiscard]] QString sampleText(const QString &field) const;

    store::TableStore &m_store;
    services::Prompter &m_prompter;
    QPointer<services::DataChangeStamp> m_stamp;
    std::unique_ptr<store::Cursor> m_samples;
    std::unique_ptr<store::Cursor> m_setup;
    std::unique_ptr<analysis::SeriesFile> m_series;
    SeriesGridModel *m_grid = nullptr;
    TimeGraph *m_graph = nullptr;
    PollutionRose *m_rose = nullptr;
    std::array<SlotInfo, kGraphSlots> m_slots;
    int m_used = 0;
    analysis::AxisUnits m_axes;
    QDateTime m_lastStamp;
    bool m_notesDirty = false;
    bool m_showingRecord = false;
    Order m_order = Order::Folder;
    QVariant m_rangeLow;
    QVariant m_rangeHigh;
    bool m_lastClickOnRose = false;

public:
    QWidget *ResultsAll = nullptr;
    QStackedWidget *ResultsStack = nullptr;
    QWidget *TablePanel = nullptr;
    QWidget *SampleDBN = nullptr;
    QToolButton *FirstButton = nullptr;
    QToolButton *PriorButton = nullptr;
    QToolButton *NextButton = nullptr;
    QToolButton *LastButton = nullptr;
    QLineEdit *FolderDBE = nullptr;
    QLineEdit *LocationDBE = nullptr;
    QLineEdit *StartTimeDBE = nullptr;
    QLineEdit *StopTimeDBE = nullptr;
    QCheckBox *LiveDataDBCB = nullptr;
    QLabel *SensorNameDBT = nullptr;
    QLabel *SoftwareDBT = nullptr;
    QLabel *Spare1DBT = nullptr;
    QLabel *Spare2DBT = nullptr;
    QRadioButton *SortByFolderRB = nullptr;
    QRadioButton *SortByDateRB = nullptr;
    QRadioButton *SortByLocationRB = nullptr;
    QPushButton *DatesButton = nullptr;
    QToolButton *SeriesSB = nullptr;
    QToolButton *ConfigSB = nullptr;
    QToolButton *NotesSB = nullptr;
    QStackedWidget *NotesStack = nullptr;
    QTableView *TimeSeriesDBG = nullptr;
    QPlainTextEdit *SystemDBM = nullptr;
    QPlainTextEdit *UserDBM = nullptr;
    std::array<QLineEdit *, 8> AverageDBE{};
    std::array<QLabel *, 8> Field{};
    QPushButton *ClearButton = nullptr;
    QCheckBox *UseRightCB = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *TableButton = nullptr;
    QPushButton *TimeSeriesButton = nullptr;
    QPushButton *PolarSeriesButton = nullptr;
    QPushButton *ClipButton = nullptr;
    QPushButton *PrintButton = nullptr;
    QTimer *RefreshTimer = nullptr;
};

} // namespace nimbal::results
