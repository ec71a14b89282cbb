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
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using nimbal::test::CommsWindowFixture;

namespace {

const QString kSensor = QStringLiteral("B0042a");

bool writeLookup(CommsWindowFixture &fx, const QVariantMap &values)
{
    store::Cursor lookup(fx.data.store(), store::tables::Lookup);
    if (!lookup.open() || !lookup.findKey(kSensor) || !lookup.edit())
        return false;
    for (auto it = values.begin(); it != values.end(); ++it)
        lookup.setValue(it.key(), it.value());
    return lookup.post();
}

comms::TConfigForm *openEditor(CommsWindowFixture &fx)
{
    if (!fx.opened || !fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Connect Step"), 49}}))
        return nullptr;
    fx.form->ReloadConfigCB->setChecked(false);
    fx.form->engine().setAlarmBlock(kSensor, QByteArray("0500010001000100"));
    fx.form->SetupButton->click();
    comms::TConfigForm *editor = fx.form->configForm();
    if (editor) {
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
    TestCertificate m_certificate;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::redirectUserSettings(m_dir.filePath(QStringLiteral("config")));
        m_certificate = makeTestCertificate(m_dir.path());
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
        // The mail settings as the settings command writes them, enciphered with the folder's key.
        QString error;
        const auto cipher = alerts::SettingsCipher::open(fx.data.folder().settingsKeyFile(),
                                                         alerts::SettingsCipher::KeyFile::CreateIfMissing, &error);
        QVERIFY2(cipher, qPrintable(error));
        QVERIFY2(alerts::writeEncipheredLines(*cipher, fx.data.folder().mailSettingsFile(),
                                              {QStringLiteral("127.0.0.1"), QString::number(server.port()),
                                               options.user, options.password},
                                              &error),
                 qPrintable(error));
        {
            QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
            user.setValue(QStringLiteral("Mail/CaFile"), m_certificate.caFile);
        }
        QVERIFY(writeLookup(fx, {{"Email Alerting", true},
                                 {"Email Addresses", QStringLiteral("Site office <office@site.example.org>\n")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QVERIFY(editor->EmailTestButton->isEnabled());
        fx.prompter.clear();
        editor->EmailTestButton->click();
        const QString body = QStringLiteral("Test dust exceedence alert for TNB0042 (no action required).");
        QCOMPARE(fx.prompter.texts(), QStringList{comms::testMailTriedText(body)});
        QCOMPARE(editor->EmailTestButton->text(), QStringLiteral("Test now"));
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

    void testSms()
    {
        test::SmsGatewayServer gateway;
        QVERIFY(gateway.start());
        gateway.setReply(QStringLiteral("send"), "0");
        gateway.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=41");
        CommsWindowFixture fx;
        alerts::SmsService &sms = fx.form->smsService();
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
        fx.prompter.answerQuestion(true);
        QSignalSpy credit(&sms, &alerts::SmsService::creditReport);
        editor->SMSTestButton->click();
        QCOMPARE(editor->SMSTestButton->text(), QStringLiteral("Test now"));
        // The gateway's outcome comes back to the editor as a message.
        QTRY_COMPARE_WITH_TIMEOUT(fx.prompter.asked().size(), 2, 30000);
        QCOMPARE(fx.prompter.asked().at(1).text, alerts::smsgateway::sendStatusText("0"));
        const QStringList requests = gateway.requests();
        QVERIFY(!requests.isEmpty());
        QVERIFY2(requests.first().startsWith(QStringLiteral("/send?")), qPrintable(requests.first()));
        QVERIFY2(requests.first().contains(QStringLiteral("destination=447700900123,447700900124")),
                 qPrintable(requests.first()));
        QVERIFY2(requests.first().contains(QStringLiteral("TNB0042")), qPrintable(requests.first()));
        // The quiet credit query that follows the send has ended too.
        QTRY_VERIFY_WITH_TIMEOUT(!credit.isEmpty(), 30000);
    }
};

QTEST_MAIN(TestCommsConfigSend)
#include "tst_comms_configsend.moc"
