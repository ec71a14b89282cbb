#pragma once

#include "comms/commsviewrules.h"
#include "links/linkfactory.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace nimbal::shell {
class TControlPanelForm;
} // namespace nimbal::shell

namespace nimbal::services {
class Prompter;
} // namespace nimbal::services

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::protocol {
class Link;
}

namespace nimbal::engine {
class AutoDialer;
class CommsCommands;
struct CommandResult;
class TelemetryEngine;
} // namespace nimbal::engine

namespace nimbal::alerts {
class SmsService;
} // namespace nimbal::alerts

namespace nimbal::comms {

class SmsPanel;
class TModemStatusForm;
class TPhoneForm;
class TConfigForm;
class TProgramForm;

// The comms window: the operator's console over the telemetry engine, which it owns for the
// whole comms session. It shows one sensor at a time, the one selected in the lookup table, with
// its live scan record, setup labels and current sample, and offers the commands that ask the
// engine to act on that sensor. A command only writes the wanted Connect Step into the scan
// record (through the engine's command functions); the engine acts on its next visit.
//
// The window itself is never shown: the main window docks its CommsAllPanel into the Comms tab.
class TTelemetryForm : public QWidget
{
    Q_OBJECT
public:
    TTelemetryForm(shell::TControlPanelForm &window, store::TableStore &store, QWidget *parent = nullptr);
    ~TTelemetryForm() override;

    // CommsStart: hands the link made for `request` (links/linkfactory.h) to the engine, starts
    // it and shows the selected sensor. False (with *error) when comms cannot start; the window is
    // then left closed.
    [[nodiscard]] bool commsStart(std::unique_ptr<links::Link> link, const links::LinkRequest &request,
                                  QString *error = nullptr);

    // The close request: asks the operator in serial mode and may refuse. True when comms are
    // closed afterwards; false with *errorClass/*errorText when closing failed.
    [[nodiscard]] bool requestClose(QString *errorClass = nullptr, QString *errorText = nullptr);
    [[nodiscard]] bool isCommsOpen() const { return m_open; }

    [[nodiscard]] engine::TelemetryEngine &engine() { return *m_engine; }

    // The SMS gateway of this comms session: the account of the SMS panel, the calls the alert
    // rules and the configuration editor make. Lives as long as the window.
    [[nodiscard]] alerts::SmsService &smsService() { return *m_smsService; }
    // The SMS panel while it exists (the main window may take the panel down first).
    [[nodiscard]] SmsPanel *smsPanel() const;

    // Selects the first lookup record whose handle begins with handlePrefix and shows it.
    void showSensorWithHandle(const QString &handlePrefix);

    // The controls, by their names on the form.
    QWidget *CommsAllPanel = nullptr;
    QWidget *SensorDBN = nullptr;
    QToolButton *SensorFirstButton = nullptr;
    QToolButton *SensorPriorButton = nullptr;
    QToolButton *SensorNextButton = nullptr;
    QToolButton *SensorLastButton = nullptr;
    QLineEdit *SensorDBE = nullptr;
    QLineEdit *SerialNoDBE = nullptr;
    QWidget *IPPanel = nullptr;
    QLineEdit *IPHostDBEdit = nullptr;
    QLineEdit *IPPortDBEdit = nullptr;
    QLabel *BaudLabel = nullptr;
    QLabel *GlobalTXSL = nullptr;
    QLabel *GlobalRXSL = nullptr;
    QLabel *TimeLabel = nullptr;
    QPushButton *HelpButton = nullptr;
    QLabel *MessageLabel = nullptr;

    QPushButton *StartAllButton = nullptr;
    QPushButton *StopAllButton = nullptr;
    QPushButton *UpLoadAllButton = nullptr;
    QCheckBox *ReloadConfigCB = nullptr;
    QPushButton *ConnectButton = nullptr;
    QPushButton *SetupButton = nullptr;
    QPushButton *StartButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *UploadButton = nullptr;
    QPushButton *NotesButton = nullptr;
    QGroupBox *ProgramDBRG = nullptr;
    QButtonGroup *m_programGroup = nullptr;
    QPushButton *ProgramButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QPushButton *EraseButton = nullptr;
    QPushButton *OffLineStartButton = nullptr;
    QPushButton *OffLineViewButton = nullptr;
    QPushButton *AltViewButton = nullptr;

    QPushButton *AutoDialButton = nullptr;
    QCheckBox *HoldConnCB = nullptr;
    QCheckBox *ForceAutodialCB = nullptr;
    QPushButton *PhoneBookButton = nullptr;
    QPushButton *ManuDialButton = nullptr;
    QPushButton *HangUpButton = nullptr;
    QWidget *SMSPanel = nullptr;
    QWidget *SMSInfoPanel = nullptr;

    QCheckBox *ConnectedDBCB = nullptr;
    QCheckBox *SamplingDBCB = nullptr;
    QCheckBox *UpLoadingDBCB = nullptr;
    QLabel *RunNumDBE = nullptr;

    QGroupBox *ResultsPanel = nullptr;
    std::array<QLabel *, 8> ParamDBT{};   // Param1DBT … Param8DBT
    std::array<QLabel *, 8> LParamDBE{};  // LParam1DBE … LParam8DBE
    std::array<QLabel *, 8> AverageDBE{}; // Average1DBE … Average8DBE
    QLabel *LocationDBE = nullptr;
    QLabel *FolderDBE = nullptr;
    QLabel *StartDBE = nullptr;
    QLabel *UserNotesLabel = nullptr;
    QPlainTextEdit *UserNotesDBM = nullptr;

    QGroupBox *ErrorGB = nullptr;
    std::array<QLabel *, 8> ErrorDBT{};     // Error1DBT … Error8DBT
    std::array<QCheckBox *, 8> ErrorDBCB{}; // Error1DBCB … Error8DBCB
    QCheckBox *OffLineDBCB = nullptr;

    QGroupBox *HouseParamGB = nullptr;
    std::array<QLabel *, 4> HouseDBT{}; // House1DBT … House4DBT
    std::array<QLabel *, 4> HouseDBE{}; // House1DBE … House4DBE
    QLabel *ServicedDBT = nullptr;

    QPlainTextEdit *TraceMemo = nullptr;

    // Event handlers, public so that the setup panel, the demo and tests act as the operator.
    void ConnectButtonClick();
    void SetupButtonClick();
    void StartButtonClick();
    void StartAllButtonClick();
    void StopButtonClick();
    void StopAllButtonClick();
    void UploadButtonClick();
    void UpLoadAllButtonClick();
    void EraseButtonClick();
    void RemoveButtonClick();
    void OffLineStartButtonClick();
    void OffLineViewButtonClick();
    void AltViewButtonClick();
    void NotesButtonClick();
    void ProgramButtonClick();
    void ProgramDBRGClick(const QString &program);
    void ReloadConfigCBClick();
    void HelpButtonClick();
    void BaudLabelDblClick();
    // Dialling (only with a modem named in settings line 14).
    void AutoDialButtonClick();
    void ManuDialButtonClick();
    void HangUpButtonClick();
    void PhoneBookButtonClick();
    // The modem status window and the phone directory while they are open.
    [[nodiscard]] TModemStatusForm *modemStatusForm() const;
    [[nodiscard]] TPhoneForm *phoneForm() const;
    // The session's dialer; nullptr without a modem.
    [[nodiscard]] engine::AutoDialer *dialer() const;

    // ShowSensor: after the lookup record changed or the navigator was used.
    void ShowSensor();
    // ConnectDefault: Connect is the default button (Enter presses it) exactly while it is
    // visible and enabled and the host or the port edit has the focus.
    void ConnectDefault();

    // A field of the live record on show as the window writes it (alarms by the channel's unit
    // picture, calibrations, service date, wind minimum, RUNNUM); empty when none is shown.
    [[nodiscard]] QString displayText(const QString &scanField) const;

    // The window's MoreView flag (which four offline readings the status box shows).
    [[nodiscard]] bool moreView() const { return m_moreView; }
    // The control states the rules gave for the record on show.
    [[nodiscard]] const ControlStates &controlStates() const { return m_states; }
    // The programme window while it is open (Edit opens it; closing releases it).
    [[nodiscard]] TProgramForm *programForm() const;
    // The configuration editor while it is open (Config opens it; it frees itself on closing).
    [[nodiscard]] TConfigForm *configForm() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWidgets();
    QWidget *buildSensorBar();
    QWidget *buildCommandPanel();
    QWidget *buildStatePanel();
    QGroupBox *buildResultsPanel();
    QGroupBox *buildErrorBox();
    QGroupBox *buildStatusBox();
    void connectEngine();
    void connectDialer();
    // Enables the dial controls by the state of the call; hides them without a modem.
    void updateDialControls();
    // The modem device: the one named in line 14 when the port map knows it, else asked for.
    [[nodiscard]] bool chooseModemDevice();
    void restoreLineCaption();

    // Bindings: each re-reads its record and fills its controls.
    void showLookupRecord();
    void showScanRecord();
    void showSetupLabels();
    [[nodiscard]] bool setupRecordShown() const;
    void showSampleRecord();
    void applyRules(const ControlStates &states);
    void fillStatusBox();
    void LukupDSDataChange();
    void ScanDSDataChange();
    void applyLookupRules();
    void postLookupField(const QString &field, const QVariant &value);
    void ipEditReturnPressed(const QString &field, const QString &text);
    void saveUserNotes();
    // Runs one of the engine's commands for the selected sensor and shows the outcome.
    void runCommand(const std::function<engine::CommandResult(engine::CommsCommands &, const QString &)> &command);

    [[nodiscard]] QString selectedSensorHandle() const;
    [[nodiscard]] QString liveHandle() const;
    [[nodiscard]] bool liveRecordShown() const;
    [[nodiscard]] bool positionScanOnLive();
    void closeCursors();

    shell::TControlPanelForm &m_window;
    services::Prompter &m_prompter;
    store::TableStore &m_store;
    std::unique_ptr<engine::TelemetryEngine> m_engine;
    alerts::SmsService *m_smsService = nullptr; // child of this window
    QPointer<SmsPanel> m_smsPanel;

    // The displayed records, separate from the engine's own cursors.
    std::unique_ptr<store::Cursor> LukupTable;
    std::unique_ptr<store::Cursor> SetupTable;
    std::unique_ptr<store::Cursor> ScanTable;
    std::unique_ptr<store::Cursor> SamplTable;

    QPointer<QWidget> m_panel; // CommsAllPanel, which the main window may free first
    QPointer<TProgramForm> m_programForm;
    QPointer<engine::AutoDialer> m_dialer;
    QPointer<TModemStatusForm> m_statusForm;
    QPointer<TPhoneForm> m_phoneForm;
    QPointer<TConfigForm> m_configForm;
    ControlStates m_states;
    bool m_open = false;
    bool m_internet = false;
    bool m_moreView = false;
    bool m_lookupRulesBusy = false;
    QVariantMap m_lookupSeen; // ruled fields of the current lookup record as last seen
};

} // namespace nimbal::comms
