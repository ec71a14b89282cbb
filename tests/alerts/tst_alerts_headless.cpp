// An unattended station sends its alerts as the window does: `nimbal --headless` polling
// nimbal-sim, with a real SMTP server over TLS on loopback receiving the exceedence alert.
#include "simprocess.h"
#include "smsgatewayserver.h"
#include "smtptestserver.h"
#include "testcertificate.h"
#include "testdatafolder.h"

#include "alerts/alertrequests.h"
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsaccountfiles.h"
#include "engine/scanfields.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;

class TestAlertsHeadless : public QObject
{
    Q_OBJECT
private slots:
    void exceedenceMailReachesTheServer();
    void alertsOnTheirWayAtQuit_data();
    void alertsOnTheirWayAtQuit();

private:
    // Appends the process's standard output to out and reports whether the text has appeared
    // within the timeout.
    static bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs);
};

// The buffer out is shared across calls and only ever grows. A text that was printed earlier
// therefore counts at once, which is why the callers wait for a different text at each step.
bool TestAlertsHeadless::waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains(text) && !deadline.hasExpired()) {
        // Waiting in 100 ms slices means the deadline is checked even while the process prints
        // nothing.
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return out.contains(text);
}

void TestAlertsHeadless::exceedenceMailReachesTheServer()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The certificate files are made inside the temporary work folder. An empty CA file path means
    // making them failed.
    const TestCertificate certificate = makeTestCertificate(work.path());
    QVERIFY(!certificate.caFile.isEmpty());
    SmtpTestServer server;
    // The default options supply the account the server accepts. The same user and password are
    // written into the station's enciphered mail settings below, so the login succeeds.
    const SmtpTestServer::Options account;
    // The server keeps its received messages under the "mail" folder inside work; messages() reads
    // them back.
    QVERIFY2(server.start(certificate, work.filePath(QStringLiteral("mail")), account), qPrintable(server.error()));
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    // The station: sensor 10001a alerting by mail on any dust at all, port 7 = the simulator,
    // the mail server's authority trusted through the per-user settings.
    TestDataFolder data;
    QVERIFY(data.isValid());
    {
        // The sensor's Lookup record is written straight into the data folder before nimbal is
        // started. It sets the serial number, the Direct mode and limits low enough that ordinary
        // dust readings cross them.
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue(field::SensorHandle, QStringLiteral("10001a"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1001"));
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        lookup.setValue(QStringLiteral("TSP Min"), 0.001);
        lookup.setValue(QStringLiteral("PM10 Min"), 0.0);
        lookup.setValue(QStringLiteral("Wind Direction Min"), 0);
        lookup.setValue(QStringLiteral("Wind Direction Max"), 355);
        lookup.setValue(QStringLiteral("Email Alerting"), true);
        // This address field mixes a leading space, an address in angle brackets with no name, a
        // semicolon, a display name and CRLF line ends. The final check expects exactly two
        // recipient addresses to be drawn from it.
        lookup.setValue(QStringLiteral("Email Addresses"),
                        QStringLiteral(" <ops@example.org>;\r\nSite Manager <manager@example.org>\r\n"));
        lookup.setValue(QStringLiteral("Email Message"), QStringLiteral("Dust over the limit at the gate"));
        QVERIFY(lookup.post());
        // The table is closed before the separate nimbal process is started on the same data
        // folder.
        data.store().closeDatabase(store::tables::Lookup);
    }
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    // The comms port line is set to 7 and saved to both the settings file and its backup.
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("7"));
    QVERIFY(settings.save(data.folder().settingsFile()) && settings.save(data.folder().settingsBackupFile()));
    {
        // The settings key file is created if it does not exist. The mail settings are then
        // written enciphered, in the order host, port, account user, account password.
        const auto cipher = alerts::SettingsCipher::open(data.folder().settingsKeyFile(),
                                                         alerts::SettingsCipher::KeyFile::CreateIfMissing, nullptr);
        QVERIFY(cipher);
        QVERIFY(alerts::writeEncipheredLines(
            *cipher, data.folder().mailSettingsFile(),
            {QStringLiteral("127.0.0.1"), QString::number(server.port()), account.user, account.password}, nullptr));
    }
    QTemporaryDir config;
    // XDG_CONFIG_HOME is pointed at this folder, so the started program reads this Nimbal.conf. It
    // maps serial port 7 to the simulator's pseudo-terminal and names the CA file for mail TLS.
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Corvane")));
    {
        QFile conf(config.filePath(QStringLiteral("Corvane/Nimbal.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[SerialPorts]\n7=" + sim.ptyPath().toLocal8Bit()
                   + "\n[Mail]\nCaFile=" + certificate.caFile.toLocal8Bit() + "\n");
    }

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    // The nimbal binary is found through NIMBAL_BIN_DIR. It runs with --headless, the prepared
    // data root and --minute-ms 400.
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 {QStringLiteral("--headless"), QStringLiteral("--data"), data.root(), QStringLiteral("--minute-ms"),
                  QStringLiteral("400")});
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    // Each wait checks for a text in the program's output: comms opened on port 7, the live record
    // showing "-" after connect, then the start of a new sample. On a timeout, the output
    // collected so far becomes the failure message.
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 40000), out.constData());
    runner.write("start 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: Starting New Sample", 20000), out.constData());

    // The loop waits up to 60 s for the server to hold a message. Standard output keeps being
    // appended to out meanwhile, so the warning lines printed in this time are counted below.
    const QDeadlineTimer deadline(60000);
    while (server.messages().isEmpty() && !deadline.hasExpired()) {
        runner.waitForReadyRead(200);
        out += runner.readAllStandardOutput();
    }
    // The minute pass shows the exceedence: without a window, the warning log stands in.
    QVERIFY2(waitForOutput(runner, out, "warning: Warning the readings on monitor 10001", 20000), out.constData());
    runner.write("quit\n");
    // After quit, the rest of standard output is read so that the count of printed warnings is
    // complete.
    QVERIFY(runner.waitForFinished(15000));
    out += runner.readAllStandardOutput();
    const QByteArray errors = runner.readAllStandardError();

    // Each warning line printed is logged once, with its time: never a whole window's text.
    int printed = 0;
    // This counts the printed warning lines for monitor 10001. The warning log must hold the same
    // number of such lines, and each must carry its time exactly once, through the "     at "
    // marker.
    for (const QByteArray &line : out.split('\n'))
        printed += line.startsWith("warning: Warning the readings on monitor 10001") ? 1 : 0;
    QFile warningLog(data.folder().warningLogFile());
    QVERIFY(warningLog.open(QIODevice::ReadOnly));
    // Splitting on an optional carriage return before each newline accepts both line-end styles in
    // the log file.
    const QStringList logLines = QString::fromUtf8(warningLog.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    int logged = 0;
    for (const QString &line : logLines) {
        if (!line.startsWith(QStringLiteral("Warning the readings on monitor 10001")))
            continue;
        ++logged;
        QCOMPARE(line.count(QStringLiteral("     at ")), 1);
    }
    // Requiring at least one printed line keeps the equality below from passing as 0 == 0.
    QVERIFY(printed > 0);
    QCOMPARE(logged, printed);

    const QList<QJsonObject> messages = server.messages();
    QVERIFY2(!messages.isEmpty(), errors.constData());
    const QJsonObject mail = messages.first();
    QCOMPARE(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Dust exceedence alert"));
    // The envelope sender is the account user. The single From mailbox carries the name "Sensor
    // TN10001", and the recipients are the two addresses drawn from the messy field written above.
    QCOMPARE(mail.value(QStringLiteral("mail_from")).toString(), account.user);
    const QJsonArray from = mail.value(QStringLiteral("from")).toArray();
    QCOMPARE(from.size(), 1);
    QCOMPARE(from.at(0).toArray().at(0).toString(), QStringLiteral("Sensor TN10001"));
    QCOMPARE(mail.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
             QVariantList({QStringLiteral("ops@example.org"), QStringLiteral("manager@example.org")}));
    QVERIFY(mail.value(QStringLiteral("body")).toString().contains(QStringLiteral("Dust over the limit at the gate")));
    // The mail password must not appear on standard error. The captured error text also serves as
    // the message when no mail arrived.
    QVERIFY2(!errors.contains(account.password.toUtf8()), errors.constData());
}

void TestAlertsHeadless::alertsOnTheirWayAtQuit_data()
{
    // Each row picks the alert channel, a delay for its server and whether the alert should be out
    // before the program ends.
    QTest::addColumn<bool>("mail");       // alerting by mail (else by SMS)
    QTest::addColumn<int>("serverDelay"); // ms; -1: the server never answers
    QTest::addColumn<bool>("sent");       // the alert is out before the program ends
    QTest::newRow("slow mail server: sent before the end") << true << 4000 << true;
    QTest::newRow("silent mail server: logged as not sent") << true << -1 << false;
    QTest::newRow("slow SMS gateway: sent before the end") << false << 4000 << true;
    QTest::newRow("silent SMS gateway: logged as not sent") << false << -1 << false;
}

// Quitting while alerts are on their way: the program waits for them a bounded time, saying so on
// standard error, and logs each one still not sent by recipient and text. It never drops one
// without a trace.
void TestAlertsHeadless::alertsOnTheirWayAtQuit()
{
    QFETCH(bool, mail);
    QFETCH(int, serverDelay);
    QFETCH(bool, sent);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const TestCertificate certificate = makeTestCertificate(work.path());
    QVERIFY(!certificate.caFile.isEmpty());
    SmtpTestServer server;
    SmtpTestServer::Options account;
    // The mail server is made silent only in the silent mail row; in the slow mail row it holds
    // back its reply to DATA for the delay. In the SMS rows it has no delay at all.
    account.silent = mail && serverDelay < 0;
    account.dataDelayMs = mail ? std::max(serverDelay, 0) : 0;
    QVERIFY2(server.start(certificate, work.filePath(QStringLiteral("mail")), account), qPrintable(server.error()));
    SmsGatewayServer gateway;
    QVERIFY(gateway.start());
    // For the SMS rows, the send reply is held back for the delay, and a delay of -1 becomes
    // 120000 ms. In the mail rows the send reply has no delay.
    gateway.setReply(QStringLiteral("send"), "0", 200, mail ? 0 : (serverDelay < 0 ? 120000 : serverDelay));
    // The credit endpoint answers at once with a fixed reply.
    gateway.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=40");
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    TestDataFolder data;
    QVERIFY(data.isValid());
    const QString body = QStringLiteral("Dust over the limit at the gate");
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue(field::SensorHandle, QStringLiteral("10001a"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1001"));
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        lookup.setValue(QStringLiteral("TSP Min"), 0.001);
        lookup.setValue(QStringLiteral("PM10 Min"), 0.0);
        lookup.setValue(QStringLiteral("Wind Direction Min"), 0);
        lookup.setValue(QStringLiteral("Wind Direction Max"), 355);
        // Only one channel is switched on in each row: mail when mail is true, SMS otherwise. The
        // other channel's fields are still filled.
        lookup.setValue(QStringLiteral("Email Alerting"), mail);
        lookup.setValue(QStringLiteral("Email Addresses"), QStringLiteral("ops@example.org"));
        lookup.setValue(QStringLiteral("Email Message"), body);
        lookup.setValue(QStringLiteral("SMS Alerting"), !mail);
        lookup.setValue(QStringLiteral("SMS Numbers"), QStringLiteral("447700900123"));
        lookup.setValue(QStringLiteral("SMS Message"), body);
        // SMS Period is set to 60.
        lookup.setValue(QStringLiteral("SMS Period"), 60);
        QVERIFY(lookup.post());
        data.store().closeDatabase(store::tables::Lookup);
    }
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("7"));
    QVERIFY(settings.save(data.folder().settingsFile()) && settings.save(data.folder().settingsBackupFile()));
    // This password is written into the SMS account and then checked at the end never to appear in
    // the log or on standard error.
    const QString smsPassword = QStringLiteral("gateway-Pa55");
    {
        const auto cipher = alerts::SettingsCipher::open(data.folder().settingsKeyFile(),
                                                         alerts::SettingsCipher::KeyFile::CreateIfMissing, nullptr);
        QVERIFY(cipher);
        QVERIFY(alerts::writeEncipheredLines(
            *cipher, data.folder().mailSettingsFile(),
            {QStringLiteral("127.0.0.1"), QString::number(server.port()), account.user, account.password}, nullptr));
        QString error;
        // The SMS account takes the gateway's credit and send URL prefixes, the user name
        // "station" and the password. Any save error is shown as the failure message.
        QVERIFY2(alerts::saveSmsAccount(data.folder(),
                                        alerts::SmsAccount{gateway.prefix(QStringLiteral("credit")),
                                                           gateway.prefix(QStringLiteral("send")),
                                                           QStringLiteral("station"), smsPassword},
                                        &error),
                 qPrintable(error));
    }
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Corvane")));
    {
        QFile conf(config.filePath(QStringLiteral("Corvane/Nimbal.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Besides the serial port and the mail CA file, this configuration names the gateway's CA
        // file for SMS TLS.
        conf.write("[SerialPorts]\n7=" + sim.ptyPath().toLocal8Bit() + "\n[Mail]\nCaFile="
                   + certificate.caFile.toLocal8Bit() + "\n[Sms]\nCaFile=" + gateway.caFile().toLocal8Bit() + "\n");
    }

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 {QStringLiteral("--headless"), QStringLiteral("--data"), data.root(), QStringLiteral("--minute-ms"),
                  QStringLiteral("400")});
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 40000), out.constData());
    runner.write("start 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: Starting New Sample", 20000), out.constData());

    // The first alert has reached its server, which has not answered yet: quit now.
    const auto reached = [&] {
        return mail ? server.connections() > 0
                    : gateway.requests().filter(QStringLiteral("/send?")).size() > 0;
    };
    const QDeadlineTimer deadline(60000);
    while (!reached() && !deadline.hasExpired()) {
        runner.waitForReadyRead(100);
        out += runner.readAllStandardOutput();
    }
    QVERIFY(reached());
    // Quit is sent as soon as the alert has reached its server, while that server is still
    // delaying or will never answer.
    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(runner.readAllStandardError());
    // Every row must end in a normal exit with code 0, including the rows where an alert is left
    // unsent.
    QVERIFY2(runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == 0, qPrintable(errors));
    QFile logFile(data.folder().warningLogFile());
    const QString log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();

    // The regular expression accepts both "alert" and "alerts" after the count.
    QVERIFY2(errors.contains(QRegularExpression(QStringLiteral("nimbal: Sending \\d+ alerts?\\.\\.\\."))),
             qPrintable(errors));
    const QString notSent = QStringLiteral("Alert not sent before the program ended: ");
    // The expected description differs by channel: a mail is described by sensor, recipient and
    // subject before the body, and an SMS by sensor and number before the body.
    const QString described = mail ? QStringLiteral("email for TN10001 to ops@example.org: Dust exceedence alert: ") + body
                                   : QStringLiteral("SMS from TN10001 to 447700900123: ") + body;
    if (sent) {
        QVERIFY2(!log.contains(notSent), qPrintable(log));
        // In the slow SMS row, only the absence of a not-sent line is checked.
        if (mail)
            QVERIFY(!server.messages().isEmpty());
    } else {
        // An unsent alert must appear with its full description both in the warning log and on
        // standard error.
        QVERIFY2(log.contains(notSent + described), qPrintable(log));
        QVERIFY2(errors.contains(notSent + described), qPrintable(errors));
    }
    // Neither the mail nor the SMS password may appear in the log or on standard error, in any
    // row.
    for (const QString &secret : {account.password, smsPassword}) {
        QVERIFY2(!log.contains(secret), qPrintable(log));
        QVERIFY2(!errors.contains(secret), qPrintable(errors));
    }
}

QTEST_GUILESS_MAIN(TestAlertsHeadless)
#include "tst_alerts_headless.moc"
