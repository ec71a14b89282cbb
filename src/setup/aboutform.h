#pragma once

#include "setup/addsensordialog.h"
#include "setup/autostart.h"
#include "setup/commshost.h"
#include "setup/portreplies.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace nimbal::services {
class Prompter;
class RegistryValues;
} // namespace nimbal::services

namespace nimbal::shell {
class TControlPanelForm;
} // namespace nimbal::shell

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::setup {

// The connection setup panel: how the PC reaches its sensors (a serial port and link speed, or
// internet mode), opening and closing the comms window, the known sensors with their auto-dial
// mode, the modem and a few start-up choices. Its GeneralPanel and SensorsPanel are docked into
// the main window's Setup tab, its ModemPanel above them.
class TAboutForm : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Creates the comms window; without one, opening comms fails ("Couldn't open comms").
        CommsFactory commsFactory;
        // The port numbers and devices (explicit entries of the user's settings, then the
        // system's ports) unless replaced.
        std::function<links::PortMap()> portMap;
        // The address and name of a new sensor; the TAddSensorDialog unless replaced.
        std::function<std::optional<NewSensor>(QWidget *parent)> newSensor;
        // Where "Start on boot" writes its entry.
        AutoStartEntry autoStart;
        // The program that "Start on boot" starts; this program unless given.
        QString programPath;
        // Whether the comms factory can open internet mode; without it "Use internet" stays
        // disabled.
        bool internetAvailable = false;
        std::chrono::milliseconds housekeepingInterval{60000};
        std::chrono::milliseconds connectOnStartDelay{440};
        // The device search's tick; the classic 55 ms unless a test shortens it.
        std::optional<std::chrono::milliseconds> probeTick;
    };

    // Upgrades the lookup table, reads the settings and the remembered choices and starts the
    // StartupTimer. The form is a child of the main window; its panels are docked there.
    TAboutForm(shell::TControlPanelForm &window, store::TableStore &store, Options options);
    ~TAboutForm() override;

    QWidget *GeneralPanel = nullptr;
    QWidget *SensorsPanel = nullptr;
    QWidget *ModemPanel = nullptr;

    [[nodiscard]] const TPortsReplies &portsReplies() const { return m_replies; }
    [[nodiscard]] bool commsWindowOpen() const { return m_session != nullptr; }
    [[nodiscard]] CommsSession *commsSession() const { return m_session.get(); }

    // Whether a device search is still listening on the ports.
    [[nodiscard]] bool checkingPorts() const { return m_search != nullptr; }

    // Event handlers, public so that the main window, the demo and tests act as the operator.
    // A port check with "Look for devices" listens on the ports for a while on the event loop;
    // portCheckFinished() tells when the list is filled. Without it the list is filled at once.
    void CheckPortButtonClick();
    void UpdatePorts();
    void UpdateInsts();
    void PortsRGClick(int index);
    // speed: 0 "Telemetry (1200)", 1 "PC Link (9600)"
    void LinkRGClick(int speed);
    void ReconButtonClick();
    void DisconButtonClick();
    void InternetCBClick(bool ticked);
    void StartOnBootCBClick(bool ticked);
    void StartupTimerTimer();
    void AdvanButtonClick();
    void Panel2Click();
    void SaveSettingsButtonClick();
    void SelModemButtonClick();
    // The modem's init string (sent after ATZ), kept with the per-user values.
    void SetModemButtonClick();
    void AddSensorButtonClick();
    void DeleteSensorButtonClick();
    void HelpButtonClick();
    // The auto-dial choices: "Direct", "PC Link" or "Telemetry".
    void chooseMode(const QString &mode);
    // Selects a lookup record by its handle in the sensor list.
    bool selectSensor(const QString &handle);
    void ControlsUpdate(bool commsOpen, bool internet, bool openFailed);

    // The comms window's close, as the main window asks for it when it closes itself.
    bool closeComms();

signals:
    void portCheckFinished();

private:
    // The port check, then `then` once the list is filled.
    void runPortCheck(std::function<void()> then);
    void finishPortCheck();
    void connectOnStart();
    void buildGeneralPanel();
    void buildSensorsPanel();
    void buildModemPanel();
    void readStartState();
    void fillPortList(const TPortsReplies &replies, bool deviceSearch, const QString &caption);
    void clearSpeedChoice();
    [[nodiscard]] int chosenPortIndex() const;
    [[nodiscard]] int chosenSpeed() const;
    [[nodiscard]] bool modemPanelHidden() const;
    [[nodiscard]] bool internetOn() const;
    bool openComms(bool internet);
    bool closeCommsWindow(CommsSession::CloseError *error);
    void reloadSensorList();
    void showCurrentSensor();
    void showMode(const QString &mode);
    void postLookupField(const QString &field, const QVariant &value);
    void showResultLine(const QString &text);
    void setInternetFrameColour(bool ticked);

    shell::TControlPanelForm &m_window;
    store::TableStore &m_store;
    services::Prompter &m_prompter;
    Options m_options;
    std::unique_ptr<services::RegistryValues> m_registry;
    std::unique_ptr<store::Cursor> m_lookup;
    QString m_lookupError; // why the lookup table could not be opened; empty when it is open
    std::unique_ptr<CommsSession> m_session;
    links::PortMap m_portMap;
    TPortsReplies m_replies;
    std::unique_ptr<links::LookForDevices> m_search;
    std::function<void()> m_afterPortCheck;
    bool m_deviceSearch = false;
    bool m_openFailed = false;
    int m_portNumber = 0; // settings line 3 when the panel was created
    bool m_showingSensor = false;

    // General panel
    QGroupBox *PortsRG = nullptr;
    QListWidget *PortsList = nullptr;
    QGroupBox *LinkRG = nullptr;
    QButtonGroup *LinkGroup = nullptr;
    QRadioButton *LinkTelemetryRB = nullptr;
    QRadioButton *LinkPCLinkRB = nullptr;
    QPushButton *CheckPortButton = nullptr;
    QCheckBox *LookInstCB = nullptr;
    QLabel *NoComLabel = nullptr;
    QPushButton *ReconButton = nullptr;
    QPushButton *DisconButton = nullptr;
    QLabel *ConnLabel = nullptr;
    QFrame *InternetFrame = nullptr;
    QCheckBox *InternetCB = nullptr;
    QCheckBox *ModemPromptCB = nullptr;
    QCheckBox *StartupConnectCB = nullptr;
    QCheckBox *StartOnBootCB = nullptr;
    QPushButton *AdvanButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QTimer *StartupTimer = nullptr;
    QTimer *LabelVisTimer = nullptr;

    // Sensors panel
    QTableWidget *SensorGrid = nullptr;
    QLabel *SensorsCoverLabel = nullptr; // also says why the sensor list could not be opened
    QPushButton *AddSensorButton = nullptr;
    QPushButton *DeleteSensorButton = nullptr;
    QLabel *ResultLabel = nullptr;
    QGroupBox *AutodialGB = nullptr;
    QGroupBox *PhoneModeDBRG = nullptr;
    QButtonGroup *PhoneModeGroup = nullptr;
    QRadioButton *ADOffRB = nullptr;
    QRadioButton *ADOnRB = nullptr;
    QRadioButton *ADPCLinkRB = nullptr;
    QRadioButton *ADTelemetryRB = nullptr;
    QLineEdit *PhoneDBE = nullptr;

    // Modem panel
    QLabel *ModemLabel = nullptr;
    QPushButton *SelModemButton = nullptr;
    QPushButton *SetModemButton = nullptr;
    QPushButton *Panel2 = nullptr;
    QPushButton *SaveSettingsButton = nullptr;
};

} // namespace nimbal::setup
