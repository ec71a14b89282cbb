// The SMS panel of the comms window, offscreen: its controls and texts, the credit and status
// boxes and their timer, the account panel and its links, the settings file (kept when it could
// not be read), the defaults file's messages, and the calls against a local HTTPS server standing
// in for the gateway.

#include "commswindowfixture.h"
#include "smsgatewayserver.h"
#include "usersettings.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsservice.h"
#include "alerts/smsthread.h"
#include "comms/linklabel.h"
#include "comms/smspanel.h"
#include "shell/warningcentre.h"
#include "shell/warningform.h"

#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace nimbal;
using comms::SmsPanel;
using test::ScriptedPrompter;
using test::SmsGatewayServer;
using test::TestDataFolder;

namespace {

// The text the account link shows while the account panel is closed. The tests check that the link
// switches to kClose while the panel is open and back to this text when it closes.
const QString kMore = QStringLiteral("  < + more");
const QString kClose = QStringLiteral("  > close");

// Opens the data folder's settings key, creating it if it is missing, and writes `lines`
// enciphered into `file`. It returns false if either step fails, and the error text is dropped.
// The tests use it to write settings and defaults files the way the panel itself would find them.
bool writeLines(const TestDataFolder &data, const QString &file, const QStringList &lines)
{
    QString error;
    const auto cipher = alerts::SettingsCipher::open(data.folder().settingsKeyFile(),
                                                     alerts::SettingsCipher::KeyFile::CreateIfMissing, &error);
    return cipher && alerts::writeEncipheredLines(*cipher, file, lines, &error);
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A panel on its own host widget, as the comms window places it.
struct PanelRig
{
    // Members are built in declaration order and destroyed in reverse. The host, and the panel
    // made on it, therefore go before the service, prompter and data folder that the panel was
    // given.
    TestDataFolder data;
    ScriptedPrompter prompter;
    alerts::SmsService service;
    // The constructor's make() replaces this default widget straight away.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // Points into the widget tree of `host`. The tests treat it as gone once `host` is reset or
    // rebuilt.
    SmsPanel *panel = nullptr;

    PanelRig() { make(); }
    // Builds a fresh host and panel on the same service, data folder and prompter. A second call
    // therefore plays the next comms window reading the files the first one left behind, and it
    // releases the previous host.
    void make()
    {
        host = std::make_unique<QWidget>();
        panel = new SmsPanel(service, data.folder(), prompter, host.get(), host.get());
        host->resize(900, 600);
        // The panel sits at the lower left of a 900 by 600 host. This leaves room to its right for
        // the account panel, which accountPanelOpensAndCloses expects to find beside it and inside
        // the host.
        panel->setGeometry(10, 400, 280, 120);
    }
    // Clicks the centre of the widget, as an operator would click a link label or image.
    void click(QWidget *label) { QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center()); }
    QString memo() const { return panel->SMSStatusMemo->toPlainText(); }
};

// Records the pages the panel asks the desktop to open.
class PageRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open(), in the order it came.
    QList<QUrl> opened;
public slots:
    // Reached by name: linksOpenPages registers the string "open" as the handler for https, so
    // this slot's name has to match that string.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestSmsPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userConfig;
    // A single server serves the whole test case. Tests that change a reply set it back to the
    // replies from initTestCase, so later tests still see credit 42 and send result "0".
    SmsGatewayServer m_server;

    // The settings file of `rig` pointing at the stand-in gateway.
    bool accountOnServer(PanelRig &rig, const QString &user, const QString &password)
    {
        // The settings file holds four lines in this order: credit address, send address, user
        // name and password. The two addresses are the server's paths "credit" and "send".
        return writeLines(rig.data, rig.data.folder().smsSettingsFile(),
                          {m_server.prefix(QStringLiteral("credit")), m_server.prefix(QStringLiteral("send")), user,
                           password});
    }
    // Points the service at the server's CA file, so the HTTPS calls pass with peer verification
    // left on.
    void trustServer(PanelRig &rig)
    {
        alerts::TlsOptions tls;
        tls.caFile = m_server.caFile();
        rig.service.setTlsOptions(tls);
    }

private slots:
    // User settings are redirected before any panel exists, because tlsOptionsFromUserSettings
    // shows that the service reads its group "Sms" when a rig is built.
    void initTestCase()
    {
        QVERIFY(m_userConfig.isValid());
        test::redirectUserSettings(m_userConfig.path());
        QVERIFY(m_server.start());
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
        m_server.setReply(QStringLiteral("send"), "0");
    }

    void controlsAndTexts()
    {
        PanelRig rig;
        SmsPanel *p = rig.panel;
        QCOMPARE(p->objectName(), QStringLiteral("SMSPanel"));
        // Each label is found by object name under the host. CreditValueLabel shows "--" and
        // CreditTimeLabel is empty until a credit has been shown.
        const QList<std::pair<const char *, QString>> texts = {
            {"CreditTitleLabel", "SMS alerts"},
            {"CreditLabel", "Credit"},
            {"CreditValueLabel", "--"},
            {"CreditTimeLabel", ""},
            {"SMSMoreOvcURL", kMore},
            {"SMSUsernameLabel", "Username"},
            {"SMSPasswordLabel", "Password"},
            {"AccountOvcURL", "Manage or set up account"},
            {"CorvanePrivacyOvcURL", "Corvane privacy policy"},
            {"AQLPrivacyOvcURL", "AQL privacy policy"},
            {"SMSInfoCloseLabel", "x"},
        };
        // QVERIFY2 reports the missing name if a label is not found.
        for (const auto &[name, text] : texts) {
            auto *label = rig.host->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(p->SMSMoreOvcURL->toolTip(), QStringLiteral("SMS account information"));
        QCOMPARE(p->AccountOvcURL->toolTip(), QStringLiteral("Open account page on AQL website in browser"));
        QCOMPARE(p->CreditRefreshImage->toolTip(), QStringLiteral("Refresh"));
        QCOMPARE(p->CreditRefreshImage->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(p->SMSInfoCloseLabel->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!p->CreditRefreshImage->pixmap().isNull());
        QVERIFY(p->SMSStatusMemo->isReadOnly());
        QVERIFY(p->SMSStatusMemo->document()->defaultTextOption().alignment() & Qt::AlignHCenter);
        QCOMPARE(p->SMSPasswordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(p->SMSInfoPanel->isHidden());
        // The status box clears on a 10-second tick. The delayed start fires once, 100 ms after it
        // is armed.
        QCOMPARE(p->SMSStatusTimer->interval(), 10000);
        QCOMPARE(p->DelayStartTimer->interval(), 100);
        QVERIFY(p->DelayStartTimer->isSingleShot());

        QVERIFY(p->SMSExplainMemo->isReadOnly());
        QVERIFY(p->SMSPrivacyMemo->isReadOnly());
        // Each string is one line of the memo, trailing spaces included, and the empty string
        // gives the blank line between the two paragraphs.
        QCOMPARE(p->SMSExplainMemo->toPlainText(),
                 QStringList({"SMS alerts can be sent from ", "Nimbal for online (live) sampling if ",
                              "an account is set up with the ", "provider AQL.", "",
                              "Adjust alarm details by clicking ", "Config. Email alerts do not need ",
                              "an account or credits."})
                     .join(QLatin1Char('\n')));
        QCOMPARE(p->SMSPrivacyMemo->toPlainText(),
                 QStringList({"NimbalWeb stores your AQL login ", "details on your computer, and sends ",
                              "these when you check credit or send ", "an alert (along with message details ",
                              "and recipients)."})
                     .join(QLatin1Char('\n')));
    }

    // The gateway's TLS options are the per-user settings of group "Sms"; verification stays on
    // unless turned off there.
    void tlsOptionsFromUserSettings()
    {
        {
            // Before the group "Sms" has any values: peer verification on and no CA file.
            PanelRig rig;
            QVERIFY(rig.service.tlsOptions().verifyPeer);
            QVERIFY(rig.service.tlsOptions().caFile.isEmpty());
        }
        {
            // Scoped so that this QSettings object is written out when it is destroyed, before the
            // next rig is built and reads it.
            QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
            user.setValue(QStringLiteral("Sms/VerifyPeer"), false);
            user.setValue(QStringLiteral("Sms/CaFile"), QStringLiteral("/etc/gateway-ca.pem"));
        }
        // The options are read when the rig is built, since the group is removed before the checks
        // and the checks still see its values. Removing it at once keeps later rigs on the
        // defaults.
        PanelRig rig;
        QSettings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"))
            .remove(QStringLiteral("Sms"));
        QVERIFY(!rig.service.tlsOptions().verifyPeer);
        QCOMPARE(rig.service.tlsOptions().caFile, QStringLiteral("/etc/gateway-ca.pem"));
    }

    // The status box starts as "SMS successfully queued". A call that is not quiet puts the error
    // text there, and an empty error clears the box, as in the first row. A quiet call leaves the
    // box alone. An empty credit leaves the value label as it was, here the initial "--";
    // refreshShowsCredit relies on the same behaviour when the label keeps "17".
    void showCredit_data()
    {
        QTest::addColumn<QString>("credit");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("memo");
        QTest::newRow("credit, asked by the operator") << "125" << false << ""
                                                       << "125"
                                                       << "";
        QTest::newRow("credit after a send") << "124" << true << ""
                                             << "124"
                                             << "SMS successfully queued";
        QTest::newRow("no credit, asked by the operator") << "" << false << "Authentication error"
                                                          << "--"
                                                          << "Authentication error";
        QTest::newRow("no credit after a send") << "" << true << "Couldn't reach server"
                                                << "--"
                                                << "SMS successfully queued";
    }
    void showCredit()
    {
        QFETCH(QString, credit);
        QFETCH(bool, quiet);
        QFETCH(QString, error);
        QFETCH(QString, value);
        QFETCH(QString, memo);
        PanelRig rig;
        rig.panel->SMSStatusMemo->setPlainText(QStringLiteral("SMS successfully queued"));
        // A time goes with a credit only. The tooltip is then "Credit last checked " followed by
        // that time, and it is empty otherwise.
        const QString time = credit.isEmpty() ? QString() : QStringLiteral("2026-03-01 09:15:00");
        rig.panel->ShowCredit(credit, time, quiet, error);
        QCOMPARE(rig.panel->CreditValueLabel->text(), value);
        QCOMPARE(rig.panel->CreditTimeLabel->text(), time);
        QCOMPARE(rig.panel->CreditTimeLabel->toolTip(),
                 credit.isEmpty() ? QString() : QStringLiteral("Credit last checked 2026-03-01 09:15:00"));
        QCOMPARE(rig.memo(), memo);
        // Every ShowCredit call, quiet or not, leaves the status timer running.
        QVERIFY(rig.panel->SMSStatusTimer->isActive());
    }

    // An outcome stays until the status timer's next tick clears it.
    void statusTimerClearsTheBox()
    {
        PanelRig rig;
        // Showing a status starts the status timer.
        rig.panel->ShowSMSStatus(QStringLiteral("Destination number(s) error"));
        QCOMPARE(rig.memo(), QStringLiteral("Destination number(s) error"));
        QVERIFY(rig.panel->SMSStatusTimer->isActive());
        rig.panel->ShowSMSStatus(QStringLiteral("SMS successfully queued"));
        QCOMPARE(rig.memo(), QStringLiteral("SMS successfully queued"));
        // Calling the slot directly stands for a tick, so the test does not wait 10 seconds.
        rig.panel->SMSStatusTimerTimer();
        QCOMPARE(rig.memo(), QString());
        // The alert rules clear the box before they send.
        rig.panel->SMSStatusMemo->setPlainText(QStringLiteral("old"));
        // The service reaches the panel's status box, so code that only holds the service can
        // clear it.
        rig.service.clearStatusBox();
        QCOMPARE(rig.memo(), QString());
    }

    // Send outcomes go to the warning window while it is on show (the alert senders write the
    // failed ones to the warning log themselves).
    void statusReachesWarnings()
    {
        PanelRig rig;
        // A warning centre that writes to the data folder's warning log.
        shell::WarningCentre warnings(rig.data.folder().warningLogFile());
        rig.panel->setWarningCentre(&warnings);
        // No warning has been shown yet, so this status is not added to the warning window.
        rig.panel->ShowSMSStatus(QStringLiteral("Authentication error"));
        QVERIFY(!warnings.warningShown());
        // After this call the window holds one line, and the next status becomes its second line.
        warnings.showWarning(QStringLiteral("Contact lost"));
        rig.panel->ShowSMSStatus(QStringLiteral("SMS successfully queued"));
        const QStringList lines = warnings.window()->lines();
        QCOMPARE(lines.size(), 2);
        // The added line is "SMS alerts (dd/dd/dd, optionally followed by a time): message".
        // Capture 2 is the message, because capture 1 is the optional time.
        const QRegularExpression shape(QStringLiteral(R"(^SMS alerts \(\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?\): (.*)$)"));
        const auto added = shape.match(lines.at(1));
        QVERIFY2(added.hasMatch(), qPrintable(lines.at(1)));
        QCOMPARE(added.captured(2), QStringLiteral("SMS successfully queued"));
    }

    void accountPanelOpensAndCloses()
    {
        PanelRig rig;
        // The host must be shown for isVisible() to hold and for the clicks to reach the labels.
        rig.host->show();
        SmsPanel *p = rig.panel;
        rig.click(p->SMSMoreOvcURL);
        QCOMPARE(p->SMSMoreOvcURL->text(), kClose);
        QVERIFY(p->SMSInfoPanel->isVisible());
        // Beside the panel, inside the host.
        QVERIFY(p->SMSInfoPanel->geometry().left() >= p->geometry().right());
        QVERIFY(rig.host->rect().contains(p->SMSInfoPanel->geometry()));
        rig.click(p->SMSMoreOvcURL);
        QCOMPARE(p->SMSMoreOvcURL->text(), kMore);
        QVERIFY(!p->SMSInfoPanel->isVisible());
        // The panel opens again, and the close label shuts it just as the link does, and also puts
        // the link text back.
        rig.click(p->SMSMoreOvcURL);
        rig.click(p->SMSInfoCloseLabel);
        QVERIFY(!p->SMSInfoPanel->isVisible());
        QCOMPARE(p->SMSMoreOvcURL->text(), kMore);
    }

    void linksOpenPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        // Each row pairs a link's object name with the page constant the panel opens for it.
        QTest::newRow("account") << "AccountOvcURL" << comms::kSmsAccountPage;
        QTest::newRow("Corvane privacy") << "CorvanePrivacyOvcURL" << comms::kCorvanePrivacyPage;
        QTest::newRow("AQL privacy") << "AQLPrivacyOvcURL" << comms::kAqlPrivacyPage;
    }
    void linksOpenPages()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        PanelRig rig;
        PageRecorder pages;
        // The handler is removed before comparing, because a failed QCOMPARE returns at once.
        // Removing it afterwards would leave https routed to the local recorder after it has been
        // destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "open");
        rig.host->show();
        // The links are on the account panel, so it is opened first.
        rig.click(rig.panel->SMSMoreOvcURL);
        rig.click(rig.host->findChild<QLabel *>(link));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(pages.opened, QList<QUrl>{QUrl(page)});
        // Opening a page prompts the operator for nothing.
        QVERIFY(rig.prompter.asked().isEmpty());
    }

    // What the operator types is saved when the account panel closes, and read back next time.
    void settingsFileRoundTrip()
    {
        PanelRig rig;
        // A defaults file with the two addresses and no settings file: loading takes the addresses
        // from the defaults without a warning.
        QVERIFY(writeLines(rig.data, rig.data.folder().smsDefaultsFile(),
                           {QStringLiteral("https://gw.example/credit?"), QStringLiteral("https://gw.example/send?")}));
        rig.panel->LoadSMSSettings();
        QVERIFY(rig.prompter.asked().isEmpty());
        QCOMPARE(rig.service.account().sendAddress, QStringLiteral("https://gw.example/send?"));

        rig.host->show();
        rig.click(rig.panel->SMSMoreOvcURL);
        // The edits feed the service's account while the operator types, before any save; the
        // password check two lines down shows this.
        QTest::keyClicks(rig.panel->SMSUsernameEdit, QStringLiteral("quarry"));
        QTest::keyClicks(rig.panel->SMSPasswordEdit, QStringLiteral("pa ss+&word"));
        QCOMPARE(rig.service.account().password, QStringLiteral("pa ss+&word"));
        // Closing the account panel saves the settings file.
        rig.click(rig.panel->SMSInfoCloseLabel);
        const QString file = rig.data.folder().smsSettingsFile();
        QVERIFY(QFile::exists(file));
        // Neither group nor others may read the saved file.
        QCOMPARE(QFile(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // The user name must not appear in plain text in the file.
        QVERIFY(!fileBytes(file).contains("quarry"));

        QString error;
        const auto lines = alerts::readEncipheredLines(rig.data.folder().settingsKeyFile(), file, &error);
        QVERIFY2(lines, qPrintable(error));
        QCOMPARE(*lines,
                 QStringList({"https://gw.example/credit?", "https://gw.example/send?", "quarry", "pa ss+&word"}));

        // The next comms window starts with it.
        rig.make();
        rig.panel->LoadSMSSettings();
        QCOMPARE(rig.panel->SMSUsernameEdit->text(), QStringLiteral("quarry"));
        QCOMPARE(rig.panel->SMSPasswordEdit->text(), QStringLiteral("pa ss+&word"));
        QCOMPARE(rig.service.account().creditAddress, QStringLiteral("https://gw.example/credit?"));
        QCOMPARE(rig.service.account().userName, QStringLiteral("quarry"));
        QVERIFY(rig.prompter.asked().isEmpty());
    }

    // A settings file that cannot be read is left alone by the saves that follow, until the
    // operator enters an account.
    void unreadableSettingsKept()
    {
        PanelRig rig;
        QVERIFY(writeLines(rig.data, rig.data.folder().smsDefaultsFile(),
                           {QStringLiteral("https://gw.example/credit?"), QStringLiteral("https://gw.example/send?")}));
        const QString file = rig.data.folder().smsSettingsFile();
        {
            // Raw bytes that are not enciphered with the data folder's key, so the panel cannot
            // read this settings file.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("bm90IG91ciBjaXBoZXI=\r\n");
        }
        const QByteArray before = fileBytes(file);
        rig.panel->LoadSMSSettings();
        // A settings file that cannot be read prompts nothing. It is noted in the warning log
        // instead.
        QVERIFY(rig.prompter.asked().isEmpty());
        QVERIFY(fileBytes(rig.data.folder().warningLogFile()).contains("SMS account not read"));
        rig.host->show();
        // Opening and closing the account panel without typing anything, and then saving
        // explicitly: SaveSMSSettings still returns true, and the file's bytes stay as they were.
        rig.click(rig.panel->SMSMoreOvcURL);
        rig.click(rig.panel->SMSMoreOvcURL);
        QVERIFY(rig.panel->SaveSMSSettings());
        QCOMPARE(fileBytes(file), before);

        rig.click(rig.panel->SMSMoreOvcURL);
        QTest::keyClicks(rig.panel->SMSUsernameEdit, QStringLiteral("quarry"));
        rig.click(rig.panel->SMSInfoCloseLabel);
        QVERIFY(fileBytes(file) != before);
        QString error;
        const auto lines = alerts::readEncipheredLines(rig.data.folder().settingsKeyFile(), file, &error);
        QVERIFY2(lines, qPrintable(error));
        QCOMPARE(lines->value(2), QStringLiteral("quarry"));
    }

    void defaultsFileMessages_data()
    {
        QTest::addColumn<bool>("settingsComplete");
        QTest::addColumn<QStringList>("defaults"); // empty: raw bytes below
        QTest::addColumn<QByteArray>("raw");       // written as is when set
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sendAddress");
        const QStringList good = {"https://gw.example/credit?", "https://gw.example/send?"};
        // A good defaults file gives no message and supplies the send address. One line gives
        // "Can't find SMS details" and a blank second address gives "Error in SMS details". Bytes
        // that cannot be deciphered, or a file holding only a line break, give "Error getting SMS
        // details". With no defaults file there is no message and no address. A complete settings
        // file means the defaults are not read at all, so even bad defaults give no message, and
        // the address comes from the settings.
        QTest::newRow("good defaults") << false << good << QByteArray() << ""
                                       << "https://gw.example/send?";
        QTest::newRow("one line") << false << QStringList{"https://gw.example/credit?"} << QByteArray()
                                  << "Can't find SMS details"
                                  << "";
        QTest::newRow("blank address") << false << QStringList{"https://gw.example/credit?", "  "} << QByteArray()
                                       << "Error in SMS details"
                                       << "";
        QTest::newRow("cannot be deciphered")
            << false << QStringList() << QByteArray("Zm9vYmFy\r\n") << "Error getting SMS details"
            << "";
        QTest::newRow("empty file") << false << QStringList() << QByteArray("\r\n") << "Error getting SMS details"
                                    << "";
        QTest::newRow("no defaults file") << false << QStringList() << QByteArray() << ""
                                          << "";
        QTest::newRow("settings complete, defaults not read")
            << true << QStringList() << QByteArray("Zm9vYmFy\r\n") << ""
            << "https://own.example/send?";
    }
    void defaultsFileMessages()
    {
        QFETCH(bool, settingsComplete);
        QFETCH(QStringList, defaults);
        QFETCH(QByteArray, raw);
        QFETCH(QString, message);
        QFETCH(QString, sendAddress);
        PanelRig rig;
        const QString file = rig.data.folder().smsDefaultsFile();
        if (!defaults.isEmpty()) {
            QVERIFY(writeLines(rig.data, file, defaults));
        } else if (!raw.isEmpty()) {
            // Creates the key file, so the raw bytes fail to decipher rather than failing because
            // there is no key.
            QVERIFY(writeLines(rig.data, rig.data.path(QStringLiteral("unused.txt")), {"x"})); // a key file
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(raw);
        }
        // A settings file with all four lines filled.
        if (settingsComplete)
            QVERIFY(writeLines(rig.data, rig.data.folder().smsSettingsFile(),
                               {"https://own.example/credit?", "https://own.example/send?", "u", "p"}));
        rig.panel->LoadSMSSettings();
        // Either exactly one message, which must be a warning, or no prompt at all.
        QCOMPARE(rig.prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(rig.prompter.asked().first().kind, ScriptedPrompter::Kind::Warning);
        QCOMPARE(rig.service.account().sendAddress, sendAddress);
    }

    void delayedStartQueriesOnlyWithAnAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("queries");
        // A credit query is made only when both the user name and the password are non-empty.
        QTest::newRow("account") << "nimbal"
                                 << "pw" << true;
        QTest::newRow("no password") << "nimbal"
                                     << "" << false;
        QTest::newRow("no user name") << ""
                                      << "pw" << false;
    }
    void delayedStartQueriesOnlyWithAnAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, queries);
        PanelRig rig;
        trustServer(rig);
        QVERIFY(accountOnServer(rig, user, password));
        rig.panel->LoadSMSSettings();
        // The server is shared across tests, so requests are counted from this point onward.
        const int before = int(m_server.requests().size());
        // Calling the timer's slot directly, which leaves the timer stopped.
        rig.panel->DelayStartTimerTimer();
        QVERIFY(!rig.panel->DelayStartTimer->isActive());
        if (queries) {
            // The worker's reply arrives asynchronously. The server's credit reply from
            // initTestCase gives "42", after exactly one new request.
            QTRY_COMPARE_WITH_TIMEOUT(rig.panel->CreditValueLabel->text(), QStringLiteral("42"), 20000);
            QCOMPARE(m_server.requests().size(), before + 1);
        } else {
            // No worker was started. The wait makes sure no request arrives late either.
            QCOMPARE(alerts::TSMSThread::runningWorkers(), 0);
            QTest::qWait(200);
            QCOMPARE(m_server.requests().size(), before);
            QCOMPARE(rig.panel->CreditValueLabel->text(), QStringLiteral("--"));
        }
    }

    // The refresh image asks with what the edits hold now.
    void refreshShowsCredit()
    {
        PanelRig rig;
        trustServer(rig);
        // The settings file holds the user name "old". The edit is changed to "new" before the
        // click, so the query must use what the edit holds now, with the password still "pw" from
        // the file.
        QVERIFY(accountOnServer(rig, QStringLiteral("old"), QStringLiteral("pw")));
        rig.panel->LoadSMSSettings();
        rig.panel->SMSUsernameEdit->setText(QString());
        QTest::keyClicks(rig.panel->SMSUsernameEdit, QStringLiteral("new"));
        rig.panel->SMSStatusMemo->setPlainText(QStringLiteral("old news"));
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=17");
        rig.host->show();
        rig.click(rig.panel->CreditRefreshImage);
        // The click clears the status box at once, before the reply comes.
        QCOMPARE(rig.memo(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(rig.panel->CreditValueLabel->text(), QStringLiteral("17"), 20000);
        // Set back to the shared reply; the label already shows 17 from the reply set above.
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
        const QString time = rig.panel->CreditTimeLabel->text();
        // The time label uses four-digit year, month and day, then hours, minutes and seconds.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")).match(time).hasMatch(),
                 qPrintable(time));
        QCOMPARE(rig.panel->CreditTimeLabel->toolTip(), QStringLiteral("Credit last checked ") + time);
        QVERIFY(m_server.requests().last().startsWith(QStringLiteral("/credit?username=new&password=pw&")));

        // A refused account shows why in the status box.
        m_server.setReply(QStringLiteral("credit"), "AQSMS-AUTHERROR");
        rig.click(rig.panel->CreditRefreshImage);
        QTRY_COMPARE_WITH_TIMEOUT(rig.memo(), QStringLiteral("Authentication error"), 20000);
        // A failed query keeps the last credit shown instead of putting back "--".
        QCOMPARE(rig.panel->CreditValueLabel->text(), QStringLiteral("17"));
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
    }

    // An alert's outcome goes to the status box; a test message's to its caller, while the credit
    // query after it updates the credit without touching the status box.
    void sendOutcomes()
    {
        PanelRig rig;
        trustServer(rig);
        QVERIFY(accountOnServer(rig, QStringLiteral("nimbal"), QStringLiteral("pw")));
        rig.panel->LoadSMSSettings();

        // An alert send with no callback. Send reply "0" puts "SMS successfully queued" in the
        // status box, and the credit query that follows shows 41 and leaves the box alone.
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=41");
        rig.service.send(QStringLiteral("+447700900123"), QStringLiteral("PM10 high"), QStringLiteral("TNB0042"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.memo(), QStringLiteral("SMS successfully queued"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.panel->CreditValueLabel->text(), QStringLiteral("41"), 20000);
        QCOMPARE(rig.memo(), QStringLiteral("SMS successfully queued"));

        rig.panel->SMSStatusMemo->setPlainText(QStringLiteral("earlier outcome"));
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=40");
        // Send reply "3" comes back as "Destination number(s) error".
        m_server.setReply(QStringLiteral("send"), "3");
        QStringList reported;
        rig.service.send(QStringLiteral("123"), QStringLiteral("Test message"), QStringLiteral("TNB0042"),
                         [&reported](const alerts::SmsOutcome &o) { reported << o.statusText; });
        QTRY_COMPARE_WITH_TIMEOUT(rig.panel->CreditValueLabel->text(), QStringLiteral("40"), 20000);
        QCOMPARE(reported, QStringList{QStringLiteral("Destination number(s) error")});
        QCOMPARE(rig.memo(), QStringLiteral("earlier outcome"));
        m_server.setReply(QStringLiteral("send"), "0");
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");

        // With no recipient the status box shows "No SMS recipient numbers".
        rig.service.send(QString(), QStringLiteral("PM10 high"), QStringLiteral("TNB0042"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.memo(), QStringLiteral("No SMS recipient numbers"), 20000);
    }

    // An outcome that arrives after the panel has gone reaches nothing.
    void outcomeAfterPanelGone()
    {
        PanelRig rig;
        trustServer(rig);
        QVERIFY(accountOnServer(rig, QStringLiteral("nimbal"), QStringLiteral("pw")));
        rig.panel->LoadSMSSettings();
        // The spies sit on the service, which outlives the panel, so they still count the outcomes
        // after the host is reset.
        QSignalSpy sent(&rig.service, &alerts::SmsService::sendReport);
        QSignalSpy credit(&rig.service, &alerts::SmsService::creditReport);
        rig.service.send(QStringLiteral("123"), QStringLiteral("x"), QStringLiteral("TNB0042"));
        rig.host.reset();
        // The service (the comms window's) still hears both outcomes; the panel is not there to.
        QTRY_COMPARE_WITH_TIMEOUT(credit.size(), 1, 20000);
        QCOMPARE(sent.size(), 1);
        // Waits for the worker thread to finish before the rig, and with it the service, is
        // destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(alerts::TSMSThread::runningWorkers(), 0, 20000);
    }

    // In the comms window: the panel at the foot of the commands, the service reachable for the
    // alert rules, the delayed start armed, and the account saved when comms close.
    void inTheCommsWindow()
    {
        test::CommsWindowFixture fx;
        // The fixture reports why the comms window failed to open.
        QVERIFY2(fx.opened, qPrintable(fx.openError));
        auto *panel = fx.child<SmsPanel>(QStringLiteral("SMSPanel"));
        QVERIFY(panel);
        QCOMPARE(fx.form->SMSPanel, panel);
        QCOMPARE(fx.form->smsPanel(), panel);
        QCOMPARE(fx.form->SMSInfoPanel, panel->SMSInfoPanel);
        // Both panels sit under CommsAllPanel, so docking it, as mainWindowGoesFirst does, carries
        // them along.
        QVERIFY(fx.form->CommsAllPanel->isAncestorOf(panel));
        QVERIFY(fx.form->CommsAllPanel->isAncestorOf(panel->SMSInfoPanel));
        QVERIFY(fx.shown(QStringLiteral("SMSPanel")));
        QVERIFY(!fx.shown(QStringLiteral("SMSInfoPanel")));
        // In the comms window the delayed start is armed when the window opens.
        QVERIFY(panel->DelayStartTimer->isActive());
        QVERIFY(fx.prompter.asked().isEmpty());

        panel->SMSStatusMemo->setPlainText(QStringLiteral("x"));
        // Through the form's service, which is how the alert rules reach it.
        fx.form->smsService().clearStatusBox();
        QCOMPARE(panel->SMSStatusMemo->toPlainText(), QString());

        // The click slot is called directly instead of clicking the label with the mouse.
        panel->SMSMoreOvcURLClick();
        QTest::keyClicks(panel->SMSUsernameEdit, QStringLiteral("quarry"));
        // Answers the "end sensor communications" question in advance, so requestClose goes
        // through and saves the account.
        fx.prompter.answerQuestion(true);
        QVERIFY(fx.form->requestClose());
        QString error;
        const auto lines = alerts::readEncipheredLines(fx.data.folder().settingsKeyFile(),
                                                       fx.data.folder().smsSettingsFile(), &error);
        QVERIFY2(lines, qPrintable(error));
        QCOMPARE(lines->value(2), QStringLiteral("quarry"));
    }

    // The comms window reads the account when it is made: here a defaults file without addresses.
    void commsWindowReadsAtCreation()
    {
        TestDataFolder data;
        // A defaults file with only the credit address.
        QVERIFY(writeLines(data, data.folder().smsDefaultsFile(), {QStringLiteral("https://gw.example/credit?")}));
        ScriptedPrompter prompter;
        shell::TControlPanelForm window(data.folder(), store::SettingsList::defaults(), prompter);
        // Just building the telemetry form loads the SMS settings, and the one-line defaults file
        // brings the warning "Can't find SMS details".
        comms::TTelemetryForm form(window, data.store());
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("Can't find SMS details")});
    }
};

QTEST_MAIN(TestSmsPanel)
#include "tst_comms_smspanel.moc"
