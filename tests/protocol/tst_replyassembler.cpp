/*
 * Checks ReplyAssembler, which collects reply bytes from serial batches and hands over a complete
 * reply only when a batch ends with a carriage return. Each batches row lists the inputs fed in
 * order and the reply expected after each one, so state carried between feeds (partial text, a
 * delivered reply still in the buffer) is covered, along with the colonSeen flag and the length
 * cap.
 */
#include "protocol/frame.h"
#include "protocol/replyassembler.h"

#include <QTest>

using namespace nimbal::protocol;

class TestReplyAssembler : public QObject
{
    Q_OBJECT

private slots:
    void batches_data();
    void batches();
    void colonReportedBeforeCompletion();
    void replyDeliveredOnce();
};

void TestReplyAssembler::batches_data()
{
    QTest::addColumn<QList<QByteArray>>("batches");
    // For each batch: the reply handed on ("-" when none).
    QTest::addColumn<QList<QByteArray>>("replies");

    // A well-formed reply from the shared helper, so these rows test framing only, not checksums.
    const QByteArray r = buildReply("A1234", 'F', "0102");
    QTest::newRow("whole reply in one batch") << QList<QByteArray>{r + "\r"} << QList<QByteArray>{r};
    QTest::newRow("split after kind") << QList<QByteArray>{r.left(7), r.mid(7) + "\r"} << QList<QByteArray>{"-", r};
    QTest::newRow("carriage return alone") << QList<QByteArray>{r, "\r"} << QList<QByteArray>{"-", r};
    // A carriage return ends a reply only as the last byte of a batch.
    QTest::newRow("carriage return inside a batch does not end the reply")
        << QList<QByteArray>{r + "\r" + "xy"} << QList<QByteArray>{"-"};
    // The inner carriage return is dropped and the text after it is joined to the reply.
    QTest::newRow("text after an inner carriage return joins the reply")
        << QList<QByteArray>{r + "\r" + "xy", "z\r"} << QList<QByteArray>{"-", r + "xyz"};
    QTest::newRow("several carriage returns at the end") << QList<QByteArray>{r + "\r\r"} << QList<QByteArray>{r};
    // Replies are cut at 77 characters: one colon plus 50 a's leaves room for 26 b's.
    QTest::newRow("cut at 77") << QList<QByteArray>{":" + QByteArray(50, 'a'), QByteArray(40, 'b') + "\r"}
                               << QList<QByteArray>{"-", ":" + QByteArray(50, 'a') + QByteArray(26, 'b')};
    QTest::newRow("empty batch") << QList<QByteArray>{QByteArray()} << QList<QByteArray>{"-"};
    QTest::newRow("only a carriage return") << QList<QByteArray>{"\r"} << QList<QByteArray>{"-"};
    // Stray carriage returns after a delivery produce nothing and are not taken as empty replies.
    QTest::newRow("carriage return after a delivered reply")
        << QList<QByteArray>{r + "\r", "\r", "\r"} << QList<QByteArray>{r, "-", "-"};
    QTest::newRow("next byte after a delivered reply starts a new one")
        << QList<QByteArray>{r + "\r", ":B", "9876\r"} << QList<QByteArray>{r, "-", ":B9876"};
    QTest::newRow("the same answer twice is delivered twice")
        << QList<QByteArray>{r + "\r", r + "\r"} << QList<QByteArray>{r, r};
}

void TestReplyAssembler::batches()
{
    QFETCH(QList<QByteArray>, batches);
    QFETCH(QList<QByteArray>, replies);
    QCOMPARE(batches.size(), replies.size());
    ReplyAssembler assembler;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        // The assembler is shared by all batches in a row, so each feed sees what earlier ones
        // left.
        const auto result = assembler.feed(batches.at(i));
        if (replies.at(i) == "-") {
            QVERIFY2(!result.reply, qPrintable(QString::number(i)));
        } else {
            QVERIFY2(result.reply, qPrintable(QString::number(i)));
            QCOMPARE(*result.reply, replies.at(i));
            // No delivered reply may exceed kMaxReplyLength, whatever the batch sizes.
            QVERIFY(result.reply->size() <= kMaxReplyLength);
        }
    }
}

void TestReplyAssembler::colonReportedBeforeCompletion()
{
    ReplyAssembler assembler;
    // colonSeen reports only whether this batch held a colon, before the reply is complete.
    auto result = assembler.feed("xx");
    QVERIFY(!result.colonSeen);
    result = assembler.feed(":A12");
    QVERIFY(result.colonSeen);
    QVERIFY(!result.reply);
    result = assembler.feed("34F");
    // The flag is not sticky: the next batch without a colon reports false again.
    QVERIFY(!result.colonSeen);
}

void TestReplyAssembler::replyDeliveredOnce()
{
    ReplyAssembler assembler;
    const QByteArray r = buildReply("A1234", 'F', "0102");
    QCOMPARE(*assembler.feed(r + "\r").reply, r);
    // The delivered text stays readable until the next byte comes.
    QCOMPARE(assembler.buffer(), r);
    // The first byte after a delivery clears the buffer; a lone carriage return then delivers
    // nothing.
    QVERIFY(!assembler.feed("\r").reply);
    QVERIFY(assembler.buffer().isEmpty());
    QVERIFY(!assembler.feed(r.left(5)).reply);
    QCOMPARE(assembler.buffer(), r.left(5));
    // clear() drops partial text, so the following carriage return has nothing to deliver.
    assembler.clear();
    QVERIFY(assembler.buffer().isEmpty());
    QVERIFY(!assembler.feed("\r").reply);
}

QTEST_GUILESS_MAIN(TestReplyAssembler)
#include "tst_replyassembler.moc"
