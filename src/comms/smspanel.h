#pragma once

#include "alerts/alertrequests.h"
#include "store/datafolder.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QTimer;

namespace nimbal::alerts {
class SmsService;
}
namespace nimbal::services {
class Prompter;
}
namespace nimbal::shell {
class WarningCentre;
}

namespace nimbal::comms {

class LinkLabel;

// The web pages behind the account panel's links. Fixed here rather than in a settings file: they
// are the provider's and the maker's public pages, the same for every installation.
inline constexpr const char *kSmsAccountPage = "https://www.aql.com/sms/";
inline constexpr const char *kCorvanePrivacyPage = "https://www.corvane.com/privacy-policy/";
inline constexpr const char *kAqlPrivacyPage = "https://www.aql.com/privacy-policy/";

// The SMS panel of the comms window (SMSPanel): the gateway credit and when it was checked, the
// outcome of the last send (kept 10 s), and the account panel (SMSInfoPanel) with the user name,
// the masked password, the provider's links and what the account is for. It works the comms
// window's SmsService: the edits are the account the service sends with.
//
// The account panel floats over the comms window beside this panel, so it is a child of
// `overlayParent`; this panel takes it down with itself.
class SmsPanel : public QFrame
{
    Q_OBJECT
public:
    SmsPanel(alerts::SmsService &service, store::DataFolder folder, services::Prompter &prompter,
             QWidget *overlayParent, QWidget *parent = nullptr);
    ~SmsPanel() override;

    // Where ShowSMSStatus copies send outcomes; the comms window's warning window and log.
    void setWarningCentre(shell::WarningCentre *warnings);

    // The reading at comms-window creation: the settings file, else the defaults file with its
    // message boxes.
    void LoadSMSSettings();

    // The controls, by their names on the form.
    QLabel *CreditTitleLabel = nullptr;
    QLabel *CreditLabel = nullptr;
    QLabel *CreditValueLabel = nullptr;
    QLabel *CreditTimeLabel = nullptr;
    LinkLabel *CreditRefreshImage = nullptr;
    QTextEdit *SMSStatusMemo = nullptr;
    LinkLabel *SMSMoreOvcURL = nullptr;
    QFrame *SMSInfoPanel = nullptr;
    QLabel *SMSUsernameLabel = nullptr;
    QLineEdit *SMSUsernameEdit = nullptr;
    QLabel *SMSPasswordLabel = nullptr;
    QLineEdit *SMSPasswordEdit = nullptr;
    LinkLabel *AccountOvcURL = nullptr;
    LinkLabel *CorvanePrivacyOvcURL = nullptr;
    LinkLabel *AQLPrivacyOvcURL = nullptr;
    LinkLabel *SMSInfoCloseLabel = nullptr;
    QPlainTextEdit *SMSExplainMemo = nullptr;
    QPlainTextEdit *SMSPrivacyMemo = nullptr;
    QTimer *SMSStatusTimer = nullptr;
    QTimer *DelayStartTimer = nullptr;

    // Handlers, public so that the comms window and tests act as the operator and the timers.
    void ShowCredit(const QString &credit, const QString &time, bool quiet, const QString &error);
    void ShowSMSStatus(const QString &text);
    void SMSStatusTimerTimer();
    void SMSCheckCredit();
    void DelayStartTimerTimer();
    // Writes the account to the settings file unless that could lose one: not over a file that
    // could not be read, until the operator has edited the account.
    // False when writing failed (the failure is logged).
    bool SaveSMSSettings();
    void SMSMoreOvcURLClick();
    void SMSInfoCloseLabelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildInfoPanel(QWidget *overlayParent);
    void placeInfoPanel();
    void accountEdited();
    void openPage(const char *address);
    void reportFailure(const QString &text) const;

    alerts::SmsService &m_service;
    store::DataFolder m_folder;
    services::Prompter &m_prompter;
    QPointer<shell::WarningCentre> m_warnings;
    QPointer<QFrame> m_infoPanel; // SMSInfoPanel, which lives on the overlay parent
    bool m_accountToKeep = false;
};

} // namespace nimbal::comms
