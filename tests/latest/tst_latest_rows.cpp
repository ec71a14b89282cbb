// The board's rules without a window: the names worked out per row, the cell texts and colours
// for every state a sensor can be in, and the output line.
#include "latest/boardrows.h"
#include "latest/resultsoutput.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::latest;

// Registering Ink and Paper as metatypes lets QTest::addColumn and QFETCH carry these enum values
// through the cells_data table.
Q_DECLARE_METATYPE(nimbal::latest::Ink)
Q_DECLARE_METATYPE(nimbal::latest::Paper)

namespace {

// Every channel gets a name, P1, P2 and so on, and every housekeeping channel gets one too, H1, H2
// and so on. The expected name lists can then show which set calculateRow picked for a state.
SetupNames dustSetup()
{
    SetupNames s;
    s.sensorName = QStringLiteral("Dust monitor");
    for (int i = 0; i < kChannels; ++i)
        s.params[size_t(i)] = QStringLiteral("P%1").arg(i + 1);
    for (int i = 0; i < kHousekeepingChannels; ++i)
        s.houseParams[size_t(i)] = QStringLiteral("H%1").arg(i + 1);
    return s;
}

// A row in one of the states the board tells apart.
BoardRow rowFor(const QString &state)
{
    // The base row is connected to nothing and has connectStep 49 and fifteen zero characters in
    // otherBits. Each state below changes only a few fields, and any state name not listed keeps
    // this base row.
    BoardRow row;
    row.sensorHandle = QStringLiteral("10001aV");
    row.location = QStringLiteral("North Gate");
    row.resultsHandle = QStringLiteral("T17");
    row.connectStep = 49;
    row.otherBits = QStringLiteral("000000000000000");
    for (int i = 0; i < kChannels; ++i)
        row.latest[size_t(i)] = QString::number(10 + i);
    if (state == u"sampling") {
        row.connected = row.sampling = true;
    } else if (state == u"exceedence") {
        row.connected = row.sampling = row.control1 = true;
    } else if (state == u"idle") {
        row.connected = true;
        // In the idle and lost states, resultsHandle holds a time. The focused location cell reads
        // it back as "Status at 10:15".
        row.resultsHandle = QStringLiteral("10:15");
    } else if (state == u"lost") {
        row.resultsHandle = QStringLiteral("10:15");
    } else if (state == u"starting") {
        row.connected = true;
        row.connectStep = 3;
    } else if (state == u"offline") {
        row.connected = row.control4 = row.control5 = true;
        row.resultsHandle = QStringLiteral("11:20");
    } else if (state == u"offline fdps") {
        row.connected = row.control4 = row.control5 = true;
        // Read one-based, characters seven and eight of this otherBits are "02", so fdps comes out
        // true for this state.
        row.otherBits = QStringLiteral("00000002000000");
        row.resultsHandle = QStringLiteral("11:20");
    } else if (state == u"uploading") {
        // The uploading state changes the handle's last letter and sets a "U5" results handle. The
        // expected names for this row become "Uploading" and "Folder U5" instead of channel names.
        row.sensorHandle = QStringLiteral("10001aU");
        row.connected = row.sampling = row.control1 = true;
        row.resultsHandle = QStringLiteral("U5");
    }
    const SetupNames setup = dustSetup();
    // The derived fields, such as names, fdps and sensorName, are filled only here. Tests that
    // take a row from rowFor therefore see a row that has already been worked out.
    calculateRow(row, &setup);
    return row;
}

} // namespace

class TestLatestRows : public QObject
{
    Q_OBJECT

private slots:
    void namesPerState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("fdps");
        const QStringList params{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
        const QStringList house{"H1", "H2", "H3", "H4", "", "", "", ""};
        const QStringList none(8, QString());
        QTest::newRow("sampling") << "sampling" << params << false;
        QTest::newRow("idle connected") << "idle" << house << false;
        QTest::newRow("lost") << "lost" << none << false;
        QTest::newRow("offline view") << "offline" << params << false;
        QTest::newRow("offline view with FDPS") << "offline fdps" << params << true;
        QTest::newRow("uploading") << "uploading" << QStringList{"Uploading", "Folder U5", "", "", "", "", "", ""}
                                   << false;
    }
    void namesPerState()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, names);
        QFETCH(bool, fdps);
        const BoardRow row = rowFor(state);
        QCOMPARE(QStringList(row.names.begin(), row.names.end()), names);
        QCOMPARE(row.fdps, fdps);
        QCOMPARE(row.sensorName, QString("Dust monitor"));
    }

    void withoutSetupRecordNamesStayEmpty()
    {
        BoardRow row = rowFor("sampling");
        // The row already has its names from rowFor. Recalculating it with no setup must empty
        // them again, so calculateRow cannot keep earlier values.
        calculateRow(row, nullptr);
        QVERIFY(row.sensorName.isEmpty());
        QCOMPARE(QStringList(row.names.begin(), row.names.end()), QStringList(8, QString()));
        QVERIFY(!row.uploading());
    }

    void fdpsReadsCharactersSevenAndEight_data()
    {
        QTest::addColumn<QString>("otherBits");
        QTest::addColumn<bool>("fdps");
        // Upper-case hex "02" and "0F" count as FDPS, while "01" and lower-case "fd" do not. A
        // non-hex character or a string too short to have an eighth character gives false instead
        // of failing.
        QTest::newRow("02") << "00000002" << true;
        QTest::newRow("0F") << "0000000F" << true;
        QTest::newRow("fd") << "000000fd" << false;
        QTest::newRow("01") << "00000001" << false;
        QTest::newRow("not hex") << "000000G2" << false;
        QTest::newRow("too short") << "000000" << false;
    }
    void fdpsReadsCharactersSevenAndEight()
    {
        QFETCH(QString, otherBits);
        QFETCH(bool, fdps);
        BoardRow row = rowFor("offline");
        // A changed otherBits has no effect until calculateRow runs again with the setup.
        row.otherBits = otherBits;
        const SetupNames setup = dustSetup();
        calculateRow(row, &setup);
        QCOMPARE(row.fdps, fdps);
    }

    void cells_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ink>("ink");
        QTest::addColumn<Paper>("paper");
        const int l1 = FirstLatestColumn;
        // The fifth reading column is used because the sampling names fill it with "P5", while the
        // idle names leave it empty.
        const int l5 = FirstLatestColumn + 4;
        // Values.
        QTest::newRow("sampling reading") << "sampling" << l1 << false << "10" << Ink::Green << Paper::White;
        QTest::newRow("sampling location")
            << "sampling" << int(LocationColumn) << false << "North Gate" << Ink::Green << Paper::White;
        QTest::newRow("exceedence") << "exceedence" << l1 << false << "10" << Ink::Red << Paper::White;
        QTest::newRow("idle reading") << "idle" << l1 << false << "10" << Ink::Black << Paper::White;
        QTest::newRow("lost reading") << "lost" << l1 << false << "10" << Ink::Black << Paper::White;
        // When offline without FDPS, the reading keeps its text "10" but is drawn white on white,
        // so it cannot be seen.
        QTest::newRow("offline reading hidden") << "offline" << l1 << false << "10" << Ink::White << Paper::White;
        QTest::newRow("offline name shown")
            << "offline" << int(SensorNameColumn) << false << "Dust monitor" << Ink::Black << Paper::White;
        QTest::newRow("offline FDPS reading") << "offline fdps" << l1 << false << "10" << Ink::Black << Paper::White;
        // Focused cells: labels, black on yellow.
        QTest::newRow("focused sampling location")
            << "sampling" << int(LocationColumn) << true << "See T17" << Ink::Black << Paper::Yellow;
        QTest::newRow("focused offline location")
            << "offline" << int(LocationColumn) << true << "Readings at 11:20" << Ink::Black << Paper::Yellow;
        QTest::newRow("focused idle location")
            << "idle" << int(LocationColumn) << true << "Status at 10:15" << Ink::Black << Paper::Yellow;
        QTest::newRow("focused lost location")
            << "lost" << int(LocationColumn) << true << "lost connection" << Ink::Black << Paper::Yellow;
        QTest::newRow("focused starting location")
            << "starting" << int(LocationColumn) << true << "trying to start" << Ink::Black << Paper::Yellow;
        // When the name column is focused, it shows a serial label built from the handle instead
        // of the sensor name.
        QTest::newRow("focused name") << "idle" << int(SensorNameColumn) << true << "Serial No: 0001" << Ink::Black
                                      << Paper::Yellow;
        QTest::newRow("focused reading names its channel")
            << "sampling" << l5 << true << "P5" << Ink::Black << Paper::Yellow;
        QTest::newRow("focused idle reading 5 has no name")
            << "idle" << l5 << true << "" << Ink::Black << Paper::Yellow;
        // Uploading rows: labels in silver, whatever the other flags.
        QTest::newRow("uploading 1") << "uploading" << l1 << false << "Uploading" << Ink::Silver << Paper::White;
        QTest::newRow("uploading 2") << "uploading" << l1 + 1 << false << "Folder U5" << Ink::Silver << Paper::White;
        QTest::newRow("uploading location")
            << "uploading" << int(LocationColumn) << false << "North Gate" << Ink::Silver << Paper::White;
        QTest::newRow("uploading name") << "uploading" << int(SensorNameColumn) << false << "Serial No: 0001"
                                        << Ink::Silver << Paper::White;
    }
    void cells()
    {
        QFETCH(QString, state);
        QFETCH(int, column);
        QFETCH(bool, focused);
        QFETCH(QString, text);
        QFETCH(Ink, ink);
        QFETCH(Paper, paper);
        const CellLook look = cellLook(rowFor(state), column, focused);
        QCOMPARE(look.text, text);
        QCOMPARE(look.ink, ink);
        QCOMPARE(look.paper, paper);
        // A cell is a label exactly when it is focused or its row is uploading. Every data row
        // therefore checks this flag without needing a column of its own.
        QCOMPARE(look.label, focused || state == u"uploading");
    }

    void outputLineHasNineteenFields_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9)) << "13/12/26 14:05:09";
        // The stamp is day/month/two-digit year followed by the time. When the time is exactly
        // midnight, only the date is written.
        QTest::newRow("midnight leaves the time out") << QDateTime(QDate(2026, 1, 2), QTime(0, 0)) << "02/01/26";
    }
    void outputLineHasNineteenFields()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, stamp);
        BoardRow row = rowFor("idle");
        const QByteArray line = outputLine(row, now);
        QCOMPARE(
            line,
            (stamp + ", 10001a, North Gate, H1, 10, H2, 11, H3, 12, H4, 13, , 14, , 15, , 16, , 17\r\n").toLatin1());
        // Stripping CR LF and splitting on commas gives 1 stamp, 1 handle, 1 location and 16 pair
        // fields, which makes 19. This count holds only while no field contains a comma.
        QCOMPARE(line.chopped(2).split(',').size(), 19);
    }
};

// A GUI-less main runs the tests with no window, as every checked rule is computed from the row
// alone.
QTEST_GUILESS_MAIN(TestLatestRows)
#include "tst_latest_rows.moc"
