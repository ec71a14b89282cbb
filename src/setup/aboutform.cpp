/*
 * Builds and runs the setup panels that the main window hosts: a general panel for ports, speed
 * and options, a sensors panel over the lookup table, and a hidden modem panel. Port checks either
 * list serial ports at once (UpdatePorts) or start an asynchronous device search (UpdateInsts)
 * whose finished signal fills the list. Choosing a port and speed stores them in the settings list
 * and opens, or re-docks, the comms session made by the options' commsFactory. ControlsUpdate is
 * the single place that derives each control's enabled and visible state, and it reloads the
 * sensor grid whenever comms are closed. Sensor edits go straight to the lookup cursor through
 * postLookupField.
 */
#include "setup/aboutform.h"

#include "links/portdiscovery.h"
#include "links/portopening.h"
#include "links/hayes.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "services/registryvalues.h"
#include "setup/ensurecolumn.h"
#include "setup/lookupsensors.h"
#include "shell/controlpanelform.h"
#include "shell/manual.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace nimbal::setup {

// The category under which a lookup table that cannot be opened is reported to the failure log and
// Qt's warning channel.
Q_LOGGING_CATEGORY(lcSetup, "nimbal.setup")

namespace {

using Flag = services::RegistryValues::Flag;
using store::SettingsList;
namespace field = store::field;

// The mode texts stored in the lookup table's mode field. Their order here matches the
// PhoneModeGroup button ids 0 to 3 and the list that showMode searches.
const QString kDirect = QStringLiteral("Direct");
const QString kPcLink = QStringLiteral("PC Link");
const QString kTelemetry = QStringLiteral("Telemetry");
const QString kInternet = QStringLiteral("Internet");

const char *const kCommsOpenText = "Comms open";
const char *const kCommsFailedText = "Couldn't open comms";
const char *const kCommsClosedText = "Comms closed";
const char *const kNoModem = "No Modem";

// LinkGroup button ids. The same numbers go to the settings list's link speed line, 0 for
// telemetry and 1 for PC link.
constexpr int kSpeedTelemetry = 0;
constexpr int kSpeedPcLink = 1;
// How long a result line stays shown, and the delay between construction and the start-up check.
constexpr int kResultLineMs = 3000;
constexpr int kStartupTimerMs = 500;

// SensorGrid columns; ColumnCount comes last, so it equals the number of columns (5).
enum SensorColumn { NameColumn, SerialColumn, AddressColumn, ModeColumn, PhoneColumn, ColumnCount };

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The default for Options::portMap: reads the port map from the per-user settings under the same
// organisation and application names that RegistryValues uses.
links::PortMap userPortMap()
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
    return links::PortMap::fromSettings(settings);
}

} // namespace

// Fills missing options with defaults, opens the lookup cursor, builds the three panels, reads the
// saved state and arms the start-up timer. The panels must exist before readStartState and
// reloadSensorList, which write into their controls.
TAboutForm::TAboutForm(shell::TControlPanelForm &window, store::TableStore &store, Options options)
    : QWidget(&window)
    , m_window(window)
    , m_store(store)
    , m_prompter(window.prompter())
    , m_options(std::move(options))
    , m_registry(std::make_unique<services::RegistryValues>())
{
    setObjectName(QStringLiteral("AboutForm"));
    if (!m_options.portMap)
        m_options.portMap = userPortMap;
    if (!m_options.newSensor)
        m_options.newSensor = [](QWidget *parent) { return TAddSensorDialog::ask(parent); };
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    // The form itself is never shown: its panels live in the main window.
    hide();

    // Older lookup tables lack the alert and internet columns; they are added before anything
    // reads the table.
    upgradeLookupTable(m_store);
    m_lookup = std::make_unique<store::Cursor>(m_store, store::tables::Lookup, this);
    // A non-empty m_lookupError later keeps the grid, the autodial group and the add and delete
    // buttons disabled, and puts the message on the cover label (see ControlsUpdate).
    if (!m_lookup->open(&m_lookupError)) {
        // An empty list would look like a fresh installation; the operator must see why instead.
        m_lookupError =
            QStringLiteral("The sensor list (%1) cannot be opened:\n%2").arg(store::tables::Lookup, m_lookupError);
        services::FailureLog(m_store.folder().warningLogFile()).report(lcSetup(), m_lookupError);
    }
    // Table changes made elsewhere refresh the grid, except while a comms session is open, when
    // the grid is covered and disabled.
    connect(m_lookup.get(), &store::Cursor::dataChanged, this, [this] {
        if (!m_session)
            reloadSensorList();
    });

    // Fires once, half a second after construction, so that StartupTimerTimer runs inside the
    // event loop.
    StartupTimer = named(new QTimer(this), "StartupTimer");
    StartupTimer->setSingleShot(true);
    StartupTimer->setInterval(kStartupTimerMs);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    // Each showResultLine restarts it, so a new result line gets the full three seconds.
    LabelVisTimer = named(new QTimer(this), "LabelVisTimer");
    LabelVisTimer->setSingleShot(true);
    LabelVisTimer->setInterval(kResultLineMs);
    connect(LabelVisTimer, &QTimer::timeout, this, [this] { ResultLabel->hide(); });

    buildGeneralPanel();
    buildSensorsPanel();
    buildModemPanel();
    readStartState();
    reloadSensorList();

    // The main window's close asks the comms window through this panel, which frees it.
    m_window.setCommsCloseRequest([form = QPointer<TAboutForm>(this)] {
        // Through the QPointer the call does nothing once this form has been destroyed.
        if (form)
            (void)form->closeComms();
    });
    // Leaving the event loop with comms still open (the session ends, the program is told to
    // quit): the comms window gets its panel back and closes while the main window still stands.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_session)
            return;
        // Undocking comes before reset, because home() is asked of the session.
        m_window.undockComms(m_session->home());
        m_session.reset();
        m_window.setCommsOpen(false);
    });
    // Sets every control for the closed state with no internet and no failure.
    ControlsUpdate(false, false, false);
    // The check starts only once the event loop runs, 500 ms later.
    StartupTimer->start();
}

TAboutForm::~TAboutForm()
{
    // The panel goes with the main window, whose Comms tab (and the comms panel docked there)
    // is already gone at this point: the comms window is freed without undocking.
    m_session.reset();
    // Closing the panel: a short beep; its lookup cursor goes with it.
    QApplication::beep();
}

// Creates the general panel's controls and wires each to its handler. In the final layout the port
// column gets twice the stretch of each of the other two.
void TAboutForm::buildGeneralPanel()
{
    GeneralPanel = named(new QWidget(this), "GeneralPanel");

    PortsRG = named(new QGroupBox(QStringLiteral("Check Ports && Devices"), GeneralPanel), "PortsRG");
    PortsRG->setToolTip(QStringLiteral("Choose a connection"));
    PortsList = named(new QListWidget(PortsRG), "PortsList");
    PortsList->setToolTip(PortsRG->toolTip());
    PortsList->setMinimumWidth(180);
    // A handful of ports is the rule; the sensor list below gets the height.
    PortsList->setMaximumHeight(170);
    (new QVBoxLayout(PortsRG))->addWidget(PortsList);
    // currentRowChanged gives -1 when the list is cleared, and only real rows reach PortsRGClick;
    // fillPortList blocks this signal while it refills.
    connect(PortsList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            PortsRGClick(row);
    });

    LinkRG = named(new QGroupBox(QStringLiteral("Connection"), GeneralPanel), "LinkRG");
    LinkRG->setToolTip(QStringLiteral("Connection speed"));
    LinkTelemetryRB = named(new QRadioButton(QStringLiteral("Telemetry (1200)"), LinkRG), "LinkTelemetryRB");
    LinkPCLinkRB = named(new QRadioButton(QStringLiteral("PC Link (9600)"), LinkRG), "LinkPCLinkRB");
    // The ids are the kSpeed constants, so checkedId() doubles as the chosen speed and is -1 while
    // neither button is checked.
    LinkGroup = new QButtonGroup(LinkRG);
    LinkGroup->addButton(LinkTelemetryRB, kSpeedTelemetry);
    LinkGroup->addButton(LinkPCLinkRB, kSpeedPcLink);
    auto *linkLayout = new QVBoxLayout(LinkRG);
    linkLayout->addWidget(LinkTelemetryRB);
    linkLayout->addWidget(LinkPCLinkRB);
    connect(LinkGroup, &QButtonGroup::idClicked, this, [this](int id) { LinkRGClick(id); });

    CheckPortButton = named(new QPushButton(QStringLiteral("Check Ports"), GeneralPanel), "CheckPortButton");
    connect(CheckPortButton, &QPushButton::clicked, this, [this] { CheckPortButtonClick(); });
    LookInstCB = named(new QCheckBox(QStringLiteral("Look for devices"), GeneralPanel), "LookInstCB");
    LookInstCB->setToolTip(QStringLiteral("Look for the known sensors on the ports"));
    // Each option tick is stored in the user settings at once. The look-for-devices flag then
    // decides in runPortCheck whether sensors are searched for.
    connect(LookInstCB, &QCheckBox::clicked, this, [this](bool on) { m_registry->setValue(Flag::LookForDevices, on); });
    NoComLabel = named(new QLabel(QStringLiteral("No COM ports active"), GeneralPanel), "NoComLabel");
    NoComLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    NoComLabel->hide();
    ReconButton = named(new QPushButton(QStringLiteral("Reconnect"), GeneralPanel), "ReconButton");
    ReconButton->setToolTip(QStringLiteral("Reconnect on same port"));
    ReconButton->hide();
    connect(ReconButton, &QPushButton::clicked, this, [this] { ReconButtonClick(); });
    DisconButton = named(new QPushButton(QStringLiteral("Disconnect"), GeneralPanel), "DisconButton");
    DisconButton->hide();
    connect(DisconButton, &QPushButton::clicked, this, [this] { DisconButtonClick(); });
    ConnLabel = named(new QLabel(QLatin1String(kCommsClosedText), GeneralPanel), "ConnLabel");
    QFont statusFont = ConnLabel->font();
    statusFont.setBold(true);
    ConnLabel->setFont(statusFont);

    InternetFrame = named(new QFrame(GeneralPanel), "InternetFrame");
    InternetCB = named(new QCheckBox(QStringLiteral("Use internet"), InternetFrame), "InternetCB");
    InternetCB->setToolTip(
        m_options.internetAvailable
            ? QStringLiteral("Use internet connected instruments instead of instruments on COM ports or modems")
            : QStringLiteral("Use internet connected instruments instead of instruments on COM ports or modems\n"
                             "(not available in this configuration)"));
    (new QVBoxLayout(InternetFrame))->addWidget(InternetCB);
    connect(InternetCB, &QCheckBox::clicked, this, [this](bool on) { InternetCBClick(on); });
    // The border stays grey until internet is ticked.
    setInternetFrameColour(false);

    ModemPromptCB = named(new QCheckBox(QStringLiteral("Prompt for modem"), GeneralPanel), "ModemPromptCB");
    ModemPromptCB->setToolTip(QStringLiteral("Ask for modem device if none is found"));
    connect(ModemPromptCB, &QCheckBox::clicked, this,
            [this](bool on) { m_registry->setValue(Flag::PromptForModem, on); });
    StartupConnectCB = named(new QCheckBox(QStringLiteral("Connect on start"), GeneralPanel), "StartupConnectCB");
    StartupConnectCB->setToolTip(QStringLiteral("When starting Nimbal, connect and resume any online sampling"));
    connect(StartupConnectCB, &QCheckBox::clicked, this,
            [this](bool on) { m_registry->setValue(Flag::StartupConnect, on); });
    StartOnBootCB = named(new QCheckBox(QStringLiteral("Start on boot"), GeneralPanel), "StartOnBootCB");
    StartOnBootCB->setToolTip(QStringLiteral("Start Nimbal when the computer boots up"));
    // Start on boot goes through StartOnBootCBClick, which asks before changing the entry.
    connect(StartOnBootCB, &QCheckBox::clicked, this, [this](bool on) { StartOnBootCBClick(on); });

    AdvanButton = named(new QPushButton(QStringLiteral("Modem Settings"), GeneralPanel), "AdvanButton");
    connect(AdvanButton, &QPushButton::clicked, this, [this] { AdvanButtonClick(); });
    HelpButton = named(new QPushButton(QStringLiteral("Help"), GeneralPanel), "HelpButton");
    HelpButton->setToolTip(QStringLiteral("Help"));
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    auto *portColumn = new QVBoxLayout;
    portColumn->addWidget(PortsRG, 1);
    portColumn->addWidget(NoComLabel);

    auto *connectColumn = new QVBoxLayout;
    connectColumn->addWidget(LinkRG);
    connectColumn->addWidget(CheckPortButton);
    connectColumn->addWidget(LookInstCB);
    connectColumn->addWidget(ReconButton);
    connectColumn->addWidget(DisconButton);
    connectColumn->addStretch(1);
    connectColumn->addWidget(ConnLabel);

    auto *optionColumn = new QVBoxLayout;
    optionColumn->addWidget(InternetFrame);
    optionColumn->addWidget(ModemPromptCB);
    optionColumn->addWidget(StartupConnectCB);
    optionColumn->addWidget(StartOnBootCB);
    optionColumn->addStretch(1);
    optionColumn->addWidget(AdvanButton);
    optionColumn->addWidget(HelpButton);

    auto *layout = new QHBoxLayout(GeneralPanel);
    layout->addLayout(portColumn, 2);
    layout->addLayout(connectColumn, 1);
    layout->addLayout(optionColumn, 1);
    layout->addStretch(1);
}

// Builds the grid with a cover label in the same cell, add and delete buttons with a result line,
// and the autodial group that edits the current sensor's mode and phone number.
void TAboutForm::buildSensorsPanel()
{
    SensorsPanel = named(new QWidget(this), "SensorsPanel");

    SensorGrid = named(new QTableWidget(0, ColumnCount, SensorsPanel), "SensorGrid");
    SensorGrid->setHorizontalHeaderLabels({QStringLiteral("Sensor Name"), QStringLiteral("Serial Number"),
                                           QStringLiteral("Address"), QStringLiteral("Mode"),
                                           QStringLiteral("Phone Number")});
    SensorGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SensorGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SensorGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SensorGrid->verticalHeader()->hide();
    SensorGrid->horizontalHeader()->setStretchLastSection(true);
    SensorGrid->setToolTip(QStringLiteral("The known sensors"));
    // Rows changed during reloadSensorList are ignored through m_showingSensor; reloadSensorList
    // calls showCurrentSensor once at its end.
    connect(SensorGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow && !m_showingSensor)
            showCurrentSensor();
    });
    // Placed in the grid's own layout cell with a filled background, so it covers the grid when
    // shown.
    SensorsCoverLabel = named(new QLabel(QStringLiteral("Not accessible while comms open"), SensorsPanel),
                              "SensorsCoverLabel");
    SensorsCoverLabel->setAlignment(Qt::AlignCenter);
    SensorsCoverLabel->setWordWrap(true);
    SensorsCoverLabel->setMargin(12);
    SensorsCoverLabel->setAutoFillBackground(true);
    SensorsCoverLabel->hide();

    AddSensorButton = named(new QPushButton(QStringLiteral("+ Add"), SensorsPanel), "AddSensorButton");
    AddSensorButton->setToolTip(QStringLiteral("Add an instrument to the list"));
    connect(AddSensorButton, &QPushButton::clicked, this, [this] { AddSensorButtonClick(); });
    DeleteSensorButton = named(new QPushButton(QStringLiteral("- Delete"), SensorsPanel), "DeleteSensorButton");
    DeleteSensorButton->setToolTip(QStringLiteral("Delete the selected instrument from the list"));
    connect(DeleteSensorButton, &QPushButton::clicked, this, [this] { DeleteSensorButtonClick(); });
    ResultLabel = named(new QLabel(SensorsPanel), "ResultLabel");
    ResultLabel->hide();

    AutodialGB = named(new QGroupBox(QStringLiteral("Autodial"), SensorsPanel), "AutodialGB");
    auto *explanation = wrappedLabel(QStringLiteral(
                                         "Choose an instrument from the list below to set its autodial mode. "
                                         "Autodialled instruments dial their stored number automatically if "
                                         "connected"),
                                     AutodialGB);
    explanation->setObjectName(QStringLiteral("AutodialInfoLabel"));
    ADOffRB = named(new QRadioButton(QStringLiteral("Autodial off (direct, internet or manual dial)"), AutodialGB),
                    "ADOffRB");
    ADOnRB = named(new QRadioButton(QStringLiteral("Autodial on"), AutodialGB), "ADOnRB");
    ADPCLinkRB = named(new QRadioButton(QStringLiteral("PC Link (9600 bps)"), AutodialGB), "ADPCLinkRB");
    ADTelemetryRB = named(new QRadioButton(QStringLiteral("Telemetry (1200 bps)"), AutodialGB), "ADTelemetryRB");
    // Two separate exclusive groups, so the speed choice survives while autodial is switched off.
    auto *onOff = new QButtonGroup(AutodialGB);
    onOff->addButton(ADOffRB);
    onOff->addButton(ADOnRB);
    auto *speeds = new QButtonGroup(AutodialGB);
    speeds->addButton(ADPCLinkRB);
    speeds->addButton(ADTelemetryRB);
    // PC Link is the preselected speed, and ADOnRB uses it unless telemetry is ticked.
    ADPCLinkRB->setChecked(true);
    PhoneDBE = named(new QLineEdit(AutodialGB), "PhoneDBE");
    PhoneDBE->setToolTip(QStringLiteral("Autodial phone number for this sensor"));
    PhoneDBE->setMaxLength(24);
    // Off means Direct; on takes the speed ticked below; a speed click switches autodial on with
    // that speed.
    connect(ADOffRB, &QRadioButton::clicked, this, [this] { chooseMode(kDirect); });
    connect(ADOnRB, &QRadioButton::clicked, this,
            [this] { chooseMode(ADTelemetryRB->isChecked() ? kTelemetry : kPcLink); });
    connect(ADPCLinkRB, &QRadioButton::clicked, this, [this] { chooseMode(kPcLink); });
    connect(ADTelemetryRB, &QRadioButton::clicked, this, [this] { chooseMode(kTelemetry); });
    // The phone number is posted only when editing ends with a text that differs from the stored
    // one, so leaving the field unchanged writes nothing.
    connect(PhoneDBE, &QLineEdit::editingFinished, this, [this] {
        if (m_lookup->hasRecord() && PhoneDBE->text() != m_lookup->text(field::LookupPhoneNumber))
            postLookupField(field::LookupPhoneNumber, PhoneDBE->text());
    });

    // The mode as the table holds it; the four choices above cover it.
    PhoneModeDBRG = named(new QGroupBox(QStringLiteral("Mode"), AutodialGB), "PhoneModeDBRG");
    // Button ids follow the order Direct, PC Link, Telemetry, Internet; showMode finds a button by
    // the mode's index in that order. The group box stays hidden.
    PhoneModeGroup = new QButtonGroup(PhoneModeDBRG);
    auto *modeLayout = new QVBoxLayout(PhoneModeDBRG);
    int id = 0;
    for (const QString &mode : {kDirect, kPcLink, kTelemetry, kInternet}) {
        auto *rb = new QRadioButton(mode, PhoneModeDBRG);
        PhoneModeGroup->addButton(rb, id++);
        modeLayout->addWidget(rb);
    }
    PhoneModeDBRG->hide();

    auto *speedIndent = new QVBoxLayout;
    speedIndent->setContentsMargins(24, 0, 0, 0);
    speedIndent->addWidget(ADPCLinkRB);
    speedIndent->addWidget(ADTelemetryRB);
    speedIndent->addWidget(PhoneDBE);
    auto *autodialLayout = new QVBoxLayout(AutodialGB);
    autodialLayout->addWidget(explanation);
    autodialLayout->addWidget(ADOffRB);
    autodialLayout->addWidget(ADOnRB);
    autodialLayout->addLayout(speedIndent);
    autodialLayout->addWidget(PhoneModeDBRG);
    autodialLayout->addStretch(1);

    auto *listCell = new QGridLayout;
    listCell->addWidget(SensorGrid, 0, 0);
    listCell->addWidget(SensorsCoverLabel, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AddSensorButton);
    buttons->addWidget(DeleteSensorButton);
    buttons->addSpacing(12);
    buttons->addWidget(ResultLabel, 1);
    auto *listColumn = new QVBoxLayout;
    listColumn->addLayout(listCell, 1);
    listColumn->addLayout(buttons);

    auto *layout = new QHBoxLayout(SensorsPanel);
    layout->addLayout(listColumn, 3);
    layout->addWidget(AutodialGB, 2);
}

void TAboutForm::buildModemPanel()
{
    ModemPanel = named(new QWidget(this), "ModemPanel");
    auto *group = named(new QGroupBox(QStringLiteral("Nimbal will use this modem"), ModemPanel), "ModemGB");
    ModemLabel = named(new QLabel(group), "ModemLabel");
    QFont bold = ModemLabel->font();
    bold.setBold(true);
    ModemLabel->setFont(bold);
    auto *note = wrappedLabel(QStringLiteral("This will be used for dialling any modem-connected instrument."), group);
    SelModemButton = named(new QPushButton(QStringLiteral("Select modem"), group), "SelModemButton");
    connect(SelModemButton, &QPushButton::clicked, this, [this] { SelModemButtonClick(); });
    SetModemButton = named(new QPushButton(QStringLiteral("Set up modem"), group), "SetModemButton");
    SetModemButton->setToolTip(QStringLiteral("The modem's init string, sent after ATZ"));
    connect(SetModemButton, &QPushButton::clicked, this, [this] { SetModemButtonClick(); });
    // A square close button: its width is set to its own height.
    Panel2 = named(new QPushButton(QStringLiteral("x"), ModemPanel), "Panel2");
    Panel2->setToolTip(QStringLiteral("Close advanced settings"));
    Panel2->setFixedWidth(Panel2->sizeHint().height());
    connect(Panel2, &QPushButton::clicked, this, [this] { Panel2Click(); });
    SaveSettingsButton = named(new QPushButton(QStringLiteral("Save Settings"), ModemPanel), "SaveSettingsButton");
    connect(SaveSettingsButton, &QPushButton::clicked, this, [this] { SaveSettingsButtonClick(); });

    auto *groupLayout = new QGridLayout(group);
    groupLayout->addWidget(ModemLabel, 0, 0, 1, 2);
    groupLayout->addWidget(note, 1, 0, 1, 2);
    groupLayout->addWidget(SelModemButton, 2, 0);
    groupLayout->addWidget(SetModemButton, 2, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(Panel2, 0, Qt::AlignRight);
    side->addStretch(1);
    side->addWidget(SaveSettingsButton);
    auto *layout = new QHBoxLayout(ModemPanel);
    layout->addWidget(group, 1);
    layout->addLayout(side);
    ModemPanel->hide();
}

// Loads the saved port number and modem from the settings list, and the option ticks from the user
// settings. A missing modem line is written as "No Modem", so the label and later reads find a
// value.
void TAboutForm::readStartState()
{
    SettingsList &settings = m_window.settingsList();
    m_portNumber = settings.line(SettingsList::kPortLine).trimmed().toInt();
    if (!settings.has(SettingsList::kModemLine))
        settings.setLine(SettingsList::kModemLine, QLatin1String(kNoModem));
    ModemLabel->setText(settings.line(SettingsList::kModemLine));

    // For a user with nothing stored, look-for-devices and prompt-for-modem start ticked and
    // connect-on-start unticked.
    LookInstCB->setChecked(m_registry->value(Flag::LookForDevices, true));
    ModemPromptCB->setChecked(m_registry->value(Flag::PromptForModem, true));
    StartupConnectCB->setChecked(m_registry->value(Flag::StartupConnect, false));
    // Ticked without its click rule: the entry is only reported, not rewritten.
    StartOnBootCB->setChecked(m_options.autoStart.exists());
}

// ---- ports -------------------------------------------------------------------------------------

void TAboutForm::CheckPortButtonClick()
{
    // An empty continuation: nothing runs after this check.
    runPortCheck({});
}

// Starts a port check and keeps then for finishPortCheck. With look-for-devices ticked and more
// than one lookup record, the ports are probed asynchronously; otherwise the list is filled and
// the check finished within this call.
void TAboutForm::runPortCheck(std::function<void()> then)
{
    // A request made while a search runs is dropped, continuation included.
    if (m_search)
        return; // the running search fills the list
    m_afterPortCheck = std::move(then);
    CheckPortButton->setEnabled(false);
    LookInstCB->setEnabled(false);
    ReconButton->hide();
    NoComLabel->hide();
    ConnLabel->setText(QLatin1String(kCommsClosedText));
    // A table of one record gets the plain port list instead of a search.
    if (LookInstCB->isChecked() && m_lookup->recordCount() > 1) {
        UpdateInsts();
        return;
    }
    UpdatePorts();
    finishPortCheck();
}

// Ends either kind of check. It restores the check controls, shows the no-ports label for an empty
// list, emits portCheckFinished and runs the stored continuation once.
void TAboutForm::finishPortCheck()
{
    if (m_replies.isEmpty())
        NoComLabel->show();
    CheckPortButton->setText(QStringLiteral("Recheck Ports"));
    CheckPortButton->setEnabled(true);
    LookInstCB->setEnabled(true);
    CheckPortButton->setFocus();
    ControlsUpdate(m_session != nullptr, internetOn(), false);
    emit portCheckFinished();
    // std::exchange empties m_afterPortCheck before the call, so a continuation that starts
    // another check can store its own without it being lost or the first one running twice.
    if (auto then = std::exchange(m_afterPortCheck, {}))
        then();
}

// Lists the serial ports without probing them. Each reply has baud 0 and no answer, so choosing
// one leaves the speed to the operator.
void TAboutForm::UpdatePorts()
{
    PortsRG->setEnabled(false);
    LinkRG->setEnabled(false);
    PortsRG->setTitle(QStringLiteral("Checking Ports..."));
    m_portMap = m_options.portMap();
    TPortsReplies replies;
    // Listing problems go to the data folder's warning log.
    for (int port : links::ListSerialPorts(m_portMap, services::FailureLog(m_window.dataFolder().warningLogFile())))
        replies.append(TPortReply{port, 0, false, {}});
    fillPortList(replies, false, QStringLiteral("Ports"));
}

void TAboutForm::UpdateInsts()
{
    PortsRG->setEnabled(false);
    LinkRG->setEnabled(false);
    PortsRG->setTitle(QStringLiteral("Checking Ports..."));
    m_portMap = m_options.portMap();
    const links::TPortsList ports = links::ListSerialPorts(m_portMap, services::FailureLog(
                                                                          m_window.dataFolder().warningLogFile()));
    // Every known sensor but the null sensor, which no instrument answers for. A cursor of its
    // own, so that the panel's lookup cursor stays on the operator's sensor.
    const QStringList addresses = sensorAddresses(m_store);
    // While m_search is set, runPortCheck starts no second search and ControlsUpdate keeps the
    // port controls disabled.
    m_search = std::make_unique<links::LookForDevices>(m_portMap, ports, addresses);
    // probeTick, when given, replaces the search's own tick.
    if (m_options.probeTick)
        m_search->setTick(*m_options.probeTick);
    // release() clears m_search before fillPortList and finishPortCheck, so the ControlsUpdate in
    // finishPortCheck sees no search running.
    connect(m_search.get(), &links::LookForDevices::finished, this, [this](const TPortsReplies &replies) {
        // The search object is still inside its own signal; it goes once the list is filled.
        m_search.release()->deleteLater();
        fillPortList(replies, true, QStringLiteral("Ports && Devices"));
        finishPortCheck();
    });
    // The port list, its speeds and the check button stay disabled while the ports are probed.
    ControlsUpdate(m_session != nullptr, internetOn(), false);
    m_search->start();
}

// Stores the replies as the source of the list rows: row i of PortsList is m_replies[i], which
// chosenPortIndex and PortsRGClick rely on. Afterwards no row is selected and the speed is
// cleared, so the operator starts by choosing a port.
void TAboutForm::fillPortList(const TPortsReplies &replies, bool deviceSearch, const QString &caption)
{
    m_replies = replies;
    m_deviceSearch = deviceSearch;
    {
        // Signals are blocked so that clearing and refilling do not reach PortsRGClick.
        const QSignalBlocker block(PortsList);
        PortsList->clear();
        for (const TPortReply &reply : std::as_const(m_replies)) {
            auto *item = new QListWidgetItem(portItemText(reply, deviceSearch), PortsList);
            item->setToolTip(m_portMap.devicePath(reply.port));
        }
        PortsList->setCurrentRow(-1);
    }
    clearSpeedChoice();
    PortsRG->setTitle(caption);
    PortsRG->setEnabled(true);
}

// An exclusive button group does not let its checked button be unchecked, so exclusivity is lifted
// for the unchecking and then restored.
void TAboutForm::clearSpeedChoice()
{
    LinkGroup->setExclusive(false);
    LinkTelemetryRB->setChecked(false);
    LinkPCLinkRB->setChecked(false);
    LinkGroup->setExclusive(true);
}

// Gives -1 when no row is selected or the row lies beyond the stored replies.
int TAboutForm::chosenPortIndex() const
{
    const int row = PortsList->currentRow();
    return row >= 0 && row < m_replies.size() ? row : -1;
}

int TAboutForm::chosenSpeed() const
{
    return LinkGroup->checkedId();
}

// A reply that reported 9600 or 1200 baud fixes the speed itself and connects at once with the
// speed box locked. Otherwise the speed box is enabled, and the operator's choice arrives through
// LinkRGClick.
void TAboutForm::PortsRGClick(int index)
{
    if (index < 0 || index >= m_replies.size())
        return;
    // connectOnStart calls this with a row not yet selected; the selection is moved without
    // re-entering this method.
    if (PortsList->currentRow() != index) {
        const QSignalBlocker block(PortsList);
        PortsList->setCurrentRow(index);
    }
    clearSpeedChoice();
    ReconButton->hide();
    const TPortReply &reply = m_replies.at(index);
    if (reply.baud == 9600 || reply.baud == 1200) {
        // The device told its speed: connect at once.
        const int speed = reply.baud == 9600 ? kSpeedPcLink : kSpeedTelemetry;
        LinkGroup->button(speed)->setChecked(true);
        LinkRG->setEnabled(false);
        LinkRGClick(speed);
    } else {
        LinkRG->setEnabled(true);
    }
}

// Connects on the chosen port at the given speed. The port is test-opened first, and only then are
// port and speed stored in the settings list; an open session is re-docked instead of a new one
// being made. Example: port 3 at telemetry writes "3" to the port line and "0" to the speed line.
void TAboutForm::LinkRGClick(int speed)
{
    const int index = chosenPortIndex();
    if (index < 0 || (speed != kSpeedTelemetry && speed != kSpeedPcLink))
        return;
    // PortsRGClick, ReconButtonClick and connectOnStart pass the speed directly, so the button is
    // ticked to match.
    if (LinkGroup->checkedId() != speed)
        LinkGroup->button(speed)->setChecked(true);
    const TPortReply reply = m_replies.at(index);
    bool opened = links::portCanOpen(m_portMap.devicePath(reply.port));
    if (opened) {
        SettingsList &settings = m_window.settingsList();
        settings.setLine(SettingsList::kPortLine, QString::number(reply.port));
        settings.setLine(SettingsList::kLinkSpeedLine,
                         speed == kSpeedTelemetry ? QStringLiteral("0") : QStringLiteral("1"));
        if (m_session)
            m_window.dockComms(m_session->commsPanel());
        else
            opened = openComms(false);
        // A device-search reply names the device that answered, and the session is told to show
        // it.
        if (opened && m_session && !reply.reply.isEmpty())
            m_session->showSensor(reply.reply);
    }
    // openFailed is true when the port would not open or no session resulted, which puts the
    // failure text in ConnLabel.
    ControlsUpdate(m_session != nullptr, false, !opened);
}

// Repeats the connection with the port and speed still chosen.
void TAboutForm::ReconButtonClick()
{
    const int speed = chosenSpeed();
    if (chosenPortIndex() >= 0 && speed >= 0)
        LinkRGClick(speed);
}

// Builds the request from the current port map and housekeeping interval and asks commsFactory for
// a session. Without a factory or a session it returns false and nothing is docked; the wait
// cursor covers only the factory call.
bool TAboutForm::openComms(bool internet)
{
    if (!m_options.commsFactory)
        return false;
    CommsOpenRequest request;
    request.internet = internet;
    request.ports = m_portMap;
    request.housekeepingInterval = m_options.housekeepingInterval;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_session = m_options.commsFactory(m_window, request);
    QApplication::restoreOverrideCursor();
    if (!m_session)
        return false;
    m_window.dockComms(m_session->commsPanel());
    m_window.setCommsOpen(true);
    return true;
}

// Asks the session to close. It is undocked and freed only when, after the attempt, the main
// window reports comms closed; otherwise it stays docked and false is returned, with error filled
// by the session.
bool TAboutForm::closeCommsWindow(CommsSession::CloseError *error)
{
    if (!m_session) {
        m_window.setCommsOpen(false);
        return true;
    }
    const bool closed = m_session->close(error);
    if (closed)
        m_window.setCommsOpen(false);
    if (m_window.commsOpen())
        return false;
    m_window.undockComms(m_session->home());
    m_session.reset();
    return true;
}

// Used by the main window's close request. A failure is shown to the operator only with internet
// ticked and an error class given.
bool TAboutForm::closeComms()
{
    const bool internet = internetOn();
    CommsSession::CloseError error;
    const bool closed = closeCommsWindow(&error);
    if (!closed && internet && !error.className.isEmpty())
        m_prompter.warning(
            QStringLiteral("Error %1 closing internet comms:\r\n%2").arg(error.className, error.message));
    return closed;
}

// The result is not shown; ControlsUpdate shows open or closed from whether a session remains.
void TAboutForm::DisconButtonClick()
{
    (void)closeCommsWindow(nullptr);
    ControlsUpdate(m_session != nullptr, false, false);
}

// ---- internet and options ----------------------------------------------------------------------

bool TAboutForm::internetOn() const
{
    return InternetCB->isChecked();
}

// The selector names the frame by object name, so the border applies to this frame alone.
void TAboutForm::setInternetFrameColour(bool ticked)
{
    InternetFrame->setStyleSheet(ticked ? QStringLiteral("QFrame#InternetFrame { border: 2px solid #2e9d3a; }")
                                        : QStringLiteral("QFrame#InternetFrame { border: 2px solid #a0a0a0; }"));
}

// Ticking stores the internet port number in the port line and opens internet comms unless a
// session is already open. Unticking closes the session and runs a port check when no ports are
// listed yet. Either way the tick is stored in the user settings.
void TAboutForm::InternetCBClick(bool ticked)
{
    // StartupTimerTimer calls this without a click, so the box is ticked here to match.
    if (InternetCB->isChecked() != ticked)
        InternetCB->setChecked(ticked);
    bool failed = false;
    if (ticked) {
        m_window.settingsList().setLine(SettingsList::kPortLine, QString::number(SettingsList::kInternetPort));
        if (!m_session)
            failed = !openComms(true);
    } else {
        CommsSession::CloseError error;
        if (!closeCommsWindow(&error) && !error.className.isEmpty())
            m_prompter.warning(
                QStringLiteral("Error %1 closing internet comms:\r\n%2").arg(error.className, error.message));
        if (m_replies.isEmpty())
            CheckPortButtonClick();
    }
    m_registry->setValue(Flag::InternetConnect, ticked);
    setInternetFrameColour(ticked);
    ControlsUpdate(m_session != nullptr, ticked, failed);
}

// Ticking asks first and enables the auto-start entry for programPath; a declined question or an
// untick disables the entry. The box ends ticked only when enabling succeeded.
void TAboutForm::StartOnBootCBClick(bool ticked)
{
    const QString question = QStringLiteral("Do you want to run the following program at startup?\r\n%1\r\n\r\n"
                                            "Your antivirus software may need you to authorize this action.")
                                 .arg(m_options.programPath);
    QString error;
    bool ok = true;
    if (ticked && m_prompter.question(question)) {
        ok = m_options.autoStart.enable(m_options.programPath, &error);
        if (ok) {
            StartOnBootCB->setChecked(true);
            return;
        }
    } else {
        ok = m_options.autoStart.disable(&error);
    }
    StartOnBootCB->setChecked(false);
    // A failed disable leads to the same warning as a failed enable.
    if (!ok) {
        // A half-written entry is taken away again.
        (void)m_options.autoStart.disable();
        m_prompter.warning(QStringLiteral("Couldn't set Nimbal to auto-start.\r\n"
                                          "Check that your antivirus has not blocked this action."));
    }
}

// Runs once after start-up. A remembered internet choice, where internet is available, comes
// before any port check. Otherwise a check runs unless one is already running, has filled the list
// or has shown that there are no ports.
void TAboutForm::StartupTimerTimer()
{
    StartupTimer->stop();
    if (m_options.internetAvailable && m_registry->value(Flag::InternetConnect, false)) {
        InternetCBClick(true);
        return;
    }
    // CheckPortButton is disabled while a check runs.
    if (!CheckPortButton->isEnabled() || !m_replies.isEmpty() || !NoComLabel->isHidden())
        return;
    if (StartupConnectCB->isChecked())
        runPortCheck([this] { connectOnStart(); });
    else
        runPortCheck({});
}

// Finds the listed port whose number equals the saved port line (the last match wins) and, after
// connectOnStartDelay, selects it as the operator would. A reply without a known speed (baud 0)
// takes the saved speed line: "0" gives telemetry, anything else PC link.
void TAboutForm::connectOnStart()
{
    const QString line3 = m_window.settingsList().line(SettingsList::kPortLine).trimmed();
    int index = -1;
    for (int i = 0; i < m_replies.size(); ++i) {
        if (QString::number(m_replies.at(i).port) == line3)
            index = i;
    }
    if (index < 0)
        return;
    QTimer::singleShot(m_options.connectOnStartDelay, this, [this, index] {
        // By then the operator may have connected, or a new check may have shortened the list;
        // either case cancels the automatic connection.
        if (m_session || index >= m_replies.size())
            return;
        PortsRGClick(index);
        if (m_replies.at(index).baud == 0) {
            const bool telemetry = m_window.settingsList().line(SettingsList::kLinkSpeedLine).trimmed() == u"0";
            LinkRGClick(telemetry ? kSpeedTelemetry : kSpeedPcLink);
        }
    });
}

void TAboutForm::HelpButtonClick()
{
    (void)shell::openManual(m_window.dataFolder(), m_prompter);
}

// ---- modem -------------------------------------------------------------------------------------

bool TAboutForm::modemPanelHidden() const
{
    return ModemPanel->isHidden();
}

// While the modem panel is shown, ControlsUpdate disables internet, the port controls and this
// button.
void TAboutForm::AdvanButtonClick()
{
    ModemPanel->show();
    ModemLabel->setText(m_window.settingsList().line(SettingsList::kModemLine));
    ControlsUpdate(m_session != nullptr, internetOn(), false);
}

void TAboutForm::Panel2Click()
{
    ModemPanel->hide();
    ControlsUpdate(m_session != nullptr, internetOn(), false);
}

// Hides the modem panel and finishes any edit left open on the lookup cursor, giving an empty mode
// the Direct default. A post that fails drops the edit.
void TAboutForm::SaveSettingsButtonClick()
{
    ModemPanel->hide();
    if (m_lookup->state() == store::Cursor::State::Edit) {
        if (m_lookup->text(field::LookupMode).trimmed().isEmpty())
            m_lookup->setValue(field::LookupMode, kDirect);
        if (!m_lookup->post())
            m_lookup->cancel();
    }
    ControlsUpdate(m_session != nullptr, internetOn(), false);
}

// The modem is entered as a device path; an empty or cancelled entry keeps the current one. The
// button stays disabled while the prompt is open.
void TAboutForm::SelModemButtonClick()
{
    SelModemButton->setEnabled(false);
    SelModemButton->setText(QStringLiteral("Getting list..."));
    SettingsList &settings = m_window.settingsList();
    const auto chosen = m_prompter.inputText(QStringLiteral("Select modem"),
                                             QStringLiteral("Modem device (for example /dev/ttyUSB0):"),
                                             settings.line(SettingsList::kModemLine));
    if (chosen && !chosen->trimmed().isEmpty()) {
        settings.setLine(SettingsList::kModemLine, chosen->trimmed());
        ModemLabel->setText(chosen->trimmed());
    }
    SelModemButton->setText(QStringLiteral("Select modem"));
    SelModemButton->setEnabled(true);
}

// Offers the stored init string, or the default one, for editing. The entry is stored only when
// checkedInitString returns a non-empty result; otherwise a warning shows the default as an
// example.
void TAboutForm::SetModemButtonClick()
{
    using Text = services::RegistryValues::Text;
    const auto entered = m_prompter.inputText(QStringLiteral("Set up modem"),
                                              QStringLiteral("Init string, sent after ATZ:"),
                                              m_registry->value(Text::ModemInit, links::hayes::kDefaultInitString));
    if (!entered)
        return;
    const QString init = links::hayes::checkedInitString(*entered);
    if (init.isEmpty()) {
        m_prompter.warning(QStringLiteral("The init string must be one AT command line, for example ")
                           + links::hayes::kDefaultInitString);
        return;
    }
    m_registry->setValue(Text::ModemInit, init);
}

// ---- sensors -----------------------------------------------------------------------------------

void TAboutForm::reloadSensorList()
{
    // Rebuilds the grid from the lookup table and keeps the current sensor selected by its handle,
    // or row 0 when that handle is gone. Every cell keeps the handle in Qt::UserRole for
    // selectSensor and showCurrentSensor.
    if (!m_lookup->isOpen())
        return;
    const QString current = m_lookup->hasRecord() ? m_lookup->text(field::SensorHandle) : QString();
    // m_showingSensor keeps currentCellChanged from reacting to each inserted row.
    m_showingSensor = true;
    SensorGrid->setRowCount(0);
    int row = 0;
    int currentRow = 0;
    // Walking the table moves the shared cursor away from the sensor shown; showCurrentSensor
    // moves it back with findKey.
    for (bool more = m_lookup->first(); more && m_lookup->hasRecord(); more = m_lookup->next()) {
        const QString handle = m_lookup->text(field::SensorHandle);
        SensorGrid->insertRow(row);
        // The address column shows the first SensorAddress::kLength characters of the handle.
        const QStringList cells{m_lookup->text(field::SensorName), m_lookup->text(field::LookupSerialNumber),
                                handle.left(SensorAddress::kLength), m_lookup->text(field::LookupMode),
                                m_lookup->text(field::LookupPhoneNumber)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setData(Qt::UserRole, handle);
            // The null sensor's row is drawn grey; chooseMode and DeleteSensorButtonClick refuse
            // it.
            if (handle == QLatin1String(store::kNullSensorHandle))
                item->setForeground(QColor(Qt::gray));
            SensorGrid->setItem(row, c, item);
        }
        if (handle == current)
            currentRow = row;
        ++row;
    }
    SensorGrid->resizeColumnsToContents();
    SensorGrid->horizontalHeader()->setStretchLastSection(true);
    m_showingSensor = false;
    // With no rows, showCurrentSensor finds no current row and empties and disables the autodial
    // controls.
    if (row > 0) {
        SensorGrid->setCurrentCell(currentRow, 0);
        showCurrentSensor();
    } else {
        showCurrentSensor();
    }
}

// Finds the row by the handle stored in column 0; false when the handle is not listed.
bool TAboutForm::selectSensor(const QString &handle)
{
    for (int row = 0; row < SensorGrid->rowCount(); ++row) {
        if (SensorGrid->item(row, 0)->data(Qt::UserRole).toString() == handle) {
            SensorGrid->setCurrentCell(row, 0);
            showCurrentSensor();
            return true;
        }
    }
    return false;
}

// Puts the lookup cursor on the selected row's handle and fills the autodial group from that
// record. Without a row or a matching record, the group is emptied and disabled.
void TAboutForm::showCurrentSensor()
{
    const int row = SensorGrid->currentRow();
    const bool have = row >= 0 && SensorGrid->item(row, 0)
                      && m_lookup->findKey(SensorGrid->item(row, 0)->data(Qt::UserRole).toString());
    if (!have) {
        AutodialGB->setTitle(QStringLiteral("Autodial"));
        showMode(QString());
        for (QWidget *w : std::initializer_list<QWidget *>{ADOffRB, ADOnRB, ADPCLinkRB, ADTelemetryRB, PhoneDBE})
            w->setEnabled(false);
        return;
    }
    // Browsing fills the values an older table left empty.
    (void)applyBrowsingDefaults(*m_lookup);
    AutodialGB->setTitle(QStringLiteral("Autodial  (%1 %2) ")
                             .arg(m_lookup->text(field::SensorName), m_lookup->text(field::LookupSerialNumber)));
    // The null sensor is shown, but its autodial controls stay disabled.
    const bool isNull = m_lookup->text(field::SensorHandle) == QLatin1String(store::kNullSensorHandle);
    for (QWidget *w : std::initializer_list<QWidget *>{ADOffRB, ADOnRB, ADPCLinkRB, ADTelemetryRB, PhoneDBE})
        w->setEnabled(!isNull);
    PhoneDBE->setText(m_lookup->text(field::LookupPhoneNumber));
    showMode(m_lookup->text(field::LookupMode).trimmed());
}

// PC Link and Telemetry are dialled modes: autodial on, with the speed and phone controls shown.
// Direct, Internet or an unknown text tick autodial off and hide them. An unknown text ticks no
// mode button, since indexOf gives -1 and button(-1) is null.
void TAboutForm::showMode(const QString &mode)
{
    const bool dialled = mode == kPcLink || mode == kTelemetry;
    const QStringList modes{kDirect, kPcLink, kTelemetry, kInternet};
    if (QAbstractButton *b = PhoneModeGroup->button(int(modes.indexOf(mode))))
        b->setChecked(true);
    ADOnRB->setText(dialled ? QStringLiteral("Autodial this number:") : QStringLiteral("Autodial on"));
    (dialled ? ADOnRB : ADOffRB)->setChecked(true);
    if (mode == kTelemetry)
        ADTelemetryRB->setChecked(true);
    else if (mode == kPcLink)
        ADPCLinkRB->setChecked(true);
    ADPCLinkRB->setVisible(dialled);
    ADTelemetryRB->setVisible(dialled);
    PhoneDBE->setVisible(dialled);
}

// Writes the mode only when it changed, then shows what the record holds after posting, so a
// failed post shows the old mode again. The grid's mode cell is updated to match.
void TAboutForm::chooseMode(const QString &mode)
{
    if (!m_lookup->hasRecord() || m_lookup->text(field::SensorHandle) == QLatin1String(store::kNullSensorHandle))
        return;
    if (m_lookup->text(field::LookupMode).trimmed() != mode)
        postLookupField(field::LookupMode, mode);
    showMode(m_lookup->text(field::LookupMode).trimmed());
    const int row = SensorGrid->currentRow();
    if (row >= 0)
        SensorGrid->item(row, ModeColumn)->setText(m_lookup->text(field::LookupMode));
}

// If edit() fails nothing is written. A failed post is cancelled so the cursor is not left in edit
// state.
void TAboutForm::postLookupField(const QString &field, const QVariant &value)
{
    if (!m_lookup->edit())
        return;
    m_lookup->setValue(field, value);
    if (!m_lookup->post())
        m_lookup->cancel();
}

// CR LF pairs from error texts become plain line breaks for the label.
void TAboutForm::showResultLine(const QString &text)
{
    ResultLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    ResultLabel->show();
    LabelVisTimer->start();
}

// Blocked while comms are open. Asks the dialog for an address and name, confirms, adds through
// addSensor and shows the outcome. It then reloads the grid and selects the added or updated
// sensor.
void TAboutForm::AddSensorButtonClick()
{
    if (m_session)
        return;
    const std::optional<NewSensor> entered = m_options.newSensor(&m_window);
    if (!entered)
        return;
    const QString serial = SensorAddress::serialNumber(entered->address);
    const QString described = entered->name + u' ' + serial;
    if (!m_prompter.question(QStringLiteral("Add %1?").arg(described)))
        return;
    const AddSensorResult result = addSensor(m_store, entered->address, entered->name);
    switch (result.outcome) {
    case AddSensorResult::Outcome::Added:
        showResultLine(described + QStringLiteral(" added"));
        break;
    case AddSensorResult::Outcome::Exists:
        showResultLine(described + QStringLiteral(" updated"));
        break;
    case AddSensorResult::Outcome::Failed:
        m_prompter.warning(QStringLiteral("Unable to add this instrument"));
        showResultLine(
            QStringLiteral("Unable to add this instrument\r\n%1\r\n%2").arg(result.errorClass, result.error));
        break;
    }
    reloadSensorList();
    if (result.outcome != AddSensorResult::Outcome::Failed)
        (void)selectSensor(SensorAddress::handle(entered->address));
}

// Deletes the record the lookup cursor stands on, which is the sensor shown in the autodial group.
// The null sensor is refused with a result line.
void TAboutForm::DeleteSensorButtonClick()
{
    if (m_session || !m_lookup->hasRecord())
        return;
    if (m_lookup->text(field::SensorHandle) == QLatin1String(store::kNullSensorHandle)) {
        showResultLine(QStringLiteral("Can't delete the null sensor"));
        return;
    }
    const QString question = QStringLiteral("Are you sure you want to delete %1 %2?")
                                 .arg(m_lookup->text(field::SensorName), m_lookup->text(field::LookupSerialNumber));
    if (!m_prompter.question(question))
        return;
    showResultLine(m_lookup->deleteRecord() ? QStringLiteral("Sensor deleted")
                                            : QStringLiteral("Couldn't delete sensor"));
    reloadSensorList();
}

// ---- state -------------------------------------------------------------------------------------

void TAboutForm::ControlsUpdate(bool commsOpen, bool internet, bool openFailed)
{
    // Derives every control from commsOpen, internet, openFailed, the modem panel and m_search.
    // Example: port comms open with the modem panel hidden gives internet disabled, ports and
    // check disabled, Disconnect shown and a green "Comms open".
    m_openFailed = openFailed;
    const bool modemHidden = modemPanelHidden();
    // Internet can be unticked while internet comms are open, but not ticked while port comms are
    // open.
    InternetCB->setEnabled(m_options.internetAvailable && modemHidden && (internet || !commsOpen));

    // A lookup error keeps the sensor controls disabled even when comms are closed.
    SensorGrid->setEnabled(!commsOpen && m_lookupError.isEmpty());
    SensorsCoverLabel->setText(m_lookupError.isEmpty() ? QStringLiteral("Not accessible while comms open")
                                                       : m_lookupError);
    SensorsCoverLabel->setVisible(commsOpen || !m_lookupError.isEmpty());
    AutodialGB->setEnabled(!commsOpen && m_lookupError.isEmpty());
    AddSensorButton->setVisible(!commsOpen);
    DeleteSensorButton->setVisible(!commsOpen);
    AddSensorButton->setEnabled(m_lookupError.isEmpty());
    DeleteSensorButton->setEnabled(m_lookupError.isEmpty());

    AdvanButton->setEnabled(!commsOpen && modemHidden);
    StartupConnectCB->setEnabled(!internet);
    ModemPromptCB->setEnabled(!internet);

    // Ports are locked by internet, open comms, the modem panel or a running search.
    const bool portsEnabled = !internet && !commsOpen && modemHidden && !m_search;
    const bool portChosen = chosenPortIndex() >= 0;
    PortsRG->setEnabled(portsEnabled);
    LinkRG->setEnabled(portsEnabled && portChosen);
    CheckPortButton->setEnabled(portsEnabled);
    LookInstCB->setEnabled(portsEnabled);

    DisconButton->setVisible(commsOpen && !internet && modemHidden);
    // Reconnect appears only while a port and a speed remain chosen from an earlier attempt.
    ReconButton->setVisible(!internet && !commsOpen && portChosen && chosenSpeed() >= 0 && modemHidden);

    if (commsOpen) {
        ConnLabel->setText(QLatin1String(kCommsOpenText));
        ConnLabel->setStyleSheet(QStringLiteral("color: #2e9d3a;"));
    } else if (openFailed) {
        ConnLabel->setText(QLatin1String(kCommsFailedText));
        ConnLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    } else {
        ConnLabel->setText(QLatin1String(kCommsClosedText));
        ConnLabel->setStyleSheet(QStringLiteral("color: gray;"));
    }
    // Each closed-state update rebuilds the grid, picking up changes made while it was covered.
    if (!commsOpen)
        reloadSensorList();
}

} // namespace nimbal::setup
