// Recipient addresses and the message headers of the alert e-mails: cleaning, parsing, encoding,
// and the warning-log lines of a failed send.
#include "alerts/emailaddress.h"
#include "alerts/mailfailure.h"
#include "alerts/mailmessage.h"

#include <QTest>

using namespace nimbal::alerts;

namespace {

// Every encoded word of a header text decoded and joined; the text between words must be folding.
QString decodedWords(const QByteArray &header)
{
    // Folding splits a long header into lines joined by "\r\n ". Splitting on '\n' alone and
    // trimming each piece takes off both the '\r' that ends a line and the blank that starts the
    // next.
    QString text;
    for (const QByteArray &word : header.split('\n')) {
        const QByteArray trimmed = word.trimmed();
        // Any piece that is not a whole encoded word returns a marker carrying that piece, so the
        // caller's QCOMPARE fails and shows it.
        if (!trimmed.startsWith("=?UTF-8?B?") || !trimmed.endsWith("?="))
            return QStringLiteral("<not an encoded word: %1>").arg(QString::fromLatin1(trimmed));
        // 10 is the length of the "=?UTF-8?B?" prefix, and the last 2 bytes are "?=". For a
        // 20-byte word, mid(10, 8) keeps just the 8 Base64 bytes between them.
        text += QString::fromUtf8(QByteArray::fromBase64(trimmed.mid(10, trimmed.size() - 12)));
    }
    // Pieces are joined with nothing between them, so the split between two words must neither
    // drop nor add a character.
    return text;
}

} // namespace

// Each _data slot feeds rows to the slot of the same name without the suffix, which QTest runs
// once per row.
class TestAlertsAddresses : public QObject
{
    Q_OBJECT
private slots:
    // The rows show the cleaning rules. Blanks, brackets, parentheses, semicolons, dots, digits
    // and non-ASCII characters are cut from the end, and the same happens at the start except for
    // digits and underscores. An empty result means rejection: too short, no at sign or one at the
    // start, no dot in the domain or a dot at its start, or fewer than two characters after the
    // last dot.
    void cleanEmailAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "john@example.com"
                               << "john@example.com";
        QTest::newRow("blanks, bracket and semicolon around") << "  <john@example.com>; "
                                                              << "john@example.com";
        QTest::newRow("parentheses") << "(john@example.com)"
                                     << "john@example.com";
        QTest::newRow("trailing dot") << "john@example.com."
                                      << "john@example.com";
        // Digits are cut from the end only, so "cd1" becomes "cd" while the leading "007" in the
        // next row stays.
        QTest::newRow("trailing digit dropped") << "a@b.cd1"
                                                << "a@b.cd";
        QTest::newRow("leading digits kept") << "007x@a.org"
                                             << "007x@a.org";
        QTest::newRow("leading zero kept") << "0john@example.com"
                                           << "0john@example.com";
        QTest::newRow("leading underscore kept") << "_ops@example.com"
                                                 << "_ops@example.com";
        // Punctuation at the start is cut up to the first digit, which is kept.
        QTest::newRow("leading punctuation before a digit") << "<<9x@example.com"
                                                            << "9x@example.com";
        QTest::newRow("non-ASCII lead dropped") << QString::fromUtf8("\xc3\xa9john@example.com") << "john@example.com";
        QTest::newRow("non-ASCII tail dropped") << QString::fromUtf8("john@example.com\xc3\xa9") << "john@example.com";
        QTest::newRow("one character after the last dot") << "john@example.c"
                                                          << "";
        QTest::newRow("domain begins with a dot") << "john@.example.com"
                                                  << "";
        QTest::newRow("domain without a dot") << "john@examplecom"
                                              << "";
        QTest::newRow("begins with the at sign") << "@example.com"
                                                 << "";
        QTest::newRow("no at sign") << "john.example.com"
                                    << "";
        QTest::newRow("five characters") << "a@b.c"
                                         << "";
        QTest::newRow("five after cleaning") << "  <a@b.c>;  "
                                             << "";
        QTest::newRow("six after cleaning") << "<<a@b.cc>>"
                                            << "a@b.cc";
        QTest::newRow("six characters") << "a@b.cd"
                                        << "a@b.cd";
        QTest::newRow("two characters after the last of several dots") << "j@mail.example.co"
                                                                       << "j@mail.example.co";
        // Only the part after the last dot counts: "u" has one character, even though "co" before
        // it has two.
        QTest::newRow("dot only before the last part") << "j@example.co.u"
                                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one character") << "x"
                                       << "";
        QTest::newRow("punctuation only") << ";;<>"
                                          << "";
    }
    void cleanEmailAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(CleanEmailAddress(text), cleaned);
    }

    // When parsed is false, the name and address columns are not checked.
    void parseRecipientLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("bare") << "john@example.com" << true << ""
                              << "john@example.com";
        QTest::newRow("bare with blanks around") << "  john@example.com  " << true << ""
                                                 << "john@example.com";
        QTest::newRow("name and address") << "John Smith <john@example.com>" << true << "John Smith"
                                          << "john@example.com";
        // Quotes let a comma or an angle bracket stand inside the name, and the quotes are not
        // part of the result.
        QTest::newRow("quoted name with comma") << "\"Smith, John\" <john@example.com>" << true << "Smith, John"
                                                << "john@example.com";
        QTest::newRow("quoted name with bracket") << "\"Ops <night>\" <ops@example.com>" << true << "Ops <night>"
                                                  << "ops@example.com";
        QTest::newRow("brackets only") << "<john@example.com>" << true << ""
                                       << "john@example.com";
        // With the closing bracket missing, the opening bracket and the blanks go but the
        // semicolon stays in the address. Parsing does not clean, which is why usableRecipients is
        // checked separately.
        QTest::newRow("bracket left open, semicolon") << "  <john@example.com; " << true << ""
                                                      << "john@example.com;";
        // One semicolon after the closing bracket is taken as a separator and dropped.
        QTest::newRow("separator after bracket") << "John <john@example.com>;" << true << "John"
                                                 << "john@example.com";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        QTest::newRow("blank") << "   " << false << ""
                               << "";
        QTest::newRow("quote left open") << "\"John <john@example.com>" << false << ""
                                         << "";
        QTest::newRow("quoted name without brackets") << "\"John\" john@example.com" << false << ""
                                                      << "";
        QTest::newRow("two addresses") << "John <a@example.com> <b@example.com>" << false << ""
                                       << "";
        QTest::newRow("bracket inside address") << "John <<a@example.com>" << false << ""
                                                << "";
        QTest::newRow("closing bracket in name") << "John > x <a@example.com>" << false << ""
                                                 << "";
        QTest::newRow("text after address") << "John <a@example.com> extra" << false << ""
                                            << "";
    }
    void parseRecipientLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, parsed);
        QFETCH(QString, name);
        QFETCH(QString, address);
        // The namespace is written out because the test slot has the same name as the free
        // function and would hide it.
        const std::optional<MailRecipient> recipient = nimbal::alerts::parseRecipientLine(line);
        QCOMPARE(recipient.has_value(), parsed);
        if (!recipient)
            return;
        QCOMPARE(recipient->displayName, name);
        QCOMPARE(recipient->address, address);
    }

    void usableRecipientsKeepOrderAndSkipTheUnusable()
    {
        const QStringList lines{
            "John Smith <john@example.com>",
            "not an address",
            "",
            "  <mary@example.org>; ",
            "jo hn@example.com", // passes the cleaning rules, but no server takes a blank
            "\"Night\nShift\" <night@example.org>",
            "007x@a.org",
            "short@a.b",
        };
        const QList<MailRecipient> recipients = usableRecipients(lines);
        QCOMPARE(recipients.size(), 4);
        QCOMPARE(recipients.at(0).displayName, QStringLiteral("John Smith"));
        QCOMPARE(recipients.at(0).address, QStringLiteral("john@example.com"));
        QCOMPARE(recipients.at(1).displayName, QString());
        QCOMPARE(recipients.at(1).address, QStringLiteral("mary@example.org"));
        // The line break inside the quoted name comes out as a single blank.
        QCOMPARE(recipients.at(2).displayName, QStringLiteral("Night Shift"));
        QCOMPARE(recipients.at(2).address, QStringLiteral("night@example.org"));
        QCOMPARE(recipients.at(3).address, QStringLiteral("007x@a.org"));
        // A list with nothing usable gives an empty result rather than an error.
        QVERIFY(usableRecipients({"nobody", "<@x>", ""}).isEmpty());
    }

    // plain means the header is expected as the text itself, and false means as UTF-8 Base64
    // encoded words.
    void headerTextEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ASCII") << "Dust alert TN10001" << true;
        QTest::newRow("umlaut") << QString::fromUtf8("Staub \xc3\xbc"
                                                     "ber Grenzwert")
                                << false;
        // A CR LF does not force encoding, but each of those characters becomes a blank, so the
        // text cannot start a new header line such as Bcc.
        QTest::newRow("line break") << "Alert\r\nBcc: someone@example.com" << true;
        // 40 multi-byte characters plus "end" are too long for one encoded word, so the output
        // must be split into several folded words.
        QTest::newRow("long non-ASCII") << QString::fromUtf8("\xe2\x82\xac").repeated(40) + "end" << false;
        // Plain ASCII is encoded too once it is this long, so that it can be folded into short
        // words.
        QTest::newRow("very long ASCII") << QString(1200, u'x') << false;
    }
    void headerTextEncoding()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        const QByteArray header = encodedHeaderText(text);
        // These three checks allow line breaks only as folding (CR LF followed by a blank) and
        // forbid an empty last line.
        QVERIFY(!header.contains("\r\n") || header.contains("\r\n "));    // only folded lines
        QVERIFY(!header.split('\n').last().isEmpty());                    // no empty line
        QVERIFY(!QByteArray(header).replace("\r\n ", "").contains('\n')); // no line break but folding
        QCOMPARE(header.startsWith("=?UTF-8?B?"), !plain);
        QString expected = text;
        // Each of CR and LF becomes one blank, so "\r\n" becomes two blanks rather than one.
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        if (plain) {
            QCOMPARE(QString::fromLatin1(header), expected);
        } else {
            for (const QByteArray &word : header.split('\n'))
                QVERIFY2(word.trimmed().size() <= 75, word.constData());
            QCOMPARE(decodedWords(header), expected);
        }
    }

    // The display name is quoted and the address put in angle brackets. An empty name leaves the
    // bare address, and a non-ASCII name becomes an encoded word with no quotes.
    void mailboxes()
    {
        QCOMPARE(mailboxText("Sensor TN10001", "alerts@example.org"),
                 QByteArray("\"Sensor TN10001\" <alerts@example.org>"));
        QCOMPARE(mailboxText("", "a@example.org"), QByteArray("a@example.org"));
        // Inside the quotes, each quote mark and each backslash gets a backslash in front of it.
        QCOMPARE(mailboxText("Say \"hi\" \\ bye", "a@example.org"),
                 QByteArray("\"Say \\\"hi\\\" \\\\ bye\" <a@example.org>"));
        const QByteArray encoded = mailboxText(QString::fromUtf8("J\xc3\xb6rg"), "j@example.org");
        QVERIFY(encoded.startsWith("=?UTF-8?B?"));
        QVERIFY(encoded.endsWith("?= <j@example.org>"));
        QCOMPARE(senderDisplayName("TN10001"), QStringLiteral("Sensor TN10001"));
    }

    void headerLines()
    {
        MailRequest request;
        request.sensorLabel = "TN10001";
        request.subject = "Dust alert";
        request.server.account = "alerts@station.example.org";
        const QList<MailRecipient> recipients{{"John", "john@example.com"}, {"", "mary@example.org"}};
        // A UTC time makes the Date header end in +0000 on any machine.
        const QDateTime now(QDate(2026, 12, 13), QTime(6, 5, 9), Qt::UTC);
        const QByteArray id = newMessageId(request.server.account);
        QVERIFY(id.startsWith('<'));
        QVERIFY(id.endsWith("@station.example.org>"));
        // Message IDs take their domain from the part of the account after '@'. Two calls must
        // differ, and an account without '@' falls back to nimbal.invalid.
        QVERIFY(newMessageId(request.server.account) != id);
        QVERIFY(newMessageId("no-at-sign").endsWith("@nimbal.invalid>"));
        const QList<QByteArray> lines = mailHeaderLines(request, recipients, now, id);
        // Headers come in the order From, To, Subject, Date, Message-ID. Recipients are joined by
        // a comma, and each further recipient starts a folded line.
        QCOMPARE(lines, (QList<QByteArray>{
                            "From: \"Sensor TN10001\" <alerts@station.example.org>",
                            "To: \"John\" <john@example.com>,\r\n mary@example.org",
                            "Subject: Dust alert",
                            "Date: 13 Dec 2026 06:05:09 +0000",
                            "Message-ID: " + id,
                        }));
    }

    void bodyLineEnds()
    {
        // LF, CR LF and a lone CR all become CR LF. Non-ASCII text comes out as its UTF-8 bytes.
        QCOMPARE(mailBodyText("one\ntwo\r\nthree\rfour"), QByteArray("one\r\ntwo\r\nthree\r\nfour"));
        QCOMPARE(mailBodyText(QString::fromUtf8("\xc2\xb5g/m3")), QByteArray("\xc2\xb5g/m3"));
    }

    void failureLines()
    {
        const QDateTime at(QDate(2026, 12, 13), QTime(6, 5, 9));
        // The first line holds the time as dd/MM/yy hh:mm:ss and the sensor label, and the second
        // holds the error text by itself.
        QCOMPARE(reportMailFailure(at, "TN10001", "Login denied"),
                 (QStringList{"13/12/26 06:05:09: Couldn't send email alert for TN10001:", "Login denied"}));
    }
};

// The GUI-less main creates no widget application, so these tests need no display.
QTEST_GUILESS_MAIN(TestAlertsAddresses)
#include "tst_alerts_addresses.moc"
