// The comms window's life (comms start and close), its bindings to the displayed records and the
// rules that decide what it shows. The commands are in telemetryform_commands.cpp.

#include "comms/telemetryform.h"

#include "alerts/alertstation.h"
#include "alerts/smsservice.h"
#include "common/datetimetext.h"
#include "comms/commscaption.h"
#include "comms/commsrequests.h"
#include "comms/configform.h"
#include "comms/scandisplay.h"
#include "comms/smspanel.h"
#include "engine/autodialer.h"
#include "engine/commsmessages.h"
#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "engine/telemetryengine.h"
#include "links/seriallink.h"
#include "services/prompter.h"
#include "services/registryvalues.h"
#include "shell/controlpanelform.h"
#include "shell/warningcentre.h"
#include "shell/warningform.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace nimbal::comms {

namespace f = engine::field;

namespace {

// The category of ShowSensor's failure-log entries.
Q_LOGGING_CATEGORY(lcCommsWindow, "nimbal.comms.window")

const QString kProgramNames[] = {QStringLiteral("None"), QStringLiteral("Daily"), QStringLiteral("Weekly")};

// Restyles only when the state changes. Because an unset "lit" property reads as false, the
// empty-style-sheet test makes the first call always apply a style.
void setLit(QLabel *light, bool on)
{
    if (light->property("lit").toBool() == on && light->styleSheet().size() > 0)
        return;
    light->setProperty("lit", on);
    light->setStyleSheet(on ? QStringLiteral("background: #2fbf3f; color: black; border: 1px solid #555;")
                            : QStringLiteral("background: #3a3a3a; color: #aaa; border: 1px solid #555;"));
}

// Empty when the setup cursor has no record, so the labels blank out rather than show stale text.
QString setupLabel(const store::Cursor &setup, const QString &field)
{
    return setup.hasRecord() ? setup.text(field).trimmed() : QString();
}

} // namespace

TTelemetryForm::TTelemetryForm(shell::TControlPanelForm &window, store::TableStore &store, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_prompter(window.prompter())
    , m_store(store)
    , m_engine(
          std::make_unique<engine::TelemetryEngine>(store, window.settingsList(), window.dataFolder().settingsFile()))
{
    setObjectName(QStringLiteral("TTelemetryForm"));
    setWindowTitle(QStringLiteral("Nimbal Comms"));
    m_smsService = new alerts::SmsService(this);
    buildWidgets();
    // m_panel follows the window's content panel so the destructor can still reach it after the
    // panel has been docked into another window.
    m_panel = CommsAllPanel;
    resize(1260, 720);

    connect(SensorFirstButton, &QToolButton::clicked, this, [this] {
        // The cursors exist only between commsStart and closing, so these buttons do nothing
        // outside a session.
        if (LukupTable)
            LukupTable->first();
    });
    connect(SensorPriorButton, &QToolButton::clicked, this, [this] {
        if (LukupTable)
            LukupTable->prior();
    });
    connect(SensorNextButton, &QToolButton::clicked, this, [this] {
        if (LukupTable)
            LukupTable->next();
    });
    connect(SensorLastButton, &QToolButton::clicked, this, [this] {
        if (LukupTable)
            LukupTable->last();
    });
    connect(SensorDBE, &QLineEdit::editingFinished, this,
            [this] { postLookupField(f::SensorName, SensorDBE->text()); });
    connect(SerialNoDBE, &QLineEdit::editingFinished, this,
            [this] { postLookupField(f::LookupSerialNumber, SerialNoDBE->text()); });
    connect(IPHostDBEdit, &QLineEdit::editingFinished, this,
            [this] { postLookupField(f::IpHost, IPHostDBEdit->text()); });
    connect(IPPortDBEdit, &QLineEdit::editingFinished, this,
            [this] { postLookupField(f::IpPort, IPPortDBEdit->text()); });
    // Enter in the host or port edit presses Connect while it is the default button; the edit's
    // text is stored first, since the edit reports Enter before it reports the end of editing.
    connect(IPHostDBEdit, &QLineEdit::returnPressed, this,
            [this] { ipEditReturnPressed(f::IpHost, IPHostDBEdit->text()); });
    connect(IPPortDBEdit, &QLineEdit::returnPressed, this,
            [this] { ipEditReturnPressed(f::IpPort, IPPortDBEdit->text()); });
    // Focus in and out on these edits re-runs ConnectDefault through eventFilter, which decides
    // the default button.
    IPHostDBEdit->installEventFilter(this);
    IPPortDBEdit->installEventFilter(this);

    connect(ConnectButton, &QPushButton::clicked, this, [this] { ConnectButtonClick(); });
    connect(SetupButton, &QPushButton::clicked, this, [this] { SetupButtonClick(); });
    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
    connect(StartAllButton, &QPushButton::clicked, this, [this] { StartAllButtonClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
    connect(StopAllButton, &QPushButton::clicked, this, [this] { StopAllButtonClick(); });
    connect(UploadButton, &QPushButton::clicked, this, [this] { UploadButtonClick(); });
    connect(UpLoadAllButton, &QPushButton::clicked, this, [this] { UpLoadAllButtonClick(); });
    connect(EraseButton, &QPushButton::clicked, this, [this] { EraseButtonClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(OffLineStartButton, &QPushButton::clicked, this, [this] { OffLineStartButtonClick(); });
    connect(OffLineViewButton, &QPushButton::clicked, this, [this] { OffLineViewButtonClick(); });
    connect(AltViewButton, &QPushButton::clicked, this, [this] { AltViewButtonClick(); });
    connect(NotesButton, &QPushButton::clicked, this, [this] { NotesButtonClick(); });
    connect(ProgramButton, &QPushButton::clicked, this, [this] { ProgramButtonClick(); });
    connect(ReloadConfigCB, &QCheckBox::clicked, this, [this] { ReloadConfigCBClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(m_programGroup, &QButtonGroup::idClicked, this,
            [this](int id) { ProgramDBRGClick(id >= 0 && id < 3 ? kProgramNames[id] : QString()); });
    connect(HoldConnCB, &QCheckBox::toggled, this, [this](bool on) {
        m_engine->setHoldCall(on);
        // Unticked, "hold" stays off until the next auto-dial click.
        if (!on)
            HoldConnCB->setEnabled(false);
        // The live record is redrawn because its command state depends on whether "hold" is
        // ticked.
        if (liveRecordShown())
            showScanRecord();
    });
    connect(ForceAutodialCB, &QCheckBox::toggled, this, [this](bool on) { m_engine->setForceAutodial(on); });
    connect(AutoDialButton, &QPushButton::clicked, this, [this] { AutoDialButtonClick(); });
    connect(ManuDialButton, &QPushButton::clicked, this, [this] { ManuDialButtonClick(); });
    connect(HangUpButton, &QPushButton::clicked, this, [this] { HangUpButtonClick(); });
    connect(PhoneBookButton, &QPushButton::clicked, this, [this] { PhoneBookButtonClick(); });
    // Losing the focus saves the note through eventFilter.
    UserNotesDBM->installEventFilter(this);

    // One warning centre is shared by the engine, the SMS panel and the alert station. It is this
    // window's child, so it lives exactly as long as the window.
    auto *warnings = new shell::WarningCentre(window.dataFolder().warningLogFile(), this);
    m_engine->setWarningSink(warnings);
    m_smsPanel->setWarningCentre(warnings);
    engine::installSessionHooks(*m_engine);
    auto *alertStation = new alerts::AlertStation(*m_engine, window.dataFolder(), *m_smsService, warnings,
                                                  &window.alertOutbox(), this);
    alertStation->install();
    m_engine->setDataChangeStamp(&window.dataChangeStamp());
    connectEngine();
    setLit(GlobalTXSL, false);
    setLit(GlobalRXSL, false);

    // The account must be in the edits before the delay timer fires, because DelayStartTimerTimer
    // tests both edits.
    m_smsPanel->LoadSMSSettings();
    m_smsPanel->DelayStartTimer->start();
}

TTelemetryForm::~TTelemetryForm()
{
    // The window may go after the main window took its panel down with it (the program ends with
    // comms open): nothing here may touch a control or the main window. The engine's and the
    // link's signals are cut first, so that closing them reaches no control either.
    // Qt takes the controls down after this body has run, and an edit that loses the focus then
    // still reports the end of its editing to a handler of this half-destroyed window: every
    // control that is still there falls silent first.
    // The configuration editor goes first: it resumes the engine as it goes.
    if (m_configForm) {
        m_configForm->disconnect(this);
        delete m_configForm.data();
    }
    // Covers this window and the content panel, which may be docked under another widget. m_panel
    // can already be null if its new owner deleted it.
    for (QWidget *root : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_panel.data())}) {
        if (!root)
            continue;
        for (QObject *control : root->findChildren<QObject *>())
            control->blockSignals(true);
    }
    // The cursors go first, then the link's and the engine's connections, so that closing comms
    // afterwards reaches no slot of this window.
    closeCursors();
    if (links::Link *link = m_engine->link())
        link->disconnect(this);
    m_engine->disconnect(this);
    // The session is closed only if commsStart had completed; otherwise the engine has nothing
    // open.
    if (m_open)
        m_engine->closeComms();
    // A panel still docked elsewhere belongs to this window all the same.
    if (m_panel && m_panel->parentWidget() != this)
        delete m_panel.data();
}

SmsPanel *TTelemetryForm::smsPanel() const
{
    return m_smsPanel;
}

void TTelemetryForm::connectEngine()
{
    engine::TelemetryEngine *e = m_engine.get();
    // Each lambda has this window as its context object, so these connections end when the window
    // goes.
    connect(e, &engine::TelemetryEngine::traceLine, this,
            [this](const QString &line) { TraceMemo->appendPlainText(line); });
    connect(e, &engine::TelemetryEngine::linkMessage, this,
            [this](const QString &text) { MessageLabel->setText(text); });
    connect(e, &engine::TelemetryEngine::timeText, TimeLabel, &QLabel::setText);
    connect(e, &engine::TelemetryEngine::uploadProgress, this, [this](const QString &handle, const QString &text) {
        if (UpLoadingDBCB->isChecked())
            UpLoadingDBCB->setText(handle == liveHandle() ? text : QStringLiteral("Uploading"));
    });
    connect(e, &engine::TelemetryEngine::scanRecordRemoved, this, [this](const QString &handle) {
        // Removing the live record of the sensor on show switches the window to the no-live view.
        if (handle == liveHandle())
            ShowSensor();
    });
}

bool TTelemetryForm::commsStart(std::unique_ptr<links::Link> link, const links::LinkRequest &request, QString *error)
{
    // Calling it again while a session is open does nothing and reports success.
    if (m_open)
        return true;
    const bool internet = request.internet();
    m_internet = internet;
    links::Link *raw = link.get();
    if (raw) {
        connect(raw, &links::Link::transmitActivity, this, [this](bool on) { setLit(GlobalTXSL, on); });
        connect(raw, &links::Link::receiveActivity, this, [this](bool on) { setLit(GlobalRXSL, on); });
        // The trace lines and errors of the link reach the window through the engine.
    }
    m_engine->setLink(std::move(link), request.directLine());
    // When the engine cannot start, error is filled by the engine and the window stays closed with
    // no cursors.
    if (!m_engine->commsStart(error))
        return false;
    // The dialer can be null; ShowSensor then hides auto-dial and "hold".
    m_dialer = engine::AutoDialer::of(*m_engine);
    if (m_dialer)
        connectDialer();

    const store::SettingsList &settings = m_window.settingsList();
    const LineCaptions speed = lineCaptionsFor(settings.line(store::SettingsList::kLinkSpeedLine));
    if (internet) {
        BaudLabel->setText(kInternetSpeedLabel);
        // An internet link has no serial activity, so the TX and RX lights are hidden.
        GlobalTXSL->hide();
        GlobalRXSL->hide();
    } else {
        BaudLabel->setText(speed.speedLabel);
    }
    setWindowTitle(linkCaption(speed.caption, settings.line(store::SettingsList::kPortLine),
                               settings.line(store::SettingsList::kModemLine)));
    IPPanel->setVisible(internet);
    ReloadConfigCB->setChecked(m_engine->reloadConfig());

    LukupTable = std::make_unique<store::Cursor>(m_store, store::tables::Lookup);
    SetupTable = std::make_unique<store::Cursor>(m_store, store::tables::Setup);
    ScanTable = std::make_unique<store::Cursor>(m_store, store::tables::Scan);
    SamplTable = std::make_unique<store::Cursor>(m_store, store::tables::Sample);
    QString why;
    // Opening stops at the first cursor that fails, so why holds that cursor's error. The session
    // is then torn down, leaving m_open false.
    if (!LukupTable->open(&why) || !SetupTable->open(&why) || !ScanTable->open(&why) || !SamplTable->open(&why)) {
        closeCursors();
        m_engine->closeComms();
        if (error)
            *error = QStringLiteral("Cannot open the sensor tables: ") + why;
        return false;
    }
    connect(LukupTable.get(), &store::Cursor::recordChanged, this, [this] {
        showLookupRecord();
        ShowSensor();
    });
    connect(LukupTable.get(), &store::Cursor::dataChanged, this, [this] { LukupDSDataChange(); });
    connect(ScanTable.get(), &store::Cursor::dataChanged, this, [this] { ScanDSDataChange(); });
    connect(SetupTable.get(), &store::Cursor::dataChanged, this, [this] {
        if (liveRecordShown())
            showScanRecord();
    });
    connect(SamplTable.get(), &store::Cursor::dataChanged, this, [this] { showSampleRecord(); });

    // m_open must be true before first(): the move emits recordChanged, and ShowSensor returns at
    // once while the window is closed. The explicit calls after it cover a move that emits
    // nothing, such as an empty table.
    m_open = true;
    LukupTable->first();
    showLookupRecord();
    ShowSensor();
    return true;
}

void TTelemetryForm::closeCursors()
{
    // The cursors go before the engine and the store; their signals must not reach a half-closed
    // window.
    for (auto *c : {&SamplTable, &ScanTable, &SetupTable, &LukupTable}) {
        if (*c) {
            (*c)->disconnect(this);
            c->reset();
        }
    }
}

bool TTelemetryForm::requestClose(QString *errorClass, QString *errorText)
{
    // A window with no session closes at once.
    if (!m_open)
        return true;
    // Serial sessions ask first. Declining, or declining the busy-modem question below, keeps the
    // window and the session open.
    if (m_engine->serialMode()
        && !m_prompter.question(QStringLiteral("Do you really want to end sensor communications")))
        return false;
    const engine::ModemState &modem = m_engine->modem();
    if ((modem.busy || modem.autoDialCallActive || modem.manualCallActive)
        && !m_prompter.question(QStringLiteral("Modem may still be busy.\r\nPlease hang up first")))
        return false;

    // The note is saved before the sample cursor is closed below; afterwards there would be
    // nothing to post it to.
    saveUserNotes();
    // An open configuration editor ends with the session (its engine goes).
    delete m_configForm.data();
    if (LukupTable && (LukupTable->state() == store::Cursor::State::Edit)) {
        // A lookup edit that cannot be posted keeps the session open and reports the error both to
        // the caller and in a box.
        if (!LukupTable->post()) {
            if (errorClass)
                *errorClass = QStringLiteral("EDatabaseError");
            if (errorText)
                *errorText = LukupTable->lastError();
            m_prompter.warning(QStringLiteral("Error EDatabaseError closing Comms tab:\r\n") + LukupTable->lastError());
            return false;
        }
    }
    m_engine->closeComms();
    closeCursors();
    // The account is written at every close, subject to SaveSMSSettings' rule about an unreadable
    // file.
    if (m_smsPanel)
        m_smsPanel->SaveSMSSettings();
    m_open = false;
    // Tells the main window that comms are no longer open.
    m_window.setCommsOpen(false);
    return true;
}

void TTelemetryForm::closeEvent(QCloseEvent *event)
{
    // Accepting only on success leaves the window open when the operator declines or the lookup
    // post fails.
    if (requestClose())
        event->accept();
    else
        event->ignore();
}

bool TTelemetryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == BaudLabel && event->type() == QEvent::MouseButtonDblClick) {
        BaudLabelDblClick();
        // The double click is consumed so the label gets no other handling. The trace memo toggles
        // instead.
        return true;
    }
    if (watched == UserNotesDBM && event->type() == QEvent::FocusOut)
        saveUserNotes();
    if ((watched == IPHostDBEdit || watched == IPPortDBEdit)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The focus moves after the event: the rule looks at where it ends up.
        QMetaObject::invokeMethod(this, &TTelemetryForm::ConnectDefault, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TTelemetryForm::BaudLabelDblClick()
{
    // Toggles the trace memo. The SMS account panel is raised afterwards so it stays above the
    // memo when both overlap.
    TraceMemo->setVisible(TraceMemo->isHidden());
    if (!TraceMemo->isHidden())
        TraceMemo->raise();
    SMSInfoPanel->raise();
}

// ---- which records are on show -------------------------------------------------------------------

QString TTelemetryForm::selectedSensorHandle() const
{
    // The trimmed handle of the current lookup record, or empty before commsStart or with no
    // record.
    return LukupTable && LukupTable->hasRecord() ? LukupTable->text(f::SensorHandle).trimmed() : QString();
}

QString TTelemetryForm::liveHandle() const
{
    const QString handle = selectedSensorHandle();
    // No sensor on show gives an empty live handle; otherwise the engine derives it from the
    // sensor handle.
    return handle.isEmpty() ? QString() : engine::liveHandleOf(handle);
}

bool TTelemetryForm::liveRecordShown() const
{
    // True only when the scan cursor sits on the record whose handle equals the selected sensor's
    // live handle.
    return ScanTable && ScanTable->hasRecord() && !liveHandle().isEmpty()
           && ScanTable->text(f::SensorHandle).trimmed() == liveHandle();
}

bool TTelemetryForm::positionScanOnLive()
{
    if (!ScanTable || liveHandle().isEmpty())
        return false;
    // On the live record already, it refreshes and then checks again, because the record may have
    // been removed meanwhile. Otherwise it searches by key.
    if (liveRecordShown())
        return ScanTable->refresh() && liveRecordShown();
    return ScanTable->findKey(liveHandle());
}

void TTelemetryForm::showSensorWithHandle(const QString &handlePrefix)
{
    if (!LukupTable || handlePrefix.isEmpty())
        return;
    // A match moves the lookup cursor, and its recordChanged already redraws the window. With no
    // match the current record is redrawn here.
    if (LukupTable->findNearest(handlePrefix) && LukupTable->text(f::SensorHandle).startsWith(handlePrefix))
        return; // the move re-shows the sensor
    showLookupRecord();
    ShowSensor();
}

// ---- ShowSensor and the rules ---------------------------------------------------------------------

void TTelemetryForm::ShowSensor()
{
    // Does nothing until commsStart has opened the cursors and set m_open.
    if (!m_open)
        return;
    const QString mode = LukupTable->hasRecord() ? LukupTable->text(f::LookupMode).trimmed() : QString();
    // The control set depends on the sensor's mode and on whether the telephony port is open.
    const ModeControls modes = modeControls(mode, m_engine->modem().telephonyPortOpen);
    // Auto-dial and "hold" need a modem; without one a dialled sensor still hides Connect, which
    // could not reach it without a call.
    ConnectButton->setVisible(modes.connectVisible);
    AutoDialButton->setVisible(m_dialer && modes.autoDialVisible);
    HoldConnCB->setVisible(m_dialer && modes.holdVisible);
    updateDialControls();
    ReloadConfigCB->setVisible(modes.reloadConfigVisible);
    ReloadConfigCB->setEnabled(modes.reloadConfigVisible);

    // With a live record the scan view is drawn and the no-live rules are skipped.
    if (positionScanOnLive()) {
        showScanRecord();
        return;
    }
    // A failure is only logged; the window still goes on to the no-live state.
    if (QString why; !removeLeftOverUpload(m_engine->context(), *ScanTable, selectedSensorHandle(), &why))
        m_engine->failureLog().report(
            lcCommsWindow(),
            QStringLiteral("%1: the upload record left over cannot be deleted: %2").arg(selectedSensorHandle(), why));
    const QString serial = LukupTable->hasRecord() ? LukupTable->text(f::LookupSerialNumber).trimmed() : QString();
    // Without a live record the controls depend only on the lookup record's serial number.
    m_states = noLiveRecordControls(serial);
    applyRules(m_states);
    MessageLabel->clear();
}

void TTelemetryForm::showScanRecord()
{
    // Assumes the scan cursor is on the live record, which every caller checks or arranges first.
    const store::Cursor &scan = *ScanTable;
    const bool connected = scan.boolValue(f::Connected);
    const bool sampling = scan.boolValue(f::Sampling);
    const bool uploading = scan.boolValue(f::Uploading);
    const QString otherBits = scan.text(f::OtherBits);
    const CalculatedFields calc = calculatedFields(otherBits, connected, sampling);

    LiveRecordState state;
    // Fills the engine's command-state part of the struct first; the window's own fields are set
    // after it.
    static_cast<engine::CommandState &>(state) = engine::commandStateOf(scan, HoldConnCB->isChecked());
    state.fdps = calc.fdps;
    state.moreView = m_moreView;
    // Channel flags 0 to 7 give channelOn[0] to channelOn[7].
    for (int i = 0; i < 8; ++i)
        state.channelOn[i] = scan.boolValue(f::flag(i));
    m_states = liveRecordControls(state);
    // The rules may change the "more" view, and the result is carried over to the next redraw.
    m_moreView = m_states.moreView;

    showSetupLabels();
    ConnectedDBCB->setChecked(connected);
    SamplingDBCB->setChecked(sampling);
    UpLoadingDBCB->setChecked(uploading);
    if (!uploading)
        UpLoadingDBCB->setText(QStringLiteral("Uploading"));
    RunNumDBE->setText(displayText(f::RunNumber));
    for (int i = 0; i < 8; ++i)
        ErrorDBCB[i]->setChecked(calc.err[i]);
    OffLineDBCB->setChecked(state.control4);
    ServicedDBT->setText(displayText(f::Serviced));

    const QString program = scan.text(f::Program).trimmed();
    // Only a stored name that matches a button checks it. An unknown or empty program leaves the
    // last checked button as it was.
    for (int id = 0; id < 3; ++id) {
        if (kProgramNames[id] == program)
            m_programGroup->button(id)->setChecked(true);
    }
    // The latest-value fields are numbered from 1, so LParamDBE[0] shows latest(1).
    for (int i = 0; i < 8; ++i)
        LParamDBE[i]->setText(scan.text(f::latest(i + 1)));

    fillStatusBox();
    showSampleRecord();
    MessageLabel->setText(
        engine::commsMessage(scan.intValue(f::Misses), scan.intValue(f::ConnectStep), scan.intValue(f::AutoDialState)));
    applyRules(m_states);
}

bool TTelemetryForm::setupRecordShown() const
{
    const QString handle = selectedSensorHandle();
    return SetupTable && SetupTable->hasRecord() && !handle.isEmpty()
           && SetupTable->text(f::SensorHandle).trimmed() == handle;
}

void TTelemetryForm::showSetupLabels()
{
    const QString handle = selectedSensorHandle();
    if (SetupTable && !handle.isEmpty()) {
        // Stays on the setup record if it already matches and refreshes it; otherwise looks the
        // handle up. The result is judged by setupRecordShown, not by these return values.
        if (setupRecordShown())
            (void)SetupTable->refresh();
        else
            (void)SetupTable->findKey(handle);
    }
    const bool found = setupRecordShown();
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        ParamDBT[i]->setText(found ? setupLabel(*SetupTable, QStringLiteral("Param ") + n) : QString());
        ErrorDBT[i]->setText(found ? setupLabel(*SetupTable, QStringLiteral("Error ") + n) : QString());
    }
}

QString TTelemetryForm::displayText(const QString &scanField) const
{
    // Empty unless the live record is on show. Units come from the setup record only when it
    // matches the sensor.
    if (!liveRecordShown())
        return {};
    ScanDisplayContext context;
    if (setupRecordShown()) {
        context.units1 = SetupTable->text(QStringLiteral("Units 1"));
        context.units2 = SetupTable->text(QStringLiteral("Units 2"));
        context.altUnits1 = SetupTable->text(QStringLiteral("Alt Units 1"));
        context.altUnits2 = SetupTable->text(QStringLiteral("Alt Units 2"));
    }
    context.flag08 = ScanTable->boolValue(f::flag(8));
    context.control4 = ScanTable->boolValue(f::control(4));
    return scanDisplayText(scanField, ScanTable->value(scanField), context);
}

void TTelemetryForm::fillStatusBox()
{
    const bool setupFound = setupRecordShown();
    int first = 1;
    QString labelStem = QStringLiteral("HouseParam ");
    // Example: Params5to8 labels the four rows "Param 5" to "Param 8" and shows latest(5) to
    // latest(8). The default shows "HouseParam 1" to "HouseParam 4" with latest(1) to latest(4).
    if (m_states.statusLabels == StatusLabels::Params1to4) {
        labelStem = QStringLiteral("Param ");
    } else if (m_states.statusLabels == StatusLabels::Params5to8) {
        labelStem = QStringLiteral("Param ");
        first = 5;
    }
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(first + i);
        HouseDBT[i]->setText(setupFound ? setupLabel(*SetupTable, labelStem + n) : QString());
        HouseDBE[i]->setText(ScanTable->text(f::latest(first + i)));
        HouseDBE[i]->setVisible(m_states.statusValuesVisible);
    }
    HouseParamGB->setTitle(m_states.statusCaptionPrefix + ScanTable->text(f::ResultsHandle).trimmed());
}

void TTelemetryForm::showSampleRecord()
{
    // The sample shown belongs to the live record's results handle, so nothing is drawn without a
    // live record.
    if (!SamplTable || !liveRecordShown())
        return;
    const QString results = ScanTable->text(f::ResultsHandle).trimmed();
    // Reuses the sample cursor when it already sits on the results record, otherwise searches. A
    // final comparison decides found, so a search that lands elsewhere blanks the fields.
    const bool found = !results.isEmpty()
                       && (SamplTable->hasRecord() && SamplTable->text(f::ResultsHandle).trimmed() == results
                               ? true
                               : SamplTable->findKey(results))
                       && SamplTable->text(f::ResultsHandle).trimmed() == results;
    for (int i = 0; i < 8; ++i)
        AverageDBE[i]->setText(found ? SamplTable->text(QStringLiteral("Average %1").arg(i + 1)) : QString());
    LocationDBE->setText(found ? SamplTable->text(f::Location) : QString());
    FolderDBE->setText(found ? SamplTable->text(f::ResultsHandle) : QString());
    StartDBE->setText(found ? defaultDateTimeText(SamplTable->value(QStringLiteral("Start TimeStamp")).toDateTime())
                            : QString());
    // The operator may be typing a note: the engine's posts must not overwrite it.
    if (!UserNotesDBM->hasFocus() || !UserNotesDBM->document()->isModified()) {
        UserNotesDBM->setPlainText(found ? SamplTable->text(QStringLiteral("User Notes")) : QString());
        UserNotesDBM->document()->setModified(false);
    }
    // Notes can be typed only when a matching sample record exists, since saveUserNotes writes to
    // that record.
    UserNotesDBM->setEnabled(found);
}

void TTelemetryForm::applyRules(const ControlStates &c)
{
    for (QWidget *box : std::initializer_list<QWidget *>{ConnectedDBCB, SamplingDBCB, UpLoadingDBCB})
        box->setVisible(c.stateBoxesVisible);
    ResultsPanel->setVisible(c.resultsVisible);
    ErrorGB->setVisible(c.errorsVisible);
    HouseParamGB->setVisible(c.statusVisible);
    ProgramDBRG->setVisible(c.programVisible);
    ProgramButton->setVisible(c.programVisible);
    RunNumDBE->setVisible(c.runNumVisible);

    ConnectButton->setEnabled(c.connectEnabled);
    SetupButton->setEnabled(c.configEnabled);
    StartButton->setEnabled(c.startEnabled);
    StopButton->setEnabled(c.stopEnabled);
    UploadButton->setEnabled(c.uploadEnabled);
    NotesButton->setEnabled(c.notesEnabled);
    RemoveButton->setEnabled(c.removeEnabled);
    EraseButton->setEnabled(c.eraseEnabled);
    OffLineStartButton->setEnabled(c.offlineStartEnabled);
    OffLineViewButton->setEnabled(c.viewEnabled);
    AltViewButton->setEnabled(c.moreEnabled);
    StartAllButton->setEnabled(c.allButtonsEnabled);
    StopAllButton->setEnabled(c.allButtonsEnabled);
    UpLoadAllButton->setEnabled(c.allButtonsEnabled);
    IPHostDBEdit->setEnabled(c.ipEditsEnabled);
    IPPortDBEdit->setEnabled(c.ipEditsEnabled);
    // Runs after the enable states are set, because the default button follows which controls are
    // usable.
    ConnectDefault();

    // With no channel visibility in the states, the channel rows keep whatever visibility they
    // had.
    if (c.channelVisible) {
        for (int i = 0; i < 8; ++i) {
            const bool on = (*c.channelVisible)[i];
            ParamDBT[i]->setVisible(on);
            LParamDBE[i]->setVisible(on);
            AverageDBE[i]->setVisible(on);
        }
    }
}

// ---- scan record -------------------------------------------------------------------------------------

void TTelemetryForm::ScanDSDataChange()
{
    // Cursor signals arriving outside a session are ignored.
    if (!m_open)
        return;
    if (liveRecordShown()) {
        showScanRecord();
        return;
    }
    // The record on show went (Remove) or another one came (Connect): look again.
    ShowSensor();
}

void TTelemetryForm::saveUserNotes()
{
    // Writes only a modified note, into the sample record the cursor is on.
    if (!SamplTable || !SamplTable->hasRecord() || !UserNotesDBM->document()->isModified())
        return;
    if (SamplTable->edit()) {
        SamplTable->setValue(QStringLiteral("User Notes"), UserNotesDBM->toPlainText());
        // A failed post cancels the edit, and the modified flag is cleared either way, so a note
        // that failed to post is not retried.
        if (!SamplTable->post())
            SamplTable->cancel();
    }
    UserNotesDBM->document()->setModified(false);
}

} // namespace nimbal::comms
