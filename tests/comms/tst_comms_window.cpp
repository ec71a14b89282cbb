// The comms window on its widgets: names, texts and hints; the rules table applied to the real
// controls whenever the live record changes; ShowSensor without a live record; bindings and
// display formats; the lookup field rules; the trace toggle; Connect; the close question.

#include "commswindowfixture.h"
#include "rulerows.h"

#include "engine/scanfields.h"
#include "services/registryvalues.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace nimbal;
using test::CommsWindowFixture;

namespace {

// The control that stands for each name of the rules table, and whether the rule is about
// visibility or enabling.
struct RuleControl
{
    // Starts with "v:" when the rule is about visibility, checked with fx.shown(), and with "e:"
    // when it is about enabling, checked with fx.enabled().
    const char *rule;
    // All of these controls must follow the rule together.
    QStringList objects;
};

const QList<RuleControl> &ruleControls()
{
    // Built once on first use.
    static const QList<RuleControl> controls = {
        {"v:boxes", {"ConnectedDBCB", "SamplingDBCB", "UpLoadingDBCB"}},
        {"v:results", {"ResultsPanel"}},
        {"v:errors", {"ErrorGB"}},
        {"v:status", {"HouseParamGB"}},
        {"v:program", {"ProgramDBRG", "ProgramButton"}},
        {"v:runnum", {"RunNumDBE"}},
        {"e:connect", {"ConnectButton"}},
        {"e:config", {"SetupButton"}},
        {"e:start", {"StartButton"}},
        {"e:stop", {"StopButton"}},
        {"e:upload", {"UploadButton"}},
        {"e:notes", {"NotesButton"}},
        {"e:remove", {"RemoveButton"}},
        {"e:erase", {"EraseButton"}},
        {"e:offline", {"OffLineStartButton"}},
        {"e:view", {"OffLineViewButton"}},
        {"e:more", {"AltViewButton"}},
        {"e:all", {"StartAllButton", "StopAllButton", "UpLoadAllButton"}},
        {"e:ip", {"IPHostDBEdit", "IPPortDBEdit"}},
    };
    return controls;
}

// For each control, the wanted state is whether its rule is in `expected`; any rule left out means
// that its controls must be hidden or disabled. Each mismatch is reported as the name and its
// actual state. For example, "StartButton on" means Start is enabled although e:start was not
// expected. An empty list means every control agrees.
QStringList ruleMismatches(const CommsWindowFixture &fx, const QSet<QString> &expected)
{
    QStringList wrong;
    for (const RuleControl &rc : ruleControls()) {
        const QString rule = QLatin1String(rc.rule);
        const bool want = expected.contains(rule);
        for (const QString &name : rc.objects) {
            const bool got = rule.startsWith(u'v') ? fx.shown(name) : fx.enabled(name);
            if (got != want)
                wrong << QStringLiteral("%1 %2").arg(name, got ? QStringLiteral("on") : QStringLiteral("off"));
        }
    }
    return wrong;
}

} // namespace

class TestCommsWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // The registry values land in a private settings folder.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void opensOnPseudoTerminal()
    {
        // The default fixture opens one direct sensor, "Quarry east" with serial 4711, on a
        // pseudo-terminal. It shows the baud rate, and the IP panel stays hidden.
        CommsWindowFixture fx;
        QVERIFY(fx.pty.isValid());
        QVERIFY2(fx.opened, qPrintable(fx.openError));
        QVERIFY(fx.form->isCommsOpen());
        QCOMPARE(fx.form->BaudLabel->text(), QStringLiteral("9600 baud"));
        QVERIFY(fx.form->IPPanel->isHidden());
        QCOMPARE(fx.form->SensorDBE->text(), QStringLiteral("Quarry east"));
        QCOMPARE(fx.form->SerialNoDBE->text(), QStringLiteral("4711"));
    }

    void internetMode()
    {
        // Each sensor row gives handle, name, serial number and comms type.
        CommsWindowFixture fx({{QStringLiteral("B0042a"), QStringLiteral("Remote"), QStringLiteral("4711"),
                                QStringLiteral("Internet")}},
                              true);
        QVERIFY2(fx.opened, qPrintable(fx.openError));
        QVERIFY(fx.shown(QStringLiteral("IPPanel")));
        // In internet mode the baud label shows the padded text "Internet", and both traffic
        // lights are hidden.
        QCOMPARE(fx.form->BaudLabel->text(), QStringLiteral("  Internet  "));
        QVERIFY(!fx.shown(QStringLiteral("GlobalTXSL")));
        QVERIFY(!fx.shown(QStringLiteral("GlobalRXSL")));
        // No live record: the host and port may be edited.
        QVERIFY(fx.enabled(QStringLiteral("IPHostDBEdit")));
        fx.form->IPHostDBEdit->setText(QStringLiteral("dust.example.org"));
        // setText() does not emit editingFinished(), so it is emitted by hand, as an operator
        // leaving the edit would. The handler stores the host in the sensor's Lookup record.
        emit fx.form->IPHostDBEdit->editingFinished();
        // A separate cursor reads back what the form stored.
        store::Cursor lookup(fx.data.store(), store::tables::Lookup);
        QVERIFY(lookup.open() && lookup.findKey(QStringLiteral("B0042a")));
        QCOMPARE(lookup.text(QStringLiteral("IP Host")), QStringLiteral("dust.example.org"));
        // Closing internet comms asks nothing.
        QVERIFY(fx.form->requestClose());
        QVERIFY(fx.prompter.asked().isEmpty());
    }

    void namesTextsAndHints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        // The object name serves both as the row tag and as the name to look up.
        auto row = [](const char *name, const char *text, const char *hint) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text) << QString::fromLatin1(hint);
        };
        row("StartAllButton", "Start All", "Start (online) all networked sensors");
        row("StopAllButton", "Stop All", "Stop all networked sensors");
        row("UpLoadAllButton", "Get All", "Get sample data from all networked sensors");
        row("ReloadConfigCB", "Reload config", "Reload config settings from instrument when opening");
        row("ConnectButton", "Connect", "Connect this networked sensor");
        row("SetupButton", "Config", "Set configuration of this sensor");
        row("StartButton", "Start (online)", "Start online (live) sample");
        row("StopButton", "Stop", "Stop this sensor sampling");
        row("UploadButton", "Upload", "Get stored results from this sensor");
        row("NotesButton", "Notes", "Add your notes to this sample");
        row("ProgramButton", "Edit", "Set your sampling program");
        row("RemoveButton", "Remove", "Disconnect this sensor");
        row("EraseButton", "Erase", "Erase the sensor's memory");
        row("OffLineStartButton", "Start (offline)", "Start offline (saved on instrument) sample");
        row("OffLineViewButton", "View", "Status or Readings");
        row("AltViewButton", "More", "More off-line readings");
        row("ConnectedDBCB", "Connected", "");
        row("SamplingDBCB", "Sampling", "");
        row("UpLoadingDBCB", "Uploading", "");
        row("HoldConnCB", "hold", "");
        row("ForceAutodialCB", "Force autodial", "");
        row("OffLineDBCB", "Sampling Off-Line", "");
        // Line edits have an empty text column, so only their hints are checked.
        row("IPHostDBEdit", "", "Host for instrument (don't need http://)");
        row("IPPortDBEdit", "", "Port number (default 10001)");
        row("HelpButton", "?", "Help");
        row("BaudLabel", "9600 baud", "Double-click to show comms trace");
        row("GlobalTXSL", "TX", "Message to sensors");
        row("GlobalRXSL", "RX", "Reply from sensors");
    }
    void namesTextsAndHints()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // Button text covers push buttons, tool buttons and check boxes; label text covers labels.
        // For any other widget the shown text stays empty.
        QWidget *w = fx.child(name);
        QVERIFY2(w, qPrintable(name));
        QString shown;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        // An empty text column skips the text check. The hint is always compared, so an empty hint
        // requires that the widget has no tooltip at all.
        if (!text.isEmpty())
            QCOMPARE(shown, text);
        QCOMPARE(w->toolTip(), hint);
    }

    void groupsAndPanels()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QCOMPARE(fx.child<QGroupBox>(QStringLiteral("ErrorGB"))->title(), QStringLiteral("Errors and warnings"));
        QCOMPARE(fx.child<QGroupBox>(QStringLiteral("ProgramDBRG"))->title(), QStringLiteral("Program"));
        QCOMPARE(fx.child<QGroupBox>(QStringLiteral("ProgramDBRG"))->toolTip(),
                 QStringLiteral("Choose sampling program"));
        for (const char *name :
             {"CommsAllPanel", "SensorDBN", "IPPanel", "ResultsPanel", "HouseParamGB", "MessageLabel", "TraceMemo",
              "RunNumDBE", "ServicedDBT", "UserNotesDBM", "SMSPanel", "SMSInfoPanel", "AutoDialButton",
              "PhoneBookButton", "ManuDialButton", "HangUpButton", "TimeLabel"})
            QVERIFY2(fx.child(QLatin1String(name)), name);
        // Eight channels, each with five widgets named by the numbers 1 to 8.
        for (int n = 1; n <= 8; ++n) {
            for (const char *stem : {"Param%1DBT", "LParam%1DBE", "Average%1DBE", "Error%1DBT", "Error%1DBCB"})
                QVERIFY2(fx.child(QString::fromLatin1(stem).arg(n)), stem);
        }
        // Four house rows, each with a title and a value.
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(fx.child(QStringLiteral("House%1DBT").arg(n)));
            QVERIFY(fx.child(QStringLiteral("House%1DBE").arg(n)));
        }
        // Dialling waits for the modem; the SMS panel shows, its account panel only when asked for.
        for (const char *name : {"AutoDialButton", "HoldConnCB", "ForceAutodialCB", "SMSInfoPanel"})
            QVERIFY2(!fx.shown(QLatin1String(name)), name);
        // The SMS panel is shown at open while the trace and the notes memo stay hidden.
        QVERIFY(fx.shown(QStringLiteral("SMSPanel")));
        QVERIFY(!fx.shown(QStringLiteral("TraceMemo")));
        QVERIFY(!fx.shown(QStringLiteral("UserNotesDBM")));
    }

    void rulesOnControls_data()
    {
        // The columns and rows of the rules table come from test::addRuleColumns and
        // test::addRuleRows.
        test::addRuleColumns();
        test::addRuleRows();
    }
    void rulesOnControls()
    {
        QFETCH(bool, connected);
        QFETCH(bool, sampling);
        QFETCH(bool, uploading);
        QFETCH(bool, dialling);
        QFETCH(bool, control4);
        QFETCH(bool, control5);
        QFETCH(bool, fdps);
        QFETCH(int, runNum);
        QFETCH(QString, expected);
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // Writing the sensor's live record makes the form apply the rules. Dialling is stored as
        // auto-dial state 4 and not dialling as 0. The fdps flag picks one of two Other Bits
        // strings, and Connect Step stays at 49 for every row.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), connected},
                              {QStringLiteral("Sampling"), sampling},
                              {QStringLiteral("Uploading"), uploading},
                              {QStringLiteral("AutoDialState"), dialling ? 4 : 0},
                              {QStringLiteral("CONTROL4"), control4},
                              {QStringLiteral("CONTROL5"), control5},
                              {QStringLiteral("Other Bits"),
                               fdps ? QStringLiteral("0000000200000000") : QStringLiteral("0000000000000000")},
                              {QStringLiteral("RUNNUM"), runNum},
                              {QStringLiteral("Connect Step"), 49}}));
        // Turns the row's expected text into the set of rule names that must be on.
        const QStringList wrong = ruleMismatches(fx, test::expectedSet(expected));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        // "#" shows no digit for a zero.
        const QString number = runNum == 0 ? QString() : QString::number(runNum);
        QCOMPARE(fx.form->RunNumDBE->text(), control4 ? QStringLiteral("Sample %1 underway").arg(number)
                                                      : QStringLiteral("Sample %1 is next").arg(number));
    }

    // "hold" keeps an auto-dial call open: the sensor then counts as not dialling.
    void heldCallIsNotDialling()
    {
        // Auto-dial state 5 counts as dialling and disables Start. Ticking hold re-applies the
        // rules without any change to the live record.
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("AutoDialState"), 5},
                              {QStringLiteral("RUNNUM"), 3}}));
        QVERIFY(!fx.enabled(QStringLiteral("StartButton")));
        fx.form->HoldConnCB->setChecked(true);
        QVERIFY(fx.enabled(QStringLiteral("StartButton")));
        QVERIFY(fx.enabled(QStringLiteral("UploadButton")));
        QVERIFY(fx.shown(QStringLiteral("RunNumDBE")));
    }

    void noLiveRecord_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("connect");
        // A serial of "0000" marks a null sensor, whose Connect stays disabled.
        QTest::newRow("null sensor") << "0000" << false;
        QTest::newRow("instrument") << "4711" << true;
    }
    void noLiveRecord()
    {
        QFETCH(QString, serial);
        QFETCH(bool, connect);
        CommsWindowFixture fx({{QStringLiteral("B0042a"), QStringLiteral("Null"), serial, QStringLiteral("Direct")}});
        QVERIFY(fx.opened);
        // Only an upload record, the handle followed by "U", is written. The sensor's own live
        // record, with the handle followed by "V", does not exist.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}}, QStringLiteral("B0042aU")));
        // ShowSensor is called directly, since no live record change triggers it.
        fx.form->ShowSensor();
        // A left-over upload record goes when its sensor has no live record.
        QVERIFY(!fx.liveExists(QStringLiteral("B0042aU")));
        QCOMPARE(fx.enabled(QStringLiteral("ConnectButton")), connect);
        // Without a live record only the network-wide buttons and the IP edits are enabled, plus
        // Connect for a real instrument.
        QSet<QString> want{QStringLiteral("e:all"), QStringLiteral("e:ip")};
        if (connect)
            want.insert(QStringLiteral("e:connect"));
        const QStringList wrong = ruleMismatches(fx, want);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        // Without a live record there is no message.
        QCOMPARE(fx.form->MessageLabel->text(), QString());
    }

    void serialNumberEditDisablesConnect()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.enabled(QStringLiteral("ConnectButton")));
        // Setting the serial to "0000" turns the sensor into a null sensor. Connect goes off and
        // the new serial is stored in the Lookup record.
        fx.form->SerialNoDBE->setText(QStringLiteral("0000"));
        emit fx.form->SerialNoDBE->editingFinished();
        QVERIFY(!fx.enabled(QStringLiteral("ConnectButton")));
        store::Cursor lookup(fx.data.store(), store::tables::Lookup);
        QVERIFY(lookup.open() && lookup.findKey(QStringLiteral("B0042a")));
        QCOMPARE(lookup.text(QStringLiteral("Serial Number")), QStringLiteral("0000"));
    }

    void navigatorShowsEachSensor()
    {
        // Three sensors in handle order, with the data folder's own null sensor added to them.
        CommsWindowFixture fx(
            {{QStringLiteral("B0001a"), QStringLiteral("First"), QStringLiteral("1"), QStringLiteral("Direct")},
             {QStringLiteral("B0002a"), QStringLiteral("Second"), QStringLiteral("0000"), QStringLiteral("Direct")},
             {QStringLiteral("B0003a"), QStringLiteral("Dialled"), QStringLiteral("3"), QStringLiteral("PC Link")}});
        QVERIFY(fx.opened);
        QCOMPARE(fx.form->SensorDBE->text(), QStringLiteral("First"));
        // Only the first sensor gets a live record, so only its Connected box shows.
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("RUNNUM"), 2}},
                             QStringLiteral("B0001aV")));
        QVERIFY(fx.shown(QStringLiteral("ConnectedDBCB")));
        fx.form->SensorNextButton->click();
        QCOMPARE(fx.form->SensorDBE->text(), QStringLiteral("Second"));
        QVERIFY(!fx.shown(QStringLiteral("ConnectedDBCB")));
        QVERIFY(!fx.enabled(QStringLiteral("ConnectButton")));
        fx.form->SensorNextButton->click();
        QCOMPARE(fx.form->SensorDBE->text(), QStringLiteral("Dialled"));
        // A dialled sensor is reached by the auto-dial, not by Connect.
        QVERIFY(!fx.shown(QStringLiteral("ConnectButton")));
        // The last sensor has been reached.
        QVERIFY(!fx.form->SensorNextButton->isEnabled());
        // The data folder's null sensor "00000a" sorts first.
        fx.form->SensorFirstButton->click();
        QCOMPARE(fx.form->SerialNoDBE->text(), QStringLiteral("0000"));
        QVERIFY(!fx.enabled(QStringLiteral("ConnectButton")));
        // The handle without its trailing letter still finds "First".
        fx.form->showSensorWithHandle(QStringLiteral("B0001"));
        QCOMPARE(fx.form->SensorDBE->text(), QStringLiteral("First"));
        QVERIFY(fx.shown(QStringLiteral("ConnectedDBCB")));
        QVERIFY(fx.shown(QStringLiteral("ConnectButton")));
    }

    // The Setup record for the handle supplies the channel, error and house titles, and the live
    // record supplies the values shown beside them.
    void boundValuesAndFormats()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        {
            store::Cursor setup(fx.data.store(), store::tables::Setup);
            QVERIFY(setup.open());
            setup.append();
            setup.setValue(QStringLiteral("Sensor Handle"), QStringLiteral("B0042a"));
            for (int n = 1; n <= 8; ++n) {
                setup.setValue(QStringLiteral("Param %1").arg(n), QStringLiteral("Channel %1").arg(n));
                setup.setValue(QStringLiteral("Error %1").arg(n), QStringLiteral("Fault %1").arg(n));
            }
            for (int n = 1; n <= 4; ++n)
                setup.setValue(QStringLiteral("HouseParam %1").arg(n), QStringLiteral("Status %1").arg(n));
            QVERIFY(setup.post());
        }
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("RUNNUM"), 7},
                              {QStringLiteral("Serviced"), QDate(2024, 3, 5)},
                              {QStringLiteral("Results Handle"), QStringLiteral("14:05")},
                              {QStringLiteral("Other Bits"), QStringLiteral("0085000000000000")},
                              {QStringLiteral("Latest 1"), QStringLiteral("12.3 V")},
                              {QStringLiteral("Latest 4"), QStringLiteral("99 %")},
                              {QStringLiteral("Connect Step"), 49}}));
        // Not sampling, so the next run is shown.
        QCOMPARE(fx.form->RunNumDBE->text(), QStringLiteral("Sample 7 is next"));
        // The Serviced date is shown as a two-digit day, a short month name and a two-digit year.
        QCOMPARE(fx.form->ServicedDBT->text(), QStringLiteral("05 Mar 24"));
        // While not sampling, the title is "Status Readings at " followed by the live record's
        // Results Handle.
        QCOMPARE(fx.form->HouseParamGB->title(), QStringLiteral("Status Readings at 14:05"));
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("Status 1"));
        // The house values come from Latest 1 to Latest 4.
        QCOMPARE(fx.form->HouseDBE[0]->text(), QStringLiteral("12.3 V"));
        QCOMPARE(fx.form->HouseDBE[3]->text(), QStringLiteral("99 %"));
        QCOMPARE(fx.form->ErrorDBT[7]->text(), QStringLiteral("Fault 8"));
        // 0x85: ERR1, ERR3 and ERR8.
        QString errors;
        // Reads box 1 first, so "10100001" means boxes 1, 3 and 8 are ticked.
        for (QCheckBox *box : fx.form->ErrorDBCB)
            errors += box->isChecked() ? u'1' : u'0';
        QCOMPARE(errors, QStringLiteral("10100001"));
        QVERIFY(!fx.form->OffLineDBCB->isChecked());

        // Sampling: the error bits are not worked out, the results panel shows the active channels.
        {
            // The Sample record keyed by Results Handle "T12" supplies the location, start time,
            // averages and notes.
            store::Cursor sample(fx.data.store(), store::tables::Sample);
            QVERIFY(sample.open());
            sample.append();
            sample.setValue(QStringLiteral("Results Handle"), QStringLiteral("T12"));
            sample.setValue(QStringLiteral("Location"), QStringLiteral("North Gate"));
            sample.setValue(QStringLiteral("Start TimeStamp"), QDateTime(QDate(2024, 3, 6), QTime(9, 30)));
            sample.setValue(QStringLiteral("Average 2"), QStringLiteral("45.6"));
            sample.setValue(QStringLiteral("User Notes"), QStringLiteral("windy"));
            QVERIFY(sample.post());
        }
        // The flags count from zero: FLAG01 shows channel 2 (index 1) and FLAG04 shows channel 5
        // (index 4). Latest 2 feeds channel 2's live value.
        QVERIFY(fx.writeLive({{QStringLiteral("Sampling"), true},
                              {QStringLiteral("Results Handle"), QStringLiteral("T12")},
                              {QStringLiteral("FLAG01"), true},
                              {QStringLiteral("FLAG04"), true},
                              {QStringLiteral("Latest 2"), QStringLiteral("50.1")},
                              {QStringLiteral("Connect Step"), 0}}));
        for (QCheckBox *box : fx.form->ErrorDBCB)
            QVERIFY(!box->isChecked());
        QVERIFY(fx.shown(QStringLiteral("ResultsPanel")));
        QCOMPARE(fx.form->ParamDBT[1]->text(), QStringLiteral("Channel 2"));
        QCOMPARE(fx.form->LParamDBE[1]->text(), QStringLiteral("50.1"));
        QCOMPARE(fx.form->AverageDBE[1]->text(), QStringLiteral("45.6"));
        QCOMPARE(fx.form->LocationDBE->text(), QStringLiteral("North Gate"));
        QCOMPARE(fx.form->FolderDBE->text(), QStringLiteral("T12"));
        // The start time is shown as day, month and two-digit year, then hours, minutes and
        // seconds.
        QCOMPARE(fx.form->StartDBE->text(), QStringLiteral("06/03/24 09:30:00"));
        QCOMPARE(fx.form->UserNotesDBM->toPlainText(), QStringLiteral("windy"));
        for (int i = 0; i < 8; ++i) {
            const bool on = i == 1 || i == 4;
            QCOMPARE(fx.shown(QStringLiteral("Param%1DBT").arg(i + 1)), on);
            QCOMPARE(fx.shown(QStringLiteral("LParam%1DBE").arg(i + 1)), on);
            QCOMPARE(fx.shown(QStringLiteral("Average%1DBE").arg(i + 1)), on);
        }
    }

    void messageLine_data()
    {
        QTest::addColumn<int>("misses");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("autoDial");
        QTest::addColumn<QString>("text");
        // Steps 80 and 4 have texts of their own, and step 49 shows nothing. With 40 misses the
        // line reads "Unable to Connect" with the step; with 41 misses and auto-dial state 3 it
        // reads "Unable to Start (dial retry)".
        QTest::newRow("configuration") << 0 << 80 << 0 << "Getting Configuration";
        QTest::newRow("starting") << 3 << 4 << 0 << "Starting New Sample";
        QTest::newRow("idle") << 0 << 49 << 0 << "";
        QTest::newRow("lost") << 40 << 50 << 0 << "Unable to Connect (step 50)";
        QTest::newRow("lost, dial retry") << 41 << 1 << 3 << "Unable to Start (dial retry)";
    }
    void messageLine()
    {
        QFETCH(int, misses);
        QFETCH(int, step);
        QFETCH(int, autoDial);
        QFETCH(QString, text);
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.writeLive({{QStringLiteral("Misses"), misses},
                              {QStringLiteral("Connect Step"), step},
                              {QStringLiteral("AutoDialState"), autoDial}}));
        QCOMPARE(fx.form->MessageLabel->text(), text);
        // Another sensor's record changing does not touch it.
        QVERIFY(fx.writeLive({{QStringLiteral("Connect Step"), 100}}, QStringLiteral("C0001aV")));
        QCOMPARE(fx.form->MessageLabel->text(), text);
    }

    void offlineViewLabels()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        {
            store::Cursor setup(fx.data.store(), store::tables::Setup);
            QVERIFY(setup.open());
            setup.append();
            setup.setValue(QStringLiteral("Sensor Handle"), QStringLiteral("B0042a"));
            for (int n = 1; n <= 8; ++n)
                setup.setValue(QStringLiteral("Param %1").arg(n), QStringLiteral("P%1").arg(n));
            for (int n = 1; n <= 4; ++n)
                setup.setValue(QStringLiteral("HouseParam %1").arg(n), QStringLiteral("H%1").arg(n));
            QVERIFY(setup.post());
        }
        // CONTROL4 and CONTROL5 together give the offline view, whose house rows use the channel
        // titles and Latest values.
        QVariantMap fields{{QStringLiteral("Connected"), true},
                           {QStringLiteral("CONTROL4"), true},
                           {QStringLiteral("CONTROL5"), true},
                           {QStringLiteral("Results Handle"), QStringLiteral("10:00")},
                           {QStringLiteral("Other Bits"), QStringLiteral("0000000A00000000")}};
        for (int n = 1; n <= 8; ++n)
            fields.insert(QStringLiteral("Latest %1").arg(n), QStringLiteral("v%1").arg(n));
        QVERIFY(fx.writeLive(fields));
        QCOMPARE(fx.form->HouseParamGB->title(), QStringLiteral("Offline Readings at 10:00"));
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("P1"));
        QCOMPARE(fx.form->HouseDBE[3]->text(), QStringLiteral("v4"));
        QVERIFY(fx.form->AltViewButton->isEnabled());
        // More moves the house rows to channels 5 to 8 and their Latest values. A second click
        // goes back to channels 1 to 4.
        fx.form->AltViewButton->click();
        QVERIFY(fx.form->moreView());
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("P5"));
        QCOMPARE(fx.form->HouseDBE[3]->text(), QStringLiteral("v8"));
        QVERIFY(fx.shown(QStringLiteral("House1DBE")));
        fx.form->AltViewButton->click();
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("P1"));
        // A third click leaves the view on channels 5 to 8 for the steps below.
        fx.form->AltViewButton->click();
        // Without FDPS the offline values are hidden; leaving the view clears MoreView.
        QVERIFY(fx.writeLive({{QStringLiteral("Other Bits"), QStringLiteral("0000000800000000")}}));
        QVERIFY(!fx.shown(QStringLiteral("House1DBE")));
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("P5"));
        // Turning CONTROL5 off ends the offline view. The house titles and values come back and
        // MoreView is cleared.
        QVERIFY(fx.writeLive({{QStringLiteral("CONTROL5"), false}}));
        QVERIFY(!fx.form->moreView());
        QCOMPARE(fx.form->HouseDBT[0]->text(), QStringLiteral("H1"));
        QVERIFY(fx.shown(QStringLiteral("House1DBE")));
    }

    // A ruled lookup field changed by another panel is corrected at once.
    void lookupRulesFromAnotherPanel()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        {
            // Another cursor posts a port out of range and a minimum above the maximum.
            store::Cursor other(fx.data.store(), store::tables::Lookup);
            QVERIFY(other.open() && other.findKey(QStringLiteral("B0042a")));
            QVERIFY(other.edit());
            other.setValue(QStringLiteral("IP Port"), 70000);
            other.setValue(QStringLiteral("Wind Direction Min"), 200);
            other.setValue(QStringLiteral("Wind Direction Max"), 100);
            QVERIFY(other.post());
        }
        store::Cursor check(fx.data.store(), store::tables::Lookup);
        QVERIFY(check.open() && check.findKey(QStringLiteral("B0042a")));
        // The port becomes 10001, and the minimum and maximum swap from 200 and 100 to 100 and
        // 200.
        QCOMPARE(check.intValue(QStringLiteral("IP Port")), 10001);
        QCOMPARE(check.intValue(QStringLiteral("Wind Direction Min")), 100);
        QCOMPARE(check.intValue(QStringLiteral("Wind Direction Max")), 200);
        QCOMPARE(fx.form->IPPortDBEdit->text(), QStringLiteral("10001"));
    }

    void portEditFollowsRules()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // A port of 0 falls back to 10001, while 2101 is kept.
        fx.form->IPPortDBEdit->setText(QStringLiteral("0"));
        emit fx.form->IPPortDBEdit->editingFinished();
        QCOMPARE(fx.form->IPPortDBEdit->text(), QStringLiteral("10001"));
        fx.form->IPPortDBEdit->setText(QStringLiteral("2101"));
        emit fx.form->IPPortDBEdit->editingFinished();
        QCOMPARE(fx.form->IPPortDBEdit->text(), QStringLiteral("2101"));
    }

    void helpWithoutManual()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // The data folder holds no manual, so Help warns instead of opening one.
        fx.form->HelpButton->click();
        QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("Couldn't open manual")});
    }

    void baudLabelTogglesTrace()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(!fx.shown(QStringLiteral("TraceMemo")));
        // Each double-click flips the trace memo.
        QTest::mouseDClick(fx.form->BaudLabel, Qt::LeftButton);
        QVERIFY(fx.shown(QStringLiteral("TraceMemo")));
        QTest::mouseDClick(fx.form->BaudLabel, Qt::LeftButton);
        QVERIFY(!fx.shown(QStringLiteral("TraceMemo")));
    }

    void connectMakesLiveRecord()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // The live record already exists, with Sampling on and wind fields set.
        QVERIFY(fx.writeLive({{QStringLiteral("Sampling"), true},
                              {QStringLiteral("Wind Slave"), true},
                              {QStringLiteral("Wind Minimum"), 1.5}}));
        fx.form->ConnectButton->click();
        // Connect sets step 80, which is "Getting Configuration" in messageLine. It also turns
        // Sampling off and leaves the wind fields as they were.
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 80);
        QCOMPARE(fx.liveValue(QStringLiteral("Sampling")).toBool(), false);
        QCOMPARE(fx.liveValue(QStringLiteral("Wind Minimum")).toDouble(), 1.5);
        QCOMPARE(fx.form->MessageLabel->text(), QStringLiteral("Getting Configuration"));
        QVERIFY(fx.shown(QStringLiteral("ConnectedDBCB")));
        QVERIFY(fx.enabled(QStringLiteral("RemoveButton")));
        // Once the sensor is connected its host cannot be edited.
        QVERIFY(!fx.enabled(QStringLiteral("IPHostDBEdit")));
        QVERIFY(fx.prompter.asked().isEmpty());
    }

    void notesToggleAndSave()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        {
            // A Sample record for Results Handle "T3", the one the live record names.
            store::Cursor sample(fx.data.store(), store::tables::Sample);
            QVERIFY(sample.open());
            sample.append();
            sample.setValue(QStringLiteral("Results Handle"), QStringLiteral("T3"));
            QVERIFY(sample.post());
        }
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true},
                              {QStringLiteral("Sampling"), true},
                              {QStringLiteral("Results Handle"), QStringLiteral("T3")}}));
        QVERIFY(fx.enabled(QStringLiteral("NotesButton")));
        fx.form->NotesButton->click();
        QVERIFY(fx.shown(QStringLiteral("UserNotesDBM")));
        fx.form->UserNotesDBM->setPlainText(QStringLiteral("dust from the road works"));
        // Marked modified, as an operator's typing would leave the document.
        fx.form->UserNotesDBM->document()->setModified(true);
        // The second click hides the memo and writes the notes into the Sample record "T3".
        fx.form->NotesButton->click();
        QVERIFY(!fx.shown(QStringLiteral("UserNotesDBM")));
        store::Cursor sample(fx.data.store(), store::tables::Sample);
        QVERIFY(sample.open() && sample.findKey(QStringLiteral("T3")));
        QCOMPARE(sample.text(QStringLiteral("User Notes")), QStringLiteral("dust from the road works"));
    }

    void programChoiceIsStored()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(
            fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Program"), QStringLiteral("None")}}));
        auto *daily = fx.child<QAbstractButton>(QStringLiteral("DailyRB"));
        QVERIFY(daily);
        // Choosing a program writes its name into the live record, and a program written into the
        // record checks the matching button.
        daily->click();
        QCOMPARE(fx.liveValue(QStringLiteral("Program")).toString(), QStringLiteral("Daily"));
        QVERIFY(fx.writeLive({{QStringLiteral("Program"), QStringLiteral("Weekly")}}));
        QVERIFY(fx.child<QAbstractButton>(QStringLiteral("WeeklyRB"))->isChecked());
    }

    void reloadConfigIsRemembered()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // The starting state depends on what earlier runs stored, so the test works from whatever
        // it finds.
        const bool before = fx.form->ReloadConfigCB->isChecked();
        fx.form->ReloadConfigCB->click();
        QCOMPARE(fx.form->engine().reloadConfig(), !before);
        // Reads with the opposite of the expected value as its default, so a value that was never
        // stored would fail the check.
        QCOMPARE(services::RegistryValues().value(services::RegistryValues::Flag::ReloadConfig, before), !before);
        fx.form->ReloadConfigCB->click();
        QCOMPARE(services::RegistryValues().value(services::RegistryValues::Flag::ReloadConfig, !before), before);
    }

    // The program may end with comms open: the main window goes first, with the docked panel.
    void mainWindowGoesFirst()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}}));
        // Docking moves CommsAllPanel out from under the form.
        fx.window->dockComms(fx.form->CommsAllPanel);
        QVERIFY(fx.form->CommsAllPanel->parentWidget() != fx.form.get());
        // The main window is destroyed first, and the docked panel goes with it.
        fx.window.reset();
        fx.form.reset(); // closes comms without touching a control or the main window
        // The sensor's live record, handle followed by "V", is still in the Scan table after the
        // close.
        store::Cursor scan(fx.data.store(), store::tables::Scan);
        QVERIFY(scan.open() && scan.findKey(QStringLiteral("B0042aV")));
    }

    void closeQuestion()
    {
        CommsWindowFixture fx;
        QVERIFY(fx.opened);
        // Answering no keeps comms open in both the form and the main window, and the question
        // asked is checked word for word.
        fx.prompter.answerQuestion(false);
        QVERIFY(!fx.form->requestClose());
        QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("Do you really want to end sensor communications")});
        QVERIFY(fx.form->isCommsOpen());
        QVERIFY(fx.window->commsOpen());
        fx.prompter.answerQuestion(true);
        QVERIFY(fx.form->requestClose());
        QVERIFY(!fx.form->isCommsOpen());
        QVERIFY(!fx.window->commsOpen());
        // Answering yes also closes the engine.
        QVERIFY(!fx.form->engine().isOpen());
    }

    // ConnectDefault: Enter presses Connect exactly while the host or the port edit has the focus
    // and Connect is visible and enabled.
    void connectIsDefaultWhileHostOrPortIsEdited_data()
    {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("isDefault");
        // Connect is the default while the host or port edit has the focus, and not while the name
        // edit has it. For the dialled sensor Connect is hidden, so it is never the default.
        QTest::newRow("host edit") << "B0042a"
                                   << "IPHostDBEdit" << true;
        QTest::newRow("port edit") << "B0042a"
                                   << "IPPortDBEdit" << true;
        QTest::newRow("sensor name edit") << "B0042a"
                                          << "SensorDBE" << false;
        QTest::newRow("dialled sensor: Connect hidden") << "B0043a"
                                                        << "IPHostDBEdit" << false;
    }
    void connectIsDefaultWhileHostOrPortIsEdited()
    {
        QFETCH(QString, sensor);
        QFETCH(QString, focus);
        QFETCH(bool, isDefault);
        CommsWindowFixture fx(
            {{QStringLiteral("B0042a"), QStringLiteral("Remote"), QStringLiteral("4711"), QStringLiteral("Internet")},
             {QStringLiteral("B0043a"), QStringLiteral("Dialled"), QStringLiteral("4712"), QStringLiteral("PC Link")}},
            true);
        QVERIFY(fx.opened);
        // The window must be active before focus, and with it the default button, can change.
        fx.form->show();
        fx.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx.form.get()));
        fx.form->showSensorWithHandle(sensor);
        QCOMPARE(fx.form->SensorDBE->text(),
                 sensor == QLatin1String("B0042a") ? QStringLiteral("Remote") : QStringLiteral("Dialled"));
        QVERIFY(fx.form->IPHostDBEdit->isEnabled());
        // From the host edit, where Connect of a connectable sensor is the default, to the edit
        // of the row.
        fx.form->IPHostDBEdit->setFocus();
        // Waits until the default button follows Connect's visibility, so the state is known
        // before the focus moves.
        QTRY_VERIFY(fx.form->IPHostDBEdit->hasFocus());
        QTRY_COMPARE(fx.form->ConnectButton->isDefault(), fx.form->ConnectButton->isVisibleTo(fx.form.get()));
        auto *edit = fx.child<QLineEdit>(focus);
        QVERIFY(edit);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Gives the focus change time to be handled before the default button is checked.
        QTest::qWait(20);
        QCOMPARE(fx.form->ConnectButton->isDefault(), isDefault);
    }
};

QTEST_MAIN(TestCommsWindow)
#include "tst_comms_window.moc"
