// The configuration editor's Test now buttons through the real senders: the test e-mail to a
// local SMTP server with implicit TLS, the test SMS to a local HTTPS stand-in for the gateway.

#include "alerts/mailthread.h"
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsgateway.h"
#include "alerts/smsservice.h"
#include "comms/configform.h"
#include "comms/configrules.h"
#include "commswindowfixture.h"
#include "smsgatewayserver.h"
#include "smtptestserver.h"
#include "testcertificate.h"
#include "usersettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using nimbal::test::CommsWindowFixture;

namespace {

// Drives the configuration editor's Test now buttons end to end: against a local SMTP server with
// TLS for the test e-mail, and a local HTTPS gateway for the test SMS. Each test builds a
// CommsWindowFixture and writes the settings its sender reads. For mail these are the enciphered
// server details and the CA file; for SMS they are the account URLs and TLS options. It then
// stores the alerting flag and recipients in kSensor's lookup row and opens the editor in edit
// mode. The fixture's prompter is cleared just before the click, and the asynchronous results are
// awaited with QTRY timeouts.
const QString kSensor = QStringLiteral("B0042a");

// Writes the given fields into kSensor's lookup row. It returns false if the table cannot be
// opened, the row is missing, or editing or posting fails; nothing is saved until post.
bool writeLookup(CommsWindowFixture &fx, const QVariantMap &values)
{
    store::Cursor lookup(fx.data.store(), store::tables::Lookup);
    if (!lookup.open() || !lookup.findKey(kSensor) || !lookup.edit())
        return false;
    for (auto it = values.begin(); it != values.end(); ++it)
        lookup.setValue(it.key(), it.value());
    return lookup.post();
}

// The mail settings as the settings command writes them (enciphered with the folder's key), and the
// test server's authority for the user's settings.
bool writeMailSettings(CommsWindowFixture &fx, quint16 port, const QString &user, const QString &password,
                       const QString &caFile, QString *error)
{
    // The key file is created when missing, so a fresh fixture folder can hold settings. The four
    // lines written are host, port, user and password, in that order.
    const auto cipher = alerts::SettingsCipher::open(fx.data.folder().settingsKeyFile(),
                                                     alerts::SettingsCipher::KeyFile::CreateIfMissing, error);
    if (!cipher
        || !alerts::writeEncipheredLines(*cipher, fx.data.folder().mailSettingsFile(),
                                         {QStringLiteral("127.0.0.1"), QString::number(port), user, password}, error))
        return false;
    QSettings userSettings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
    userSettings.setValue(QStringLiteral("Mail/CaFile"), caFile);
    return true;
}

// Returns the editor in edit mode, or null when the fixture did not open, the live values could
// not be written, or no editor was created.
comms::TConfigForm *openEditor(CommsWindowFixture &fx)
{
    if (!fx.opened || !fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Connect Step"), 49}}))
        return nullptr;
    // The reload box and the alarm block are set before Setup is clicked, so the editor opens with
    // them already in place.
    fx.form->ReloadConfigCB->setChecked(false);
    fx.form->engine().setAlarmBlock(kSensor, QByteArray("0500010001000100"));
    fx.form->SetupButton->click();
    comms::TConfigForm *editor = fx.form->configForm();
    if (editor) {
        // One timer tick is run by hand before Edit is clicked, instead of waiting for the timer
        // to fire.
        editor->Timer1Timer();
        editor->EditButtonClick();
    }
    return editor;
}

} // namespace

class TestCommsConfigSend : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built once in initTestCase and shared by every test: its files start each SMTP server, and
    // its CA file goes into the mail settings.
    TestCertificate m_certificate;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // User settings are redirected before any test writes them.
        test::redirectUserSettings(m_dir.filePath(QStringLiteral("config")));
        m_certificate = makeTestCertificate(m_dir.path());
        // An empty CA file path marks a failed certificate build.
        QVERIFY(!m_certificate.caFile.isEmpty());
    }

    void testEmail()
    {
        test::SmtpTestServer server;
        test::SmtpTestServer::Options options;
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("mail"))));
        QVERIFY2(server.start(m_certificate, m_dir.filePath(QStringLiteral("mail")), options),
                 qPrintable(server.error()));
        CommsWindowFixture fx;
        QString error;
        QVERIFY2(writeMailSettings(fx, server.port(), options.user, options.password, m_certificate.caFile, &error),
                 qPrintable(error));
        QVERIFY(writeLookup(fx, {{"Email Alerting", true},
                                 {"Email Addresses", QStringLiteral("Site office <office@site.example.org>\n")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QVERIFY(editor->EmailTestButton->isEnabled());
        // Prompts from opening the editor are cleared, so only those caused by the click are
        // compared.
        fx.prompter.clear();
        editor->EmailTestButton->click();
        const QString body = QStringLiteral("Test dust exceedence alert for TNB0042 (no action required).");
        // The click shows only the tried-sending text, and the button reads Test now again at
        // once, so delivery is awaited afterwards.
        QCOMPARE(fx.prompter.texts(), QStringList{comms::testMailTriedText(body)});
        QCOMPARE(editor->EmailTestButton->text(), QStringLiteral("Test now"));
        // Delivery is awaited for up to 30 seconds. The recipient list holds the bare address
        // taken from the named form stored in the lookup row.
        QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, 30000);
        const QJsonObject message = server.messages().first();
        QCOMPARE(message.value(QStringLiteral("subject")).toString(), QStringLiteral("Test dust exceedence alert"));
        QVERIFY2(message.value(QStringLiteral("body")).toString().contains(body),
                 qPrintable(message.value(QStringLiteral("body")).toString()));
        QVERIFY(message.value(QStringLiteral("rcpt_tos"))
                    .toVariant()
                    .toStringList()
                    .contains(QStringLiteral("office@site.example.org")));
    }

    // A test e-mail that fails, wholly or for some recipients, is shown to the operator when its
    // outcome comes in, and written to the warning log.
    void testEmailFailure_data()
    {
        QTest::addColumn<QString>("password"); // as the mail settings hold it
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("shown");    // in the message after "Error sending:\r\n"
        QTest::addColumn<int>("delivered");
        QTest::newRow("wrong password") << QStringLiteral("not-the-password")
                                        << QStringLiteral("office@site.example.org") << QStringLiteral("SMTP server")
                                        << 0;
        QTest::newRow("one recipient refused")
            << QString() << QStringLiteral("office@site.example.org\nnobody@site.example.org")
            << QStringLiteral("refused <nobody@site.example.org>") << 1;
    }
    void testEmailFailure()
    {
        QFETCH(QString, password);
        QFETCH(QString, addresses);
        QFETCH(QString, shown);
        QFETCH(int, delivered);
        test::SmtpTestServer server;
        test::SmtpTestServer::Options options;
        // The server refuses this address in both rows, but only the second row lists it as a
        // recipient.
        options.refusedRecipients = {QStringLiteral("nobody@site.example.org")};
        // Each row gets its own message folder, named after its data tag.
        const QString store = m_dir.filePath(QStringLiteral("mail-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(server.start(m_certificate, store, options), qPrintable(server.error()));
        CommsWindowFixture fx;
        QString error;
        // An empty password column means the server's own password, so only the first row fails to
        // log in.
        QVERIFY2(writeMailSettings(fx, server.port(), options.user, password.isEmpty() ? options.password : password,
                                   m_certificate.caFile, &error),
                 qPrintable(error));
        QVERIFY(writeLookup(fx, {{"Email Alerting", true}, {"Email Addresses", addresses}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        fx.prompter.clear();
        editor->EmailTestButton->click();
        const QString body = QStringLiteral("Test dust exceedence alert for TNB0042 (no action required).");
        QCOMPARE(fx.prompter.texts(), QStringList{comms::testMailTriedText(body)});
        // The outcome comes back as a second message.
        QTRY_COMPARE_WITH_TIMEOUT(fx.prompter.asked().size(), 2, 60000);
        const test::ScriptedPrompter::Asked &failure = fx.prompter.asked().at(1);
        QCOMPARE(failure.kind, test::ScriptedPrompter::Kind::Warning);
        QVERIFY2(failure.text.startsWith(QStringLiteral("Error sending:\r\n")), qPrintable(failure.text));
        QVERIFY2(failure.text.contains(shown), qPrintable(failure.text));
        // The password held in the settings must not appear in the warning shown to the operator.
        QVERIFY2(!failure.text.contains(QStringLiteral("not-the-password")), qPrintable(failure.text));
        // A partial refusal still delivers to the accepted recipient, so one message arrives there
        // and none after the failed login.
        QCOMPARE(int(server.messages().size()), delivered);
        QFile log(fx.data.folder().warningLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        // The warning log records the failure under the sensor's label, with the same detail that
        // was shown.
        QVERIFY2(logged.contains(QStringLiteral("Couldn't send test email for TNB0042: ")), qPrintable(logged));
        QVERIFY2(logged.contains(shown), qPrintable(logged));
    }

    void testSms()
    {
        test::SmsGatewayServer gateway;
        QVERIFY(gateway.start());
        // The gateway answers a send with 0 and a credit query with a credit line; the message
        // expected later is the status text for 0.
        gateway.setReply(QStringLiteral("send"), "0");
        gateway.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=41");
        CommsWindowFixture fx;
        alerts::SmsService &sms = fx.form->smsService();
        // The account's credit and send URLs point at the local gateway, and the TLS options trust
        // it through its CA file.
        sms.setAccount({gateway.prefix(QStringLiteral("credit")), gateway.prefix(QStringLiteral("send")),
                        QStringLiteral("station"), QStringLiteral("pw")});
        alerts::TlsOptions tls;
        tls.caFile = gateway.caFile();
        sms.setTlsOptions(tls);
        QVERIFY(
            writeLookup(fx, {{"SMS Alerting", true}, {"SMS Numbers", QStringLiteral("447700900123\n447700900124")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        fx.prompter.clear();
        // Yes is queued for the confirmation question that comes before sending.
        fx.prompter.answerQuestion(true);
        // The spy is attached before the click, so the credit report that follows the send cannot
        // be missed.
        QSignalSpy credit(&sms, &alerts::SmsService::creditReport);
        editor->SMSTestButton->click();
        QCOMPARE(editor->SMSTestButton->text(), QStringLiteral("Test now"));
        // The gateway's outcome comes back to the editor as a message.
        QTRY_COMPARE_WITH_TIMEOUT(fx.prompter.asked().size(), 2, 30000);
        QCOMPARE(fx.prompter.asked().at(1).text, alerts::smsgateway::sendStatusText("0"));
        const QStringList requests = gateway.requests();
        QVERIFY(!requests.isEmpty());
        QVERIFY2(requests.first().startsWith(QStringLiteral("/send?")), qPrintable(requests.first()));
        // Both numbers go in a single request, comma-separated, and the message carries the
        // sensor's label.
        QVERIFY2(requests.first().contains(QStringLiteral("destination=447700900123,447700900124")),
                 qPrintable(requests.first()));
        QVERIFY2(requests.first().contains(QStringLiteral("TNB0042")), qPrintable(requests.first()));
        // The quiet credit query that follows the send has ended too.
        QTRY_VERIFY_WITH_TIMEOUT(!credit.isEmpty(), 30000);
    }
};

QTEST_MAIN(TestCommsConfigSend)
#include "tst_comms_configsend.moc"
