#pragma once

#include "latest/boardrows.h"
#include "links/portmap.h"

#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace nimbal::services {
class Prompter;
class RegistryValues;
} // namespace nimbal::services

namespace nimbal::shell {
class TControlPanelForm;
}

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::latest {

class BoardModel;
class ResultsOutput;

// The latest readings board: one row per scan record with its name and eight latest readings,
// coloured by the sensor's state, under a clock line. Once a second it looks at the main window's
// data-change stamp; when the stamp has moved it re-reads the scan table and, with "Output to
// port" ticked, writes one line per sampling sensor to the chosen serial port. It writes nothing
// into the tables. Its LatestAll panel is docked into the main window's Latest tab.
class TLatestForm : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // The port numbers and devices; the user's settings and the system's ports unless replaced.
        std::function<links::PortMap()> portMap;
        // The port-selection dialog; nothing when the operator cancels.
        std::function<std::optional<int>(QWidget *parent, const links::PortMap &ports, int current)> choosePort;
        // The clock of the clock line and the output lines; the wall clock unless replaced.
        std::function<QDateTime()> now;
        // The output's wait tick; the classic 55 ms unless a test shortens it.
        std::chrono::milliseconds outputTick{55};
    };

    TLatestForm(shell::TControlPanelForm &window, store::TableStore &store, Options options);
    ~TLatestForm() override;

    QWidget *LatestAll = nullptr;
    QTableView *DBGrid1 = nullptr;
    QLabel *Panel1 = nullptr;
    QCheckBox *OutputCB = nullptr;
    QPushButton *ChoosePortButton = nullptr;
    QLabel *OutputPortLabel = nullptr;
    QLabel *OutputErrorLabel = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *ExitButton = nullptr;
    QTimer *RefreshTimer = nullptr;

    [[nodiscard]] const QList<BoardRow> &rows() const;
    [[nodiscard]] int outputPort() const;
    [[nodiscard]] ResultsOutput &output() { return *m_output; }
    // How the cell at (row, column) is drawn now, the operator's focused cell included.
    [[nodiscard]] CellLook lookAt(int row, int column) const;

    // Event handlers, public so that the main window and tests act as the timer and the operator.
    void RefreshTimerTimer();
    void ChoosePortButtonClick();
    void OutputCBClick(bool ticked);
    void HelpButtonClick();
    void ExitButtonClick();

private:
    void buildPanel();
    void reread();
    [[nodiscard]] bool openTables();
    void showPortLabel();

    shell::TControlPanelForm &m_window;
    store::TableStore &m_store;
    services::Prompter &m_prompter;
    Options m_options;
    std::unique_ptr<services::RegistryValues> m_registry;
    std::unique_ptr<store::Cursor> m_scan;
    std::unique_ptr<store::Cursor> m_setup;
    BoardModel *m_model = nullptr;
    ResultsOutput *m_output = nullptr;
    QLabel *TableErrorLabel = nullptr;
    QDateTime m_lastStamp;
    bool m_readOnce = false;
    QString m_reportedError;
};

} // namespace nimbal::latest
