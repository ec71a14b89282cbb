// The comms window's commands. Those that ask the engine for something go through the engine's
// command functions, which the headless runner shares; the window only picks the sensor, shows
// what came of it and resets its own view state. Edit opens the programme window; Config opens
// the configuration editor.

#include "comms/telemetryform.h"

#include "comms/commsrequests.h"
#include "comms/configform.h"
#include "comms/programform.h"
#include "engine/commscommands.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "services/prompter.h"
#include "services/registryvalues.h"
#include "shell/controlpanelform.h"
#include "shell/manual.h"
#include "store/cursor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace nimbal::comms {

namespace f = engine::field;

void TTelemetryForm::runCommand(
    const std::function<engine::CommandResult(engine::CommsCommands &, const QString &)> &command)
{
    if (!m_open)
        return;
    saveUserNotes();
    engine::CommsCommands commands(*m_engine);
    const engine::CommandResult result = command(commands, selectedSensorHandle());
    // The scan cursor heard of the change already; the lookup record may have changed too.
    showLookupRecord();
    ShowSensor();
    if (!result.done)
        MessageLabel->setText(result.message);
}

void TTelemetryForm::ConnectButtonClick()
{
    if (!LukupTable || !LukupTable->hasRecord())
        return;
    m_moreView = false;
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.connectSensor(handle); });
}

void TTelemetryForm::SetupButtonClick()
{
    if (!liveRecordShown())
        return;
    QString error;
    const bool reread = requestConfigReload(*m_engine, selectedSensorHandle(), ReloadConfigCB->isEnabled(),
                                            ReloadConfigCB->isChecked(), &error);
    if (!reread && !error.isEmpty())
        MessageLabel->setText(error);
    if (m_configForm) {
        m_configForm->raise();
        m_configForm->activateWindow();
        return;
    }
    m_configForm = new TConfigForm({*m_engine, m_prompter, m_window.dataFolder(), m_smsService}, selectedSensorHandle(),
                                   this);
    // The comms window stays on this sensor while its configuration is open.
    SensorDBN->setEnabled(false);
    connect(m_configForm, &TConfigForm::closed, this, [this] { SensorDBN->setEnabled(true); });
    connect(m_configForm, &QObject::destroyed, this, [this] { SensorDBN->setEnabled(true); });
    m_configForm->show();
    m_configForm->raise();
    m_configForm->activateWindow();
}

TConfigForm *TTelemetryForm::configForm() const
{
    return m_configForm.data();
}

void TTelemetryForm::StartButtonClick()
{
    runCommand([this](engine::CommsCommands &c, const QString &handle) { return c.startOnline(handle, m_prompter); });
}

void TTelemetryForm::StartAllButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &) { return c.startAll(); });
}

void TTelemetryForm::StopButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.stop(handle); });
}

void TTelemetryForm::StopAllButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &) { return c.stopAll(); });
}

void TTelemetryForm::UploadButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.upload(handle); });
}

void TTelemetryForm::UpLoadAllButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &) { return c.getAll(); });
}

void TTelemetryForm::EraseButtonClick()
{
    runCommand([this](engine::CommsCommands &c, const QString &handle) { return c.erase(handle, m_prompter); });
}

void TTelemetryForm::RemoveButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.remove(handle); });
}

void TTelemetryForm::OffLineStartButtonClick()
{
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.startOffline(handle); });
}

void TTelemetryForm::OffLineViewButtonClick()
{
    // The status box shows Latest 1-4 again, whichever view comes next.
    m_moreView = false;
    runCommand([](engine::CommsCommands &c, const QString &handle) { return c.view(handle); });
}

void TTelemetryForm::AltViewButtonClick()
{
    if (!liveRecordShown())
        return;
    // Only the labels and values change; the rules pick the four by MoreView.
    m_moreView = !m_moreView;
    showScanRecord();
}

void TTelemetryForm::NotesButtonClick()
{
    const bool show = UserNotesDBM->isHidden();
    if (!show)
        saveUserNotes();
    UserNotesDBM->setVisible(show);
    UserNotesLabel->setVisible(show);
    if (show)
        UserNotesDBM->setFocus();
}

void TTelemetryForm::ProgramDBRGClick(const QString &program)
{
    if (!liveRecordShown() || program.isEmpty() || ScanTable->text(f::Program).trimmed() == program)
        return;
    if (ScanTable->edit()) {
        ScanTable->setValue(f::Program, program);
        if (!ScanTable->post()) {
            const QString why = ScanTable->lastError();
            ScanTable->cancel();
            m_prompter.warning(QStringLiteral("Couldn't save the sampling program:\r\n") + why);
        }
    }
    showScanRecord();
}

TProgramForm *TTelemetryForm::programForm() const
{
    return m_programForm.data();
}

void TTelemetryForm::ProgramButtonClick()
{
    // One programme window serves every sensor: a second Edit brings the open one forward.
    if (!m_programForm)
        m_programForm = new TProgramForm(m_store, m_window.dataFolder(), m_prompter, this);
    m_programForm->show();
    m_programForm->raise();
    m_programForm->activateWindow();
}

void TTelemetryForm::ReloadConfigCBClick()
{
    const bool on = ReloadConfigCB->isChecked();
    services::RegistryValues().setValue(services::RegistryValues::Flag::ReloadConfig, on);
    m_engine->setReloadConfig(on);
}

void TTelemetryForm::HelpButtonClick()
{
    (void)shell::openManual(m_window.dataFolder(), m_prompter);
}

} // namespace nimbal::comms
