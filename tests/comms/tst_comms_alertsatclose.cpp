// Closing the program while an alert mail is on its way: the main window waits for it a bounded
// time with the event loop running, showing "Sending N alerts...", and closes when it is out, or
// logs it by recipient and text when the server never answers. Closing comms first drops nothing:
// the alert outlives the comms window.

#include "alerts/alertoutbox.h"
#include "alerts/alertrequests.h"
#include "alerts/networksenders.h"
#include "commswindowfixture.h"
#include "smtptestserver.h"
#include "testcertificate.h"
#include "usersettings.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using nimbal::test::CommsWindowFixture;

class TestCommsAlertsAtClose : public QObject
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

    void closeWaitsForAlerts_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("slow server: sent, then the window closes") << false << 3000;
        QTest::newRow("silent server: logged as not sent, then the window closes") << true << 0;
    }
    void closeWaitsForAlerts()
    {
        QFETCH(bool, silent);
        QFETCH(int, delayMs);
        test::SmtpTestServer server;
        test::SmtpTestServer::Options options;
        options.silent = silent;
        options.dataDelayMs = delayMs;
        const QString store = m_dir.filePath(QStringLiteral("mail-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(server.start(m_certificate, store, options), qPrintable(server.error()));

        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        fx.window->show();
        // An alert as the rules send it, through the comms window's senders.
        auto *senders = fx.form->findChild<alerts::NetworkAlertSenders *>();
        QVERIFY(senders);
        alerts::TlsOptions tls;
        tls.caFile = m_certificate.caFile;
        senders->sendMail(alerts::MailRequest{QStringLiteral("TNB0042"),
                                              {QStringLiteral("Site office <office@site.example.org>")},
                                              QStringLiteral("Dust exceedence alert"),
                                              QStringLiteral("Dust at the quarry\r\nnorth gate"),
                                              {QStringLiteral("127.0.0.1"), server.port(), options.user,
                                               options.password},
                                              tls});
        QCOMPARE(fx.window->alertOutbox().pending(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(server.connections() > 0, 20000);

        // Comms close (and the comms window goes) while the mail is on its way.
        fx.prompter.answerQuestion(true);
        QVERIFY(fx.form->requestClose());
        fx.form.reset();
        QCOMPARE(fx.window->alertOutbox().pending(), 1);

        // The main window waits, saying so, and closes by itself when it is over.
        QVERIFY(!fx.window->close());
        QVERIFY(fx.window->isVisible());
        QCOMPARE(fx.window->statusBar()->currentMessage(), QStringLiteral("Sending 1 alert..."));
        QTRY_VERIFY_WITH_TIMEOUT(!fx.window->isVisible(), 40000);

        QFile logFile(fx.data.folder().warningLogFile());
        const QString log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
        const QString notSent = QStringLiteral("Alert not sent before the program ended: email for TNB0042 to Site "
                                               "office <office@site.example.org>: Dust exceedence alert: Dust at the "
                                               "quarry / north gate");
        if (silent) {
            QVERIFY2(log.contains(notSent), qPrintable(log));
            QCOMPARE(log.count(QStringLiteral("Alert not sent")), 1);
        } else {
            QVERIFY2(!log.contains(QStringLiteral("Alert not sent")), qPrintable(log));
            QCOMPARE(server.messages().size(), 1);
        }
        QVERIFY2(!log.contains(options.password), qPrintable(log));
    }
};

QTEST_MAIN(TestCommsAlertsAtClose)
#include "tst_comms_alertsatclose.moc"
