/*
 * Builds and runs the SMS panel of the comms window: a credit line with a refresh link, a status
 * box that empties itself ten seconds after each report, and a floating account panel opened by
 * the "more" link. The service's creditReport and sendReport signals feed ShowCredit and
 * ShowSMSStatus. Every keystroke in the username or password edit goes into the service's account
 * and marks it for saving. LoadSMSSettings must fill the edits before DelayStartTimer fires,
 * because the delayed credit check runs only when both edits hold text. The account is written
 * when the account panel closes and again when the comms window closes.
 */
#include "comms/smspanel.h"

#include "alerts/settingsfiles.h"
#include "alerts/smsaccountfiles.h"
#include "alerts/smsservice.h"
#include "common/datetimetext.h"
#include "comms/linklabel.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "services/version.h"
#include "shell/warningcentre.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSmsPanel, "nimbal.comms.sms")

namespace nimbal::comms {

namespace {

// Both ShowCredit and ShowSMSStatus stop and restart the status timer, so the box empties this
// long after the latest report, not the first.
constexpr int kStatusShownMs = 10'000;
// Delay before the first automatic credit check; the comms window starts the timer only after
// LoadSMSSettings has filled the edits.
constexpr int kStartDelayMs = 100;
// The link's own text is its open/closed state: SMSMoreOvcURLClick compares it with kMoreText, so
// the two texts must stay different.
const QString kMoreText = QStringLiteral("  < + more");
const QString kCloseText = QStringLiteral("  > close");

// readOnlyText joins these with newlines. The empty string gives a blank line between the two
// paragraphs and also counts towards the block's height.
const QStringList kExplainLines = {
    QStringLiteral("SMS alerts can be sent from "),
    QStringLiteral("Nimbal for online (live) sampling if "),
    QStringLiteral("an account is set up with the "),
    QStringLiteral("provider AQL."),
    QString(),
    QStringLiteral("Adjust alarm details by clicking "),
    QStringLiteral("Config. Email alerts do not need "),
    QStringLiteral("an account or credits."),
};
const QStringList kPrivacyLines = {
    QStringLiteral("NimbalWeb stores your AQL login "),
    QStringLiteral("details on your computer, and sends "),
    QStringLiteral("these when you check credit or send "),
    QStringLiteral("an alert (along with message details "),
    QStringLiteral("and recipients)."),
};

// Gives the object a name so tests and the form code can find it by name. It returns the same
// pointer so that creating and naming fit in one expression.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// Builds a frameless, read-only text block sized to its lines. The width is the widest line plus
// 16 px, and the height is line spacing times line count plus 12. For example, the eight explain
// lines at 15 px spacing get 8 * 15 + 12 = 132 px.
QPlainTextEdit *readOnlyText(const char *name, const QStringList &lines, QWidget *parent)
{
    auto *memo = named(new QPlainTextEdit(parent), name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // No horizontal bar is needed, since the minimum width set below already fits the widest line.
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setFrameShape(QFrame::NoFrame);
    // Text on the panel, not an edit box.
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    memo->setPalette(palette);
    const QFontMetrics fm(memo->font());
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    memo->setMinimumWidth(widest + 16);
    memo->setFixedHeight(fm.lineSpacing() * int(lines.size()) + 12);
    return memo;
}

} // namespace

SmsPanel::SmsPanel(alerts::SmsService &service, store::DataFolder folder, services::Prompter &prompter,
                   QWidget *overlayParent, QWidget *parent)
    : QFrame(parent)
    , m_service(service)
    , m_folder(std::move(folder))
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("SMSPanel"));
    setFrameShape(QFrame::StyledPanel);

    CreditTitleLabel = named(new QLabel(QStringLiteral("SMS alerts"), this), "CreditTitleLabel");
    QFont bold = CreditTitleLabel->font();
    bold.setBold(true);
    CreditTitleLabel->setFont(bold);
    SMSMoreOvcURL = named(new LinkLabel(kMoreText, this), "SMSMoreOvcURL");
    SMSMoreOvcURL->setToolTip(QStringLiteral("SMS account information"));
    CreditLabel = named(new QLabel(QStringLiteral("Credit"), this), "CreditLabel");
    CreditValueLabel = named(new QLabel(QStringLiteral("--"), this), "CreditValueLabel");
    CreditValueLabel->setFont(bold);
    CreditValueLabel->setMinimumWidth(40);
    CreditTimeLabel = named(new QLabel(this), "CreditTimeLabel");
    CreditRefreshImage = named(new LinkLabel(QString(), this, false), "CreditRefreshImage");
    CreditRefreshImage->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(16, 16));
    CreditRefreshImage->setToolTip(QStringLiteral("Refresh"));
    SMSStatusMemo = named(new QTextEdit(this), "SMSStatusMemo");
    SMSStatusMemo->setReadOnly(true);
    SMSStatusMemo->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // Room for two lines of status text plus 12 px for the frame and margins.
    SMSStatusMemo->setFixedHeight(QFontMetrics(SMSStatusMemo->font()).lineSpacing() * 2 + 12);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(6, 4, 6, 6);
    col->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->addWidget(CreditTitleLabel);
    title->addStretch(1);
    title->addWidget(SMSMoreOvcURL);
    col->addLayout(title);
    auto *credit = new QHBoxLayout;
    credit->addWidget(CreditLabel);
    credit->addWidget(CreditValueLabel);
    credit->addWidget(CreditTimeLabel, 1);
    credit->addWidget(CreditRefreshImage);
    col->addLayout(credit);
    col->addWidget(SMSStatusMemo);

    SMSStatusTimer = named(new QTimer(this), "SMSStatusTimer");
    SMSStatusTimer->setInterval(kStatusShownMs);
    DelayStartTimer = named(new QTimer(this), "DelayStartTimer");
    DelayStartTimer->setInterval(kStartDelayMs);
    DelayStartTimer->setSingleShot(true);
    // The status timer repeats. Each timeout only clears the box again, until the next report
    // stops and restarts it.
    connect(SMSStatusTimer, &QTimer::timeout, this, &SmsPanel::SMSStatusTimerTimer);
    connect(DelayStartTimer, &QTimer::timeout, this, &SmsPanel::DelayStartTimerTimer);

    // Must run before the connections below, which use the account panel's link labels and edits;
    // those pointers are null until it has built them.
    buildInfoPanel(overlayParent);

    connect(SMSMoreOvcURL, &LinkLabel::clicked, this, &SmsPanel::SMSMoreOvcURLClick);
    connect(CreditRefreshImage, &LinkLabel::clicked, this, &SmsPanel::SMSCheckCredit);
    connect(SMSInfoCloseLabel, &LinkLabel::clicked, this, &SmsPanel::SMSInfoCloseLabelClick);
    connect(AccountOvcURL, &LinkLabel::clicked, this, [this] { openPage(kSmsAccountPage); });
    connect(CorvanePrivacyOvcURL, &LinkLabel::clicked, this, [this] { openPage(kCorvanePrivacyPage); });
    connect(AQLPrivacyOvcURL, &LinkLabel::clicked, this, [this] { openPage(kAqlPrivacyPage); });
    connect(SMSUsernameEdit, &QLineEdit::textEdited, this, &SmsPanel::accountEdited);
    connect(SMSPasswordEdit, &QLineEdit::textEdited, this, &SmsPanel::accountEdited);

    // The outcomes reach this panel only while it exists: the connections go with it.
    connect(&m_service, &alerts::SmsService::creditReport, this, [this](const alerts::SmsOutcome &outcome) {
        // The service's statusText is shown as the error only when no credit came back and the
        // report is not quiet.
        ShowCredit(outcome.credit, outcome.creditTime, outcome.quiet, outcome.statusText);
    });
    connect(&m_service, &alerts::SmsService::sendReport, this,
            [this](const alerts::SmsOutcome &outcome) { ShowSMSStatus(outcome.statusText); });
    // The service can empty the status box directly, without going through ShowCredit or
    // ShowSMSStatus.
    connect(&m_service, &alerts::SmsService::statusBoxCleared, SMSStatusMemo, &QTextEdit::clear);

    // The TLS options come from the per-user settings store under the organisation and application
    // names. They reach the service here, before the delayed credit check can send anything.
    QSettings user(QSettings::UserScope, QLatin1String(services::kOrganisationName),
                   QLatin1String(services::kApplicationName));
    const alerts::TlsOptions tls = alerts::tlsOptionsFrom(user, QLatin1String(alerts::kSmsTlsGroup));
    if (!tls.verifyPeer)
        qCWarning(lcSmsPanel)
            << "SMS gateway: certificate verification is turned off (per-user setting Sms/VerifyPeer)";
    m_service.setTlsOptions(tls);

    // The panel filters its own events so that moving or resizing it can reposition the floating
    // account panel.
    installEventFilter(this);
}

// When an overlay parent is given, the account panel is that parent's child, so Qt would not
// delete it with this panel. The QPointer is already null if the overlay parent deleted it first,
// which avoids a second delete.
SmsPanel::~SmsPanel()
{
    if (m_infoPanel && m_infoPanel->parent() != this)
        delete m_infoPanel.data();
}

void SmsPanel::setWarningCentre(shell::WarningCentre *warnings)
{
    // m_warnings is a QPointer, so once the centre is destroyed ShowSMSStatus simply skips copying
    // to it.
    m_warnings = warnings;
}

void SmsPanel::buildInfoPanel(QWidget *overlayParent)
{
    // Without an overlay parent the account panel becomes a child of this panel, and
    // placeInfoPanel then pins it to this panel's top-left corner.
    SMSInfoPanel = named(new QFrame(overlayParent ? overlayParent : this), "SMSInfoPanel");
    m_infoPanel = SMSInfoPanel;
    SMSInfoPanel->setFrameShape(QFrame::Panel);
    SMSInfoPanel->setFrameShadow(QFrame::Raised);
    SMSInfoPanel->setAutoFillBackground(true);
    SMSInfoPanel->setLineWidth(2);

    SMSUsernameLabel = named(new QLabel(QStringLiteral("Username"), SMSInfoPanel), "SMSUsernameLabel");
    SMSUsernameEdit = named(new QLineEdit(SMSInfoPanel), "SMSUsernameEdit");
    SMSPasswordLabel = named(new QLabel(QStringLiteral("Password"), SMSInfoPanel), "SMSPasswordLabel");
    SMSPasswordEdit = named(new QLineEdit(SMSInfoPanel), "SMSPasswordEdit");
    SMSPasswordEdit->setEchoMode(QLineEdit::Password);
    // The classic mask character.
    SMSPasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    SMSUsernameLabel->setBuddy(SMSUsernameEdit);
    SMSPasswordLabel->setBuddy(SMSPasswordEdit);
    AccountOvcURL = named(new LinkLabel(QStringLiteral("Manage or set up account"), SMSInfoPanel), "AccountOvcURL");
    AccountOvcURL->setToolTip(QStringLiteral("Open account page on AQL website in browser"));
    CorvanePrivacyOvcURL = named(new LinkLabel(QStringLiteral("Corvane privacy policy"), SMSInfoPanel),
                                 "CorvanePrivacyOvcURL");
    AQLPrivacyOvcURL = named(new LinkLabel(QStringLiteral("AQL privacy policy"), SMSInfoPanel), "AQLPrivacyOvcURL");
    SMSInfoCloseLabel = named(new LinkLabel(QStringLiteral("x"), SMSInfoPanel, false), "SMSInfoCloseLabel");
    SMSInfoCloseLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    SMSExplainMemo = readOnlyText("SMSExplainMemo", kExplainLines, SMSInfoPanel);
    SMSPrivacyMemo = readOnlyText("SMSPrivacyMemo", kPrivacyLines, SMSInfoPanel);

    auto *grid = new QGridLayout(SMSInfoPanel);
    grid->setContentsMargins(10, 6, 8, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    auto *account = new QGridLayout;
    account->addWidget(SMSUsernameLabel, 0, 0);
    account->addWidget(SMSUsernameEdit, 0, 1);
    account->addWidget(SMSPasswordLabel, 1, 0);
    account->addWidget(SMSPasswordEdit, 1, 1);
    account->addWidget(AccountOvcURL, 2, 0, 1, 2);
    account->setRowMinimumHeight(3, 10);
    account->addWidget(CorvanePrivacyOvcURL, 4, 0, 1, 2);
    account->addWidget(AQLPrivacyOvcURL, 5, 0, 1, 2);
    account->setRowStretch(6, 1);
    SMSUsernameEdit->setMinimumWidth(150);
    // The account grid spans rows 1 and 2 of column 0, beside the explain and privacy blocks
    // stacked in column 1. Row 0 holds only the close link at the right.
    grid->addLayout(account, 1, 0, 2, 1);
    grid->addWidget(SMSInfoCloseLabel, 0, 1, 1, 1, Qt::AlignRight);
    grid->addWidget(SMSExplainMemo, 1, 1);
    grid->addWidget(SMSPrivacyMemo, 2, 1);
    // Starts hidden; only the "more" link shows it.
    SMSInfoPanel->hide();
}

bool SmsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The account panel stays beside this panel wherever the layout puts it.
    if (watched == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_infoPanel
        && m_infoPanel->isVisible())
        placeInfoPanel();
    return QFrame::eventFilter(watched, event);
}

// Sizes the account panel from its size hint, enlarged to its minimum size hint, then positions
// it.
void SmsPanel::placeInfoPanel()
{
    if (!m_infoPanel)
        return;
    QWidget *host = m_infoPanel->parentWidget();
    m_infoPanel->adjustSize();
    const QSize size = m_infoPanel->sizeHint().expandedTo(m_infoPanel->minimumSizeHint());
    // As this panel's own child it simply sits at the panel's top-left corner.
    if (host == this) {
        m_infoPanel->setGeometry(QRect(QPoint(0, 0), size));
        return;
    }
    // To the right of this panel, level with its bottom, kept inside the host.
    const QPoint topRight = mapTo(host, QPoint(width() + 6, 0));
    const int bottom = mapTo(host, QPoint(0, height())).y();
    const int x = std::max(0, std::min(topRight.x(), host->width() - size.width()));
    // Example: if this panel's bottom maps to host y 650 and the account panel is 400 high, its
    // top lands at 250. A panel taller than 650 is clamped to the top at 0.
    const int y = std::max(0, bottom - size.height());
    m_infoPanel->setGeometry(QRect(QPoint(x, y), size));
    // Brings it above the host's other children, such as the comms window's own panels.
    m_infoPanel->raise();
}

void SmsPanel::LoadSMSSettings()
{
    const alerts::SmsAccountLoad load = alerts::loadSmsAccount(m_folder);
    // An unreadable settings file leaves m_accountToKeep false, so SaveSMSSettings will not
    // overwrite that file until the operator edits the account.
    if (!load.saveAllowed)
        reportFailure(QStringLiteral("SMS account not read (it is kept as it is): cannot read ")
                      + m_folder.smsSettingsFile());
    // setText does not emit textEdited, so filling the edits here does not run accountEdited or
    // mark the account for saving.
    SMSUsernameEdit->setText(load.account.userName);
    SMSPasswordEdit->setText(load.account.password);
    m_service.setAccount(load.account);
    m_accountToKeep = load.saveAllowed;
    // Without a defaults file SMS alerts have not been set up on this PC: comms open without a
    // message box every time.
    if (load.defaultsProblem == alerts::SmsAccountLoad::DefaultsProblem::Unreadable
        && !QFile::exists(m_folder.smsDefaultsFile()))
        return;
    const QString message = alerts::defaultsProblemText(load.defaultsProblem);
    // An empty text means the defaults were fine: nothing is logged and no box appears.
    if (!message.isEmpty()) {
        reportFailure(message + QStringLiteral(": ") + m_folder.smsDefaultsFile());
        m_prompter.warning(message);
    }
}

void SmsPanel::accountEdited()
{
    // Starts from the service's current account so that any fields other than name and password
    // are kept. It runs only on the operator's typing, because textEdited ignores setText.
    alerts::SmsAccount account = m_service.account();
    account.userName = SMSUsernameEdit->text();
    account.password = SMSPasswordEdit->text();
    m_service.setAccount(account);
    m_accountToKeep = true;
}

bool SmsPanel::SaveSMSSettings()
{
    // Nothing to keep counts as success, so callers treat "not written on purpose" like a
    // successful write.
    if (!m_accountToKeep)
        return true;
    QString error;
    // On failure saveSmsAccount fills error, and that text goes into the warning log.
    if (alerts::saveSmsAccount(m_folder, m_service.account(), &error))
        return true;
    reportFailure(QStringLiteral("SMS account not saved: ") + error);
    return false;
}

void SmsPanel::ShowCredit(const QString &credit, const QString &time, bool quiet, const QString &error)
{
    SMSStatusTimer->stop();
    // A quiet report leaves the status box as it is. An empty credit then also shows no error, so
    // only the labels can change.
    if (!quiet)
        SMSStatusMemo->clear();
    // An empty credit means the check failed: the labels keep their last value and time, and the
    // error goes to the box unless quiet.
    if (!credit.isEmpty()) {
        CreditValueLabel->setText(credit);
        CreditTimeLabel->setText(time);
        CreditTimeLabel->setToolTip(QStringLiteral("Credit last checked ") + time);
    } else if (!quiet) {
        SMSStatusMemo->append(error);
        // Scrolls to the top so the first line of a longer message shows in the two-line box.
        SMSStatusMemo->verticalScrollBar()->setValue(0);
    }
    SMSStatusTimer->start();
}

void SmsPanel::ShowSMSStatus(const QString &text)
{
    SMSStatusTimer->stop();
    // A send report replaces whatever the box held, unlike a quiet credit report.
    SMSStatusMemo->clear();
    SMSStatusMemo->append(text);
    SMSStatusMemo->verticalScrollBar()->setValue(0);
    // Only into a window on show: the alert senders write failed messages to the warning log.
    if (m_warnings && m_warnings->warningShown())
        m_warnings->showWarning(QStringLiteral("SMS alerts (") + defaultDateTimeText(QDateTime::currentDateTime())
                                + QStringLiteral("): ") + text);
    SMSStatusTimer->start();
}

void SmsPanel::SMSStatusTimerTimer()
{
    SMSStatusMemo->clear();
}

void SmsPanel::SMSCheckCredit()
{
    // Clears the box first, so the coming report starts from an empty box.
    SMSStatusMemo->clear();
    m_service.checkCredit(false);
}

void SmsPanel::DelayStartTimerTimer()
{
    DelayStartTimer->stop();
    // Checks credit only when both the name and the password are non-empty, so a PC with no
    // account set up sends no request at start.
    if (!SMSUsernameEdit->text().isEmpty() && !SMSPasswordEdit->text().isEmpty())
        SMSCheckCredit();
}

void SmsPanel::SMSMoreOvcURLClick()
{
    // Opening shows and places the panel. Closing hides it and writes the account, the same as the
    // close link does.
    const bool opening = SMSMoreOvcURL->text() == kMoreText;
    if (opening) {
        SMSMoreOvcURL->setText(kCloseText);
        SMSInfoPanel->show();
        placeInfoPanel();
    } else {
        SMSInfoPanel->hide();
        SMSMoreOvcURL->setText(kMoreText);
        SaveSMSSettings();
    }
}

void SmsPanel::SMSInfoCloseLabelClick()
{
    SMSInfoPanel->hide();
    SMSMoreOvcURL->setText(kMoreText);
    SaveSMSSettings();
}

void SmsPanel::openPage(const char *address)
{
    // The prompter warns when the desktop has no handler for the address or cannot open it.
    if (!QDesktopServices::openUrl(QUrl(QLatin1String(address))))
        m_prompter.warning(QStringLiteral("Couldn't open ") + QLatin1String(address));
}

void SmsPanel::reportFailure(const QString &text) const
{
    // Opens the warning log file named by the data folder for each report.
    services::FailureLog(m_folder.warningLogFile()).report(lcSmsPanel(), text);
}

} // namespace nimbal::comms
