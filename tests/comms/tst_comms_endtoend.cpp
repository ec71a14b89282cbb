// The comms window against nimbal-sim on a pseudo-terminal, with the engine's timers driven by
// the test: open comms through the port map's explicit entry, Connect, Start (online), and tick
// until a reading shows in the results panel.

#include "comms/commsfactory.h"
#include "comms/telemetryform.h"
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
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace nimbal;

namespace {

// Serial port number selected by the settings; the user's port-map entry sends it to the
// simulator.
constexpr int kSimPort = 12;
const QString kSensor = QStringLiteral("10001a");

// One engine tick, then a moment of the event loop for the simulator's reply to arrive.
bool tickUntil(engine::TelemetryEngine &engine, const std::function<bool()> &done, int maxTicks)
{
    // done() is checked before each tick, so an already-met condition costs no tick. It is checked
    // once more after the last tick so the final reply counts. With 400 ticks of 15 ms waits, the
    // loop waits about 6 s in all.
    for (int i = 0; i < maxTicks; ++i) {
        if (done())
            return true;
        engine.tick();
        QTest::qWait(15);
    }
    return done();
}

} // namespace

class TestCommsEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // User-scope QSettings then read and write under a temporary directory, so the port entry
        // stays out of the real user settings.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void connectStartAndRead()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));

        // The operator's explicit port entry names the simulator's pseudo-terminal.
        {
            // Written in its own scope so this QSettings object is destroyed, and its entry
            // stored, before the second object reads it.
            QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
            user.setValue(QStringLiteral("%1/%2").arg(QLatin1String(links::kSerialPortsGroup)).arg(kSimPort),
                          sim.ptyPath());
        }
        QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
        const links::PortMap ports = links::PortMap::fromSettings(user, {});
        // Confirms that the entry resolves port 12 to the simulator's pseudo-terminal.
        QCOMPARE(ports.devicePath(kSimPort), sim.ptyPath());

        test::TestDataFolder data;
        QVERIFY(data.isValid());
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            lookup.append();
            lookup.setValue(QStringLiteral("Sensor Handle"), kSensor);
            lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Dust and weather"));
            lookup.setValue(QStringLiteral("Serial Number"), QStringLiteral("1001"));
            // Direct mode, so the form offers Connect for this sensor.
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
        // The factory calls this hook on each form it makes; here it turns the engine timers off
        // so ticks come only from tickUntil.
        auto factory = comms::commsFactory(data.store(),
                                           [](comms::TTelemetryForm &form) { form.engine().setTimersEnabled(false); });
        std::unique_ptr<setup::CommsSession> session = factory(window, request);
        QVERIFY(session);
        window.dockComms(session->commsPanel());
        window.setCommsOpen(true);
        // The cast assumes this factory's sessions are TelemetrySession objects.
        auto &form = static_cast<comms::TelemetrySession &>(*session).form();
        engine::TelemetryEngine &engine = form.engine();
        QVERIFY(engine.isOpen());

        session->showSensor(kSensor);
        QCOMPARE(form.SensorDBE->text(), QStringLiteral("Dust and weather"));
        QVERIFY(form.ConnectButton->isEnabled());
        form.ConnectButton->click();
        QCOMPARE(form.MessageLabel->text(), QStringLiteral("Getting Configuration"));

        // The whole connect sequence: status, description, calibration, configuration, until
        // the sensor rests at step 49.
        store::Cursor scan(data.store(), store::tables::Scan);
        // The Scan row key is the sensor handle with 'V' appended.
        QVERIFY(scan.open() && scan.findKey(QStringLiteral("10001aV")));
        // refresh re-reads the row on each call; -1 stands for a failed refresh, so it never
        // matches a wanted step.
        auto step = [&scan] { return scan.refresh() ? scan.intValue(QStringLiteral("Connect Step")) : -1; };
        QVERIFY2(tickUntil(
                     engine, [&] { return step() == 49; }, 400),
                 qPrintable(form.MessageLabel->text()));
        QVERIFY(form.StartButton->isEnabled());
        // The comms trace holds every command and reply once, in turn.
        const QStringList trace = form.TraceMemo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        // More than 20 lines, starting with the first command to the sensor. No line may equal the
        // one before it, which would mean a duplicated command or reply.
        QVERIFY(trace.size() > 20);
        QVERIFY(trace.first().startsWith(QStringLiteral("!10001")));
        for (int i = 1; i < trace.size(); ++i)
            QVERIFY2(trace.at(i) != trace.at(i - 1), qPrintable(trace.at(i)));
        QVERIFY(form.ConnectedDBCB->isChecked());
        QVERIFY(!form.ConnectButton->isEnabled());
        QVERIFY(!form.ErrorGB->isHidden());
        QVERIFY(!form.HouseParamGB->isHidden());
        QVERIFY(!form.HouseDBT[0]->text().isEmpty());
        QVERIFY(form.RunNumDBE->text().startsWith(QStringLiteral("Sample ")));
        QCOMPARE(form.MessageLabel->text(), QString());

        form.StartButton->click();
        QCOMPARE(form.MessageLabel->text(), QStringLiteral("Starting New Sample"));
        QVERIFY2(tickUntil(
                     engine, [&] { return form.SamplingDBCB->isChecked(); }, 200),
                 qPrintable(form.MessageLabel->text()));
        QVERIFY(!form.ResultsPanel->isHidden());
        QVERIFY(form.ErrorGB->isHidden());
        QVERIFY(form.NotesButton->isEnabled());
        QVERIFY(!form.StartButton->isEnabled());
        QVERIFY(form.FolderDBE->text().startsWith(u'T'));

        // The first reading comes with the step after sampling started.
        QVERIFY(tickUntil(
            engine, [&] { return !form.LParamDBE[0]->text().trimmed().isEmpty(); }, 100));
        QCOMPARE(form.ParamDBT[0]->text(), QStringLiteral("Total Particles"));
        QVERIFY(!form.ParamDBT[0]->isHidden());
        // Each housekeeping pass asks for the next one.
        QVERIFY(tickUntil(
            engine, [&] { return step() == 0; }, 100));
        // From rest at step 0, minute() moves the row to step 1 at once; ticking then brings it
        // back to 0 when the pass ends.
        engine.minute();
        QCOMPARE(step(), 1);
        QVERIFY(tickUntil(
            engine, [&] { return step() == 0; }, 100));
        QVERIFY(!form.LParamDBE[0]->text().trimmed().isEmpty());

        // Stop ends the sample.
        form.StopButton->click();
        QVERIFY(tickUntil(
            engine, [&] { return !form.SamplingDBCB->isChecked(); }, 200));
        QVERIFY(form.ResultsPanel->isHidden());

        // Closing the session asks a question; one yes is queued so the close goes ahead.
        prompter.answerQuestion(true);
        QVERIFY(session->close(nullptr));
        QVERIFY(!window.commsOpen());
        window.undockComms(session->home());
    }
};

QTEST_MAIN(TestCommsEndToEnd)
#include "tst_comms_endtoend.moc"
