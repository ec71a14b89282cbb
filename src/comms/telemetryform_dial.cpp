// The comms window's dial controls: auto-dial, hold, force autodial, the phone directory, manual
// dial and hang-up, the modem status window and the captions during a call.
#include "comms/commscaption.h"
#include "comms/modemstatusform.h"
#include "comms/phoneform.h"
#include "comms/telemetryform.h"
#include "engine/autodialer.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "links/linkfactory.h"
#include "links/modemlink.h"
#include "links/portmap.h"
#include "services/prompter.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/settingslist.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace nimbal::comms {

namespace f = engine::field;

engine::AutoDialer *TTelemetryForm::dialer() const
{
    return m_dialer;
}

TModemStatusForm *TTelemetryForm::modemStatusForm() const
{
    return m_statusForm;
}

TPhoneForm *TTelemetryForm::phoneForm() const
{
    return m_phoneForm;
}

// Wires the dialer's signals into this window; each call adds a further set of Qt connections, so
// it is meant to run once per dialer. It ends with Hold unticked and disabled, and only
// AutoDialButtonClick enables it again.
void TTelemetryForm::connectDialer()
{
    engine::AutoDialer *d = m_dialer;
    // Modem flags decide both the dial buttons and the sensor panel, so any dialer state change
    // refreshes both.
    connect(d, &engine::AutoDialer::stateChanged, this, [this] {
        updateDialControls();
        ShowSensor();
    });
    connect(d, &engine::AutoDialer::callPlaced, this, [this](const QString &title, const QString &baudLabel) {
        setWindowTitle(title);
        BaudLabel->setText(baudLabel);
    });
    // A close request with no status window does nothing; an open request creates the window once,
    // parented to this form, and starts it again on every later request.
    connect(d, &engine::AutoDialer::statusWindowWanted, this, [this](bool open) {
        if (!open) {
            if (m_statusForm)
                m_statusForm->close();
            return;
        }
        if (!m_statusForm)
            m_statusForm = new TModemStatusForm(*m_dialer, this);
        m_statusForm->start();
    });
    // Once the direct port is back no call is held, so Hold is cleared and disabled and the
    // captions return to those of the direct line.
    connect(d, &engine::AutoDialer::directPortReopened, this, [this] {
        HoldConnCB->setChecked(false);
        HoldConnCB->setEnabled(false);
        restoreLineCaption();
        updateDialControls();
    });
    // "Force autodial" is unticked by the minute pass that acts on it.
    connect(m_engine.get(), &engine::TelemetryEngine::timeText, this, [this] {
        // The engine's flag is copied on each time tick, and the box is set only when the two
        // differ.
        if (ForceAutodialCB->isChecked() != m_engine->forceAutodial())
            ForceAutodialCB->setChecked(m_engine->forceAutodial());
    });
    HoldConnCB->setChecked(false);
    HoldConnCB->setEnabled(false);
}

// Rebuilds the direct-line captions from the settings list: the link-speed line picks the speed
// label and modem caption, and the title names the port line and the modem line, e.g. "<caption>
// [COM3] or <modem>" when the port line holds 3.
void TTelemetryForm::restoreLineCaption()
{
    const store::SettingsList &settings = m_window.settingsList();
    const LineCaptions speed = lineCaptionsFor(settings.line(store::SettingsList::kLinkSpeedLine));
    BaudLabel->setText(speed.speedLabel);
    setWindowTitle(speed.modemCaption + QStringLiteral(" [COM") + settings.line(store::SettingsList::kPortLine)
                   + QStringLiteral("] or ") + settings.line(store::SettingsList::kModemLine));
}

// Without a dialer the four modem-only controls are hidden and nothing else changes. With one, a
// call counts as on when the busy, auto-dial or manual-call flag or the dialer's own in-progress
// flag is set; dialling and directory controls are then disabled and only Hang up is enabled.
void TTelemetryForm::updateDialControls()
{
    const bool modem = m_dialer;
    for (QWidget *w : std::initializer_list<QWidget *>{ForceAutodialCB, PhoneBookButton, ManuDialButton, HangUpButton})
        w->setVisible(modem);
    if (!modem)
        return;
    const engine::ModemState &flags = m_engine->modem();
    const bool callOn = flags.busy || flags.autoDialCallActive || flags.manualCallActive || m_dialer->callInProgress();
    PhoneBookButton->setEnabled(!callOn);
    // Manual dialling also needs a non-blank number, which a choice in the phone directory
    // supplies.
    ManuDialButton->setEnabled(!callOn && !m_dialer->numberToDial().trimmed().isEmpty());
    HangUpButton->setEnabled(callOn);
    AutoDialButton->setEnabled(!callOn);
    // Connect is only ever narrowed here: it is disabled while the modem is busy but never enabled
    // again by this method.
    ConnectButton->setEnabled(ConnectButton->isEnabled() && !flags.busy);
}

// True at once when the modem link already has a device. Otherwise the user is asked for a modem
// name; a cancel, or a name the port map turns into no path, returns false and changes nothing,
// and only a found path is stored both as the settings' modem line and as the modem's device.
bool TTelemetryForm::chooseModemDevice()
{
    if (!m_dialer)
        return false;
    auto *link = qobject_cast<links::ModemLink *>(m_engine->link());
    if (!link)
        return false;
    if (!link->modem().device().isEmpty())
        return true;
    store::SettingsList &settings = m_window.settingsList();
    const auto chosen = m_prompter.inputText(QStringLiteral("Select modem"),
                                             QStringLiteral("Modem device (for example /dev/ttyUSB0):"),
                                             settings.line(store::SettingsList::kModemLine));
    if (!chosen)
        return false;
    QSettings registry(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
    const QString path = links::modemDevicePath(chosen->trimmed(), links::PortMap::fromSettings(registry));
    if (path.isEmpty()) {
        MessageLabel->setText(QStringLiteral("No modem device \"%1\"").arg(chosen->trimmed()));
        return false;
    }
    settings.setLine(store::SettingsList::kModemLine, chosen->trimmed());
    link->modem().setDevice(path);
    return true;
}

void TTelemetryForm::AutoDialButtonClick()
{
    if (!chooseModemDevice())
        return;
    HoldConnCB->setEnabled(true);
    HoldConnCB->setChecked(false);
    // With no live record shown, or a sensor not connected, the ordinary connect path runs instead
    // of marking a call.
    if (!liveRecordShown() || !ScanTable->boolValue(f::Connected)) {
        ConnectButtonClick(); // a dialled sensor's live record starts with a call requested
        return;
    }
    if (!ScanTable->edit())
        return;
    // Marking the shown scan record CallRequested is all this does; no call is placed from here,
    // and a failed post is cancelled with its error shown.
    ScanTable->setValue(f::AutoDialState, engine::autodial::CallRequested);
    if (!ScanTable->post()) {
        MessageLabel->setText(ScanTable->lastError());
        ScanTable->cancel();
    }
}

void TTelemetryForm::ManuDialButtonClick()
{
    if (!m_dialer || !chooseModemDevice())
        return;
    // These are disabled before dialling so they are off even when manualDial refuses;
    // updateDialControls then enables Directory and Dial again if no call started, but Connect
    // stays off because that method never enables it.
    ConnectButton->setEnabled(false);
    PhoneBookButton->setEnabled(false);
    ManuDialButton->setEnabled(false);
    QString error;
    if (!m_dialer->manualDial(&error))
        MessageLabel->setText(error);
    updateDialControls();
}

void TTelemetryForm::HangUpButtonClick()
{
    if (m_dialer)
        m_dialer->hangUp();
}

// Only one directory window exists at a time. The form is kept only after it opens; a failed open
// deletes it and warns. A chosen number becomes the dialer's number to dial, ignored if the dialer
// has gone.
void TTelemetryForm::PhoneBookButtonClick()
{
    if (!m_dialer)
        return;
    if (m_phoneForm) {
        m_phoneForm->raise();
        return;
    }
    auto *form = new TPhoneForm(m_store, this);
    connect(form, &TPhoneForm::numberChosen, this, [this](const QString &number) {
        if (!m_dialer)
            return;
        m_dialer->setNumberToDial(number);
        updateDialControls();
    });
    QString error;
    if (!form->open(&error)) {
        m_prompter.warning(QStringLiteral("Cannot open the phone directory:\r\n") + error);
        delete form;
        return;
    }
    m_phoneForm = form;
    form->show();
}

} // namespace nimbal::comms
