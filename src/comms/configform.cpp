// The configuration editor's life and its instrument half: the fetching wait, showing the scan
// record's settings, Edit with the engine paused, the range checks, and the three requests that
// hand the work to the engine (Apply, Recover, Refresh) before the editor closes.

#include "comms/configform.h"

#include "comms/scandisplay.h"
#include "engine/commscommands.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "services/prompter.h"
#include "shell/manual.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace nimbal::comms {

namespace f = engine::field;

namespace {

// How often Timer1 polls the scan record while the editor waits for the fetch.
constexpr int kFetchPollMs = 100;
// Window opacity while fetching: 191 of 255, about 75%.
constexpr double kFetchingOpacity = 191.0 / 255.0;
// Background that checkRanges gives an edit whose value is out of range.
const QString kInvalidStyle = QStringLiteral("QLineEdit { background: #ffc8c8; }");

void setLit(QLabel *light, bool on)
{
    // An empty style sheet returns the light to its default look.
    light->setStyleSheet(on ? QStringLiteral("background: #30d030;") : QString());
}

} // namespace

// Builds the widgets, opens the three records and wires the controls. The editor then starts
// disabled and partly transparent, and Timer1 runs only if the records opened.
TConfigForm::TConfigForm(Context context, const QString &sensorHandle, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(std::move(context))
    , m_handle(engine::sensorHandleOf(sensorHandle.trimmed()))
{
    // The window deletes itself once closed, and the destructor then resumes the engine.
    setAttribute(Qt::WA_DeleteOnClose);
    buildWidgets();
    const bool opened = openRecords();

    connect(EditButton, &QPushButton::clicked, this, &TConfigForm::EditButtonClick);
    connect(ApplyButton, &QPushButton::clicked, this, &TConfigForm::ApplyButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TConfigForm::CancelButtonClick);
    connect(UpDateButton, &QPushButton::clicked, this, &TConfigForm::UpDateButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TConfigForm::OKButtonClick);
    // Cancelling the fetch wait closes the editor the same way OK does.
    connect(FetchCancelButton, &QPushButton::clicked, this, &TConfigForm::OKButtonClick);
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { prompt([this](services::Prompter &p) { return shell::openManual(m_ctx.folder, p); }); });
    // Any change to one of these edits repaints their validity and decides again whether Apply is
    // enabled.
    for (QLineEdit *edit : {TimeStepDBE, CalFacDBE[0], CalFacDBE[1], CalFacDBE[2], CalFacDBE[3], AlarmTrigMaskEdit})
        connect(edit, &QLineEdit::textChanged, this, &TConfigForm::checkRanges);
    // FLAG0C switches the instrument's alarm on; the trigger is only edited with it.
    connect(FlagDBCB[12], &QCheckBox::toggled, this, [this] {
        applyEditStates();
        checkRanges();
    });

    // The setup record says which flags and calibration factors the instrument has.
    QStringList channels;
    for (int n = 0; n < 16; ++n) {
        // Flag names come from the setup record's fields "Flag 00" to "Flag 0F" (n = 10 gives
        // "Flag 0A"). A flag with no name, or with no setup record, is hidden.
        const QString description =
            m_setup->hasRecord() ? m_setup->text(QStringLiteral("Flag 0") + QString::number(n, 16).toUpper()).trimmed()
                                 : QString();
        FlagDBCB[size_t(n)]->setText(description);
        FlagDBCB[size_t(n)]->setVisible(!description.isEmpty());
    }
    for (int n = 1; n <= 8; ++n)
        channels << (m_setup->hasRecord() ? m_setup->text(QStringLiteral("Param %1").arg(n)) : QString());
    for (int n = 0; n < 4; ++n) {
        // Factor n+1 is offered when the setup record's "CalFac n+1" is true, and it is labelled
        // with the name of channel n+1 from "Param n+1".
        m_calShown[size_t(n)] = m_setup->hasRecord() && m_setup->boolValue(QStringLiteral("CalFac %1").arg(n + 1));
        CalFacLabel[size_t(n)]->setText(channels.value(n).trimmed());
        CalFacLabel[size_t(n)]->setVisible(m_calShown[size_t(n)]);
        CalFacDBE[size_t(n)]->setVisible(m_calShown[size_t(n)]);
    }
    // The whole group is hidden when none of the four factors is offered.
    CalFacGB->setVisible(m_calShown[0] || m_calShown[1] || m_calShown[2] || m_calShown[3]);
    WindMasterCB->setVisible(offersWindMaster(channels));
    // Ticked when the settings already hold this sensor's live handle as wind master.
    WindMasterCB->setChecked(m_ctx.engine.settings().line(store::SettingsList::kWindMasterLine)
                             == engine::liveHandleOf(m_handle));

    buildAlertBindings();
    showLookupRecord();

    // Viewing until Edit.
    MainPanel->setEnabled(false);
    // All edit controls start disabled, and Edit itself becomes available only when Timer1 sees
    // the fetch finish.
    ApplyButton->setEnabled(false);
    CancelButton->setEnabled(false);
    UpDateButton->setEnabled(false);
    EditButton->setEnabled(false);

    // Fetching: the editor waits, partly transparent, until the engine has read the settings.
    setWindowOpacity(kFetchingOpacity);
    // Without a link the fetch lights simply stay off.
    if (links::Link *link = m_ctx.engine.link()) {
        connect(link, &links::Link::transmitActivity, this, [this](bool on) {
            if (m_fetching)
                setLit(FetchTXLight, on);
        });
        connect(link, &links::Link::receiveActivity, this, [this](bool on) {
            if (m_fetching)
                setLit(FetchRXLight, on);
        });
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kFetchPollMs);
    connect(Timer1, &QTimer::timeout, this, &TConfigForm::Timer1Timer);
    // If the records did not open, the timer never starts and the editor stays in fetching, with
    // the reason on FetchingLabel.
    if (opened)
        Timer1->start();

    // Updates from the engine are shown only while neither fetching nor editing, so they never
    // overwrite the operator's edits.
    connect(m_scan.get(), &store::Cursor::dataChanged, this, [this] {
        if (!m_fetching && !m_editing)
            showSettings();
    });
    // The lookup record likewise stops repainting while editing.
    connect(m_lookup.get(), &store::Cursor::dataChanged, this, [this] {
        if (!m_editing)
            showLookupRecord();
    });
    resize(920, 800);
}

TConfigForm::~TConfigForm()
{
    // However the editor goes, the engine must not stay paused.
    setPaused(false);
}

bool TConfigForm::openRecords()
{
    m_scan = std::make_unique<store::Cursor>(m_ctx.engine.tableStore(), store::tables::Scan);
    m_setup = std::make_unique<store::Cursor>(m_ctx.engine.tableStore(), store::tables::Setup);
    m_lookup = std::make_unique<store::Cursor>(m_ctx.engine.tableStore(), store::tables::Lookup);
    QString why;
    // The scan record is found by its live handle, and the setup and lookup records by the plain
    // handle. The setup find result does not decide ok, which the hasRecord checks in the
    // constructor allow for.
    bool ok = m_scan->open(&why) && m_scan->findKey(engine::liveHandleOf(m_handle));
    if (ok && m_setup->open(&why))
        m_setup->findKey(m_handle);
    if (ok && m_lookup->open(&why))
        ok = m_lookup->findKey(m_handle);
    // why stays empty when the tables opened but a record was missing, hence the "not connected"
    // text.
    if (!ok)
        FetchingLabel->setText(why.isEmpty() ? QStringLiteral("%1 is not connected").arg(m_handle) : why);
    return ok;
}

bool TConfigForm::isFetching() const
{
    return m_fetching;
}

void TConfigForm::Timer1Timer()
{
    // Fetching ends once the connect step has dropped below ReadAlarmBlock. A failed refresh just
    // waits for the next tick.
    if (!m_scan->refresh() || m_scan->intValue(f::ConnectStep) >= engine::step::ReadAlarmBlock)
        return;
    Timer1->stop();
    m_fetching = false;
    setLit(FetchTXLight, false);
    setLit(FetchRXLight, false);
    FetchingPanel->hide();
    setWindowOpacity(1.0);
    EditButton->setEnabled(true);
    showSettings();
}

void TConfigForm::showSettings()
{
    for (int n = 0; n < 16; ++n)
        FlagDBCB[size_t(n)]->setChecked(m_scan->boolValue(f::flag(n)));
    // The instrument pads its 16 characters with blanks; the operator edits the text itself.
    QString location = m_scan->text(f::Location);
    // Only trailing blanks are removed; leading ones stay.
    while (location.endsWith(u' '))
        location.chop(1);
    LocationDBE->setText(location);
    // A null time step shows as an empty edit, which checkRanges then judges.
    TimeStepDBE->setText(m_scan->value(f::TimeStep).isNull() ? QString() : m_scan->text(f::TimeStep));
    // Seconds or minutes is read from Other Bits; it has no field of its own.
    const bool seconds = engine::secondsInterval(m_scan->text(f::OtherBits));
    SampleSecRB->setChecked(seconds);
    SampleMinRB->setChecked(!seconds);
    for (int n = 0; n < 4; ++n)
        CalFacDBE[size_t(n)]->setText(scanDisplayText(f::calibration(n + 1), m_scan->value(f::calibration(n + 1)), {}));
    WindSlaveDBCB->setChecked(m_scan->boolValue(f::WindSlave));
    m_sampling = m_scan->boolValue(f::Sampling);
    m_samplingOffline = m_scan->boolValue(f::control(4));
    m_flag08 = m_scan->boolValue(f::flag(8));
    // Flag 08 chooses the trigger's input mask, its unit, and how the stored alarm block is shown
    // as text.
    const AlarmTriggerFormat format = alarmTriggerFormat(m_flag08);
    AlarmTrigMaskEdit->setInputMask(format.inputMask);
    AlarmTrigMaskEdit->setText(alarmTriggerText(m_ctx.engine.alarmBlock(m_handle), m_flag08));
    AlarmUnitLabel->setText(format.unit);
    applyEditStates();
    checkRanges();
}

void TConfigForm::applyEditStates()
{
    // configEditStates decides from editing and the two sampling states. The alarm trigger
    // additionally needs FLAG0C ticked.
    const ConfigEditStates s = configEditStates(m_editing, m_sampling, m_samplingOffline);
    for (QWidget *w : std::initializer_list<QWidget *>{MeasureGB, ConfigurationGB, LocationDBE, TimeStepDBE,
                                                       SampleSecRB, SampleMinRB, CalFacGB, WindSlaveDBCB, UpDateButton})
        w->setEnabled(s.instrumentSettings);
    AlarmTrigMaskEdit->setEnabled(s.instrumentSettings && FlagDBCB[12]->isChecked());
    // checkRanges reads Cancel's enabled state as the sign that the instrument settings can be
    // edited.
    CancelButton->setEnabled(s.instrumentSettings);
    WindMasterCB->setEnabled(s.windMaster);
    AlertsGB->setEnabled(s.alertSettings);
    applyAlertStates();
}

void TConfigForm::checkRanges()
{
    ConfigEdits edits;
    edits.storageInterval = TimeStepDBE->text();
    for (size_t n = 0; n < 4; ++n) {
        edits.calibration[n] = CalFacDBE[n]->text();
        edits.calibrationShown[n] = m_calShown[n];
    }
    // A trigger the instrument does not use (its alarm off) is written back as it was read.
    edits.alarmTrigger = FlagDBCB[12]->isChecked() ? AlarmTrigMaskEdit->text() : QStringLiteral("000.1");
    // With FLAG0C off the trigger is validated as "000.1", so a trigger that is not in use never
    // blocks Apply.
    const ConfigValidity v = validateConfigEdits(edits);
    const auto paint = [](QLineEdit *edit, bool valid) { edit->setStyleSheet(valid ? QString() : kInvalidStyle); };
    paint(TimeStepDBE, v.storageInterval);
    for (size_t n = 0; n < 4; ++n)
        paint(CalFacDBE[n], v.calibration[n]);
    paint(AlarmTrigMaskEdit, v.alarmTrigger);
    // Apply needs every checked value valid and the instrument settings editable.
    ApplyButton->setEnabled(v.all() && CancelButton->isEnabled());
}

void TConfigForm::setPaused(bool paused)
{
    m_ctx.engine.setCommsPaused(paused);
    // The engine is paused or resumed even when the label is not there.
    if (PausedLabel)
        PausedLabel->setVisible(paused);
}

void TConfigForm::EditButtonClick()
{
    if (m_fetching || m_editing)
        return;
    // Comms stay paused from here until closeEvent or the destructor resumes them.
    setPaused(true);
    m_editing = true;
    EditButton->setEnabled(false);
    MainPanel->setEnabled(true);
    // Showing the settings again after m_editing is set enables the instrument controls through
    // applyEditStates.
    showSettings();
}

bool TConfigForm::writeConfiguration(QString *error)
{
    // The record is refreshed before the edit so the write starts from its current values. error
    // must not be null.
    if (!m_scan->refresh() || !m_scan->edit()) {
        *error = m_scan->lastError();
        return false;
    }
    std::array<bool, 16> flags{};
    for (int n = 0; n < 16; ++n) {
        flags[size_t(n)] = FlagDBCB[size_t(n)]->isChecked();
        m_scan->setValue(f::flag(n), flags[size_t(n)]);
    }
    m_scan->setValue(f::Flags16, flags16Of(flags));
    m_scan->setValue(f::Location, LocationDBE->text());
    // The dereferences rely on the ranges being valid: Apply is enabled only then, and
    // ApplyButtonClick checks again first.
    m_scan->setValue(f::TimeStep, *storageIntervalOf(TimeStepDBE->text()));
    for (int n = 0; n < 4; ++n) {
        // Factors that are not offered keep their stored values.
        if (m_calShown[size_t(n)])
            m_scan->setValue(f::calibration(n + 1), *calibrationFactorOf(CalFacDBE[size_t(n)]->text()));
    }
    m_scan->setValue(f::WindSlave, WindSlaveDBCB->isChecked());
    const QString otherBits = m_scan->text(f::OtherBits);
    const bool seconds = SampleSecRB->isChecked();
    // Other Bits is rewritten only when sec/min changed. An option word it cannot rewrite cancels
    // the whole edit.
    if (seconds != engine::secondsInterval(otherBits)) {
        const std::optional<QString> rewritten = otherBitsWithSeconds(otherBits, seconds);
        if (!rewritten) {
            m_scan->cancel();
            *error = QStringLiteral("The sensor's option word is unknown (Other Bits \"%1\"); reload its configuration "
                                    "before changing sec/min")
                         .arg(otherBits);
            return false;
        }
        m_scan->setValue(f::OtherBits, *rewritten);
    }
    // The new connect step goes into the same post as the settings, so the request and its values
    // are written together.
    m_scan->setValue(f::ConnectStep, engine::step::ReconfigureStop);
    if (!m_scan->post()) {
        *error = m_scan->lastError();
        m_scan->cancel();
        return false;
    }
    // The alarm block is stored only after the post succeeds, only with the alarm on, and only
    // when the trigger text converts.
    if (FlagDBCB[12]->isChecked()) {
        if (const auto block = alarmBlockFor(AlarmTrigMaskEdit->text(), m_flag08))
            m_ctx.engine.setAlarmBlock(m_handle, *block);
    }
    return true;
}

void TConfigForm::ApplyButtonClick()
{
    // Checked again so the button state is current before it is relied on.
    checkRanges();
    if (!ApplyButton->isEnabled())
        return;
    QString error;
    if (!writeConfiguration(&error)) {
        prompt([&](services::Prompter &p) {
            p.warning(QStringLiteral("Couldn't send the new configuration:\r\n") + error);
            return 0;
        });
        return;
    }
    // The editor closes only after a successful write; after an error it stays open with the
    // edits.
    close();
}

// Writes only the connect step, shared by Cancel and UpDate. A failed post is cancelled, and its
// error is read afterwards for the warning.
bool TConfigForm::requestStep(int step)
{
    if (m_scan->refresh() && m_scan->edit()) {
        m_scan->setValue(f::ConnectStep, step);
        if (m_scan->post())
            return true;
        m_scan->cancel();
    }
    const QString why = m_scan->lastError();
    prompt([&](services::Prompter &p) {
        p.warning(QStringLiteral("Couldn't ask the sensor for its configuration:\r\n") + why);
        return 0;
    });
    return false;
}

void TConfigForm::CancelButtonClick()
{
    // Cancel sends the sensor back to ConnectStatus and closes only when that step was written.
    if (CancelButton->isEnabled() && requestStep(engine::step::ConnectStatus))
        close();
}

void TConfigForm::UpDateButtonClick()
{
    // UpDate asks for the whole description again from DescriptionStart, and closes only when that
    // was written.
    if (UpDateButton->isEnabled() && requestStep(engine::step::DescriptionStart))
        close();
}

void TConfigForm::OKButtonClick()
{
    close();
}

void TConfigForm::closeEvent(QCloseEvent *event)
{
    // Once closed, any further close is accepted at once without repeating the checks or writes.
    if (m_closed) {
        event->accept();
        return;
    }
    // m_closing keeps the focus-loss close in changeEvent from starting while the checks ask their
    // questions.
    m_closing = true;
    // Lookup edits are posted even when alertCloseCheck then refuses the close.
    postLookupEdits();
    if (!alertCloseCheck()) {
        m_closing = false;
        event->ignore();
        return;
    }
    // Ticking makes this sensor the wind master; unticking leaves the master as it was.
    if (!WindMasterCB->isHidden() && WindMasterCB->isChecked())
        m_ctx.engine.settings().setLine(store::SettingsList::kWindMasterLine, engine::liveHandleOf(m_handle));
    // A pending wind slave change of an idle sensor is kept, as the other scan edits are by Apply.
    if (m_editing && WindSlaveDBCB->isEnabled() && m_scan->refresh()
        && WindSlaveDBCB->isChecked() != m_scan->boolValue(f::WindSlave) && m_scan->edit()) {
        // Written only when the box differs from the freshly refreshed record, so an unchanged
        // Wind Slave posts nothing.
        m_scan->setValue(f::WindSlave, WindSlaveDBCB->isChecked());
        if (!m_scan->post()) {
            const QString why = m_scan->lastError();
            m_scan->cancel();
            prompt([&](services::Prompter &p) {
                p.warning(QStringLiteral("Couldn't save Wind Slave:\r\n") + why);
                return 0;
            });
        }
    }
    // The engine is resumed, the editor is marked closed and the timer stops, all before closed()
    // is emitted.
    setPaused(false);
    m_closed = true;
    Timer1->stop();
    emit closed();
    event->accept();
}

void TConfigForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fetching panel lies over the middle of the editor.
    FetchingPanel->adjustSize();
    // Centred: a 920-pixel-wide editor and a 300-pixel-wide panel put it at x = 310.
    FetchingPanel->move((width() - FetchingPanel->width()) / 2, (height() - FetchingPanel->height()) / 2);
    // Raised so it stays above the main panel.
    FetchingPanel->raise();
}

void TConfigForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the loss of activation by a visible window matters here.
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible())
        return;
    // Losing the focus closes the editor, but not to a question of its own, and not twice.
    QTimer::singleShot(0, this, [this] {
        if (!m_closing && !m_closed && m_promptDepth == 0 && !isActiveWindow() && !QApplication::activeModalWidget())
            close();
    });
}

} // namespace nimbal::comms
