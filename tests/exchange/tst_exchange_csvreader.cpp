// The comma-separated reader: quoting, line ends, empty fields, and what a sloppy file keeps.
#include "exchange/csvreader.h"

#include <QTest>

using namespace nimbal;

namespace {

// Records as "a|b|c" joined by "/" for compact expectations.
QString readAll(const QByteArray &data)
{
    // Each call to next refills the same fields vector with one record's fields until it returns
    // false. Fields are joined with '|' and records with '/'. A record with one empty field
    // therefore adds nothing between two slashes, as in "a//b", and data with no records gives an
    // empty string.
    exchange::CsvReader reader(data);
    std::vector<QByteArrayView> fields;
    QStringList records;
    while (reader.next(fields)) {
        QStringList texts;
        for (QByteArrayView f : fields)
            texts << QString::fromUtf8(f);
        records << texts.join(u'|');
    }
    return records.join(u'/');
}

} // namespace

class TestCsvReader : public QObject
{
    Q_OBJECT
private slots:
    void records_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        // Every row is read through readAll, so the expected text is the records joined with '/'
        // and their fields joined with '|'.
        QTest::newRow("plain") << QByteArray("a,b,c\n1,2,3\n") << "a|b|c/1|2|3";
        QTest::newRow("no final line break") << QByteArray("a,b\n1,2") << "a|b/1|2";
        // CRLF, lone CR and LF all end a record. A "\r\n" pair counts as one break, not as two
        // with an empty record between them.
        QTest::newRow("crlf") << QByteArray("a,b\r\n1,2\r\n") << "a|b/1|2";
        QTest::newRow("cr only") << QByteArray("a,b\r1,2\r") << "a|b/1|2";
        QTest::newRow("quoted comma") << QByteArray("x,\"Trevik, site 4\",y\n") << "x|Trevik, site 4|y";
        QTest::newRow("doubled quote") << QByteArray("\"say \"\"hi\"\"\",2\n") << "say \"hi\"|2";
        QTest::newRow("quoted line break") << QByteArray("\"two\nlines\",2\nnext\n") << "two\nlines|2/next";
        // Two commas on a line give three empty fields. A trailing comma at the end of the data
        // still adds a final empty field.
        QTest::newRow("empty fields") << QByteArray(",,\n") << "||";
        QTest::newRow("trailing comma at end") << QByteArray("a,") << "a|";
        QTest::newRow("blank line between") << QByteArray("a\n\nb\n") << "a//b";
        QTest::newRow("empty data") << QByteArray() << "";
        // With no closing quote, the field runs to the end of the data and keeps the line break it
        // swallowed.
        QTest::newRow("unterminated quote keeps the rest") << QByteArray("\"open,end\n") << "open,end\n";
        // Text after a closing quote is appended to the same field rather than starting a new one,
        // so "a" followed by b reads as "ab".
        QTest::newRow("text after closing quote kept") << QByteArray("\"a\"b,c\n") << "ab|c";
        QTest::newRow("quote inside unquoted field") << QByteArray("5\" disk,2\n") << "5\" disk|2";
    }
    void records()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QCOMPARE(readAll(data), expected);
    }

    void linesAreCountedAcrossQuotedBreaks()
    {
        const QByteArray data("a\n\"b\nc\",d\ne\n");
        exchange::CsvReader reader(data);
        std::vector<QByteArrayView> fields;
        QList<qsizetype> lines;
        while (reader.next(fields))
            lines << reader.recordLine();
        QCOMPARE(lines, (QList<qsizetype>{1, 2, 4}));
        QVERIFY(reader.atEnd());
        // After the last record the reader has consumed every byte, so position equals the data
        // size.
        QCOMPARE(reader.position(), data.size());
    }
};

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_exchange_csvreader.moc"
