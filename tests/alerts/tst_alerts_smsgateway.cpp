// The SMS gateway's addresses and replies: every value encoded on its own, and the reply tables.

#include "alerts/smsgateway.h"

#include <QTest>
#include <QUrlQuery>

using namespace nimbal::alerts;

namespace {

// Checks the smsgateway functions that build the send and credit URLs from an SmsAccount, split
// destination lists and read the gateway's replies, without any network. Every URL is the
// account's address prefix, then username and password, then the request's own parameters. Each
// value is percent-encoded on its own, so separators inside a value cannot start a new parameter.
// kPassword holds characters that would break a raw query, and kAccountQuery is the exact account
// part they must produce.
const QString kPassword = QStringLiteral("p&ss=w?rd+1 %");
// Shows the encoding at work: & becomes %26, = becomes %3D, ? becomes %3F, + becomes %2B, a space
// becomes %20 rather than +, and % itself becomes %25.
const QByteArray kAccountQuery = "username=nimbal&password=p%26ss%3Dw%3Frd%2B1%20%25";

// Both addresses end in '?', so the parameters are appended directly after them.
SmsAccount account()
{
    return {QStringLiteral("https://gw.example/credit?"), QStringLiteral("https://gw.example/send?"),
            QStringLiteral("nimbal"), kPassword};
}

} // namespace

class TestSmsGateway : public QObject
{
    Q_OBJECT
private slots:
    // Rows give destination, text and originator, and the exact bytes expected after the account
    // part. Destination lists are trimmed, emptied entries are left out, and the numbers are
    // joined with plain commas, while a comma inside the message is encoded as %2C.
    void sendAddress_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("originator");
        QTest::addColumn<QByteArray>("encoded"); // the query after the account

        QTest::newRow("space in the message")
            << "447700900123"
            << "Dust high"
            << "TNB0042" << QByteArray("&destination=447700900123&message=Dust%20high&originator=TNB0042");
        QTest::newRow("ampersand in the message")
            << "447700900123"
            << "PM10 & TSP"
            << "TNB0042" << QByteArray("&destination=447700900123&message=PM10%20%26%20TSP&originator=TNB0042");
        QTest::newRow("plus in the message")
            << "447700900123"
            << "TSP+PM10"
            << "TNB0042" << QByteArray("&destination=447700900123&message=TSP%2BPM10&originator=TNB0042");
        QTest::newRow("plus in the number")
            << "+447700900123"
            << "x"
            << "TNB0042" << QByteArray("&destination=%2B447700900123&message=x&originator=TNB0042");
        // Two numbers survive here. The plus becomes %2B, the space inside the second number stays
        // and becomes %20, and only the joining comma is left unencoded.
        QTest::newRow("numbers joined with plain commas")
            << " +447700900123, 07700 900456 ,,"
            << "x"
            << "TNB0042" << QByteArray("&destination=%2B447700900123,07700%20900456&message=x&originator=TNB0042");
        QTest::newRow("equals and question mark in values")
            << "1=2?3"
            << "a=b?c&d=e"
            << "T=N?" << QByteArray("&destination=1%3D2%3F3&message=a%3Db%3Fc%26d%3De&originator=T%3DN%3F");
        // Non-ASCII text is sent as its UTF-8 bytes, each byte percent-encoded.
        QTest::newRow("non-ASCII text as UTF-8")
            << "447700900123" << QString::fromUtf8("Staub > 50 \u00b5g/m\u00b3 \u2013 Nord") << "TNB0042"
            << QByteArray("&destination=447700900123&message=Staub%20%3E%2050%20%C2%B5g%2Fm%C2%B3%20%E2%80%93%20Nord"
                          "&originator=TNB0042");
        QTest::newRow("percent, hash and comma in the message")
            << "447700900123"
            << "50% #1, ok"
            << "TNB0042" << QByteArray("&destination=447700900123&message=50%25%20%231%2C%20ok&originator=TNB0042");
    }
    // Compares the whole URL byte for byte. It then parses the query with QUrlQuery to check that
    // decoding yields exactly five parameters, in order, with the values given.
    void sendAddress()
    {
        QFETCH(QString, destination);
        QFETCH(QString, text);
        QFETCH(QString, originator);
        QFETCH(QByteArray, encoded);
        const QByteArray url = smsgateway::sendUrl(account(), destination, text, originator);
        QCOMPARE(url, "https://gw.example/send?" + kAccountQuery + encoded);

        // Whatever the values hold, the gateway reads back exactly five parameters with the values given.
        const QUrlQuery query(QString::fromLatin1(url.mid(url.indexOf('?') + 1)));
        const auto items = query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.at(0), std::pair(QStringLiteral("username"), QStringLiteral("nimbal")));
        QCOMPARE(items.at(1), std::pair(QStringLiteral("password"), kPassword));
        QCOMPARE(items.at(2).first, QStringLiteral("destination"));
        // The destination decodes to the cleaned numbers joined by commas, not to the raw input.
        QCOMPARE(items.at(2).second, smsgateway::destinationNumbers(destination).join(QLatin1Char(',')));
        QCOMPARE(items.at(3), std::pair(QStringLiteral("message"), text));
        QCOMPARE(items.at(4), std::pair(QStringLiteral("originator"), originator));
    }

    // The credit URL is the account part plus cmd=credit. A user name with a space and a plus
    // shows that the user name is encoded the same way as the password.
    void creditAddress()
    {
        QCOMPARE(smsgateway::creditUrl(account()), "https://gw.example/credit?" + kAccountQuery + "&cmd=credit");
        SmsAccount spaced = account();
        spaced.userName = QStringLiteral("a b+c");
        QCOMPARE(smsgateway::creditUrl(spaced),
                 QByteArray(
                     "https://gw.example/credit?username=a%20b%2Bc&password=p%26ss%3Dw%3Frd%2B1%20%25&cmd=credit"));
    }

    // Input that is empty and input of only commas and blanks both give no numbers.
    void destinationNumbers_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("only commas and blanks") << " , ,, " << QStringList();
        QTest::newRow("one") << "+447700900123" << QStringList{"+447700900123"};
        QTest::newRow("trimmed, empties left out") << " 1 ,,2 , 3" << QStringList{"1", "2", "3"};
    }
    void destinationNumbers()
    {
        QFETCH(QString, destination);
        QFETCH(QStringList, numbers);
        QCOMPARE(smsgateway::destinationNumbers(destination), numbers);
        // encodedDestination must be empty exactly when no numbers remain.
        QCOMPARE(smsgateway::encodedDestination(destination).isEmpty(), numbers.isEmpty());
    }

    // The rows expect the first character to choose the status. Digits 0 to 5 have their own texts
    // and whatever follows them is ignored, while 6, a letter, a leading blank or an empty reply
    // all give SMS not sent.
    void sendReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("0") << QByteArray("0 SMS successfully queued") << "SMS successfully queued";
        QTest::newRow("1") << QByteArray("1") << "SMS queued partially";
        QTest::newRow("2") << QByteArray("2 Authentication error") << "Authentication error";
        QTest::newRow("3 whatever follows") << QByteArray("3 0 2 9 whatever") << "Destination number(s) error";
        QTest::newRow("4") << QByteArray("4") << "Send time error";
        QTest::newRow("5") << QByteArray("5\r\n") << "Insufficient credit or invalid number of msg/destination";
        QTest::newRow("6") << QByteArray("6") << "SMS not sent";
        QTest::newRow("letter") << QByteArray("OK") << "SMS not sent";
        QTest::newRow("blank first") << QByteArray(" 0") << "SMS not sent";
        QTest::newRow("empty") << QByteArray() << "SMS not sent";
    }
    void sendReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QCOMPARE(smsgateway::sendStatusText(reply), status);
    }

    // A credit token anywhere in the reply gives the credit with an empty status, even when an
    // error token comes before it. Otherwise the two authentication tokens map to their texts, and
    // anything else, empty included, gives Couldn't get details. The credit stays text: 87.5
    // passes unchanged and the trailing CRLF is dropped.
    void creditReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("status");
        QTest::newRow("token and number") << QByteArray("AQSMS-CREDIT=125") << "125"
                                          << "";
        QTest::newRow("text before the token") << QByteArray("OK: AQSMS-CREDIT=87.5\r\n") << "87.5"
                                               << "";
        QTest::newRow("token wins over an error") << QByteArray("AQSMS-AUTHERROR AQSMS-CREDIT=3") << "3"
                                                  << "";
        QTest::newRow("authentication") << QByteArray("AQSMS-AUTHERROR") << ""
                                        << "Authentication error";
        QTest::newRow("no details") << QByteArray("xx AQSMS-NOAUTHDETAILS") << ""
                                    << "No authentication details";
        QTest::newRow("anything else") << QByteArray("<html>busy</html>") << ""
                                       << "Couldn't get details";
        QTest::newRow("empty") << QByteArray() << ""
                               << "Couldn't get details";
    }
    void creditReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, credit);
        QFETCH(QString, status);
        const smsgateway::CreditReply got = smsgateway::creditReply(reply);
        QCOMPARE(got.credit, credit);
        QCOMPARE(got.statusText, status);
    }
};

QTEST_GUILESS_MAIN(TestSmsGateway)
#include "tst_alerts_smsgateway.moc"
