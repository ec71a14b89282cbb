/*
 * Checks the checksum and CheckReply, which classifies reply text as NotComplete, Bad or Valid,
 * exposes the address, kind and echo of a valid reply, and marks a valid reply as repeated when it
 * equals the previously remembered one. commandSent() resets status and fields but keeps the
 * remembered text, so the repeat rules are tested across several sends.
 */
#include "protocol/frame.h"
#include "protocol/replycheck.h"

#include <QTest>

using namespace nimbal::protocol;

Q_DECLARE_METATYPE(nimbal::protocol::ReplyStatus)

namespace {

// A well-formed reply: ":" + address + kind + payload + checksum(payload).
QByteArray reply(const QByteArray &address, char kind, const QByteArray &payload)
{
    return buildReply(address, kind, payload);
}

} // namespace

class TestReplyCheck : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void frameCoversAddress();
    void classify_data();
    void classify();
    void validFields();
    void repeatedMark();
    void sendingClearsState();
    void differentSecondAnswerMustItselfRepeat();
};

void TestReplyCheck::checksum_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sum");
    // The checksum is the byte sum modulo 256 in two uppercase hex digits: 0x61 + 0x62 + 0x63 =
    // 294, and 294 - 256 = 38 = 0x26.
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("26");
    QTest::newRow("empty") << QByteArray() << QByteArray("00");
    QTest::newRow("single digit padded") << QByteArray("\x05") << QByteArray("05");
    QTest::newRow("uppercase digits") << QByteArray("\xFA") << QByteArray("FA");
    // 0xFF + 0x02 = 257 wraps to 1, written as 01.
    QTest::newRow("wraps at 256") << QByteArray("\xFF\x02") << QByteArray("01");
}

void TestReplyCheck::checksum()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sum);
    QCOMPARE(nimbal::protocol::checksum(text), sum);
}

void TestReplyCheck::frameCoversAddress()
{
    // The command checksum covers the address too: "!" + body + sum(body) + CR.
    const QByteArray body = "A1234F";
    // Commands are summed over the whole body, address included, unlike replies.
    QCOMPARE(buildFrame(body), QByteArray("!A1234F") + nimbal::protocol::checksum(body) + "\r");
    QVERIFY(nimbal::protocol::checksum(body) != nimbal::protocol::checksum("F"));
}

void TestReplyCheck::classify_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ReplyStatus>("status");

    const QByteArray good = reply("A1234", '1', "0188ABCD");
    QTest::newRow("well formed") << good << ReplyStatus::Valid;
    // Colon, five address characters, kind, one payload character and two checksum digits make
    // ten, the minimum.
    QTest::newRow("shortest valid, 10 characters") << reply("A1234", '5', "5") << ReplyStatus::Valid;
    QTest::newRow("9 characters") << QByteArray(":A12345XY") << ReplyStatus::NotComplete;
    // Length alone decides NotComplete below ten characters, even if the sum would match.
    QTest::newRow("9 characters with right sum") << QByteArray(":A12345") + "00" << ReplyStatus::NotComplete;
    QTest::newRow("empty") << QByteArray() << ReplyStatus::NotComplete;
    QTest::newRow("no colon") << QByteArray("#") + good.mid(1) << ReplyStatus::Bad;
    QTest::newRow("colon later") << QByteArray("x") + good << ReplyStatus::Bad;

    // 0x0B + 0x01 = 0x0C, giving a checksum with a letter digit to lowercase.
    QByteArray lower = reply("A1234", 'F', "\x0b\x01"); // sum 0C
    QCOMPARE(lower.right(2), QByteArray("0C"));
    lower.replace(lower.size() - 1, 1, "c");
    QTest::newRow("lowercase checksum digit") << lower << ReplyStatus::Bad;

    QByteArray wrongSum = good;
    // Changing the last digit in either direction guarantees a mismatching sum.
    wrongSum[wrongSum.size() - 1] = wrongSum.back() == '0' ? '1' : '0';
    QTest::newRow("wrong checksum") << wrongSum << ReplyStatus::Bad;

    // The reply checksum leaves out colon, address and kind: changing them keeps it valid.
    QTest::newRow("other address same sum") << reply("ZZZZZ", '1', "0188ABCD") << ReplyStatus::Valid;
    // Summing over address and kind, as commands do, gives a sum the reply check rejects.
    QByteArray summedWithAddress = QByteArray(":A12341ABCD") + nimbal::protocol::checksum("A12341ABCD");
    QTest::newRow("sum over address is wrong") << summedWithAddress << ReplyStatus::Bad;

    // Leading NULs and stray bytes before the colons make the text Bad, not NotComplete.
    QByteArray garbage(3, '\0');
    garbage += "\xff\r\n::::::::::::\x80";
    QTest::newRow("garbage") << garbage << ReplyStatus::Bad;
    QTest::newRow("binary colon start") << QByteArray(":\x00\x01\x02\x03\x04\x05\x06\x07\x08", 10) << ReplyStatus::Bad;
    // A cut reply loses its checksum, so it is Bad rather than waiting for more.
    QTest::newRow("cut at 77") << reply("A1234", '1', QByteArray(80, '7')).left(77) << ReplyStatus::Bad;
}

void TestReplyCheck::classify()
{
    QFETCH(QByteArray, text);
    QFETCH(ReplyStatus, status);
    CheckReply check;
    // The instance check, its stored status and the static classify must agree.
    QCOMPARE(check.check(text), status);
    QCOMPARE(check.status(), status);
    QCOMPARE(check.isValid(), status == ReplyStatus::Valid);
    QCOMPARE(check.isBad(), status == ReplyStatus::Bad);
    QCOMPARE(CheckReply::classify(text), status);
    if (status != ReplyStatus::Valid) {
        // Address and kind are set only for valid replies; otherwise they are empty and NUL.
        QVERIFY(check.address().isEmpty());
        QCOMPARE(check.kind(), '\0');
    }
}

void TestReplyCheck::validFields()
{
    CheckReply check;
    QCOMPARE(check.check(reply("B7777", 'a', "0040Sensor name")), ReplyStatus::Valid);
    QCOMPARE(check.address(), QByteArray("B7777"));
    QCOMPARE(check.kind(), 'a');
    // The echo is the first four payload characters.
    QCOMPARE(check.echo(), QByteArray("0040"));
}

void TestReplyCheck::repeatedMark()
{
    CheckReply check;
    const QByteArray first = reply("A1234", '7', "01080040");
    // The first answer after a send is never a repeat since nothing matches it yet.
    check.commandSent();
    check.check(first);
    QVERIFY(!check.isRepeated());
    check.commandSent();
    check.check(first);
    QVERIFY(check.isValid());
    QVERIFY(check.isRepeated());
    // A third identical answer is still a repeat: the remembered text stays.
    check.commandSent();
    check.check(first);
    QVERIFY(check.isRepeated());
}

void TestReplyCheck::sendingClearsState()
{
    CheckReply check;
    const QByteArray text = reply("A1234", 'F', "0102");
    // Two checks without a send between them still count as a repeat.
    check.check(text);
    check.check(text);
    QVERIFY(check.isValid());
    QVERIFY(check.isRepeated());
    // commandSent resets status to NotComplete and clears the fields and the repeat mark.
    check.commandSent();
    QVERIFY(!check.isValid());
    QVERIFY(!check.isBad());
    QVERIFY(!check.isRepeated());
    QCOMPARE(check.status(), ReplyStatus::NotComplete);
    QVERIFY(check.address().isEmpty());
    QCOMPARE(check.kind(), '\0');

    // Sixteen characters with no leading colon are long enough to be judged Bad.
    check.check("garbage-but-long");
    QVERIFY(check.isBad());
    check.commandSent();
    QVERIFY(!check.isBad());
}

void TestReplyCheck::differentSecondAnswerMustItselfRepeat()
{
    CheckReply check;
    const QByteArray a = reply("A1234", '1', "0100AAAA");
    const QByteArray b = reply("A1234", '1', "0100BBBB");
    check.commandSent();
    check.check(a);
    check.commandSent();
    // A different valid answer is not a repeat, but it becomes the text later answers are compared
    // with.
    check.check(b);
    QVERIFY(check.isValid());
    QVERIFY(!check.isRepeated());
    check.commandSent();
    check.check(b);
    QVERIFY(check.isRepeated());
    check.commandSent();
    // After b was remembered, a no longer matches, so the mark clears.
    check.check(a);
    QVERIFY(!check.isRepeated());
}

QTEST_GUILESS_MAIN(TestReplyCheck)
#include "tst_replycheck.moc"
