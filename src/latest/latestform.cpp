/*
 * Runs the latest readings panel: a clock, the board grid over BoardModel drawn by BoardDelegate,
 * and controls for sending the rows to a serial port through ResultsOutput. A one-second timer
 * redraws the clock and rereads the scan and setup tables only when the main window's data change
 * stamp moves, keeping the operator's current cell on its record, then starts an output pass if
 * output is ticked. The output flag and port number persist in RegistryValues, and a chosen port
 * is stored only after it has been opened once successfully. ExitButtonClick stops the timer and
 * output and closes both cursors.
 */
#include "latest/latestform.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "latest/boarddelegate.h"
#include "latest/boardmodel.h"
#include "latest/portchoicedialog.h"
#include "latest/resultsoutput.h"
#include "links/portopening.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "services/registryvalues.h"
#include "shell/controlpanelform.h"
#include "shell/manual.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace nimbal::latest {

Q_LOGGING_CATEGORY(lcLatest, "nimbal.latest")

namespace {

using Flag = services::RegistryValues::Flag;
using Number = services::RegistryValues::Number;

// Both the clock and the check for changed data run at this interval.
constexpr int kRefreshMs = 1000;
// Large enough to read across the room, small enough that a sensor's readings fit a 1280 pixel
// wide window side by side.
constexpr qreal kBoardFontScale = 1.2;
constexpr qreal kClockFontScale = 1.8;
const QString kClockFormat = QStringLiteral("hh:nn:ss am/pm   dd mmm yyyy");

// Gives `object` its name and returns it, so a widget can be created, named and stored in one
// expression.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

links::PortMap userPortMap()
{
    // The port map is read from the current user's settings scope.
    QSettings settings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
    return links::PortMap::fromSettings(settings);
}

} // namespace

TLatestForm::TLatestForm(shell::TControlPanelForm &window, store::TableStore &store, Options options)
    : QWidget(&window)
    , m_window(window)
    , m_store(store)
    , m_prompter(window.prompter())
    , m_options(std::move(options))
    , m_registry(std::make_unique<services::RegistryValues>())
{
    setObjectName(QStringLiteral("LatestForm"));
    hide(); // the form itself is never shown: its panel lives in the main window
    // Each option left empty gets its default, so a caller can supply only the hooks it replaces.
    if (!m_options.portMap)
        m_options.portMap = userPortMap;
    if (!m_options.choosePort)
        m_options.choosePort = &PortChoiceDialog::ask;
    if (!m_options.now)
        m_options.now = &wallClockNow;

    // The output shares the form's port map and clock, so its time follows the same now() as the
    // panel's clock.
    m_output = new ResultsOutput(m_options.portMap, this);
    m_output->setTick(m_options.outputTick);
    m_output->setClock(m_options.now);
    // Each pass clears the last error; a failure's text stays until the next pass, an untick or a
    // successful port change.
    connect(m_output, &ResultsOutput::passStarted, this, [this] { OutputErrorLabel->clear(); });
    connect(m_output, &ResultsOutput::failed, this, [this](const QString &text) { OutputErrorLabel->setText(text); });

    // The panel must exist before openTables runs, because it writes to TableErrorLabel.
    buildPanel();

    // A failure to open here only shows in the label; every later reread tries again.
    m_scan = std::make_unique<store::Cursor>(m_store, store::tables::Scan);
    m_setup = std::make_unique<store::Cursor>(m_store, store::tables::Setup);
    (void)openTables();

    OutputCB->setChecked(m_registry->value(Flag::EnableResultsOutput, false));
    m_output->setPortNumber(m_registry->value(Number::ResultsOutputPort, 0));
    showPortLabel();

    // Created last, so the first tick finds the model and cursors ready; m_readOnce is still false
    // then, so that first tick always reads the tables.
    RefreshTimer = named(new QTimer(this), "RefreshTimer");
    RefreshTimer->setInterval(kRefreshMs);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });
    RefreshTimer->start();
}

TLatestForm::~TLatestForm()
{
    RefreshTimer->stop();
    // The model goes with the form; the cursors go before the store does.
    m_scan.reset();
    m_setup.reset();
}

void TLatestForm::buildPanel()
{
    LatestAll = named(new QWidget(this), "LatestAll");

    // Panel1 shows the clock.
    Panel1 = named(new QLabel(LatestAll), "Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    QFont clockFont = Panel1->font();
    clockFont.setPointSizeF(clockFont.pointSizeF() * kClockFontScale);
    clockFont.setBold(true);
    Panel1->setFont(clockFont);
    Panel1->setFrameShape(QFrame::StyledPanel);

    TableErrorLabel = named(new QLabel(LatestAll), "TableErrorLabel");
    TableErrorLabel->setWordWrap(true);
    TableErrorLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    TableErrorLabel->hide();

    m_model = new BoardModel(this);
    DBGrid1 = named(new QTableView(LatestAll), "DBGrid1");
    DBGrid1->setModel(m_model);
    DBGrid1->setItemDelegate(new BoardDelegate(DBGrid1));
    DBGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setStyleSheet(QStringLiteral("QTableView#DBGrid1 { background: white; gridline-color: #c8c8c8; }"));
    QFont boardFont = DBGrid1->font();
    boardFont.setPointSizeF(boardFont.pointSizeF() * kBoardFontScale);
    DBGrid1->setFont(boardFont);
    DBGrid1->horizontalHeader()->setFont(boardFont);
    // Every column as wide as its widest text, so that no reading is cut short; the last one
    // takes what is left of the width.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    OutputCB = named(new QCheckBox(QStringLiteral(" Output to port"), LatestAll), "OutputCB");
    OutputCB->setToolTip(QStringLiteral("Output latest results on chosen port"));
    connect(OutputCB, &QCheckBox::clicked, this, [this](bool ticked) { OutputCBClick(ticked); });
    ChoosePortButton = named(new QPushButton(QStringLiteral("Change"), LatestAll), "ChoosePortButton");
    ChoosePortButton->setToolTip(QStringLiteral("Change output port"));
    connect(ChoosePortButton, &QPushButton::clicked, this, [this] { ChoosePortButtonClick(); });
    OutputPortLabel = named(new QLabel(LatestAll), "OutputPortLabel");
    OutputErrorLabel = named(new QLabel(LatestAll), "OutputErrorLabel");
    OutputErrorLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    HelpButton = named(new QPushButton(QStringLiteral("Help"), LatestAll), "HelpButton");
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    ExitButton = named(new QPushButton(QStringLiteral("Exit"), LatestAll), "ExitButton");
    ExitButton->hide();
    connect(ExitButton, &QPushButton::clicked, this, [this] { ExitButtonClick(); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(OutputCB);
    bottom->addWidget(ChoosePortButton);
    bottom->addWidget(OutputPortLabel);
    bottom->addSpacing(24);
    bottom->addWidget(OutputErrorLabel, 1);
    bottom->addWidget(HelpButton);
    bottom->addWidget(ExitButton);

    auto *layout = new QVBoxLayout(LatestAll);
    layout->addWidget(Panel1);
    layout->addWidget(TableErrorLabel);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
}

bool TLatestForm::openTables()
{
    QString error;
    bool ok = true;
    for (store::Cursor *cursor : {m_scan.get(), m_setup.get()}) {
        // Cursors already open are left alone, so this is cheap when called on every reread.
        if (cursor->isOpen())
            continue;
        QString why;
        if (!cursor->open(&why)) {
            ok = false;
            error += QStringLiteral("The latest readings cannot be shown: %1 cannot be opened: %2\n")
                         .arg(cursor->path(), why);
        }
    }
    // Drops the final newline; when both tables fail, their two messages stay on separate lines.
    error = error.trimmed();
    TableErrorLabel->setText(error);
    TableErrorLabel->setVisible(!ok);
    // Named once per failure, not once a second.
    if (!ok && error != m_reportedError)
        services::FailureLog(m_window.dataFolder().warningLogFile()).report(lcLatest(), error);
    // Clearing on success lets a later failure with the same text be logged again.
    m_reportedError = ok ? QString() : error;
    return ok;
}

const QList<BoardRow> &TLatestForm::rows() const
{
    return m_model->rows();
}

int TLatestForm::outputPort() const
{
    return m_output->portNumber();
}

CellLook TLatestForm::lookAt(int row, int column) const
{
    const QModelIndex current = DBGrid1->currentIndex();
    // A cell counts as focused only while the grid itself has focus, as the delegate sees it
    // through State_HasFocus.
    const bool focused = DBGrid1->hasFocus() && current.row() == row && current.column() == column;
    return cellLook(m_model->row(row), column, focused);
}

void TLatestForm::reread()
{
    if (!openTables()) {
        // With a table unopened, the board is emptied rather than left showing stale rows.
        m_model->setRows({});
        return;
    }
    // The operator's cell stays on its record, wherever the record now stands.
    const QModelIndex current = DBGrid1->currentIndex();
    // The handle is taken before the reset, since the old row number may name another record
    // afterwards.
    const QString currentHandle = current.isValid() ? m_model->row(current.row()).sensorHandle : QString();
    const int currentColumn = current.isValid() ? current.column() : 0;
    m_model->setRows(readBoardRows(*m_scan, *m_setup));
    if (!currentHandle.isEmpty()) {
        // A record that has gone leaves no current cell set again.
        const int row = m_model->rowOf(currentHandle);
        if (row >= 0)
            DBGrid1->setCurrentIndex(m_model->index(row, currentColumn));
    }
}

void TLatestForm::RefreshTimerTimer()
{
    Panel1->setText(formatDateTime(kClockFormat, m_options.now()));
    const QDateTime stamp = m_window.dataChangeStamp().value();
    // An unchanged stamp skips both the reread and the output pass, so an unchanged board is
    // neither reread nor resent.
    if (m_readOnce && stamp == m_lastStamp)
        return;
    m_readOnce = true;
    m_lastStamp = stamp;
    reread();
    if (!OutputCB->isChecked())
        return;
    // The pass gets the freshly read rows.
    m_output->startPass(m_model->rows());
}

void TLatestForm::showPortLabel()
{
    const int port = m_output->portNumber();
    // Port 0 means none is chosen and shows as a dash.
    OutputPortLabel->setText(port == 0 ? QStringLiteral(":  -") : QStringLiteral(":  %1").arg(port));
}

void TLatestForm::ChoosePortButtonClick()
{
    const int remembered = m_output->portNumber();
    const links::PortMap ports = m_options.portMap();
    // A cancelled choice comes back empty.
    const std::optional<int> chosen = m_options.choosePort(&m_window, ports, remembered);
    int number = remembered;
    if (!chosen) {
        m_prompter.warning(QStringLiteral("No port selected. Left setting unchanged."));
    } else {
        QSerialPort port;
        // The chosen port is opened once at the output's baud rate as a test and closed again;
        // only then is it stored and used.
        switch (links::openSerialPort(port, ports.devicePath(*chosen), ResultsOutput::kBaud)) {
        case links::PortOpenOutcome::Opened:
            port.close();
            OutputErrorLabel->clear();
            m_registry->setValue(Number::ResultsOutputPort, *chosen);
            number = *chosen;
            break;
        case links::PortOpenOutcome::Busy:
            m_prompter.warning(QStringLiteral("Port already open. Left setting unchanged"));
            break;
        case links::PortOpenOutcome::Failed:
            m_prompter.warning(QStringLiteral("Problem with selected port. Left setting unchanged"));
            break;
        }
    }
    // After a cancel or a failed open, `number` is still the remembered port, so the output and
    // label keep the previous setting.
    m_output->setPortNumber(number);
    showPortLabel();
}

void TLatestForm::OutputCBClick(bool ticked)
{
    // Brings the box in line when called with a state it does not show.
    if (OutputCB->isChecked() != ticked)
        OutputCB->setChecked(ticked);
    m_registry->setValue(Flag::EnableResultsOutput, ticked);
    OutputErrorLabel->clear();
    // Unticking stops output at once; ticking waits for the next tick that rereads the tables to
    // start a pass.
    if (!ticked)
        m_output->stop();
}

void TLatestForm::HelpButtonClick()
{
    (void)shell::openManual(m_window.dataFolder(), m_prompter);
}

void TLatestForm::ExitButtonClick()
{
    // The timer stops first, so no tick rereads through cursors that are about to close.
    RefreshTimer->stop();
    m_output->stop();
    m_scan->close();
    m_setup->close();
    // Only the panel is hidden; the form and its model stay alive.
    LatestAll->hide();
}

} // namespace nimbal::latest
