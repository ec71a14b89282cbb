// Reading Trevik files: quantity and unit recognition, the instrument number, the channel count and
// whole-step check, dropped lines, the canonical column order and cancelling.
#include "common/daynumber.h"
#include "exchange/trevikfile.h"
#include "trevikfixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::exchange;
using Outcome = TrevikLoad::Outcome;

// Declaring the enum as a metatype lets QTest use Outcome as a column type in addColumn and
// QFETCH.
Q_DECLARE_METATYPE(nimbal::exchange::TrevikLoad::Outcome)

namespace {

// This builds Trevik text from the given data lines, after the usual heading line and with a CRLF
// after every line.
QByteArray lines(const QList<QByteArray> &data)
{
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    for (const QByteArray &l : data)
        text += l + "\r\n";
    return text;
}

// This lists each column's recognised quantity in the sheet's current column order.
QStringList headings(const TrevikSheet &sheet)
{
    QStringList out;
    for (int k = 0; k < sheet.columnCount(); ++k)
        out << sheet.column(k).quantity;
    return out;
}

} // namespace

class TestTrevikFile : public QObject
{
    Q_OBJECT
private slots:
    void recognition_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("format");
        QTest::newRow("PM10") << "O2797 PM10 Conc"
                              << "PM10 particles"
                              << "####0.0";
        QTest::newRow("PM2.5") << "PM2.5"
                               << "PM2.5 particles"
                               << "###0.00";
        QTest::newRow("W/DIR") << "W/DIR"
                               << "Wind Direction"
                               << "######0";
        // A label naming both TSP and PM10 is taken as Total Particles, and one naming Inhalable
        // and PM10 as Inhalable. Both words are tested before PM10.
        QTest::newRow("TSP before PM10") << "PM10 TSP"
                                         << "Total Particles"
                                         << "####0.0";
        QTest::newRow("Inhalable before PM10") << "Inhalable PM10"
                                               << "Inhalable"
                                               << "####0.0";
        QTest::newRow("PM2 particles") << "x PM2 particles"
                                       << "PM2 particles"
                                       << "###0.00";
        QTest::newRow("PM1") << "O2797 PM1"
                             << "PM1 particles"
                             << "###0.00";
        QTest::newRow("humidity") << "Rel. Humidity"
                                  << "Humidity"
                                  << "####0.0";
        QTest::newRow("temperature") << "Amb Temp"
                                     << "Temperature"
                                     << "####0.0";
        QTest::newRow("wind speed") << "W/SPD"
                                    << "Wind Speed"
                                    << "####0.0";
        QTest::newRow("rain") << "Rainfall mm"
                              << "Rainfall"
                              << "####0.0";
        // Matching is case-sensitive. A lower case label is not recognised, so the quantity keeps
        // the label as written and takes the default "####0.0", as for an unknown label.
        QTest::newRow("case as written") << "o2797 pm10"
                                         << "o2797 pm10"
                                         << "####0.0";
        QTest::newRow("unknown") << "Noise"
                                 << "Noise"
                                 << "####0.0";
    }
    void recognition()
    {
        QFETCH(QString, label);
        QFETCH(QString, quantity);
        QFETCH(QString, format);
        const Recognised r = recogniseQuantity(label);
        QCOMPARE(r.quantity, quantity);
        QCOMPARE(r.format, format);
    }

    void units_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("stored");
        // Only these exact spellings are translated. Any other unit, including "UG/M3" in
        // capitals, is stored unchanged.
        QTest::newRow("ug/m3") << "ug/m3"
                               << "ug/m^3";
        QTest::newRow("Degrees") << "Degrees"
                                 << "degrees";
        QTest::newRow("m/s") << "m/s"
                             << "mtr/sec";
        QTest::newRow("%") << "%"
                           << "% RH";
        QTest::newRow("degree C") << QString(QChar(0xB0)) + u'C' << "Celsius";
        QTest::newRow("ppm unchanged") << "ppm"
                                       << "ppm";
        QTest::newRow("exact only") << "UG/M3"
                                    << "UG/M3";
    }
    void units()
    {
        QFETCH(QString, file);
        QFETCH(QString, stored);
        QCOMPARE(storedUnit(file), stored);
    }

    void instrumentNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The cases show the accepted shape: six characters, a first that is not a digit, four
        // digits that are not all zero, and a last letter or digit. For example, "O2797" is too
        // short and "O2797ab" too long.
        QTest::newRow("O2797a") << "O2797a" << true;
        QTest::newRow("T1128x") << "T1128x" << true;
        QTest::newRow("digit suffix") << "T11281" << true;
        QTest::newRow("O0000a") << "O0000a" << false;
        QTest::newRow("2797ab") << "2797ab" << false;
        QTest::newRow("O2797") << "O2797" << false;
        QTest::newRow("sign in the digits") << "O-123a" << false;
        QTest::newRow("sixth not alphanumeric") << "O2797/" << false;
        QTest::newRow("too long") << "O2797ab" << false;
    }
    void instrumentNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isInstrumentNumber(text), valid);
    }

    void prefixes()
    {
        // A single letter is accepted and upper-cased. A digit, empty text and a non-ASCII letter
        // such as é give no prefix.
        QCOMPARE(prefixLetter(QStringLiteral("g")), std::optional<QChar>(u'G'));
        QCOMPARE(prefixLetter(QStringLiteral("X")), std::optional<QChar>(u'X'));
        QVERIFY(!prefixLetter(QStringLiteral("1")));
        QVERIFY(!prefixLetter(QString()));
        QVERIFY(!prefixLetter(QString(QChar(0xE9))));
    }

    void instrumentFromFile()
    {
        const TrevikLoad byLabel = readTrevik(test::trevikText(test::standardTrevikChannels(), 2));
        QCOMPARE(byLabel.instrument, QStringLiteral("O2797a"));
        // A label without a number: field 4, the instrument name (a quoted field with a comma).
        const TrevikLoad byName = readTrevik(test::trevikText({{"TSP", "ug/m3"}}, 3));
        QCOMPARE(byName.outcome, Outcome::Loaded);
        QCOMPARE(byName.instrument, QStringLiteral("Trevik, site 4"));
    }

    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("steps");
        // The fixture writes one line per channel per step, so three channels over ten steps make
        // thirty data lines. Adding a thirty-first line leaves a part step, and the file is
        // refused.
        QByteArray thirty = test::trevikText(test::standardTrevikChannels(), 10);
        QTest::newRow("3 channels, 30 lines") << thirty << Outcome::Loaded << 3 << 10;
        QTest::newRow("3 channels, 31 lines") << thirty + "2009-10-26 14:40:00,O2797 TSP Conc,1,ug/m3,x\r\n"
                                              << Outcome::BadFormat << 0 << 0;
        QTest::newRow("one channel") << test::trevikText({{"O2797 PM10", "ug/m3"}}, 7) << Outcome::Loaded << 1 << 7;
        QTest::newRow("eight channels") << test::trevikText(
            {{"A1", "u"}, {"A2", "u"}, {"A3", "u"}, {"A4", "u"}, {"A5", "u"}, {"A6", "u"}, {"A7", "u"}, {"A8", "u"}}, 3)
                                        << Outcome::Loaded << 8 << 3;
        // Ten channels: the count stops at 8 and the second step's labels no longer match.
        QList<test::TrevikChannel> ten;
        for (int c = 1; c <= 10; ++c)
            ten << test::TrevikChannel{QStringLiteral("C%1").arg(c), QStringLiteral("u")};
        QTest::newRow("ten channels refused") << test::trevikText(ten, 4) << Outcome::BadFormat << 0 << 0;
        // The heading alone and a single data line are both too short to load.
        QTest::newRow("heading only") << lines({}) << Outcome::NotEnoughData << 0 << 0;
        QTest::newRow("one data line") << lines({"2009-10-26 14:30:00,PM10,1,ug/m3,x"}) << Outcome::NotEnoughData << 0
                                       << 0;
        // The repeated heading and the trailing blank lines are dropped, leaving three PM10 lines:
        // one column of three steps.
        QTest::newRow("blank and repeated heading dropped")
            << lines({"2009-10-26 14:30:00,PM10,1,ug/m3,x", "2009-10-26 14:31:00,PM10,2,ug/m3,x",
                      "Date/Time,Channel,Value,Units,Instrument", "2009-10-26 14:32:00,PM10,3,ug/m3,x", "", ""})
            << Outcome::Loaded << 1 << 3;
        // One step of three channels: the count is capped at (lines - 2) = 2, so the file is refused.
        QTest::newRow("one step of three")
            << test::trevikText(test::standardTrevikChannels(), 1) << Outcome::BadFormat << 0 << 0;
        QTest::newRow("empty file") << QByteArray() << Outcome::NotEnoughData << 0 << 0;
        // Bytes that yield no usable data lines count as not enough data rather than as bad
        // format.
        QTest::newRow("not csv at all") << QByteArray("\x01\x02\x03 binary\n\xff\xfe\n") << Outcome::NotEnoughData << 0
                                        << 0;
    }
    void acceptance()
    {
        QFETCH(QByteArray, data);
        QFETCH(Outcome, outcome);
        QFETCH(int, columns);
        QFETCH(int, steps);
        const TrevikLoad load = readTrevik(data);
        QCOMPARE(load.outcome, outcome);
        QCOMPARE(load.sheet.columnCount(), columns);
        QCOMPARE(int(load.sheet.stepCount()), steps);
    }

    void adviceTexts()
    {
        TrevikLoad load;
        load.outcome = Outcome::NotEnoughData;
        QCOMPARE(load.adviceText(), QStringLiteral("Not enough data in file"));
        load.outcome = Outcome::BadFormat;
        QCOMPARE(load.adviceText(), QStringLiteral("File format is incorrect"));
        load.outcome = Outcome::Loaded;
        QCOMPARE(load.adviceText(), QStringLiteral("Match columns to correct quantities before saving"));
    }

    void cellsAndTimes()
    {
        const TrevikLoad load = readTrevik(
            lines({"2009-10-26T14:30:00,O2797 PM10,12.5,ug/m3,x", "2009-10-26 14:30:00,O2797 W/DIR,,Degrees,x",
                   "2009/10/27 01:02:03,O2797 PM10,\"1,5\",ug/m3,x", "2009-10-27 01:02:03,O2797 W/DIR,270,Degrees,x"}));
        // The first time uses 'T' and the third uses slashes, yet both parse. The two lines of
        // each step share one time.
        QCOMPARE(load.outcome, Outcome::Loaded);
        const TrevikSheet &s = load.sheet;
        // Recognised columns in canonical order: PM10 before wind direction.
        QCOMPARE(headings(s), (QStringList{"PM10 particles", "Wind Direction"}));
        QCOMPARE(s.column(0).unit, QStringLiteral("ug/m^3"));
        QCOMPARE(s.column(1).unit, QStringLiteral("degrees"));
        QCOMPARE(s.column(1).format, QStringLiteral("######0"));
        // Step times show as "hh:mm:ss, dd/mm/yyyy".
        QCOMPARE(stepTimeText(s.time(0)), QStringLiteral("14:30:00, 26/10/2009"));
        QCOMPARE(stepTimeText(s.time(1)), QStringLiteral("01:02:03, 27/10/2009"));
        QCOMPARE(s.reading(0, 0), QStringLiteral("12.5"));
        // An empty value in the file is stored as a single blank, not as empty text.
        QCOMPARE(s.reading(0, 1), QStringLiteral(" ")); // an empty reading is a single blank
        // A quoted value keeps its comma and is not read as a number.
        QCOMPARE(s.reading(1, 0), QStringLiteral("1,5"));
        QCOMPARE(s.reading(1, 1), QStringLiteral("270"));
    }

    void canonicalOrder()
    {
        // File order: humidity, an unknown channel, PM10, TSP, another PM10 (a duplicate).
        const TrevikLoad load = readTrevik(test::trevikText({{"O2797 Rel. Humidity", "%"},
                                                             {"Noise", "dB"},
                                                             {"O2797 PM10", "ug/m3"},
                                                             {"O2797 TSP", "ug/m3"},
                                                             {"Second PM10", "ug/m3"}},
                                                            2));
        QCOMPARE(load.outcome, Outcome::Loaded);
        const TrevikSheet &s = load.sheet;
        // Recognised quantities come first, in a fixed order (Total Particles, PM10, Humidity).
        // The unknown channel and the second PM10 follow.
        QCOMPARE(headings(s),
                 (QStringList{"Total Particles", "PM10 particles", "Humidity", "Noise", "PM10 particles"}));
        // Only the first column of each quantity gets it as its choice. The unknown channel and
        // the duplicate PM10 get "-".
        QStringList choices;
        for (int k = 0; k < s.columnCount(); ++k)
            choices << s.column(k).choice;
        QCOMPARE(choices, (QStringList{"Total Particles", "PM10 particles", "Humidity", "-", "-"}));
        // Readings moved with their columns: TSP was channel 3 (10 + 3 in step 0).
        QCOMPARE(s.reading(0, 0), QStringLiteral("13.0"));
        QCOMPARE(s.reading(1, 2), QStringLiteral("20.0"));
    }

    void arrangeByChoicesMovesCheckedColumns()
    {
        TrevikLoad load = readTrevik(test::trevikText({{"A", "u"}, {"B", "u"}, {"C", "u"}}, 2));
        TrevikSheet &s = load.sheet;
        QCOMPARE(s.columnCount(), 3);
        // The choices are set in reverse of the canonical order, so arranging by them reverses the
        // columns. The first reading then comes from the former third column.
        s.column(0).choice = QStringLiteral("Wind Speed");
        s.column(1).choice = QStringLiteral("Humidity");
        s.column(2).choice = QStringLiteral("Total Particles");
        s.arrangeByChoices();
        QCOMPARE(s.column(0).label, QStringLiteral("C"));
        QCOMPARE(s.column(1).label, QStringLiteral("B"));
        QCOMPARE(s.column(2).label, QStringLiteral("A"));
        QCOMPARE(s.reading(0, 0), QStringLiteral("12.0"));
    }

    void stepTimeTextRoundTrip()
    {
        // Parsing and formatting are inverses for a valid time.
        const auto t = readStepTimeText(QStringLiteral("23:59:58, 31/12/2030"));
        QVERIFY(t);
        QCOMPARE(stepTimeText(*t), QStringLiteral("23:59:58, 31/12/2030"));
        // Hour 24 and 30 February are refused, not rolled over.
        QVERIFY(!readStepTimeText(QStringLiteral("24:00:00, 31/12/2030")));
        QVERIFY(!readStepTimeText(QStringLiteral("12:00:00, 30/02/2030")));
        QVERIFY(!readStepTimeText(QStringLiteral("garbage")));
    }

    void storeTextMatchesTheStoreHelper_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("2009") << naiveDateTime(QDate(2009, 10, 26), QTime(14, 30, 5));
        QTest::newRow("millisecond") << naiveDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
        QTest::newRow("year 1") << naiveDateTime(QDate(1, 1, 1), QTime(0, 0));
        QTest::newRow("day 0") << naiveDateTime(QDate(1899, 12, 30), QTime(6, 0));
    }
    void storeTextMatchesTheStoreHelper()
    {
        QFETCH(QDateTime, time);
        // The store text fills exactly 23 characters with no terminator, so the buffer is read
        // with an explicit length.
        char out[23];
        QVERIFY(storeTextOfStep(stepTimeOf(time), out));
        QCOMPARE(QString::fromLatin1(out, 23), toStoreText(time));
        // Converting a time to a step time and back returns the same date and time, down to the
        // millisecond row.
        QCOMPARE(dateTimeOfStep(stepTimeOf(time)), time);
        // The no-time marker has no store text, and the call reports false.
        QVERIFY(!storeTextOfStep(kNoStepTime, out));
    }

    void cancelKeepsWholeSteps()
    {
        // The cancel flag is set before reading starts. The load still ends as Cancelled, with
        // fewer steps than the file holds and all three columns.
        std::atomic_bool cancel{true};
        LoadControl control;
        control.cancel = &cancel;
        const TrevikLoad load = readTrevik(test::trevikText(test::standardTrevikChannels(), 20000), control);
        QCOMPARE(load.outcome, Outcome::Cancelled);
        QVERIFY(load.sheet.stepCount() < 20000);
        QCOMPARE(load.sheet.columnCount(), 3);
        // Every kept step is whole.
        for (qsizetype s = 0; s < load.sheet.stepCount(); ++s)
            QVERIFY(!load.sheet.reading(s, 2).trimmed().isEmpty());
    }

    void progressReachesTheEnd()
    {
        QList<int> seen;
        LoadControl control;
        // Progress is reported on a 0 to 1000 scale. The values never go down, there are more than
        // two of them, and the last one is 1000 at the end.
        control.progress = [&seen](int v) { seen << v; };
        const TrevikLoad load = readTrevik(test::trevikText(test::standardTrevikChannels(), 5000), control);
        QCOMPARE(load.outcome, Outcome::Loaded);
        QVERIFY(seen.size() > 2);
        QCOMPARE(seen.last(), 1000);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void unreadableFile()
    {
        // A file that cannot be opened gives Unreadable, with a detail text that names the file.
        const TrevikLoad load = readTrevikFile(QStringLiteral("/nonexistent/dir/file.csv"));
        QCOMPARE(load.outcome, Outcome::Unreadable);
        QVERIFY(load.detail.contains(QStringLiteral("file.csv")));
    }

    void fileOnDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        QVERIFY(test::writeFile(path, test::trevikText(test::standardTrevikChannels(), 4)));
        const TrevikLoad load = readTrevikFile(path);
        QCOMPARE(load.outcome, Outcome::Loaded);
        // Four steps of three channels written to disk load the same way as text in memory.
        QCOMPARE(load.sheet.stepCount(), 4);
    }
};

QTEST_GUILESS_MAIN(TestTrevikFile)
#include "tst_exchange_trevikfile.moc"
