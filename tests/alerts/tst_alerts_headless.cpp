// An unattended station sends its alerts as the window does: `nimbal --headless` polling
// nimbal-sim, with a real SMTP server over TLS on loopback receiving the exceedence alert.
#include "simprocess.h"
#include "smtptestserver.h"
#include "testcertificate.h"
#include "testdatafolder.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "engine/scanfields.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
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

private:
    static bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs);
};

bool TestAlertsHeadless::waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains(text) && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return out.contains(text);
}

void TestAlertsHeadless::exceedenceMailReachesTheServer()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const TestCertificate certificate = makeTestCertificate(work.path());
    QVERIFY(!certificate.caFile.isEmpty());
    SmtpTestServer server;
    const SmtpTestServer::Options account;
    QVERIFY2(server.start(certificate, work.filePath(QStringLiteral("mail")), account), qPrintable(server.error()));
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    // The station: sensor 10001a alerting by mail on any dust at all, port 7 = the simulator,
    // the mail server's authority trusted through the per-user settings.
    TestDataFolder data;
    QVERIFY(data.isValid());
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
        lookup.setValue(QStringLiteral("Email Alerting"), true);
        lookup.setValue(QStringLiteral("Email Addresses"),
                        QStringLiteral(" <ops@example.org>;\r\nSite Manager <manager@example.org>\r\n"));
        lookup.setValue(QStringLiteral("Email Message"), QStringLiteral("Dust over the limit at the gate"));
        QVERIFY(lookup.post());
        data.store().closeDatabase(store::tables::Lookup);
    }
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("7"));
    QVERIFY(settings.save(data.folder().settingsFile()) && settings.save(data.folder().settingsBackupFile()));
    {
        const auto cipher = alerts::SettingsCipher::open(data.folder().settingsKeyFile(),
                                                         alerts::SettingsCipher::KeyFile::CreateIfMissing, nullptr);
        QVERIFY(cipher);
        QVERIFY(alerts::writeEncipheredLines(
            *cipher, data.folder().mailSettingsFile(),
            {QStringLiteral("127.0.0.1"), QString::number(server.port()), account.user, account.password}, nullptr));
    }
    QTemporaryDir config;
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

    const QDeadlineTimer deadline(60000);
    while (server.messages().isEmpty() && !deadline.hasExpired()) {
        runner.waitForReadyRead(200);
        out += runner.readAllStandardOutput();
    }
    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(15000));
    const QByteArray errors = runner.readAllStandardError();

    const QList<QJsonObject> messages = server.messages();
    QVERIFY2(!messages.isEmpty(), errors.constData());
    const QJsonObject mail = messages.first();
    QCOMPARE(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Dust exceedence alert"));
    QCOMPARE(mail.value(QStringLiteral("mail_from")).toString(), account.user);
    const QJsonArray from = mail.value(QStringLiteral("from")).toArray();
    QCOMPARE(from.size(), 1);
    QCOMPARE(from.at(0).toArray().at(0).toString(), QStringLiteral("Sensor TN10001"));
    QCOMPARE(mail.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
             QVariantList({QStringLiteral("ops@example.org"), QStringLiteral("manager@example.org")}));
    QVERIFY(mail.value(QStringLiteral("body")).toString().contains(QStringLiteral("Dust over the limit at the gate")));
    QVERIFY2(!errors.contains(account.password.toUtf8()), errors.constData());
}

QTEST_GUILESS_MAIN(TestAlertsHeadless)
#include "tst_alerts_headless.moc"
