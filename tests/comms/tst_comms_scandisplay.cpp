// The comms window's display texts of scan fields: alarms by the channel's unit picture,
// calibrations, service date, wind minimum, RUNNUM.

#include "comms/scandisplay.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::comms;

class TestCommsScanDisplay : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("flag08");
        QTest::addColumn<bool>("control4");
        QTest::addColumn<QString>("text");
        // Units 1 "####0.0 mg/m3", Alt Units 1 "###0.000ug/m3", Units 2 "##0.00  mg/m3".
        QTest::newRow("alarm 1, units") << "Alarm 1" << QVariant(12.345) << false << false
                                        << "12.3 "; // the picture ends in a blank
        // With flag08 set, Alarm 1 takes the alternative picture "###0.000", which keeps three
        // decimals.
        QTest::newRow("alarm 1, alternative units") << "Alarm 1" << QVariant(12.345) << true << false << "12.345";
        QTest::newRow("alarm 2, units") << "Alarm 2" << QVariant(0.5) << false << false << "0.50  ";
        QTest::newRow("alarm 3") << "Alarm 3" << QVariant(45.0) << false << false
                                 << "45  degrees"; // a blank, then the quoted " degrees"
        // Alarm 3 and 4 use no unit picture: the value is written as a whole number followed by
        // the degrees text, 360.0 giving "360".
        QTest::newRow("alarm 4") << "Alarm 4" << QVariant(360.0) << false << false << "360  degrees ";
        QTest::newRow("alarm 3, zero") << "Alarm 3" << QVariant(0.0) << false << false << "0  degrees";
        QTest::newRow("calibration") << "Calibration 2" << QVariant(1.5) << false << false << "01.50";
        // Calibrations are written with two integer digits and two decimals, so 0.125 rounds up to
        // "00.13" and 1.5 becomes "01.50".
        QTest::newRow("calibration, rounding") << "Calibration 4" << QVariant(0.125) << false << false << "00.13";
        QTest::newRow("serviced") << "Serviced" << QVariant(QDate(2023, 11, 9)) << false << false << "09 Nov 23";
        QTest::newRow("wind minimum") << "Wind Minimum" << QVariant(2.25) << false << false << "2.3 mtr/sec";
        QTest::newRow("wind minimum, zero") << "Wind Minimum" << QVariant(0.0) << false << false << "0.0 mtr/sec";
        // RUNNUM follows the same control4 choice as the run number picture in the rules test,
        // with the number put in place of ###.
        QTest::newRow("run number, next") << "RUNNUM" << QVariant(12) << false << false << "Sample 12 is next";
        QTest::newRow("run number, underway") << "RUNNUM" << QVariant(3) << false << true << "Sample 3 underway";
        QTest::newRow("other field") << "Location" << QVariant(QStringLiteral("North Gate")) << false << false
                                     << "North Gate";
        // An unset QVariant gives an empty text for both picture and date fields, not a zero.
        QTest::newRow("not set") << "Alarm 1" << QVariant() << false << false << "";
        QTest::newRow("not set date") << "Serviced" << QVariant() << false << false << "";
        // A field name outside the handled set falls through to the value's plain text, so the
        // integer 7 shows as "7".
        QTest::newRow("Alarm 5 is no alarm") << "Alarm 5" << QVariant(7) << false << false << "7";
    }
    void texts()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, flag08);
        QFETCH(bool, control4);
        QFETCH(QString, text);
        ScanDisplayContext c;
        c.units1 = QStringLiteral("####0.0 mg/m3");
        c.altUnits1 = QStringLiteral("###0.000ug/m3");
        c.units2 = QStringLiteral("##0.00  mg/m3");
        // altUnits2 is set, but no row uses flag08 with Alarm 2.
        c.altUnits2 = QStringLiteral("0       ug/m3");
        c.flag08 = flag08;
        c.control4 = control4;
        QCOMPARE(scanDisplayText(field, value, c), text);
    }

    void unitPictureIsTheFirstEightCharacters()
    {
        // unitPicture keeps at most eight characters, so a shorter string comes back whole and an
        // empty one comes back empty.
        QCOMPARE(unitPicture(u"####0.0 mg/m3   "), QStringLiteral("####0.0 "));
        QCOMPARE(unitPicture(u"0.0"), QStringLiteral("0.0"));
        QCOMPARE(unitPicture(u""), QString());
    }
};

QTEST_GUILESS_MAIN(TestCommsScanDisplay)
#include "tst_comms_scandisplay.moc"
