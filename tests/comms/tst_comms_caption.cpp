// The comms window's captions and speed label for each line speed.
#include "comms/commscaption.h"

#include <QTest>

using namespace nimbal::comms;

class TestCommsCaption : public QObject
{
    Q_OBJECT

private slots:
    // line2 is the text of the settings' link-speed line. Only "0" selects the telemetry network
    // at 1200 baud; any other text, even "x", gives the PC link at 9600 baud.
    void lineCaptions_data()
    {
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("modemCaption");
        QTest::newRow("telemetry network") << "0"
                                           << "1200 baud"
                                           << "Nimbal Telemetry Control"
                                           << "Nimbal Telemetry Network";
        QTest::newRow("PC link") << "1"
                                 << "9600 baud"
                                 << "Nimbal PC-Link Control"
                                 << "Nimbal PC-Link";
        QTest::newRow("anything else is a PC link") << "x"
                                                    << "9600 baud"
                                                    << "Nimbal PC-Link Control"
                                                    << "Nimbal PC-Link";
    }
    // Each QTEST compares one field of the captions against the column of the same name in the
    // current row.
    void lineCaptions()
    {
        QFETCH(QString, line2);
        const LineCaptions c = lineCaptionsFor(line2);
        QTEST(c.speedLabel, "label");
        QTEST(c.caption, "caption");
        QTEST(c.modemCaption, "modemCaption");
    }

    // The port text goes straight after "COM" and the modem text after "or", both as given. So
    // "-2" shows as COM-2, and an empty modem leaves "or )".
    void captionCarriesPortAndModem()
    {
        QCOMPARE(linkCaption("Nimbal PC-Link Control", "3", "Hayes"),
                 QString("Nimbal PC-Link Control (COM3 or Hayes)"));
        QCOMPARE(linkCaption("Nimbal Telemetry Control", "-2", ""), QString("Nimbal Telemetry Control (COM-2 or )"));
    }
};

QTEST_GUILESS_MAIN(TestCommsCaption)
#include "tst_comms_caption.moc"
