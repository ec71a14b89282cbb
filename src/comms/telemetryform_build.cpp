// The comms window's controls and their layout. Sized for a 1280 × 800 screen: commands on the
// left, the sensor's state and readings on the right, the comms trace below when shown.

#include "comms/telemetryform.h"

#include "comms/smspanel.h"
#include "shell/controlpanelform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace nimbal::comms {

namespace {

// Gives each control the object name it has on the form, so the control rules and the tests can
// find it by name. It returns the same pointer it was given, so one expression can create, name
// and store a control.
template<typename T>
T *named(T *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}

// Every command button gets a tooltip and a minimum width of 110, so the two-column grids line up.
// The narrow View, More and Edit buttons lower it to 60 after this call.
QPushButton *button(const char *name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), QLatin1String(name));
    b->setToolTip(hint);
    b->setMinimumWidth(110);
    return b;
}

// Data-aware check boxes show a field; the operator cannot tick them.
QCheckBox *displayBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = named(new QCheckBox(text, parent), name);
    // Without this a click would tick the box and show a state the record does not hold. The box
    // changes only when code sets it.
    b->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No focus means the keyboard cannot toggle it either: the space bar acts only on the focused
    // widget.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A read-only value box: sunken, like an edit the operator cannot type into.
QLabel *valueBox(const QString &name, QWidget *parent, int minWidth = 90)
{
    // Frame, sunken shadow and the Base background role with auto-fill make the label look like an
    // edit box. Selectable text lets the operator copy a value without being able to change it.
    auto *l = named(new QLabel(parent), name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(minWidth);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Base role is painted only because auto-fill is on; without it the label would show the
    // panel colour behind it.
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    l->setContentsMargins(4, 1, 4, 1);
    return l;
}

// A small fixed 28 × 18 indicator with centred text. The "lit" property starts false, so each
// light begins unlit.
QLabel *light(const char *name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *l = named(new QLabel(text, parent), QLatin1String(name));
    l->setToolTip(hint);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(28, 18);
    l->setAutoFillBackground(true);
    l->setProperty("lit", false);
    return l;
}

// A frameless arrow button for the record navigator. autoRaise is off, so the frame stays visible
// even when the mouse is not over the button.
QToolButton *navButton(const char *name, Qt::ArrowType arrow, const QString &hint, QWidget *parent)
{
    auto *b = named(new QToolButton(parent), QLatin1String(name));
    b->setArrowType(arrow);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    return b;
}

} // namespace

// Must run after m_smsService is set, because buildCommandPanel dereferences it when it builds the
// SMS panel. The window's own zero-margin layout holds only CommsAllPanel, so the whole console
// lives in that one widget and can be docked elsewhere.
void TTelemetryForm::buildWidgets()
{
    CommsAllPanel = named(new QWidget(this), QStringLiteral("CommsAllPanel"));
    auto *home = new QVBoxLayout(this);
    home->setContentsMargins(0, 0, 0, 0);
    home->addWidget(CommsAllPanel);

    auto *all = new QVBoxLayout(CommsAllPanel);
    all->setContentsMargins(8, 8, 8, 8);
    all->setSpacing(6);
    all->addWidget(buildSensorBar());

    // Starts with "Trying to Connect" until other code replaces the text.
    MessageLabel = named(new QLabel(QStringLiteral("Trying to Connect"), CommsAllPanel),
                         QStringLiteral("MessageLabel"));
    QFont big = MessageLabel->font();
    big.setBold(true);
    // The bold message is a quarter larger than the default, so a 10 pt font becomes 12.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    MessageLabel->setFont(big);
    MessageLabel->setMinimumHeight(26);
    all->addWidget(MessageLabel);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(10);
    // Stretch 0 keeps the command panel at its fixed 290 width. All spare width goes to the
    // right-hand column, which gets stretch 1.
    middle->addWidget(buildCommandPanel(), 0);
    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(buildStatePanel());
    right->addWidget(buildResultsPanel());
    auto *boxes = new QHBoxLayout;
    // Spare width is split 3 : 2 between the error box and the status box. Out of 500 spare
    // pixels, for example, the error box gets 300 and the status box 200.
    boxes->addWidget(buildErrorBox(), 3);
    boxes->addWidget(buildStatusBox(), 2);
    right->addLayout(boxes);
    // Whatever shows sits at the top; the space below stays empty.
    right->addStretch(1);
    middle->addLayout(right, 1);
    // Both the middle row and the trace have stretch 1, so they share spare height equally
    // whenever the trace is visible.
    all->addLayout(middle, 1);

    TraceMemo = named(new QPlainTextEdit(CommsAllPanel), QStringLiteral("TraceMemo"));
    TraceMemo->setReadOnly(true);
    // Caps the trace at 2000 blocks. Past that, the oldest lines are dropped, which keeps memory
    // bounded during a long session.
    TraceMemo->setMaximumBlockCount(2000);
    TraceMemo->setFont(QFont(QStringLiteral("monospace")));
    TraceMemo->setMinimumHeight(140);
    // Hidden when built. BaudLabel's tooltip names a double-click as the way to show it.
    TraceMemo->hide();
    all->addWidget(TraceMemo, 1);
}

QWidget *TTelemetryForm::buildSensorBar()
{
    auto *bar = new QWidget(CommsAllPanel);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    SensorDBN = named(new QWidget(bar), QStringLiteral("SensorDBN"));
    auto *nav = new QHBoxLayout(SensorDBN);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(1);
    SensorFirstButton = navButton("SensorFirstButton", Qt::UpArrow, QStringLiteral("First sensor"), SensorDBN);
    SensorPriorButton = navButton("SensorPriorButton", Qt::LeftArrow, QStringLiteral("Previous sensor"), SensorDBN);
    SensorNextButton = navButton("SensorNextButton", Qt::RightArrow, QStringLiteral("Next sensor"), SensorDBN);
    SensorLastButton = navButton("SensorLastButton", Qt::DownArrow, QStringLiteral("Last sensor"), SensorDBN);
    // The buttons are added in first, prior, next, last order, which is the order they appear left
    // to right.
    for (QToolButton *b : {SensorFirstButton, SensorPriorButton, SensorNextButton, SensorLastButton})
        nav->addWidget(b);
    row->addWidget(SensorDBN);

    row->addSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Sensor Name"), bar));
    SensorDBE = named(new QLineEdit(bar), QStringLiteral("SensorDBE"));
    // The sensor name is limited to 16 characters and the serial number to 6.
    SensorDBE->setMaxLength(16);
    SensorDBE->setMinimumWidth(150);
    row->addWidget(SensorDBE);
    row->addWidget(new QLabel(QStringLiteral("Serial Number"), bar));
    SerialNoDBE = named(new QLineEdit(bar), QStringLiteral("SerialNoDBE"));
    SerialNoDBE->setMaxLength(6);
    SerialNoDBE->setFixedWidth(70);
    row->addWidget(SerialNoDBE);

    IPPanel = named(new QWidget(bar), QStringLiteral("IPPanel"));
    auto *ip = new QHBoxLayout(IPPanel);
    ip->setContentsMargins(10, 0, 0, 0);
    ip->addWidget(new QLabel(QStringLiteral("Host name or IP"), IPPanel));
    IPHostDBEdit = named(new QLineEdit(IPPanel), QStringLiteral("IPHostDBEdit"));
    IPHostDBEdit->setToolTip(QStringLiteral("Host for instrument (don't need http://)"));
    IPHostDBEdit->setMaxLength(255);
    IPHostDBEdit->setMinimumWidth(170);
    ip->addWidget(IPHostDBEdit);
    ip->addWidget(new QLabel(QStringLiteral("Port"), IPPanel));
    IPPortDBEdit = named(new QLineEdit(IPPanel), QStringLiteral("IPPortDBEdit"));
    IPPortDBEdit->setToolTip(QStringLiteral("Port number (default 10001)"));
    IPPortDBEdit->setFixedWidth(64);
    ip->addWidget(IPPortDBEdit);
    // Hidden when built; the IP host and port edits are not visible until other code shows
    // IPPanel.
    IPPanel->hide();
    row->addWidget(IPPanel);

    // The stretch pushes the baud label, the TX/RX lights, the clock and Help to the right edge of
    // the bar.
    row->addStretch(1);
    BaudLabel = named(new QLabel(bar), QStringLiteral("BaudLabel"));
    BaudLabel->setToolTip(QStringLiteral("Double-click to show comms trace"));
    BaudLabel->setFrameShape(QFrame::StyledPanel);
    BaudLabel->setMinimumWidth(80);
    BaudLabel->setAlignment(Qt::AlignCenter);
    // QLabel has no double-click signal. The filter routes BaudLabel's events through this form's
    // eventFilter, which is how a double-click on it can be caught.
    BaudLabel->installEventFilter(this);
    row->addWidget(BaudLabel);
    GlobalTXSL = light("GlobalTXSL", QStringLiteral("TX"), QStringLiteral("Message to sensors"), bar);
    GlobalRXSL = light("GlobalRXSL", QStringLiteral("RX"), QStringLiteral("Reply from sensors"), bar);
    row->addWidget(GlobalTXSL);
    row->addWidget(GlobalRXSL);
    // Shows a placeholder until a time is written; the minimum width stops the bar from shifting
    // when the real time replaces it.
    TimeLabel = named(new QLabel(QStringLiteral("--:--:--"), bar), QStringLiteral("TimeLabel"));
    TimeLabel->setMinimumWidth(64);
    TimeLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(TimeLabel);
    HelpButton = named(new QPushButton(QStringLiteral("?"), bar), QStringLiteral("HelpButton"));
    HelpButton->setToolTip(QStringLiteral("Help"));
    HelpButton->setFixedWidth(32);
    row->addWidget(HelpButton);
    return bar;
}

QWidget *TTelemetryForm::buildCommandPanel()
{
    auto *panel = named(new QWidget(CommsAllPanel), QStringLiteral("CommandsPanel"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto *sensor = named(new QGroupBox(QStringLiteral("This sensor"), panel), QStringLiteral("SensorCommandsGB"));
    auto *grid = new QGridLayout(sensor);
    ConnectButton = button("ConnectButton", QStringLiteral("Connect"), QStringLiteral("Connect this networked sensor"),
                           sensor);
    SetupButton = button("SetupButton", QStringLiteral("Config"), QStringLiteral("Set configuration of this sensor"),
                         sensor);
    StartButton = button("StartButton", QStringLiteral("Start (online)"), QStringLiteral("Start online (live) sample"),
                         sensor);
    StopButton = button("StopButton", QStringLiteral("Stop"), QStringLiteral("Stop this sensor sampling"), sensor);
    UploadButton = button("UploadButton", QStringLiteral("Upload"),
                          QStringLiteral("Get stored results from this sensor"), sensor);
    NotesButton = button("NotesButton", QStringLiteral("Notes"), QStringLiteral("Add your notes to this sample"),
                         sensor);
    EraseButton = button("EraseButton", QStringLiteral("Erase"), QStringLiteral("Erase the sensor's memory"), sensor);
    RemoveButton = button("RemoveButton", QStringLiteral("Remove"), QStringLiteral("Disconnect this sensor"), sensor);
    AutoDialButton = button("AutoDialButton", QStringLiteral("Auto dial"), QStringLiteral("Dial this sensor's network"),
                            sensor);
    // Auto dial occupies the same grid cell (0, 0) as Connect. Starting hidden keeps the two from
    // drawing on top of each other; only one of them should be visible at a time.
    AutoDialButton->hide();
    grid->addWidget(ConnectButton, 0, 0);
    grid->addWidget(AutoDialButton, 0, 0);
    grid->addWidget(SetupButton, 0, 1);
    grid->addWidget(StartButton, 1, 0);
    grid->addWidget(StopButton, 1, 1);
    grid->addWidget(UploadButton, 2, 0);
    grid->addWidget(NotesButton, 2, 1);
    grid->addWidget(EraseButton, 3, 0);
    grid->addWidget(RemoveButton, 3, 1);
    col->addWidget(sensor);

    auto *offline = named(new QGroupBox(QStringLiteral("Offline"), panel), QStringLiteral("OffLineGB"));
    auto *off = new QHBoxLayout(offline);
    OffLineStartButton = button("OffLineStartButton", QStringLiteral("Start (offline)"),
                                QStringLiteral("Start offline (saved on instrument) sample"), offline);
    OffLineViewButton = button("OffLineViewButton", QStringLiteral("View"), QStringLiteral("Status or Readings"),
                               offline);
    AltViewButton = button("AltViewButton", QStringLiteral("More"), QStringLiteral("More off-line readings"), offline);
    OffLineViewButton->setMinimumWidth(60);
    AltViewButton->setMinimumWidth(60);
    off->addWidget(OffLineStartButton);
    off->addWidget(OffLineViewButton);
    off->addWidget(AltViewButton);
    col->addWidget(offline);

    ProgramDBRG = named(new QGroupBox(QStringLiteral("Program"), panel), QStringLiteral("ProgramDBRG"));
    ProgramDBRG->setToolTip(QStringLiteral("Choose sampling program"));
    auto *prog = new QHBoxLayout(ProgramDBRG);
    // The group belongs to ProgramDBRG and numbers its buttons by creation order: None is 0, Daily
    // is 1, Weekly is 2. Each button's object name is its label plus "RB", for example "DailyRB".
    m_programGroup = new QButtonGroup(ProgramDBRG);
    int id = 0;
    for (const char *choice : {"None", "Daily", "Weekly"}) {
        auto *rb = named(new QRadioButton(QLatin1String(choice), ProgramDBRG),
                         QLatin1String(choice) + QLatin1String("RB"));
        m_programGroup->addButton(rb, id++);
        prog->addWidget(rb);
    }
    ProgramButton = button("ProgramButton", QStringLiteral("Edit"), QStringLiteral("Set your sampling program"),
                           ProgramDBRG);
    ProgramButton->setMinimumWidth(60);
    prog->addWidget(ProgramButton);
    col->addWidget(ProgramDBRG);

    auto *network = named(new QGroupBox(QStringLiteral("All sensors"), panel), QStringLiteral("AllSensorsGB"));
    auto *net = new QGridLayout(network);
    StartAllButton = button("StartAllButton", QStringLiteral("Start All"),
                            QStringLiteral("Start (online) all networked sensors"), network);
    StopAllButton = button("StopAllButton", QStringLiteral("Stop All"), QStringLiteral("Stop all networked sensors"),
                           network);
    UpLoadAllButton = button("UpLoadAllButton", QStringLiteral("Get All"),
                             QStringLiteral("Get sample data from all networked sensors"), network);
    // An ordinary check box, unlike the display boxes, so the operator can tick it.
    ReloadConfigCB = named(new QCheckBox(QStringLiteral("Reload config"), network), QStringLiteral("ReloadConfigCB"));
    ReloadConfigCB->setToolTip(QStringLiteral("Reload config settings from instrument when opening"));
    net->addWidget(StartAllButton, 0, 0);
    net->addWidget(StopAllButton, 0, 1);
    net->addWidget(UpLoadAllButton, 1, 0);
    net->addWidget(ReloadConfigCB, 1, 1);
    col->addWidget(network);

    // Dialling comes with the modem; the controls exist so that the rules can address them.
    auto *dial = named(new QWidget(panel), QStringLiteral("DialPanel"));
    auto *dl = new QGridLayout(dial);
    dl->setContentsMargins(0, 0, 0, 0);
    HoldConnCB = named(new QCheckBox(QStringLiteral("hold"), dial), QStringLiteral("HoldConnCB"));
    ForceAutodialCB = named(new QCheckBox(QStringLiteral("Force autodial"), dial), QStringLiteral("ForceAutodialCB"));
    PhoneBookButton = button("PhoneBookButton", QStringLiteral("Phone book"), QStringLiteral("Remote network numbers"),
                             dial);
    ManuDialButton = button("ManuDialButton", QStringLiteral("Dial"), QStringLiteral("Dial remote network"), dial);
    HangUpButton = button("HangUpButton", QStringLiteral("Hang up"), QStringLiteral("Hang up the modem"), dial);
    dl->addWidget(HoldConnCB, 0, 0);
    dl->addWidget(ForceAutodialCB, 0, 1);
    dl->addWidget(PhoneBookButton, 1, 0);
    dl->addWidget(ManuDialButton, 1, 1);
    dl->addWidget(HangUpButton, 2, 0);
    // All dial controls start hidden; updateDialControls hides them when there is no modem.
    for (QWidget *w :
         std::initializer_list<QWidget *>{HoldConnCB, ForceAutodialCB, PhoneBookButton, ManuDialButton, HangUpButton})
        w->hide();
    col->addWidget(dial);
    col->addStretch(1);

    // The SMS panel sits at the foot of the commands; its account panel floats beside it.
    m_smsPanel = new SmsPanel(*m_smsService, m_window.dataFolder(), m_prompter, CommsAllPanel, panel);
    SMSPanel = m_smsPanel;
    // The account panel is taken from the SmsPanel just made, so SMSInfoPanel is valid only while
    // that panel lives.
    SMSInfoPanel = m_smsPanel->SMSInfoPanel;
    col->addWidget(SMSPanel);
    // Fixed at 290 wide, which is room for two 110-wide buttons per row plus margins.
    panel->setFixedWidth(290);
    return panel;
}

QWidget *TTelemetryForm::buildStatePanel()
{
    auto *panel = named(new QWidget(CommsAllPanel), QStringLiteral("StatePanel"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // These three display boxes, and the run number next to them, show record state that the
    // operator cannot edit.
    ConnectedDBCB = displayBox(QStringLiteral("ConnectedDBCB"), QStringLiteral("Connected"), panel);
    SamplingDBCB = displayBox(QStringLiteral("SamplingDBCB"), QStringLiteral("Sampling"), panel);
    UpLoadingDBCB = displayBox(QStringLiteral("UpLoadingDBCB"), QStringLiteral("Uploading"), panel);
    row->addWidget(ConnectedDBCB);
    row->addWidget(SamplingDBCB);
    row->addWidget(UpLoadingDBCB);
    RunNumDBE = valueBox(QStringLiteral("RunNumDBE"), panel, 160);
    row->addWidget(RunNumDBE);
    row->addStretch(1);
    return panel;
}

QGroupBox *TTelemetryForm::buildResultsPanel()
{
    ResultsPanel = named(new QGroupBox(QStringLiteral("Results"), CommsAllPanel), QStringLiteral("ResultsPanel"));
    auto *outer = new QHBoxLayout(ResultsPanel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    auto *latestHead = new QLabel(QStringLiteral("Latest"), ResultsPanel);
    auto *averageHead = new QLabel(QStringLiteral("Average"), ResultsPanel);
    QFont bold = latestHead->font();
    bold.setBold(true);
    latestHead->setFont(bold);
    averageHead->setFont(bold);
    grid->addWidget(latestHead, 0, 1);
    grid->addWidget(averageHead, 0, 2);
    // Row 0 holds the Latest and Average headings, so channel i goes in row i + 1. Channel 1 gets
    // Param1DBT, LParam1DBE and Average1DBE in row 1, and channel 8 lands in row 8.
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        ParamDBT[i] = named(new QLabel(ResultsPanel), QStringLiteral("Param%1DBT").arg(n));
        ParamDBT[i]->setMinimumWidth(130);
        LParamDBE[i] = valueBox(QStringLiteral("LParam%1DBE").arg(n), ResultsPanel, 130);
        AverageDBE[i] = valueBox(QStringLiteral("Average%1DBE").arg(n), ResultsPanel, 130);
        grid->addWidget(ParamDBT[i], i + 1, 0);
        grid->addWidget(LParamDBE[i], i + 1, 1);
        grid->addWidget(AverageDBE[i], i + 1, 2);
    }
    // Row 9 takes all spare height, which keeps the eight channel rows packed under the headings.
    grid->setRowStretch(9, 1);
    outer->addLayout(grid, 0);

    auto *info = new QGridLayout;
    info->setVerticalSpacing(3);
    LocationDBE = valueBox(QStringLiteral("LocationDBE"), ResultsPanel, 160);
    FolderDBE = valueBox(QStringLiteral("FolderDBE"), ResultsPanel, 160);
    StartDBE = valueBox(QStringLiteral("StartDBE"), ResultsPanel, 160);
    // Capping these boxes at 240 stops long locations or folder paths from widening the results
    // panel.
    for (QLabel *box : {LocationDBE, FolderDBE, StartDBE})
        box->setMaximumWidth(240);
    info->addWidget(new QLabel(QStringLiteral("Location"), ResultsPanel), 0, 0);
    info->addWidget(LocationDBE, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Folder"), ResultsPanel), 1, 0);
    info->addWidget(FolderDBE, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("Start date and time"), ResultsPanel), 2, 0);
    info->addWidget(StartDBE, 2, 1);
    UserNotesLabel = named(new QLabel(QStringLiteral("User notes"), ResultsPanel), QStringLiteral("UserNotesLabel"));
    UserNotesDBM = named(new QPlainTextEdit(ResultsPanel), QStringLiteral("UserNotesDBM"));
    UserNotesDBM->setMinimumHeight(90);
    // The notes label and memo span both columns. Both are hidden when built.
    info->addWidget(UserNotesLabel, 3, 0, 1, 2);
    info->addWidget(UserNotesDBM, 4, 0, 1, 2);
    info->setRowStretch(5, 1);
    // Column 2 is empty and takes all spare width, so the label and value columns keep their
    // natural widths.
    info->setColumnStretch(2, 1);
    UserNotesDBM->setMaximumWidth(480);
    UserNotesLabel->hide();
    UserNotesDBM->hide();
    outer->addSpacing(16);
    outer->addLayout(info, 1);
    return ResultsPanel;
}

QGroupBox *TTelemetryForm::buildErrorBox()
{
    ErrorGB = named(new QGroupBox(QStringLiteral("Errors and warnings"), CommsAllPanel), QStringLiteral("ErrorGB"));
    auto *grid = new QGridLayout(ErrorGB);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        ErrorDBCB[i] = displayBox(QStringLiteral("Error%1DBCB").arg(n), QString(), ErrorGB);
        ErrorDBT[i] = named(new QLabel(ErrorGB), QStringLiteral("Error%1DBT").arg(n));
        ErrorDBT[i]->setMinimumWidth(120);
        // Two columns of four.
        const int row = i % 4, col = (i / 4) * 2;
        grid->addWidget(ErrorDBCB[i], row, col);
        grid->addWidget(ErrorDBT[i], row, col + 1);
    }
    OffLineDBCB = displayBox(QStringLiteral("OffLineDBCB"), QStringLiteral("Sampling Off-Line"), ErrorGB);
    // Row 4 is free below the four error rows; the off-line box spans all four columns there.
    grid->addWidget(OffLineDBCB, 4, 0, 1, 4);
    // Only the text columns stretch, so each check box stays tight against its label.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return ErrorGB;
}

QGroupBox *TTelemetryForm::buildStatusBox()
{
    HouseParamGB = named(new QGroupBox(QStringLiteral("Status Readings at "), CommsAllPanel),
                         QStringLiteral("HouseParamGB"));
    auto *grid = new QGridLayout(HouseParamGB);
    grid->setVerticalSpacing(2);
    // Reading i goes in row i: name label in column 0, value box in column 1. That leaves row 4
    // for the service date.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        HouseDBT[i] = named(new QLabel(HouseParamGB), QStringLiteral("House%1DBT").arg(n));
        HouseDBT[i]->setMinimumWidth(120);
        HouseDBE[i] = valueBox(QStringLiteral("House%1DBE").arg(n), HouseParamGB, 110);
        grid->addWidget(HouseDBT[i], i, 0);
        grid->addWidget(HouseDBE[i], i, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Last service on"), HouseParamGB), 4, 0);
    ServicedDBT = valueBox(QStringLiteral("ServicedDBT"), HouseParamGB, 110);
    grid->addWidget(ServicedDBT, 4, 1);
    // Column 0, the reading names, takes the spare width, so the value boxes stay at their minimum
    // width on the right.
    grid->setColumnStretch(0, 1);
    return HouseParamGB;
}

} // namespace nimbal::comms
