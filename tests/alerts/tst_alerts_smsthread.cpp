// The SMS gateway client against a real HTTPS server on loopback standing in for the gateway:
// the requests as they arrive, every outcome, certificate checks, unreachable gateways, the
// quiet credit query after a send, and the password kept out of every text.

#include "alerts/smsgateway.h"
#include "alerts/smsservice.h"
#include "alerts/smsthread.h"
#include "smsgatewayserver.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace nimbal::alerts;
using nimbal::test::SmsGatewayServer;

namespace {

// Runs TSMSThread jobs against SmsGatewayServer, an HTTPS server on loopback started once in
// initTestCase with default replies for the send and credit paths. Each test may change a reply,
// runs a job through run(), restores the default, and inspects both the SmsOutcome and the request
// lines the server logged. request() builds a send or credit request aimed at the server and
// trusting its CA file, and tests then break one part of it. requestCount() taken before and after
// a job shows whether anything reached the server. The last test goes through SmsService instead.
// kPassword holds an ampersand, so kEncodedPassword differs from it and the logs are searched for
// both forms.
const QString kPassword = QStringLiteral("s3cret&pw");
const QString kEncodedPassword = QStringLiteral("s3cret%26pw");

// Log texts caught by collectMessage while passwordNeverShown has it installed. It is global
// because a Qt message handler is a plain function with no context.
QStringList g_messages;

// Collects every message type, so warnings and debug output alike are searched for the password.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

} // namespace

class TestSmsThread : public QObject
{
    Q_OBJECT

    SmsGatewayServer m_server;

    // The addresses come from m_server.prefix, so they follow whatever port the server bound.
    // caFile makes the server's certificate trusted.
    [[nodiscard]] SmsRequest request(int mode) const
    {
        SmsRequest r;
        r.mode = mode;
        r.account = {m_server.prefix(QStringLiteral("credit")), m_server.prefix(QStringLiteral("send")),
                     QStringLiteral("nimbal"), kPassword};
        r.destination = QStringLiteral("+447700900123");
        r.text = QStringLiteral("PM10 high");
        r.originator = QStringLiteral("TNB0042");
        r.tls.caFile = m_server.caFile();
        return r;
    }

    // Runs one call to its end; the outcome must come back on this thread.
    SmsOutcome run(const SmsRequest &r)
    {
        // The job is created on the heap because it deletes itself after reporting. The QPointer
        // below turns null when that happens.
        auto *job = new TSMSThread(r);
        QThread *reportedOn = nullptr;
        int reports = 0;
        SmsOutcome outcome;
        // The lambda's context is a receiver living on this thread, so a signal from the worker is
        // queued here, and reportedOn records where the lambda actually ran.
        QObject receiver;
        connect(job, &TSMSThread::finished, &receiver, [&](const SmsOutcome &o) {
            reportedOn = QThread::currentThread();
            ++reports;
            outcome = o;
        });
        QPointer<TSMSThread> guard(job);
        job->start();
        // QTRY and QCOMPARE macros return from the enclosing function on failure, which cannot
        // compile in a function returning SmsOutcome. Each one is therefore wrapped in an
        // immediately called lambda: a failure is still recorded, and run returns whatever outcome
        // it gathered. The timeout is 20000 ms.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 20000); }();
        [&] { QCOMPARE(reportedOn, QThread::currentThread()); }();
        // The job frees itself once it has reported.
        [&] { QTRY_VERIFY(guard.isNull()); }();
        return outcome;
    }

    [[nodiscard]] int requestCount() const { return int(m_server.requests().size()); }

private slots:
    // Starts the server once for all tests. The replies set here are the defaults that each test
    // restores after changing one.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.setReply(QStringLiteral("send"), "0");
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
    }

    // Uses the same reply table as the parsing tests plus an HTTP status. With status 500 the
    // result is Error sending, even though the body 0 would otherwise mean queued.
    void sendOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("status");
        QTest::newRow("0 queued") << QByteArray("0 OK") << 200 << "SMS successfully queued";
        QTest::newRow("1 partially") << QByteArray("1") << 200 << "SMS queued partially";
        QTest::newRow("2 authentication") << QByteArray("2") << 200 << "Authentication error";
        QTest::newRow("3 whatever follows") << QByteArray("3 bad 0") << 200 << "Destination number(s) error";
        QTest::newRow("4 send time") << QByteArray("4") << 200 << "Send time error";
        QTest::newRow("5 credit") << QByteArray("5") << 200
                                  << "Insufficient credit or invalid number of msg/destination";
        QTest::newRow("anything else") << QByteArray("X") << 200 << "SMS not sent";
        QTest::newRow("empty body") << QByteArray() << 200 << "SMS not sent";
        QTest::newRow("HTTP error page") << QByteArray("0") << 500 << "Error sending";
    }
    void sendOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, httpStatus);
        QFETCH(QString, status);
        // The third argument is the HTTP status. The default reply is restored straight after the
        // run, before any comparison can return early and leave the change in place for later
        // tests.
        m_server.setReply(QStringLiteral("send"), reply, httpStatus);
        const int before = requestCount();
        const SmsOutcome outcome = run(request(SmsRequest::Send));
        m_server.setReply(QStringLiteral("send"), "0");
        QCOMPARE(outcome.mode, int(SmsRequest::Send));
        QCOMPARE(outcome.statusText, status);
        QVERIFY(outcome.credit.isEmpty());
        // Exactly one request, and no credit query: that is the service's business.
        const QStringList requests = m_server.requests();
        QCOMPARE(requests.size(), before + 1);
        QVERIFY2(requests.last().startsWith(QStringLiteral("/send?username=nimbal&password=") + kEncodedPassword),
                 qPrintable(requests.last()));
    }

    // Uses the same encodings as the URL tests, but checked as the request line the server
    // actually received.
    void sendRequestArrivesExactly_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("space") << "447700900123"
                               << "Dust high"
                               << "&destination=447700900123&message=Dust%20high&originator=TNB0042";
        QTest::newRow("ampersand") << "447700900123"
                                   << "TSP & PM10"
                                   << "&destination=447700900123&message=TSP%20%26%20PM10&originator=TNB0042";
        QTest::newRow("plus in text") << "447700900123"
                                      << "1+1"
                                      << "&destination=447700900123&message=1%2B1&originator=TNB0042";
        QTest::newRow("plus in numbers") << "+447700900123,+447700900456"
                                         << "x"
                                         << "&destination=%2B447700900123,%2B447700900456&message=x"
                                            "&originator=TNB0042";
        QTest::newRow("equals and question mark") << "1=2?3"
                                                  << "a=b?c"
                                                  << "&destination=1%3D2%3F3&message=a%3Db%3Fc&originator=TNB0042";
        QTest::newRow("non-ASCII") << "447700900123" << QString::fromUtf8("50 \u00b5g/m\u00b3")
                                   << "&destination=447700900123&message=50%20%C2%B5g%2Fm%C2%B3&originator=TNB0042";
    }
    void sendRequestArrivesExactly()
    {
        QFETCH(QString, destination);
        QFETCH(QString, text);
        QFETCH(QString, query);
        SmsRequest r = request(SmsRequest::Send);
        r.destination = destination;
        r.text = text;
        QCOMPARE(run(r).statusText, QStringLiteral("SMS successfully queued"));
        // The whole path and query must match, including the account part in front of the row's
        // parameters.
        QCOMPARE(m_server.requests().last(),
                 QStringLiteral("/send?username=nimbal&password=") + kEncodedPassword + query);
    }

    void creditReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("status");
        QTest::newRow("credit") << QByteArray("AQSMS-CREDIT=125") << "125"
                                << "";
        QTest::newRow("text before the token") << QByteArray("OK AQSMS-CREDIT=9\n") << "9"
                                               << "";
        QTest::newRow("authentication") << QByteArray("AQSMS-AUTHERROR") << ""
                                        << "Authentication error";
        QTest::newRow("no details") << QByteArray("AQSMS-NOAUTHDETAILS") << ""
                                    << "No authentication details";
        QTest::newRow("other") << QByteArray("maintenance") << ""
                               << "Couldn't get details";
    }
    void creditReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, credit);
        QFETCH(QString, status);
        m_server.setReply(QStringLiteral("credit"), reply);
        // The timestamp has whole seconds only, so a job started at 12:00:00.7 is stamped
        // 12:00:00. Starting the window one second early, and ending it one second late, absorbs
        // that loss.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        SmsRequest r = request(SmsRequest::Credit);
        r.quiet = true;
        const SmsOutcome outcome = run(r);
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
        QCOMPARE(outcome.mode, int(SmsRequest::Credit));
        QVERIFY(outcome.quiet);
        QCOMPARE(outcome.credit, credit);
        QCOMPARE(outcome.statusText, status);
        // creditTime is filled only when a credit came back.
        if (credit.isEmpty()) {
            QVERIFY(outcome.creditTime.isEmpty());
        } else {
            const QDateTime at = QDateTime::fromString(outcome.creditTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            QVERIFY2(at.isValid() && at >= before && at <= QDateTime::currentDateTime().addSecs(1),
                     qPrintable(outcome.creditTime));
        }
        QCOMPARE(m_server.requests().last(), QStringLiteral("/credit?username=nimbal&password=") + kEncodedPassword
                                                 + QStringLiteral("&cmd=credit"));
    }

    // An untrusted certificate fails the request while verification is on, and the request
    // succeeds once verification is off. A successful credit query has an empty status and the
    // default credit of 42.
    void certificateChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<bool>("verifyPeer");
        QTest::addColumn<QString>("status");
        QTest::newRow("send, trusted CA") << int(SmsRequest::Send) << true << true << "SMS successfully queued";
        QTest::newRow("send, untrusted") << int(SmsRequest::Send) << false << true << "Error sending";
        QTest::newRow("send, untrusted, verification off")
            << int(SmsRequest::Send) << false << false << "SMS successfully queued";
        QTest::newRow("credit, untrusted") << int(SmsRequest::Credit) << false << true << "Error getting details";
        QTest::newRow("credit, untrusted, verification off") << int(SmsRequest::Credit) << false << false << "";
    }
    void certificateChecks()
    {
        QFETCH(int, mode);
        QFETCH(bool, trustCa);
        QFETCH(bool, verifyPeer);
        QFETCH(QString, status);
        SmsRequest r = request(mode);
        // Clearing caFile removes the trust in the server's certificate.
        if (!trustCa)
            r.tls.caFile.clear();
        r.tls.verifyPeer = verifyPeer;
        const int before = requestCount();
        const SmsOutcome outcome = run(r);
        QCOMPARE(outcome.statusText, status);
        // Only a successful send or a credit query with an empty status counts as reaching the
        // server.
        const bool reached = status.isEmpty() || status == u"SMS successfully queued";
        // A refused certificate means the request (and its password) never went out.
        QCOMPARE(requestCount(), before + (reached ? 1 : 0));
        if (mode == SmsRequest::Credit)
            QCOMPARE(outcome.credit, reached ? QStringLiteral("42") : QString());
    }

    void httpAddressRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("status");
        QTest::newRow("send") << int(SmsRequest::Send) << "Error sending";
        QTest::newRow("credit") << int(SmsRequest::Credit) << "Error getting details";
    }
    // Plain http addresses are refused before any connection: the status is the mode's error text
    // and the server logs no request.
    void httpAddressRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, status);
        SmsRequest r = request(mode);
        r.account.creditAddress.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        r.account.sendAddress.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        const int before = requestCount();
        QCOMPARE(run(r).statusText, status);
        QCOMPARE(requestCount(), before);
    }

    void unreachableGateway_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("send") << int(SmsRequest::Send);
        QTest::newRow("credit") << int(SmsRequest::Credit);
    }
    void unreachableGateway()
    {
        QFETCH(int, mode);
        SmsRequest r = request(mode);
        // The job must report Couldn't reach server for a port from closedLoopbackPort, with
        // neither a credit nor a time.
        const QString prefix = QStringLiteral("https://127.0.0.1:%1/").arg(nimbal::test::closedLoopbackPort());
        r.account.creditAddress = prefix + QStringLiteral("credit?");
        r.account.sendAddress = prefix + QStringLiteral("send?");
        const SmsOutcome outcome = run(r);
        QCOMPARE(outcome.statusText, QStringLiteral("Couldn't reach server"));
        QVERIFY(outcome.credit.isEmpty());
        QVERIFY(outcome.creditTime.isEmpty());
    }

    void noRecipientsNoCall()
    {
        SmsRequest r = request(SmsRequest::Send);
        // Only a comma and blanks, so no numbers remain and the job must answer without contacting
        // the gateway.
        r.destination = QStringLiteral(" , ");
        const int before = requestCount();
        QCOMPARE(run(r).statusText, QStringLiteral("No SMS recipient numbers"));
        QCOMPARE(requestCount(), before);
    }

    // Neither the outcomes nor anything logged on the way hold the password or the request.
    void passwordNeverShown()
    {
        g_messages.clear();
        // The previous handler is kept for restoring. The runs sit in a lambda so that a failing
        // check inside returns only from the lambda, and the handler is still put back.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        QStringList texts;
        const auto runAll = [&] {
            SmsRequest untrusted = request(SmsRequest::Send);
            untrusted.tls.caFile.clear();
            texts << run(untrusted).statusText;
            SmsRequest unreachable = request(SmsRequest::Credit);
            unreachable.account.creditAddress =
                QStringLiteral("https://127.0.0.1:%1/credit?").arg(nimbal::test::closedLoopbackPort());
            texts << run(unreachable).statusText;
            SmsRequest plain = request(SmsRequest::Send);
            plain.account.sendAddress.replace(QStringLiteral("https:"), QStringLiteral("http:"));
            texts << run(plain).statusText;
            // A 403 is an HTTP failure after the request, password included, did reach the server.
            m_server.setReply(QStringLiteral("send"), "x", 403);
            texts << run(request(SmsRequest::Send)).statusText;
            m_server.setReply(QStringLiteral("send"), "0");
            m_server.setReply(QStringLiteral("credit"), "AQSMS-AUTHERROR");
            texts << run(request(SmsRequest::Credit)).statusText;
            m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
        };
        runAll();
        qInstallMessageHandler(previous);
        QCOMPARE(texts.size(), 5);
        // Each failure was logged with a reason.
        QVERIFY2(g_messages.size() >= 4, qPrintable(g_messages.join(QLatin1Char('\n'))));
        // Checks the raw and encoded password and both parameter names, so neither the password
        // nor a logged request URL can slip through.
        for (const QString &text : texts + g_messages) {
            QVERIFY2(!text.contains(kPassword) && !text.contains(kEncodedPassword) && !text.contains(u"password=")
                         && !text.contains(u"username="),
                     qPrintable(text));
        }
    }

    // A job whose object goes before the outcome is in reports to nobody, and its worker still ends.
    void outcomeForDestroyedObjectDropped()
    {
        int reports = 0;
        QObject receiver;
        {
            auto *job = new TSMSThread(request(SmsRequest::Send));
            connect(job, &TSMSThread::finished, &receiver, [&reports] { ++reports; });
            job->start();
            // Deletes the job right after start, before any reply can arrive. runningWorkers must
            // fall to 0, and the extra 50 ms wait gives a late queued report the chance to arrive,
            // which it must not.
            delete job;
        }
        QTRY_COMPARE_WITH_TIMEOUT(TSMSThread::runningWorkers(), 0, 20000);
        QTest::qWait(50);
        QCOMPARE(reports, 0);
    }

    // After a send, SmsService reports through sendReport and then follows with a quiet credit
    // query reported through creditReport, and the server must see send and then credit. A send
    // given a callback reports only to that callback, yet the quiet credit query still follows. A
    // credit check requested by checkCredit is reported as not quiet.
    void serviceFollowsSendWithQuietCredit()
    {
        SmsService service;
        SmsRequest r = request(SmsRequest::Send);
        service.setAccount(r.account);
        service.setTlsOptions(r.tls);
        QSignalSpy sent(&service, &SmsService::sendReport);
        QSignalSpy credit(&service, &SmsService::creditReport);
        // A credit other than the default 42 shows that the report came from this test's own
        // query.
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=41");
        const int before = requestCount();
        service.send(QStringLiteral("+447700900123"), QStringLiteral("PM10 high"), QStringLiteral("TNB0042"));
        // The credit report comes last, so waiting for it also covers the send report.
        QTRY_COMPARE_WITH_TIMEOUT(credit.size(), 1, 20000);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().value<SmsOutcome>().statusText, QStringLiteral("SMS successfully queued"));
        const SmsOutcome after = credit.first().first().value<SmsOutcome>();
        QVERIFY(after.quiet);
        QCOMPARE(after.credit, QStringLiteral("41"));
        // Only requests made since this test began are counted.
        const QStringList requests = m_server.requests().mid(before);
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.at(0).startsWith(QStringLiteral("/send?")));
        QVERIFY(requests.at(1).startsWith(QStringLiteral("/credit?")));

        // A test message's outcome goes to its own report; the credit still follows, quietly.
        QList<SmsOutcome> reported;
        service.send(QStringLiteral("447700900123"), QStringLiteral("Test"), QStringLiteral("TNB0042"),
                     [&reported](const SmsOutcome &o) { reported << o; });
        QTRY_COMPARE_WITH_TIMEOUT(credit.size(), 2, 20000);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().statusText, QStringLiteral("SMS successfully queued"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(credit.last().first().value<SmsOutcome>().quiet);

        // The operator's own query is not quiet.
        service.checkCredit();
        QTRY_COMPARE_WITH_TIMEOUT(credit.size(), 3, 20000);
        QVERIFY(!credit.last().first().value<SmsOutcome>().quiet);
        // Restores the default credit reply for any tests that run later.
        m_server.setReply(QStringLiteral("credit"), "AQSMS-CREDIT=42");
    }
};

QTEST_GUILESS_MAIN(TestSmsThread)
#include "tst_alerts_smsthread.moc"
