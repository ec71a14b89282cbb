// The comms window's command buttons: what each one leaves in the scan records, and the
// questions asked on the way.

#include "comms/configform.h"
#include "commswindowfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using test::CommsWindowFixture;

namespace {

// Only the 0x0800 bit differs between these option words. With kSeconds in the live record, Start
// asks whether to fall back to minute storage, and the offline start asks for step 1016 instead of
// 14.
const QString kSeconds = QStringLiteral("0000000000000800"); // option word with bit 11
const QString kMinutes = QStringLiteral("0000000000000000");

// Looks a command button up by its object name. buttonWritesStep verifies the pointer and the
// enabled state before clicking.
QPushButton *buttonOf(CommsWindowFixture &fx, const QString &name)
{
    return fx.child<QPushButton>(name);
}

} // namespace

class TestCommsCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    // Runs once before any test. Every fixture the tests build therefore sees the same redirected
    // configuration location.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Per-user settings the window writes land in the temporary directory rather than the
        // user's own configuration. QTemporaryDir removes the directory with the test object.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    // One button on a connected, idle sensor (step 49): the step it asks for, the question it
    // asks first and how that was answered.
    void buttonWritesStep_data()
    {
        // button is an object name. otherBits and timeStep go into the live record before the
        // click. step is the Connect Step expected afterwards.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("otherBits");
        QTest::addColumn<int>("timeStep");
        QTest::addColumn<int>("answer"); // -1 nothing asked, 0 No, 1 Yes
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("step");
        // The interval in the question follows TimeStep. The "yes" row writes 1 and expects "1
        // minute"; the "no" row writes 5 and expects "5 minutes".
        const QString revert1 = QStringLiteral("Can't do online sampling in seconds\r\nStorage interval will revert to "
                                               "1 minute\r\n\r\nStill start sampling?");
        const QString revert5 = QStringLiteral("Can't do online sampling in seconds\r\nStorage interval will revert to "
                                               "5 minutes\r\n\r\nStill start sampling?");
        const QString erase = QStringLiteral("Erase sensor memory");
        QTest::newRow("start, minutes") << "StartButton" << kMinutes << 5 << -1 << "" << 4;
        // Yes to the seconds question still starts, at step 4. No leaves the record at the idle
        // step 49.
        QTest::newRow("start, seconds, yes") << "StartButton" << kSeconds << 1 << 1 << revert1 << 4;
        QTest::newRow("start, seconds, no") << "StartButton" << kSeconds << 5 << 0 << revert5 << 49;
        // Erase asks before acting. Only Yes moves the record to step 10.
        QTest::newRow("erase, yes") << "EraseButton" << kMinutes << 5 << 1 << erase << 10;
        QTest::newRow("erase, no") << "EraseButton" << kMinutes << 5 << 0 << erase << 49;
        QTest::newRow("offline, minutes") << "OffLineStartButton" << kMinutes << 5 << -1 << "" << 14;
        // The seconds option changes only the step the offline start asks for, not whether a
        // question is asked.
        QTest::newRow("offline, seconds") << "OffLineStartButton" << kSeconds << 5 << -1 << "" << 1016;
        // Stop is the only row that also checks Misses. The test body expects the 3 written below
        // to be reset to 1.
        QTest::newRow("stop") << "StopButton" << kMinutes << 5 << -1 << "" << 100;
        QTest::newRow("remove") << "RemoveButton" << kMinutes << 5 << -1 << "" << 400;
    }
    void buttonWritesStep()
    {
        QFETCH(QString, button);
        QFETCH(QString, otherBits);
        QFETCH(int, timeStep);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(int, step);
        // Each row builds its own fixture, so no row sees another row's records or queued answers.
        CommsWindowFixture fx;
        QVERIFY2(fx.opened, qPrintable(fx.openError));
        // writeLive without a key writes the fixture's default sensor record, the one every
        // liveValue without a key reads back.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Connect Step"), 49},
                              {QStringLiteral("Misses"), 3},
                              {QStringLiteral("RUNNUM"), 2},
                              {QStringLiteral("TimeStep"), timeStep},
                              {QStringLiteral("Other Bits"), otherBits}}));
        // The answer is queued before the click. unanswered() at the end proves it was used;
        // texts() proves nothing else was asked.
        if (answer >= 0)
            fx.prompter.answerQuestion(answer == 1);
        QPushButton *b = buttonOf(fx, button);
        QVERIFY(b && b->isEnabled());
        b->click();
        QCOMPARE(fx.prompter.texts(), question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), step);
        if (button == QLatin1String("StopButton"))
            QCOMPARE(fx.liveValue(QStringLiteral("Misses")).toInt(), 1);
        QCOMPARE(fx.prompter.unanswered(), 0);
    }

    // Remove: the engine takes the record away on its next visit, and the window then shows the
    // sensor as not connected.
    void removedSensorShowsNotConnected()
    {
        // The window's Remove only asks for step 400. The block below plays the engine's part by
        // deleting the record itself.
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Connect Step"), 49}}));
        fx.form->RemoveButton->click();
        // The message is set as soon as Remove is clicked, before the record goes.
        QCOMPARE(fx.form->MessageLabel->text(), QStringLiteral("Disconnecting..."));
        // What the engine does at step 400.
        {
            store::Cursor scan(fx.data.store(), store::tables::Scan);
            // B0042aV is the key of the default record written just above.
            QVERIFY(scan.open() && scan.findKey(QStringLiteral("B0042aV")));
            QVERIFY(scan.deleteRecord());
        }
        // Once the record is gone, the window falls back to its not-connected state. The connected
        // box is hidden, Connect is offered again, Remove is disabled and the message label is
        // cleared.
        QVERIFY(!fx.shown(QStringLiteral("ConnectedDBCB")));
        QVERIFY(fx.enabled(QStringLiteral("ConnectButton")));
        QVERIFY(!fx.enabled(QStringLiteral("RemoveButton")));
        QCOMPARE(fx.form->MessageLabel->text(), QString());
    }

    void viewTogglesOfflineReadings()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // CONTROL4 marks the sensor as sampling offline, which is what makes the offline view
        // button usable. Latest 1 is given a value so that clearing it can be seen.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Connect Step"), 49},
                              {QStringLiteral("CONTROL4"), true},
                              {QStringLiteral("Latest 1"), QStringLiteral("3.4")}}));
        QVERIFY(fx.enabled(QStringLiteral("OffLineViewButton")));
        // The alternative view is refused until the offline view is on.
        QVERIFY(!fx.enabled(QStringLiteral("AltViewButton")));
        // Switching to the offline view sets CONTROL5 and asks for step 51. It also clears
        // AutoDialState and the latest reading, and retitles the readings box.
        fx.form->OffLineViewButton->click();
        QCOMPARE(fx.liveValue(QStringLiteral("CONTROL5")).toBool(), true);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 51);
        QCOMPARE(fx.liveValue(QStringLiteral("AutoDialState")).toInt(), 0);
        QVERIFY(fx.liveValue(QStringLiteral("Latest 1")).toString().isEmpty());
        QVERIFY(fx.form->HouseParamGB->title().startsWith(QStringLiteral("Offline Readings at ")));
        // After the switch the alternative view button works, and moreView() reports it.
        fx.form->AltViewButton->click();
        QVERIFY(fx.form->moreView());
        // The second click goes back to the status view. It clears CONTROL5, asks for step 50 and
        // drops the alternative view.
        fx.form->OffLineViewButton->click();
        QCOMPARE(fx.liveValue(QStringLiteral("CONTROL5")).toBool(), false);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 50);
        QVERIFY(!fx.form->moreView());
        QVERIFY(fx.form->HouseParamGB->title().startsWith(QStringLiteral("Status Readings at ")));
        // A sensor on an auto-dial network is dialled for the new view.
        QVERIFY(fx.writeLive({{QStringLiteral("AutoDialState"), 2}}));
        fx.form->OffLineViewButton->click();
        // With AutoDialState 2 the click moves it to 4, and the button stays disabled until that
        // dial is done.
        QCOMPARE(fx.liveValue(QStringLiteral("AutoDialState")).toInt(), 4);
        QVERIFY(!fx.enabled(QStringLiteral("OffLineViewButton")));
    }

    void allButtons()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // Three sensors are set up. The default one is connected and idle with 3 samples. C0001aV
        // is not connected, at step 80, with 5 samples. C0002aV is connected and idle with 1
        // sample.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Connect Step"), 49},
                              {QStringLiteral("RUNNUM"), 3}}));
        QVERIFY(fx.writeLive(
            {{QStringLiteral("Connected"), false}, {QStringLiteral("Connect Step"), 80}, {QStringLiteral("RUNNUM"), 5}},
            QStringLiteral("C0001aV")));
        QVERIFY(fx.writeLive(
            {{QStringLiteral("Connected"), true}, {QStringLiteral("Connect Step"), 49}, {QStringLiteral("RUNNUM"), 1}},
            QStringLiteral("C0002aV")));
        // Start All moves only the connected, idle records to step 4. C0001aV keeps its step 80.
        fx.form->StartAllButton->click();
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 4);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step"), QStringLiteral("C0001aV")).toInt(), 80);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step"), QStringLiteral("C0002aV")).toInt(), 4);

        // Only the default record is marked as sampling. Stop All moves it to 100 and leaves
        // C0002aV at the step 4 Start All gave it.
        QVERIFY(fx.writeLive({{QStringLiteral("Sampling"), true}, {QStringLiteral("Connect Step"), 0}}));
        fx.form->StopAllButton->click();
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 100);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step"), QStringLiteral("C0002aV")).toInt(), 4);

        // Get All: every record with more than one sample that is not uploading yet.
        fx.form->UpLoadAllButton->click();
        // Uploading creates a record with the U suffix beside the V record. RUNNUM 3 and 5
        // qualify, RUNNUM 1 does not.
        QVERIFY(fx.liveExists(QStringLiteral("B0042aU")));
        QVERIFY(fx.liveExists(QStringLiteral("C0001aU")));
        QVERIFY(!fx.liveExists(QStringLiteral("C0002aU")));
        // The default record is flagged as uploading. The window then shows the uploading box
        // ticked and refuses a second single upload.
        QCOMPARE(fx.liveValue(QStringLiteral("Uploading")).toBool(), true);
        QVERIFY(fx.shown(QStringLiteral("UpLoadingDBCB")));
        QVERIFY(fx.form->UpLoadingDBCB->isChecked());
        QVERIFY(!fx.enabled(QStringLiteral("UploadButton")));
    }

    void uploadOneSensor()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // RUNNUM 3 is more than one sample, so the single upload button is enabled.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Connect Step"), 49},
                              {QStringLiteral("RUNNUM"), 3}}));
        QVERIFY(fx.enabled(QStringLiteral("UploadButton")));
        // A single upload creates the sensor's U record as Get All does. It also locks out Erase
        // while the upload is under way.
        fx.form->UploadButton->click();
        QVERIFY(fx.liveExists(QStringLiteral("B0042aU")));
        QVERIFY(fx.form->UpLoadingDBCB->isChecked());
        QVERIFY(!fx.enabled(QStringLiteral("EraseButton")));
        QCOMPARE(fx.form->UpLoadingDBCB->text(), QStringLiteral("Uploading"));
        // Once the engine works on the upload record the box counts: RUNNUM (2 left) + 1.
        for (int i = 0; i < 12 && fx.form->UpLoadingDBCB->text() == QLatin1String("Uploading"); ++i)
            fx.form->engine().tick();
        QCOMPARE(fx.form->UpLoadingDBCB->text(), QStringLiteral("Getting #3"));
    }

    // Config re-reads the description first when asked to, or when this session has not read
    // the sensor's alarm block yet.
    void configReload_data()
    {
        // ticked is the reload box. blockRead says whether the alarm block is set before Config.
        // sampling and offline go into Sampling and CONTROL4. step is the expected Connect Step,
        // 200 for a reload and 49 for none.
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("blockRead");
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("step");
        // Ticked forces the reload even when the alarm block is already held.
        QTest::newRow("ticked") << true << true << false << false << 200;
        QTest::newRow("alarm block not read") << false << false << false << false << 200;
        QTest::newRow("neither") << false << true << false << false << 49;
        // A reload would replace the sample under way: what is held is shown instead.
        QTest::newRow("ticked, sampling") << true << true << true << false << 49;
        // An offline sampling run blocks the reload just as sampling does, even with no alarm
        // block read.
        QTest::newRow("block not read, sampling offline") << false << false << false << true << 49;
    }
    void configReload()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, blockRead);
        QFETCH(bool, sampling);
        QFETCH(bool, offline);
        QFETCH(int, step);
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Connect Step"), 49},
                              {QStringLiteral("Sampling"), sampling},
                              {QStringLiteral("CONTROL4"), offline}}));
        // The box is set on every row, so a state left from the window's own settings cannot
        // decide the case.
        fx.form->ReloadConfigCB->setChecked(ticked);
        // setAlarmBlock stands for this session having read the sensor's alarm block.
        if (blockRead)
            fx.form->engine().setAlarmBlock(QStringLiteral("B0042a"), QByteArray("0100000000000000"));
        fx.form->SetupButton->click();
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), step);
        // The editor opens on the sensor, and the navigator stays on it until the editor closes.
        QVERIFY(fx.form->configForm());
        QCOMPARE(fx.form->configForm()->sensorHandle(), QStringLiteral("B0042a"));
        // Config never asks a question, whether it reloads or not.
        QVERIFY(fx.prompter.asked().isEmpty());
        // The navigator is disabled while the editor is open, so the sensor under edit cannot
        // change; closing the editor enables it again.
        QVERIFY(!fx.form->SensorDBN->isEnabled());
        fx.form->configForm()->close();
        QVERIFY(fx.form->SensorDBN->isEnabled());
    }
};

QTEST_MAIN(TestCommsCommands)
#include "tst_comms_commands.moc"
