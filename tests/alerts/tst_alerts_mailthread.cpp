// TMailThread against a real SMTP server with implicit TLS on 127.0.0.1: delivery, recipients,
// certificate checks, login, and the failures that never reach a server.
#include "alerts/mailfailure.h"
#include "alerts/mailthread.h"
#include "smtptestserver.h"
#include "testcertificate.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

using namespace nimbal::alerts;
using nimbal::test::SmtpTestServer;

namespace {

// This timeout bounds every wait for one mail to finish, including the wait for all three mails
// running at once.
constexpr int kSendTimeoutMs = 60000;
// The account and password are given both to each test server and to each request. The
// wrong-password case replaces the password in the request only.
const QString kAccount = QStringLiteral("alerts@station.example.org");
const QString kPassword = QStringLiteral("s3cret-Pa55");

// Builds a request with a fixed sensor label, subject and body for the local server at the given
// port. Only the recipients, port and TLS options vary between calls.
MailRequest requestFor(quint16 port, const QStringList &recipients, const TlsOptions &tls)
{
    MailRequest request;
    request.sensorLabel = QStringLiteral("TN10001");
    request.recipients = recipients;
    request.subject = QStringLiteral("Dust alert TN10001");
    request.body = QStringLiteral("TSP 75.2 above 50\nat 13/12/26 06:05:09");
    request.server = {QStringLiteral("127.0.0.1"), port, kAccount, kPassword};
    request.tls = tls;
    return request;
}

// Runs one mail to its end: the outcome, reported on this thread, once the object is gone.
std::optional<MailOutcome> sendAndWait(const MailRequest &request)
{
    // The object is created with new and never deleted here. The QPointer turns null when it is
    // gone, which lets the wait below also prove that it disposes of itself after reporting.
    auto *mail = new TMailThread(request); // deletes itself once it has reported
    QPointer<TMailThread> alive(mail);
    std::optional<MailOutcome> outcome;
    bool onThisThread = false;
    // With mail as the context object, the lambda runs on mail's thread. The thread is recorded to
    // check that the outcome arrives on the main thread.
    QObject::connect(mail, &TMailThread::finished, mail, [&](const MailOutcome &reported) {
        outcome = reported;
        onThisThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    mail->start();
    // Returns nullopt if no outcome arrives, or the object is not gone, within kSendTimeoutMs. The
    // lambda above captures locals by reference, and the send may still be running if this
    // happens.
    if (!QTest::qWaitFor([&] { return outcome.has_value() && alive.isNull(); }, kSendTimeoutMs))
        return std::nullopt;
    if (!outcome->sent)
        qInfo("not sent: %s", qPrintable(outcome->errorText));
    // An outcome reported on another thread is turned into a failure, so the caller's sent check
    // fails with this text.
    if (!onThisThread)
        return MailOutcome{outcome->sensorLabel, false, QStringLiteral("reported on a worker thread")};
    return outcome;
}

QStringList strings(const QJsonValue &value)
{
    QStringList result;
    for (const QJsonValue &item : value.toArray())
        result << item.toString();
    return result;
}

// [display name, address] pairs as "name|address".
QStringList mailboxes(const QJsonValue &value)
{
    QStringList result;
    for (const QJsonValue &item : value.toArray())
        result << item.toArray().at(0).toString() + u'|' + item.toArray().at(1).toString();
    return result;
}

// Normalising CRLF to LF and dropping trailing newlines lets the sent and received bodies be
// compared regardless of line-end style and any final line break added on the way.
QString withoutTrailingLineEnd(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace

class TestAlertsMailThread : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    // This counter gives each server its own store folder: store-1, store-2 and so on.
    int m_servers = 0;

    // A server of its own for each case, so that what it received belongs to that case.
    bool startServer(SmtpTestServer &server, const QStringList &refused = {})
    {
        // The store folder is created before the server starts. A start error is printed as a
        // warning, because the callers only see false.
        const QString store = m_dir.filePath(QStringLiteral("store-%1").arg(++m_servers));
        if (!QDir().mkpath(store))
            return false;
        SmtpTestServer::Options options;
        options.user = kAccount;
        options.password = kPassword;
        options.refusedRecipients = refused;
        if (server.start(m_certificate, store, options))
            return true;
        qWarning("%s", qPrintable(server.error()));
        return false;
    }
    // Peer verification is on, with the test CA file added, so the local server's certificate is
    // accepted.
    TlsOptions trusting() const { return {true, m_certificate.caFile}; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_certificate = makeTestCertificate(m_dir.path());
        QVERIFY(!m_certificate.caFile.isEmpty());
    }

    void delivers_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::newRow("ASCII") << "Dust alert TN10001"
                               << "TSP 75.2 above 50\nat 13/12/26 06:05:09";
        // The second row adds non-ASCII text in both subject and body, a CRLF, a 200-character
        // line and a line holding only ".". In SMTP a lone "." ends the message data, so that line
        // must arrive as part of the body.
        QTest::newRow("non-ASCII, long line")
            << QString::fromUtf8("Staub \xc3\xbc"
                                 "ber Grenzwert \xe2\x80\x93 TN10001")
            << QString::fromUtf8("PM10 \xc2\xb5g/m\xc2\xb3: 75.2\r\n") + QString(200, u'x') + "\n.\nend";
    }
    void delivers()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        SmtpTestServer server;
        QVERIFY(startServer(server));
        // Of the four recipient entries, "not an address" must be dropped. The named and the
        // padded, bracketed addresses must be reduced to their bare addresses, as the rcpt_tos
        // check shows.
        MailRequest request = requestFor(server.port(),
                                         {"Site Manager <manager@example.com>", "  <ops@example.org>; ",
                                          "not an address", "007x@a.org"},
                                         trusting());
        request.subject = subject;
        request.body = body;

        const std::optional<MailOutcome> outcome = sendAndWait(request);
        QVERIFY(outcome);
        QVERIFY2(outcome->sent, qPrintable(outcome->errorText));
        QCOMPARE(outcome->sensorLabel, QStringLiteral("TN10001"));
        QCOMPARE(outcome->errorText, QString());

        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        const QJsonObject &m = messages.constFirst();
        // The greeting names this machine (when its name can stand in one).
        const QString self = QSysInfo::machineHostName();
        // The HELO name is only checked when the host name consists of letters, digits, dots and
        // hyphens.
        if (QRegularExpression(QStringLiteral("^[A-Za-z0-9.-]+$")).match(self).hasMatch())
            QCOMPARE(m.value("helo").toString(), self);
        QVERIFY(m.value("authenticated").toBool());
        QCOMPARE(m.value("login").toString(), kAccount);
        QCOMPARE(m.value("mail_from").toString(), kAccount);
        QCOMPARE(strings(m.value("rcpt_tos")), (QStringList{"manager@example.com", "ops@example.org", "007x@a.org"}));
        QCOMPARE(mailboxes(m.value("from")), QStringList{"Sensor TN10001|" + kAccount});
        QCOMPARE(mailboxes(m.value("to")),
                 (QStringList{"Site Manager|manager@example.com", "|ops@example.org", "|007x@a.org"}));
        QCOMPARE(m.value("subject").toString(), subject);
        QCOMPARE(m.value("body_type").toString(), QStringLiteral("text/plain"));
        QCOMPARE(m.value("body_charset").toString(), QStringLiteral("utf-8"));
        QCOMPARE(withoutTrailingLineEnd(m.value("body").toString()), withoutTrailingLineEnd(body));
        QCOMPARE(m.value("mime_version").toString(), QStringLiteral("1.0"));
        QVERIFY(!m.value("date").toString().isEmpty());
        // The message ID must end with the domain of the sending account.
        QVERIFY(m.value("message_id").toString().endsWith(QStringLiteral("@station.example.org>")));
        QCOMPARE(m.value("defects").toArray().size(), 0);
        // The raw message as received must not contain the account password.
        QVERIFY(!m.value("raw").toString().contains(kPassword));
    }

    void refusedRecipientFailsAlone()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server, {"refused@example.org"}));
        const std::optional<MailOutcome> outcome = sendAndWait(
            requestFor(server.port(), {"first@example.org", "refused@example.org", "last@example.org"}, trusting()));
        QVERIFY(outcome);
        // A single refused recipient does not stop the mail. It still counts as sent, but the
        // error text names the refused address and the 550 reply. The accepted addresses must not
        // appear in that text.
        QVERIFY2(outcome->sent, qPrintable(outcome->errorText));
        // Sent, yet the refusal is told, so that it reaches the warning log.
        QVERIFY2(outcome->errorText.startsWith(
                     QStringLiteral("Sent, but the server refused <refused@example.org> (550")),
                 qPrintable(outcome->errorText));
        QVERIFY(!outcome->errorText.contains(QStringLiteral("first@")));
        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        // Only the two accepted recipients reach the server's envelope.
        QCOMPARE(strings(messages.constFirst().value("rcpt_tos")),
                 (QStringList{"first@example.org", "last@example.org"}));
    }

    void everyRecipientRefused()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server, {"refused@example.org"}));
        const std::optional<MailOutcome> outcome = sendAndWait(
            requestFor(server.port(), {"refused@example.org"}, trusting()));
        QVERIFY(outcome);
        // When every recipient is refused, the mail is not sent, an error text is given and the
        // server stores nothing.
        QVERIFY(!outcome->sent);
        QVERIFY(!outcome->errorText.isEmpty());
        QCOMPARE(server.messages().size(), 0);
    }

    void serverCertificateChecked_data()
    {
        QTest::addColumn<bool>("verifyPeer");
        QTest::addColumn<bool>("withCaFile");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("untrusted authority refused") << true << false << false;
        QTest::newRow("verification off for a private server") << false << false << true;
        QTest::newRow("authority added from the CA file") << true << true << true;
    }
    void serverCertificateChecked()
    {
        QFETCH(bool, verifyPeer);
        QFETCH(bool, withCaFile);
        QFETCH(bool, delivered);
        SmtpTestServer server;
        QVERIFY(startServer(server));
        // An empty CA file path means only the system's authorities are used to check the server.
        // With verification on, this is the row where delivery is expected to fail.
        const TlsOptions tls{verifyPeer, withCaFile ? m_certificate.caFile : QString()};
        const std::optional<MailOutcome> outcome = sendAndWait(requestFor(server.port(), {"ops@example.org"}, tls));
        QVERIFY(outcome);
        QCOMPARE(outcome->sent, delivered);
        QCOMPARE(server.messages().size(), delivered ? 1 : 0);
        // A refused certificate must be reported with the word "certificate", in any case.
        if (!delivered)
            QVERIFY2(outcome->errorText.contains(QStringLiteral("certificate"), Qt::CaseInsensitive),
                     qPrintable(outcome->errorText));
    }

    void wrongPasswordFailsWithoutShowingIt()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server));
        MailRequest request = requestFor(server.port(), {"ops@example.org"}, trusting());
        // Only the request's password is wrong. The server still expects kPassword, so the login
        // is refused.
        request.server.password = QStringLiteral("Wr0ng-Secret!");
        const std::optional<MailOutcome> outcome = sendAndWait(request);
        QVERIFY(outcome);
        QVERIFY(!outcome->sent);
        QVERIFY(!outcome->errorText.isEmpty());
        QVERIFY2(!outcome->errorText.contains(request.server.password), qPrintable(outcome->errorText));
        QVERIFY(!outcome->errorText.contains(kPassword));
        QCOMPARE(server.messages().size(), 0);

        // reportMailFailure turns the outcome into two log lines: a line ending with the sensor
        // label, then the error text unchanged.
        const QStringList lines = reportMailFailure(QDateTime::currentDateTime(), outcome->sensorLabel,
                                                    outcome->errorText);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral(": Couldn't send email alert for TN10001:")));
        QCOMPARE(lines.at(1), outcome->errorText);
    }

    void noValidRecipientsConnectsNowhere()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server));
        const std::optional<MailOutcome> outcome = sendAndWait(
            requestFor(server.port(), {"nobody", "", "a@b.c", "\"Open quote <x@example.org>"}, trusting()));
        QVERIFY(outcome);
        QVERIFY(!outcome->sent);
        QCOMPARE(outcome->errorText, QStringLiteral("No valid recipients for email alert"));
        QCOMPARE(server.connections(), 0);

        // The same server does count a connection, so the zero above means something.
        QVERIFY(sendAndWait(requestFor(server.port(), {"ops@example.org"}, trusting())).value_or(MailOutcome{}).sent);
        QCOMPARE(server.connections(), 1);
    }

    void unusableSettingsConnectNowhere_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("mentions");
        // A port of -1 in these rows keeps the test server's own port in the request. Each row
        // names a word the error text must contain.
        QTest::newRow("empty host (no mail settings)") << "" << -1 << kAccount << ""
                                                       << "No SMTP server";
        QTest::newRow("port 0") << "127.0.0.1" << 0 << kAccount << ""
                                << "port";
        QTest::newRow("port 70000") << "127.0.0.1" << 70000 << kAccount << ""
                                    << "port";
        QTest::newRow("account with a line break") << "127.0.0.1" << -1 << kAccount + "\r\nRSET"
                                                   << ""
                                                   << "account";
        QTest::newRow("empty account") << "127.0.0.1" << -1 << ""
                                       << ""
                                       << "account";
        QTest::newRow("host with a path") << "127.0.0.1/x" << -1 << kAccount << ""
                                          << "127.0.0.1/x";
        QTest::newRow("missing CA file") << "127.0.0.1" << -1 << kAccount << "/nonexistent/ca.pem"
                                         << "CA";
    }
    void unusableSettingsConnectNowhere()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, account);
        QFETCH(QString, caFile);
        QFETCH(QString, mentions);
        SmtpTestServer server;
        QVERIFY(startServer(server));
        MailRequest request = requestFor(server.port(), {"ops@example.org"}, {true, caFile});
        request.server.host = host;
        // Port 0 and port 70000 are written into the request unchanged, so they must be rejected
        // as out of range.
        if (port >= 0)
            request.server.port = port;
        request.server.account = account;
        const std::optional<MailOutcome> outcome = sendAndWait(request);
        QVERIFY(outcome);
        QVERIFY(!outcome->sent);
        QVERIFY2(outcome->errorText.contains(mentions), qPrintable(outcome->errorText));
        QVERIFY(!outcome->errorText.contains(kPassword));
        // Every one of these settings must be refused before any connection is made.
        QCOMPARE(server.connections(), 0);
    }

    void unreachablePortFails()
    {
        quint16 port = 0;
        {
            // A port is taken by listening on it briefly, then closed. This gives a local port
            // where nothing listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        } // closed: nothing listens there now
        QElapsedTimer clock;
        clock.start();
        const std::optional<MailOutcome> outcome = sendAndWait(requestFor(port, {"ops@example.org"}, trusting()));
        QVERIFY(outcome);
        QVERIFY(!outcome->sent);
        QVERIFY2(outcome->errorText.contains(QString::number(port)), qPrintable(outcome->errorText));
        // The failure must name the port and arrive within 15 s.
        QVERIFY(clock.elapsed() < 15000);
    }

    void severalRunAtOnce()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server));
        // Each slot is filled by its own mail's finished signal. Capturing i by value keeps each
        // outcome in its own slot.
        QList<std::optional<MailOutcome>> outcomes(3);
        for (int i = 0; i < 3; ++i) {
            MailRequest request = requestFor(server.port(), {"ops@example.org"}, trusting());
            request.sensorLabel = QStringLiteral("TN1000%1").arg(i);
            request.subject = QStringLiteral("Alert %1").arg(i);
            auto *mail = new TMailThread(request);
            // With this as the context object, the outcomes are delivered on the test's thread,
            // where the QTRY loop below reads them.
            connect(mail, &TMailThread::finished, this, [&outcomes, i](const MailOutcome &o) { outcomes[i] = o; });
            mail->start();
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcomes[0] && outcomes[1] && outcomes[2], kSendTimeoutMs);
        QStringList subjects;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(outcomes[i]->sent, qPrintable(outcomes[i]->errorText));
            QCOMPARE(outcomes[i]->sensorLabel, QStringLiteral("TN1000%1").arg(i));
        }
        for (const QJsonObject &m : server.messages())
            subjects << m.value("subject").toString();
        // The subjects are sorted because the three sends may reach the server in any order.
        subjects.sort();
        QCOMPARE(subjects, (QStringList{"Alert 0", "Alert 1", "Alert 2"}));
    }

    void outcomeForADestroyedObjectIsDropped()
    {
        SmtpTestServer server;
        QVERIFY(startServer(server));
        bool reported = false;
        QObject receiver;
        auto *mail = new TMailThread(requestFor(server.port(), {"ops@example.org"}, trusting()));
        // The outcome is connected to a receiver that stays alive. The deleted sender alone must
        // be what stops the report.
        connect(mail, &TMailThread::finished, &receiver, [&reported] { reported = true; });
        mail->start();
        // Deleting the object before it finishes must not cancel the delivery. The server still
        // receives the message.
        delete mail; // the window that asked has closed

        // The send itself goes on and ends.
        QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, kSendTimeoutMs);
        // A later mail's outcome comes in after the first worker has ended.
        QVERIFY(sendAndWait(requestFor(server.port(), {"ops@example.org"}, trusting())).value_or(MailOutcome{}).sent);
        // The second send runs the event loop until a later outcome arrives. By then, a report
        // from the first worker would have set reported.
        QVERIFY(!reported);
    }
};

QTEST_GUILESS_MAIN(TestAlertsMailThread)
#include "tst_alerts_mailthread.moc"
