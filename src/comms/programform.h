#pragma once

#include "shell/manual.h"
#include "store/datafolder.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTableView;

namespace nimbal::services {
class Prompter;
}

namespace nimbal::store {
class TableStore;
}

namespace nimbal::comms {

class ProgrammeTableModel;

// The programme window: edits the daily programme (DAILY.DB) and the weekly one (a table per
// weekday), which every sensor on "Daily" or "Weekly" follows. One window serves all sensors; the
// minute housekeeping reads the tables, so a row counts from the first pass after it is posted.
//
// A row is posted when it is left (another row, another day, closing the window) with both a
// time and a Sampling choice; otherwise its change is dropped, with a word to the operator when
// something had been typed. Closing releases the window.
class TProgramForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Nimbal Sampling Programmes";
    // The confirmation of a deletion in the grid.
    static constexpr const char *kDeleteQuestion = "Delete record?";

    TProgramForm(store::TableStore &store, store::DataFolder folder, services::Prompter &prompter,
                 QWidget *parent = nullptr);
    ~TProgramForm() override;

    // How the manual is handed to a viewer (tests replace the desktop's opener).
    void setUrlOpener(shell::UrlOpener opener) { m_urlOpener = std::move(opener); }

    [[nodiscard]] ProgrammeTableModel &model() const { return *m_model; }
    // The table file on show ("DAILY.DB", ...) and the grid's current row (-1: none).
    [[nodiscard]] QString tableFileName() const;
    [[nodiscard]] int currentRow() const;
    void setCurrentRow(int row);

    QGroupBox *SelectDayRG = nullptr;
    QButtonGroup *m_dayGroup = nullptr;
    QTableView *ProgramDBG = nullptr;
    QCheckBox *SamplingDBCB = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *ExitButton = nullptr;
    QPushButton *HelpButton = nullptr;

    // Event handlers, public so that tests act as the operator does. `day` indexes
    // programmeDays(): 0 Daily, 1 Sunday ... 7 Saturday.
    void SelectDayRGClick(int day);
    void SamplingDBCBClick();
    void DeleteButtonClick();
    void ExitButtonClick();
    void HelpButtonClick();
    // The grid's keys: Insert (or Down on the last row) adds a row, Ctrl+Delete deletes one.
    void ProgramDBGInsert();
    void ProgramDBGDelete();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    // Opens a day's table, with the row in edit of the table before posted or dropped first.
    void openDay(int day);
    // The posting rule when the row in edit is left; `quiet`: no word to the operator (the
    // window is going away with the comms window).
    void leaveEditedRow(bool quiet = false);
    // After the current row moved: finishes the edit of the row left behind.
    void currentRowMoved();
    void showSamplingBox();
    // Tells the operator that a row in edit was dropped; `why` empty: it was unfinished.
    void tellDropped(const QString &why);
    void warn(const QString &text);

    store::TableStore &m_store;
    store::DataFolder m_folder;
    services::Prompter &m_prompter;
    ProgrammeTableModel *m_model = nullptr;
    shell::UrlOpener m_urlOpener;
    int m_day = -1;
    bool m_leaving = false; // the row in edit is being finished; the grid's moves wait
};

} // namespace nimbal::comms
