/*
 * Tests the telemetry window's dial controls against a simulated modem on a pseudo-terminal, and
 * tests the phone directory model on its own. DialWindow sets up each case in a fixed order. It
 * starts the simulator and writes one Telemetry lookup row for the sensor. It then builds the
 * control panel and telemetry form from settings that name a direct port and a modem port. Finally
 * it opens comms through a port map that sends port 7 to the test's own pseudo-terminal and port 8
 * to the simulator. Engine timers are off, so each test moves the engine by calling tick and
 * minute itself and uses QTRY macros to wait on the modem.
 */
#include "../protocol/pseudoterminal.h"
#include "scriptedprompter.h"
#include "simprocess.h"
#include "testdatafolder.h"

#include "comms/modemstatusform.h"
#include "comms/phonedirectorymodel.h"
#include "comms/phoneform.h"
#include "comms/telemetryform.h"
#include "engine/autodialer.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "links/linkfactory.h"
#include "links/modemlink.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace nimbal;
using namespace nimbal::comms;
namespace f = engine::field;

namespace {

// Port numbers shared by the settings and the port map: kPort is the direct line and kModemPort
// the modem. The window-title check later expects COM7 and COM8 from these two.
constexpr int kPort = 7;
constexpr int kModemPort = 8;
// Scan rows for this sensor are found under this handle with 'V' appended.
const QString kSensor = QStringLiteral("10001a");

// scripts/screenshots runs this test with NIMBAL_SCREENSHOT_DIR set to draw the dial windows.
void saveShot(QWidget *widget, const QString &file)
{
    // With no directory set, or no widget, nothing is drawn, so a normal test run writes no files.
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    // Pending events run first so the grab shows any layout or text changes made just before the
    // call.
    QApplication::processEvents();
    QVERIFY(widget->grab().save(QDir(dir).filePath(file), "PNG"));
}

// Short modem timings so dialling, retries and hang-ups finish inside the QTRY timeouts. open
// copies them into the link request before makeLink, so they take effect only if set before the
// link is made.
links::ModemTimings quickTimings()
{
    links::ModemTimings t;
    t.retryDelayMs = 30;
    t.commandMs = 3000;
    t.extraAnswerMs = 3000;
    t.hangUpMs = 3000;
    t.guardMs = 50;
    t.reopenDelayMs = 5;
    return t;
}

// A comms window whose settings name a modem (played by nimbal-sim, number 777 never answers)
// beside a direct line held by the test; one "Telemetry" sensor.
struct DialWindow
{
    test::TestDataFolder data;
    test::ScriptedPrompter prompter;
    // The test's end of the direct line; a hang-up is observed as a '#' read from it.
    PseudoTerminal direct;
    // Simulator arguments, passed as given: modem mode with guard and answer options, and 777 as a
    // number that gets no answer.
    test::SimProcess sim{QStringList{QStringLiteral("--modem"), QStringLiteral("--guard"), QStringLiteral("25"),
                                     QStringLiteral("--answer"), QStringLiteral("20"), QStringLiteral("--no-answer"),
                                     QStringLiteral("777")}};
    // Both the window and the form are owned here so the destructor can drop them before the
    // simulator and the data folder go.
    std::unique_ptr<shell::TControlPanelForm> window;
    std::unique_ptr<TTelemetryForm> form;
    // Filled only by steps that report a reason (simulator start, link request, link, comms
    // start); a failed lookup open or post leaves it empty.
    QString error;

    // Returns false at the first failing step, and callers print error. The lookup row must exist
    // before the sensor is shown. The quick timings must be put on the request before the link is
    // made from it.
    bool open()
    {
        if (!sim.start()) {
            error = sim.error();
            return false;
        }
        // A Telemetry lookup row with a phone number is what makes the form show dial controls for
        // this sensor.
        store::Cursor lookup(data.store(), store::tables::Lookup);
        if (!lookup.open())
            return false;
        lookup.append();
        lookup.setValue(f::SensorHandle, kSensor);
        lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Remote mast"));
        lookup.setValue(f::LookupSerialNumber, QStringLiteral("4711"));
        lookup.setValue(f::LookupMode, QStringLiteral("Telemetry"));
        lookup.setValue(f::LookupPort, QStringLiteral("COM7"));
        lookup.setValue(f::LookupPhoneNumber, QStringLiteral("0123456"));
        if (!lookup.post())
            return false;
        lookup.close();

        // Settings put the direct link on kPort and name COM8 as the modem, which makes
        // linkRequestFrom ask for a modem link.
        store::SettingsList settings = store::SettingsList::defaults();
        settings.setLine(store::SettingsList::kPortLine, QString::number(kPort));
        settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
        settings.setLine(store::SettingsList::kModemLine, QStringLiteral("COM%1").arg(kModemPort));
        window = std::make_unique<shell::TControlPanelForm>(data.folder(), settings, prompter);
        form = std::make_unique<TTelemetryForm>(*window, data.store());
        // Timers off: every tick and minute in these tests is called by the test itself.
        form->engine().setTimersEnabled(false);
        auto request = links::linkRequestFrom(settings, &error);
        if (!request)
            return false;
        request->modemTimings = quickTimings();
        // Port map from port number to device path: 7 goes to the test's pseudo-terminal and 8 to
        // the simulator's.
        const links::PortMap ports({{kPort, direct.slavePath()}, {kModemPort, sim.ptyPath()}}, {});
        auto link = links::makeLink(*request, ports, &error);
        // commsStart is reached only when makeLink gave a link, and the link is moved into it.
        if (!link || !form->commsStart(std::move(link), *request, &error))
            return false;
        window->setCommsOpen(true);
        form->showSensorWithHandle(kSensor);
        return true;
    }
    // Resets the form, then the window, explicitly, so both go while the simulator, the direct
    // line and the data folder are still alive.
    ~DialWindow()
    {
        form.reset();
        window.reset();
    }
    // isVisibleTo checks visibility relative to the comms panel, so this works whether or not the
    // panel itself is on screen.
    bool shown(QWidget *w) const { return w && w->isVisibleTo(form->CommsAllPanel); }
    engine::AutoDialer &dialer() { return *form->dialer(); }
    // Precondition: the engine's link must be a ModemLink, which open ensures by naming a modem in
    // the settings.
    links::HayesModem &modem() { return qobject_cast<links::ModemLink *>(form->engine().link())->modem(); }
    // Idle needs all four conditions: the engine is not busy, there is neither an auto-dial nor a
    // manual call, and the modem reports idle. Tests poll this after a hang-up or abort.
    bool idle()
    {
        const engine::ModemState &m = form->engine().modem();
        return !m.busy && !m.autoDialCallActive && !m.manualCallActive && modem().isIdle();
    }
};

} // namespace

class TestCommsDial : public QObject
{
    Q_OBJECT

private slots:
    void directoryModelPostsCompleteEntries();
    void dialControlsFollowTheSensorAndTheCall();
    void phoneDirectoryChoosesTheNumber();
    void manualCallFromTheWindow();
    void abortEndsTheCall();
    void autoDialButtonRequestsACall();
    void closingDuringACallIsSafe();
};

// Starting with no Phone table, the model creates it and offers one new row. It posts a complete
// entry, drops an incomplete one, and writes edits back to the stored row.
void TestCommsDial::directoryModelPostsCompleteEntries()
{
    test::TestDataFolder data;
    // Missing: made with its two fields.
    QVERIFY(data.store().deleteTable(store::tables::Phone) || !data.store().tableFileExists(store::tables::Phone));
    PhoneDirectoryModel model(data.store());
    QString error;
    QVERIFY2(model.open(&error), qPrintable(error));
    QCOMPARE(model.rowCount(), 1); // the row to type into
    QVERIFY(model.isNewRow(0));

    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::SiteColumn), QStringLiteral("Quarry")));
    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::NumberColumn), QStringLiteral("01234 567")));
    // A 21-character site name is refused outright rather than shortened, and the row keeps
    // "Quarry", as the reopened model shows at the end.
    QVERIFY(!model.setData(model.index(0, PhoneDirectoryModel::SiteColumn), QString(21, u'x'))); // never cut
    QCOMPARE(model.finishEdit(), PhoneDirectoryModel::Finish::Posted);
    // Two rows: the posted entry plus a fresh new row to type into.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.numberAt(0), QStringLiteral("01234 567"));

    // A new entry with no number is dropped; an entry whose number is emptied keeps its old one.
    QVERIFY(model.setData(model.index(1, PhoneDirectoryModel::SiteColumn), QStringLiteral("Harbour")));
    QCOMPARE(model.finishEdit(), PhoneDirectoryModel::Finish::Dropped);
    // Emptying the stored number counts as a drop, not a post, so "01234 567" stays.
    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::NumberColumn), QString()));
    QCOMPARE(model.finishEdit(), PhoneDirectoryModel::Finish::Dropped);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.numberAt(0), QStringLiteral("01234 567"));

    // An edit of a stored entry is written back to that entry.
    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::NumberColumn), QStringLiteral("999")));
    QCOMPARE(model.finishEdit(), PhoneDirectoryModel::Finish::Posted);
    // A second model over the same store shows the edit reached the table, not just the first
    // model's rows.
    PhoneDirectoryModel again(data.store());
    QVERIFY(again.open());
    QCOMPARE(again.rowCount(), 2);
    QCOMPARE(again.siteAt(0), QStringLiteral("Quarry"));
    QCOMPARE(again.numberAt(0), QStringLiteral("999"));
}

// Checks which dial controls a Telemetry sensor shows and enables before any call. Then checks
// that Force autodial reaches the engine and is cleared by the next minute pass.
void TestCommsDial::dialControlsFollowTheSensorAndTheCall()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    TTelemetryForm &form = *w.form;
    QVERIFY(form.dialer());
    QVERIFY(w.shown(form.AutoDialButton));
    // For a dialled sensor, AutoDialButton is shown and ConnectButton is not.
    QVERIFY(!w.shown(form.ConnectButton));
    QVERIFY(w.shown(form.HoldConnCB));
    // Hold connection is visible but disabled until an auto-dial is requested.
    QVERIFY(!form.HoldConnCB->isEnabled());
    for (QWidget *wgt : {static_cast<QWidget *>(form.PhoneBookButton), static_cast<QWidget *>(form.ManuDialButton),
                         static_cast<QWidget *>(form.HangUpButton), static_cast<QWidget *>(form.ForceAutodialCB)})
        QVERIFY(w.shown(wgt));
    QCOMPARE(form.AutoDialButton->toolTip(), QStringLiteral("Auto-dial this sensor"));
    QCOMPARE(form.HangUpButton->toolTip(), QStringLiteral("Hang up remote network"));
    QCOMPARE(form.PhoneBookButton->toolTip(), QStringLiteral("Remote network directory"));
    QCOMPARE(form.HoldConnCB->toolTip(), QStringLiteral("Hold the dialled connection open"));
    QVERIFY(!form.ManuDialButton->isEnabled()); // no number yet
    QVERIFY(!form.HangUpButton->isEnabled());
    QVERIFY(form.PhoneBookButton->isEnabled());

    // "Force autodial" reaches the engine and is unticked by the minute pass that acts on it (on a
    // dialled sensor at rest).
    form.ConnectButtonClick();
    {
        // Puts the sensor's Scan row at the idle step with auto-dial at rest, the state in which
        // the minute pass acts on Force autodial.
        store::Cursor scan(w.data.store(), store::tables::Scan);
        QVERIFY(scan.open() && scan.findKey(kSensor + u'V') && scan.edit());
        scan.setValue(f::ConnectStep, engine::step::Idle);
        scan.setValue(f::AutoDialState, engine::autodial::AtRest);
        QVERIFY(scan.post());
    }
    form.ForceAutodialCB->setChecked(true);
    QVERIFY(form.engine().forceAutodial());
    // minute() acts on the flag and tick() lets the form catch up. The box is then unticked and
    // the row moves to the auto-dial status step.
    form.engine().minute();
    form.engine().tick();
    QVERIFY(!form.ForceAutodialCB->isChecked());
    store::Cursor scan(w.data.store(), store::tables::Scan);
    QVERIFY(scan.open() && scan.findKey(kSensor + u'V'));
    QCOMPARE(scan.intValue(f::ConnectStep), engine::step::AutoDialStatus);
}

// Typing a directory entry sets the dialler's number at once and enables manual dial. OK closes
// the directory, keeps the number and leaves the entry stored.
void TestCommsDial::phoneDirectoryChoosesTheNumber()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    TTelemetryForm &form = *w.form;
    form.PhoneBookButtonClick();
    TPhoneForm *phones = form.phoneForm();
    QVERIFY(phones);
    QCOMPARE(phones->windowTitle(), QStringLiteral("Nimbal Phone Directory"));
    // Opening the directory creates the Phone table if it is missing.
    QVERIFY(w.data.store().tableFileExists(store::tables::Phone));
    PhoneDirectoryModel &model = phones->model();
    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::SiteColumn), QStringLiteral("Remote mast")));
    QVERIFY(model.setData(model.index(0, PhoneDirectoryModel::NumberColumn), QStringLiteral("0200300")));
    // NumberLabel follows the typed number before any post.
    QCOMPARE(phones->NumberLabel->text(), QStringLiteral("0200300"));
    phones->resize(420, 300);
    saveShot(phones, QStringLiteral("phonedirectory.png"));
    QCOMPARE(w.dialer().numberToDial(), QStringLiteral("0200300"));
    QVERIFY(form.ManuDialButton->isEnabled());
    phones->OKButtonClick();
    // QTRY runs the event loop until the form no longer holds the directory window.
    QTRY_VERIFY(!form.phoneForm());
    QCOMPARE(w.dialer().numberToDial(), QStringLiteral("0200300"));
    PhoneDirectoryModel stored(w.data.store());
    QVERIFY(stored.open());
    QCOMPARE(stored.numberAt(0), QStringLiteral("0200300"));
}

// A manual call to an answering number brings up the modem status window, which shows the connect
// speed, counts seconds and then hides. Hanging up returns everything to rest.
void TestCommsDial::manualCallFromTheWindow()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    TTelemetryForm &form = *w.form;
    w.dialer().setNumberToDial(QStringLiteral("0200300"));
    form.ManuDialButtonClick();
    TModemStatusForm *status = form.modemStatusForm();
    QVERIFY(status);
    QVERIFY(status->isVisible());
    QCOMPARE(status->windowTitle(), QStringLiteral("Modem Status"));
    // The directory button is disabled while the call is in progress.
    QVERIFY(!form.PhoneBookButton->isEnabled());
    // QTRY waits for the simulator to answer; the label carries the connect rate.
    QTRY_COMPARE(status->StatusLabel->text(), QStringLiteral("Connected! @ 9600 Baud"));
    QVERIFY(form.engine().modem().manualCallActive);
    QVERIFY(form.HangUpButton->isEnabled());
    saveShot(status, QStringLiteral("modemstatus.png"));
    form.CommsAllPanel->resize(1100, 700);
    saveShot(form.CommsAllPanel, QStringLiteral("comms-dialled.png"));
    // The window counts the seconds and goes three seconds after the call came up.
    for (int i = 0; i < 3; ++i)
        status->secondTick();
    // Three ticks give a count of 3 with the window still up; the fourth tick hides it.
    QCOMPARE(status->CounterLabel->text(), QStringLiteral("3"));
    QVERIFY(status->isVisible());
    status->secondTick();
    QVERIFY(!status->isVisible());

    form.HangUpButtonClick();
    // The hang-up must show on the direct line as '#' within 5000 ms.
    QCOMPARE(w.direct.readUntil('#', 5000), QByteArray("#"));
    QTRY_VERIFY(w.idle());
    QVERIFY(form.PhoneBookButton->isEnabled());
    QVERIFY(!form.HangUpButton->isEnabled());
    QVERIFY(!form.HoldConnCB->isChecked());
    QVERIFY(!form.HoldConnCB->isEnabled());
    // At rest the labels return to the direct link: 9600 baud, and a title naming COM7 with COM8
    // as the modem.
    QCOMPARE(form.BaudLabel->text(), QStringLiteral("9600 baud"));
    QVERIFY(form.windowTitle().endsWith(QStringLiteral(" [COM7] or COM8")));
}

// Aborting while the never-answering 777 is being dialled hides the status window at once and
// still hangs up the line.
void TestCommsDial::abortEndsTheCall()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    TTelemetryForm &form = *w.form;
    w.dialer().setNumberToDial(QStringLiteral("777")); // never answers
    form.ManuDialButtonClick();
    TModemStatusForm *status = form.modemStatusForm();
    QVERIFY(status);
    // QTRY waits until the status window reports that dialling has begun.
    QTRY_COMPARE(status->StatusLabel->text(), QStringLiteral("Dialing 777"));
    status->AbortButtonClick();
    QVERIFY(!status->isVisible());
    QCOMPARE(w.direct.readUntil('#', 5000), QByteArray("#"));
    QTRY_VERIFY(w.idle());
    // The dialler itself also reports no call after the abort.
    QVERIFY(!w.dialer().callInProgress());
}

// Auto-dial writes a call request into the sensor's Scan row. The next tick starts the call on
// COM8, and hanging up returns everything to idle.
void TestCommsDial::autoDialButtonRequestsACall()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    TTelemetryForm &form = *w.form;
    form.AutoDialButtonClick();
    // Requesting an auto-dial enables Hold connection, but leaves it unticked.
    QVERIFY(form.HoldConnCB->isEnabled());
    QVERIFY(!form.HoldConnCB->isChecked());
    store::Cursor scan(w.data.store(), store::tables::Scan);
    QVERIFY(scan.open());
    QVERIFY(scan.findKey(kSensor + u'V'));
    QCOMPARE(scan.intValue(f::AutoDialState), engine::autodial::CallRequested);
    // The request stores the number to dial in the Scan row's PhoneNumber field.
    QCOMPARE(scan.text(f::PhoneNumber), QStringLiteral("712000123456"));

    // A single tick picks up the request and marks the modem busy, retitles the window and shows
    // the status form.
    form.engine().tick();
    QVERIFY(form.engine().modem().busy);
    QCOMPARE(form.windowTitle(), QStringLiteral("Nimbal Telemetry Auto-Dial COM8"));
    QCOMPARE(form.BaudLabel->text(), QStringLiteral("1200 auto"));
    QVERIFY(form.modemStatusForm() && form.modemStatusForm()->isVisible());
    QTRY_VERIFY(form.engine().modem().telephonyPortOpen);
    // Auto-dial stays disabled while the call is up.
    QVERIFY(!form.AutoDialButton->isEnabled());
    form.HangUpButtonClick();
    QCOMPARE(w.direct.readUntil('#', 5000), QByteArray("#"));
    QTRY_VERIFY(w.idle());
}

// Closes the form while a manual call is up. The session closes along with the call, and the
// simulator keeps running after the form is destroyed.
void TestCommsDial::closingDuringACallIsSafe()
{
    DialWindow w;
    QVERIFY2(w.open(), qPrintable(w.error));
    w.dialer().setNumberToDial(QStringLiteral("0200300"));
    w.form->ManuDialButtonClick();
    QTRY_VERIFY(w.form->engine().modem().telephonyPortOpen);
    // Closing asks first while a call is up; the session then goes with its call.
    w.prompter.answerQuestion(true);
    w.prompter.answerQuestion(true);
    QString errorClass, errorText;
    QVERIFY(w.form->requestClose(&errorClass, &errorText));
    QCOMPARE(w.prompter.unanswered(), 0);
    QVERIFY(!w.form->isCommsOpen());
    w.form.reset();
    QTest::qWait(100); // nothing of the call may reach the window that is gone
    // The simulator still running shows that closing ended only the call, not the modem process.
    QCOMPARE(w.sim.process().state(), QProcess::Running);
}

QTEST_MAIN(TestCommsDial)
#include "tst_comms_dial.moc"
