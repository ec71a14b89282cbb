// The configuration editor through to the instrument: against nimbal-sim on a pseudo-terminal,
// Apply hands the new settings to the engine, whose reconfigure steps write them into the
// instrument; Recover then reads them back from the instrument into a scan record that the test
// had scribbled over, so every value checked at the end came from the simulator.

#include "comms/commsfactory.h"
#include "comms/configform.h"
#include "comms/telemetryform.h"
#include "engine/commscommands.h"
#include "engine/telemetryengine.h"
#include "links/portmap.h"
#include "scriptedprompter.h"
#include "shell/controlpanelform.h"
#include "simprocess.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace nimbal;

namespace {

// The simulator's pseudo-terminal path is stored under this port number in the user serial-port
// settings. Settings line kPortLine names the same number, so the engine's port lookup leads to
// the simulator.
constexpr int kSimPort = 12;
const QString kSensor = QStringLiteral("10001a");
// The live scan record is keyed by the sensor handle with "V" appended. It is this record that the
// connect, reconfigure and recover steps write into.
const QString kLive = QStringLiteral("10001aV");

// The condition is checked before each tick, so a condition that already holds costs no tick.
// After maxTicks ticks it is checked once more, so a condition met by the last tick still counts.
// The wait between ticks lets the serial replies arrive and be handled. With 400 ticks, each
// sensor phase gets at least about six seconds.
bool tickUntil(engine::TelemetryEngine &engine, const std::function<bool()> &done, int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        if (done())
            return true;
        engine.tick();
        QTest::qWait(15);
    }
    return done();
}

// Deferred deletions are flushed before configForm() is asked. Without this, an editor closed
// through deleteLater would still exist and the check would fail.
bool editorGone(comms::TTelemetryForm &form)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !form.configForm();
}

} // namespace

class TestCommsConfigSim : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Points the user-scope QSettings written below at the temporary directory rather than the
        // real configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void applyThenRecover()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
        // The entry must be synced before PortMap::fromSettings reads it back. Otherwise port 12
        // would map to nothing and the engine could not open the simulator.
        user.setValue(QStringLiteral("%1/%2").arg(QLatin1String(links::kSerialPortsGroup)).arg(kSimPort),
                      sim.ptyPath());
        user.sync();
        const links::PortMap ports = links::PortMap::fromSettings(user, {});

        test::TestDataFolder data;
        QVERIFY(data.isValid());
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            // Connect needs a lookup row for the handle, and Mode "Direct" makes it use the serial
            // port.
            lookup.append();
            lookup.setValue(QStringLiteral("Sensor Handle"), kSensor);
            lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Dust and weather"));
            lookup.setValue(QStringLiteral("Mode"), QStringLiteral("Direct"));
            QVERIFY(lookup.post());
        }
        test::ScriptedPrompter prompter;
        store::SettingsList settings = store::SettingsList::defaults();
        settings.setLine(store::SettingsList::kPortLine, QString::number(kSimPort));
        settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
        shell::TControlPanelForm window(data.folder(), settings, prompter);
        setup::CommsOpenRequest request;
        request.ports = ports;
        auto factory = comms::commsFactory(data.store(),
                                           [](comms::TTelemetryForm &form) { form.engine().setTimersEnabled(false); });
        std::unique_ptr<setup::CommsSession> session = factory(window, request);
        QVERIFY(session);
        window.dockComms(session->commsPanel());
        window.setCommsOpen(true);
        auto &form = static_cast<comms::TelemetrySession &>(*session).form();
        engine::TelemetryEngine &engine = form.engine();
        session->showSensor(kSensor);

        store::Cursor scan(data.store(), store::tables::Scan);
        // Each call re-reads the record. A failed refresh gives -1, which matches none of the
        // steps compared below (49 at rest, 90 after Apply, 80 after Recover).
        const auto step = [&scan] { return scan.refresh() ? scan.intValue(QStringLiteral("Connect Step")) : -1; };
        const auto atRest = [&] { return step() == 49; };
        form.ConnectButton->click();
        // The live record exists only after Connect, so it is looked up after the click.
        QVERIFY(scan.open() && scan.findKey(kLive));
        QVERIFY2(tickUntil(engine, atRest, 400), qPrintable(form.MessageLabel->text()));
        // The alarm block as read from the simulator at connect. Its first four digits "1500" show
        // as 15.00 or 150.0 in the editor, as checked below.
        QCOMPARE(engine.alarmBlock(kSensor), QByteArray("1500010001000100"));
        const int flagsBefore = scan.intValue(QStringLiteral("Flags16"));

        // Config: the instrument's settings as read at connect; no reload is needed.
        form.ReloadConfigCB->setChecked(false);
        form.SetupButton->click();
        comms::TConfigForm *editor = form.configForm();
        QVERIFY(editor);
        // Calling the timer handler directly fills the form. isFetching() then proves no fetch
        // from the instrument was started.
        editor->Timer1Timer();
        QVERIFY(!editor->isFetching());
        QCOMPARE(editor->LocationDBE->text(), QStringLiteral("North Gate"));
        QVERIFY(!editor->WindMasterCB->isHidden()); // its heading channel is "Wind Direction"
        const bool flag08 = scan.boolValue(QStringLiteral("FLAG08"));
        // FLAG08 chooses where the decimal point falls for the same block digits "1500".
        QCOMPARE(editor->AlarmTrigMaskEdit->text(), flag08 ? QStringLiteral("150.0") : QStringLiteral("15.00"));

        editor->EditButton->click();
        editor->LocationDBE->setText(QStringLiteral("Config test"));
        editor->TimeStepDBE->setText(QStringLiteral("7"));
        editor->SampleSecRB->setChecked(true);
        QVERIFY(!editor->CalFacDBE[0]->isHidden());
        editor->CalFacDBE[0]->setText(QStringLiteral("1.23"));
        editor->CalFacDBE[1]->setText(QStringLiteral("0.29"));
        editor->FlagDBCB[12]->setChecked(true); // the alarm on, so the trigger is written
        // Either spelling carries the digits "0755", which reappear at the front of the C0 command
        // and in the alarm block after Recover.
        editor->AlarmTrigMaskEdit->setText(flag08 ? QStringLiteral("075.5") : QStringLiteral("07.55"));
        // A measure flag the instrument describes, switched over.
        int toggled = -1;
        // Takes the first of measure flags 0 to 7 that the editor shows. The editor shows only
        // flags the instrument describes, so which one is toggled depends on the simulator.
        for (int n = 0; n < 8 && toggled < 0; ++n) {
            if (!editor->FlagDBCB[size_t(n)]->isHidden())
                toggled = n;
        }
        QVERIFY(toggled >= 0);
        editor->FlagDBCB[size_t(toggled)]->setChecked(!editor->FlagDBCB[size_t(toggled)]->isChecked());
        QVERIFY(editor->ApplyButton->isEnabled());
        editor->ApplyButton->click();
        QVERIFY(editorGone(form));
        // Apply moves the live record to step 90, where the engine's reconfigure steps start.
        QCOMPARE(step(), 90);
        const int flagsApplied = scan.intValue(QStringLiteral("Flags16"));
        // For example, flagsBefore 0x0005 with flag 0 toggled gives 0x0004, and bit 12 (the alarm
        // box ticked above) makes it 0x1004.
        QCOMPARE(flagsApplied, (flagsBefore ^ (1 << toggled)) | 0x1000);

        // The engine's reconfigure steps 90 ... 83 send it all; the sensor rests again.
        form.TraceMemo->clear();
        QVERIFY2(tickUntil(engine, atRest, 400), qPrintable(form.MessageLabel->text()));
        const QString trace = form.TraceMemo->toPlainText();
        QVERIFY2(trace.contains(QStringLiteral("!10001201B0Config test")), qPrintable(trace));
        // The C0 command carries the alarm block followed by the two calibration factors, 1.23 and
        // 0.29, as "0123" and "0029".
        QVERIFY2(trace.contains(QStringLiteral("!10001201C0") + QStringLiteral("0755010001000100")
                                + QStringLiteral("01230029")),
                 qPrintable(trace));

        // Scribbled over here, then read back from the instrument by Recover.
        QVERIFY(scan.edit());
        scan.setValue(QStringLiteral("Location"), QStringLiteral("scribbled"));
        scan.setValue(QStringLiteral("TimeStep"), 99);
        scan.setValue(QStringLiteral("Calibration 1"), 9.99);
        scan.setValue(QStringLiteral("Calibration 2"), 9.99);
        scan.setValue(QStringLiteral("Other Bits"), QStringLiteral("0000000000000000"));
        scan.setValue(QStringLiteral("Flags16"), 0);
        QVERIFY(scan.post());
        // A whole block (an empty one would have the editor reload the description first).
        engine.setAlarmBlock(kSensor, QByteArray("9999010001000100"));

        form.SetupButton->click();
        editor = form.configForm();
        QVERIFY(editor);
        editor->Timer1Timer();
        editor->EditButton->click();
        // Cancel after Edit starts Recover, which moves the live record to step 80, the same step
        // a fresh connect begins at.
        editor->CancelButton->click(); // "Recover"
        QVERIFY(editorGone(form));
        QCOMPARE(step(), 80);
        QVERIFY2(tickUntil(engine, atRest, 400), qPrintable(form.MessageLabel->text()));

        QCOMPARE(scan.text(QStringLiteral("Location")).trimmed(), QStringLiteral("Config test"));
        QCOMPARE(scan.intValue(QStringLiteral("TimeStep")), 7);
        QCOMPARE(scan.realValue(QStringLiteral("Calibration 1")), 1.23);
        QCOMPARE(scan.realValue(QStringLiteral("Calibration 2")), 0.29);
        // The sample-seconds choice made in the editor must come back in the Other Bits text.
        QVERIFY(engine::secondsInterval(scan.text(QStringLiteral("Other Bits"))));
        QCOMPARE(scan.intValue(QStringLiteral("Flags16")), flagsApplied);
        QCOMPARE(engine.alarmBlock(kSensor), QByteArray("0755010001000100"));
        QVERIFY(!engine.state().commsPaused);

        // Answers yes to any question the close puts, so the close is not held up waiting for a
        // reply.
        prompter.answerQuestion(true);
        QVERIFY(session->close(nullptr));
        window.undockComms(session->home());
    }
};

QTEST_MAIN(TestCommsConfigSim)
#include "tst_comms_configsim.moc"
