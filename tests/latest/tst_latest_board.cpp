// The latest readings board in the main window: its rows from the scan and setup tables with their
// texts and colours, re-reading only when the data-change stamp moves, the clock line, and the
// output to a serial port (no port chosen, sensors that are not sampling, a pseudo-terminal that
// must receive exactly the 19-field line, choosing the port with its three messages).
#include "latest/boardmodel.h"
#include "latest/latestform.h"
#include "latest/latestpanel.h"
#include "latest/resultsoutput.h"
#include "portholder.h"
#include "pseudoterminal.h"
#include "scriptedprompter.h"
#include "sensorfixture.h"
#include "services/registryvalues.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "usersettings.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using latest::Ink;
using latest::Paper;
using latest::TLatestForm;

Q_DECLARE_METATYPE(nimbal::latest::Ink)
Q_DECLARE_METATYPE(nimbal::latest::Paper)

namespace {

// Handed to the form through options.now, so the clock line and output time stamps can be compared
// as exact strings.
const QDateTime kNow(QDate(2026, 12, 13), QTime(14, 5, 9));

// Writes the given fields into the scan record `handle`, appending it when missing.
bool putScan(store::TableStore &store, const QString &handle, const QVariantMap &fields)
{
    store::Cursor scan(store, store::tables::Scan);
    if (!scan.open())
        return false;
    // An existing record is edited in place; only a new one gets its handle set. Either way, only
    // the given fields change before the post.
    if (scan.findKey(handle)) {
        if (!scan.edit())
            return false;
    } else {
        scan.append();
        scan.setValue(QStringLiteral("Sensor Handle"), handle);
    }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        scan.setValue(it.key(), it.value());
    return scan.post();
}

// Fills Latest 1 to Latest 8 with first+1 to first+8 as text. For example, readings(10) gives "11"
// to "18", the values the board and the output line show for 10001aV.
QVariantMap readings(int first)
{
    QVariantMap m;
    for (int n = 1; n <= 8; ++n)
        m.insert(QStringLiteral("Latest %1").arg(n), QString::number(first + n));
    return m;
}

// QMap::insert(map) replaces values on shared keys, so entries of b win over those in a.
QVariantMap merged(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

// Holds the data folder, a scripted prompter and the window. The form's port map and port dialog
// read ports and choice through lambdas capturing this, so a test can change them after open() and
// the form sees the new values on its next call. dialogs counts dialog calls.
struct Board
{
    test::TestDataFolder data;
    test::ScriptedPrompter prompter;
    QMap<int, QString> ports;
    std::optional<int> choice; // what the port dialog answers
    int dialogs = 0;
    std::unique_ptr<shell::TControlPanelForm> window;
    TLatestForm *form = nullptr;

    // Four sensors: sampling, idle connected, lost, and one uploading (with its live record).
    void addDemoSensors()
    {
        // Each scan record key below adds one letter to one of these setup handles.
        for (const char *h : {"10001a", "10002a", "10003a", "10004a"})
            QVERIFY(test::fixture::addSetupRecord(data.store(), h));
        QVERIFY(putScan(data.store(), "10001aV",
                        merged(readings(10), {{"Location", "North Gate"},
                                              {"Connected", true},
                                              {"Sampling", true},
                                              {"Connect Step", 49},
                                              {"Results Handle", "T17"}})));
        QVERIFY(putScan(data.store(), "10002aV",
                        merged(readings(20), {{"Location", "Quarry Road"},
                                              {"Connected", true},
                                              {"Connect Step", 49},
                                              {"Results Handle", "10:15"}})));
        QVERIFY(putScan(data.store(), "10003aV",
                        merged(readings(30), {{"Location", "Harbour"},
                                              {"Connected", false},
                                              {"Connect Step", 49},
                                              {"Results Handle", "09:40"}})));
        // Sensor 10004a has two scan records: a U record without readings that sorts first, and a
        // V record that is sampling.
        QVERIFY(putScan(data.store(), "10004aU",
                        {{"Location", "School"}, {"Connected", true}, {"Connect Step", 60}, {"Results Handle", "U5"}}));
        QVERIFY(putScan(data.store(), "10004aV",
                        merged(readings(40), {{"Location", "School"},
                                              {"Connected", true},
                                              {"Sampling", true},
                                              {"Connect Step", 60},
                                              {"Results Handle", "T18"}})));
    }

    void open()
    {
        TLatestForm::Options options;
        options.portMap = [this] { return links::PortMap(ports, {}); };
        options.choosePort = [this](QWidget *, const links::PortMap &, int) {
            ++dialogs;
            return choice;
        };
        options.now = [] { return kNow; };
        options.outputTick = std::chrono::milliseconds(2);
        shell::PanelBuilders builders;
        builders.latestBoard = latest::latestBoardBuilder(data.store(), options);
        window = std::make_unique<shell::TControlPanelForm>(data.folder(), store::SettingsList::defaults(), prompter,
                                                            std::move(builders));
        // The control panel builds the form from the builder, so it is found as a child; the
        // window owns it and form is only a view of it.
        form = window->findChild<TLatestForm *>();
        QVERIFY(form);
        form->RefreshTimer->stop(); // the tests tick it themselves
        window->resize(1280, 800);
        window->show();
    }
    // Destroys the window, which was built with the data folder and the prompter, while both still
    // exist.
    ~Board() { window.reset(); }

    // Linear search over the form's current rows; returns -1 when no row has the handle.
    int rowOf(const QString &handle) const
    {
        const auto &rows = form->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).sensorHandle == handle)
                return i;
        }
        return -1;
    }
    // Touching the window's data-change stamp is what lets the next refresh tick read the tables
    // again.
    void moveStamp() { window->dataChangeStamp().touch(); }
};

} // namespace

class TestLatestBoard : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::redirectUserSettings(m_config.path());
    }
    void init()
    {
        // Clears user settings before each test; initTestCase redirected them into m_config. The
        // output flag and port stored by one test therefore never reach the next.
        QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
        settings.clear();
        settings.sync();
    }

    void dockedInTheLatestTab()
    {
        Board b;
        b.open();
        QWidget *tab = b.window->findChild<QWidget *>("LatestTab");
        QVERIFY(tab->isAncestorOf(b.form->LatestAll));
        QVERIFY(!tab->findChild<QLabel *>("PlaceholderLabel", Qt::FindDirectChildrenOnly));
        QCOMPARE(b.form->OutputCB->text(), QString(" Output to port"));
        QCOMPARE(b.form->OutputCB->toolTip(), QString("Output latest results on chosen port"));
        QCOMPARE(b.form->ChoosePortButton->text(), QString("Change"));
        QCOMPARE(b.form->ChoosePortButton->toolTip(), QString("Change output port"));
        QCOMPARE(b.form->OutputPortLabel->text(), QString(":  -"));
        // Docked in the tab, the form hides its own exit button, and its refresh timer runs every
        // second.
        QVERIFY(b.form->ExitButton->isHidden());
        QCOMPARE(b.form->RefreshTimer->interval(), 1000);
    }

    void rowsInKeyOrderWithTheirTexts_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ink>("ink");
        QTest::addColumn<Paper>("paper");
        // l1 is the first reading column and l5 the fifth. Each row gives a scan handle, a column,
        // whether the grid has focus on that cell, and the expected text, ink and paper.
        const int l1 = latest::FirstLatestColumn;
        const int l5 = l1 + 4;
        QTest::newRow("sampling reading green") << "10001aV" << l1 << false << "11" << Ink::Green << Paper::White;
        QTest::newRow("sampling name green")
            << "10001aV" << int(latest::SensorNameColumn) << false << "Dust monitor    " << Ink::Green << Paper::White;
        // A focused cell shows other text than an unfocused one. For the sampling sensor, the
        // location cell names its results handle T17, and a reading cell names its channel, padded
        // to 16 characters.
        QTest::newRow("sampling location focused")
            << "10001aV" << int(latest::LocationColumn) << true << "See T17" << Ink::Black << Paper::Yellow;
        QTest::newRow("sampling channel name focused")
            << "10001aV" << l1 + 1 << true << "PM10            " << Ink::Black << Paper::Yellow;
        QTest::newRow("idle reading black") << "10002aV" << l1 << false << "21" << Ink::Black << Paper::White;
        // Focused, the idle sensor's first cell names a housekeeping channel rather than a
        // measured one, and its location shows the time held in its Results Handle.
        QTest::newRow("idle housekeeping name focused")
            << "10002aV" << l1 << true << "Battery" << Ink::Black << Paper::Yellow;
        QTest::newRow("idle fifth name empty") << "10002aV" << l5 << true << "" << Ink::Black << Paper::Yellow;
        QTest::newRow("idle location focused")
            << "10002aV" << int(latest::LocationColumn) << true << "Status at 10:15" << Ink::Black << Paper::Yellow;
        QTest::newRow("lost reading black") << "10003aV" << l1 << false << "31" << Ink::Black << Paper::White;
        QTest::newRow("lost location focused")
            << "10003aV" << int(latest::LocationColumn) << true << "lost connection" << Ink::Black << Paper::Yellow;
        QTest::newRow("lost serial number focused")
            << "10003aV" << int(latest::SensorNameColumn) << true << "Serial No: 0003" << Ink::Black << Paper::Yellow;
        // The U record is drawn in silver; its second cell shows the folder from its Results
        // Handle, U5.
        QTest::newRow("uploading first") << "10004aU" << l1 << false << "Uploading" << Ink::Silver << Paper::White;
        QTest::newRow("uploading folder") << "10004aU" << l1 + 1 << false << "Folder U5" << Ink::Silver << Paper::White;
        QTest::newRow("uploading location")
            << "10004aU" << int(latest::LocationColumn) << false << "School" << Ink::Silver << Paper::White;
        QTest::newRow("live record of the uploading sensor")
            << "10004aV" << l1 << false << "41" << Ink::Green << Paper::White;
    }
    void rowsInKeyOrderWithTheirTexts()
    {
        QFETCH(QString, handle);
        QFETCH(int, column);
        QFETCH(bool, focused);
        QFETCH(QString, text);
        QFETCH(Ink, ink);
        QFETCH(Paper, paper);
        Board b;
        b.addDemoSensors();
        b.open();
        // The timer was stopped in open(), so each test ticks it by hand.
        b.form->RefreshTimerTimer();
        QStringList handles;
        for (const auto &row : b.form->rows())
            handles << row.sensorHandle;
        // Rows follow scan key order, so 10004aU comes before 10004aV.
        QCOMPARE(handles, (QStringList{"10001aV", "10002aV", "10003aV", "10004aU", "10004aV"}));

        const int row = b.rowOf(handle);
        // Focus needs the window active, the Latest tab current and the grid focused. QTRY_VERIFY
        // waits because focus arrives through window system events.
        if (focused) {
            b.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(b.window.get()));
            b.window->findChild<QTabWidget *>("PageControl1")->setCurrentWidget(b.form->LatestAll->parentWidget());
            b.form->DBGrid1->setFocus();
            b.form->DBGrid1->setCurrentIndex(b.form->DBGrid1->model()->index(row, column));
            QTRY_VERIFY(b.form->DBGrid1->hasFocus());
        }
        const latest::CellLook look = b.form->lookAt(row, column);
        QCOMPARE(look.text, text);
        QCOMPARE(look.ink, ink);
        QCOMPARE(look.paper, paper);
    }

    // The grid draws what the rules say: a sampling sensor's reading in green, an uploading row
    // in silver, the focused cell on yellow.
    void gridPaintsTheColours()
    {
        Board b;
        b.addDemoSensors();
        b.open();
        b.window->findChild<QTabWidget *>("PageControl1")->setCurrentWidget(b.form->LatestAll->parentWidget());
        b.form->RefreshTimerTimer();
        QTableView *grid = b.form->DBGrid1;
        // Grabs the cell's rectangle from the viewport and collects its pixel colours with alpha
        // masked off. The checks below therefore ask whether a colour appears anywhere in the
        // cell, text or background, compared on the three colour bytes only.
        const auto coloursIn = [grid](int row, int column) {
            const QRect rect = grid->visualRect(grid->model()->index(row, column));
            const QImage image = grid->viewport()->grab(rect).toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    colours.insert(image.pixel(x, y) & 0xffffff);
            return colours;
        };
        const int l1 = latest::FirstLatestColumn;
        QVERIFY(coloursIn(b.rowOf("10001aV"), l1).contains(qRgb(0, 128, 0) & 0xffffff));
        QVERIFY(!coloursIn(b.rowOf("10002aV"), l1).contains(qRgb(0, 128, 0) & 0xffffff));
        QVERIFY(coloursIn(b.rowOf("10004aU"), l1).contains(qRgb(192, 192, 192) & 0xffffff));

        b.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.window.get()));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(b.rowOf("10002aV"), 0));
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(coloursIn(b.rowOf("10002aV"), 0).contains(qRgb(255, 255, 0) & 0xffffff));
        // The operator's cell stays on its record when the table is read again.
        QVERIFY(putScan(b.data.store(), "10001aU", {{"Location", "North Gate"}, {"Results Handle", "U6"}}));
        b.moveStamp();
        b.form->RefreshTimerTimer();
        QCOMPARE(b.form->rows().at(grid->currentIndex().row()).sensorHandle, QString("10002aV"));
    }

    void rereadsOnlyWhenTheStampMoves()
    {
        Board b;
        b.addDemoSensors();
        b.open();
        b.form->RefreshTimerTimer(); // the first tick always reads
        QCOMPARE(b.form->rows().size(), 5);
        QVERIFY(putScan(b.data.store(), "10002aV", {{"Latest 1", "99.9"}}));
        QVERIFY(putScan(b.data.store(), "10005aV", {{"Location", "New"}}));
        // Without a stamp change, five more ticks keep the old rows: neither the changed reading
        // nor the new 10005aV record shows.
        for (int i = 0; i < 5; ++i)
            b.form->RefreshTimerTimer();
        QCOMPARE(b.form->rows().size(), 5);
        QCOMPARE(b.form->rows().at(b.rowOf("10002aV")).latest[0], QString("21"));

        b.moveStamp();
        b.form->RefreshTimerTimer();
        QCOMPARE(b.form->rows().size(), 6);
        QCOMPARE(b.form->rows().at(b.rowOf("10002aV")).latest[0], QString("99.9"));
        // The new record has no setup record: blank names.
        QVERIFY(b.form->rows().at(b.rowOf("10005aV")).sensorName.isEmpty());
    }

    void clockLine()
    {
        Board b;
        b.open();
        b.form->RefreshTimerTimer();
        // Twelve-hour time with lower-case am/pm, then three spaces before the day, month
        // abbreviation and year.
        QCOMPARE(b.form->Panel1->text(), QString("02:05:09 pm   13 Dec 2026"));
    }

    void outputWithoutAPortSaysSo()
    {
        Board b;
        b.addDemoSensors();
        b.open();
        // Turning output on stores the EnableResultsOutput flag, checked at the end. Each sampling
        // sensor's line then fails on the first tick because no port is set.
        b.form->OutputCBClick(true);
        QSignalSpy failed(&b.form->output(), &latest::ResultsOutput::failed);
        QSignalSpy written(&b.form->output(), &latest::ResultsOutput::lineWritten);
        b.form->RefreshTimerTimer();
        QCOMPARE(b.form->OutputErrorLabel->text(), QString("No output port selected"));
        QCOMPARE(failed.size(), 2); // one for each sampling sensor
        QCOMPARE(written.size(), 0);
        QVERIFY(services::RegistryValues().value(services::RegistryValues::Flag::EnableResultsOutput, false));
    }

    // Over a pseudo-terminal: a line for every sampling sensor, exactly as the display expects
    // it, also when the first record is not sampling; nothing more without a stamp change.
    void outputWritesOneLinePerSamplingSensor()
    {
        PseudoTerminal display;
        QVERIFY(display.isValid());
        Board b;
        b.addDemoSensors();
        QVERIFY(putScan(b.data.store(), "10000aV", {{"Location", "Not sampling"}, {"Connected", true}}));
        b.ports = {{3, display.slavePath()}};
        b.open();
        // Opening the window reads nothing; rows stay empty until the first tick.
        QCOMPARE(b.form->rows().size(), 0);
        b.choice = 3;
        // The dialog stub answers 3, which the port map resolves to the pseudo-terminal.
        b.form->ChoosePortButtonClick();
        QCOMPARE(b.form->OutputPortLabel->text(), QString(":  3"));
        b.form->OutputCBClick(true);

        QSignalSpy finished(&b.form->output(), &latest::ResultsOutput::passFinished);
        b.form->RefreshTimerTimer();
        QVERIFY(b.form->output().isRunning());
        QByteArray received;
        // The condition drains the terminal on every poll, so its buffer cannot fill while the
        // pass runs, and waits up to 10 s for the pass to finish. The read after it picks up
        // anything written just before passFinished.
        QTRY_VERIFY_WITH_TIMEOUT((received += display.readAvailable(), finished.size() == 1), 10000);
        received += display.readAvailable();
        // Each line holds 19 fields: the time as dd/mm/yy hh:mm:ss, the setup handle without the
        // scan letter, the location, then eight pairs of a 16-wide channel name and its reading,
        // ended by CR LF. Only 10001a and 10004a are sampling, so 10000a, 10002a and 10003a send
        // nothing.
        const QByteArray expected =
            "13/12/26 14:05:09, 10001a, North Gate, TSP             , 11, PM10            , 12, "
            "PM2.5           , 13, PM1             , 14, Wind Speed      , 15, Wind Heading    , 16, "
            "Temperature     , 17, Humidity        , 18\r\n"
            "13/12/26 14:05:09, 10004a, School, TSP             , 41, PM10            , 42, "
            "PM2.5           , 43, PM1             , 44, Wind Speed      , 45, Wind Heading    , 46, "
            "Temperature     , 47, Humidity        , 48\r\n";
        QCOMPARE(received, expected);
        QVERIFY(b.form->OutputErrorLabel->text().isEmpty());

        // No stamp change: no pass.
        b.form->RefreshTimerTimer();
        // No stamp change means no new pass starts at all, checked at once and again after 50 ms
        // of silence on the terminal.
        QVERIFY(!b.form->output().isRunning());
        QTest::qWait(50);
        QVERIFY(display.readAvailable().isEmpty());
    }

    // A stamp moving while a pass is out waits for it: passes never overlap.
    void passesDoNotOverlap()
    {
        PseudoTerminal display;
        QVERIFY(display.isValid());
        Board b;
        b.addDemoSensors();
        b.ports = {{3, display.slavePath()}};
        b.open();
        b.choice = 3;
        b.form->ChoosePortButtonClick();
        b.form->OutputCBClick(true);
        QSignalSpy started(&b.form->output(), &latest::ResultsOutput::passStarted);
        QSignalSpy finished(&b.form->output(), &latest::ResultsOutput::passFinished);
        b.form->RefreshTimerTimer();
        // Three stamp moves while the first pass is still out start nothing new, so started stays
        // at 1.
        for (int i = 0; i < 3; ++i) {
            b.moveStamp();
            b.form->RefreshTimerTimer();
        }
        QCOMPARE(started.size(), 1);
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += display.readAvailable(), finished.size() == 2), 10000);
        received += display.readAvailable();
        // Two passes of two whole lines each: the first and the newest of the waiting ones.
        QCOMPARE(started.size(), 2);
        QCOMPARE(received.count("\r\n"), 4);
        // The second pass carries the newest data, ending with 10004a's last reading, 48.
        QVERIFY(received.endsWith("48\r\n"));
    }

    void outputPortFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("held by another program") << "held"
                                                 << "Output port is busy";
        QTest::newRow("device missing") << "missing"
                                        << "Problem with output port";
        QTest::newRow("number not mapped") << "unmapped"
                                           << "Couldn't open output port";
    }
    // The fault is set up after the port is chosen, because choosing a held or missing port is
    // refused with its own messages. "held" keeps the device open through PortHolder, "missing"
    // maps 3 to a path that does not exist, and "unmapped" drops the mapping. The message appears
    // in OutputErrorLabel once the pass finishes.
    void outputPortFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        PseudoTerminal display;
        QVERIFY(display.isValid());
        test::PortHolder holder;
        Board b;
        b.addDemoSensors();
        b.ports = {{3, display.slavePath()}};
        b.open();
        b.choice = 3;
        b.form->ChoosePortButtonClick();
        if (kind == u"held")
            QVERIFY(holder.hold(display.slavePath()));
        else if (kind == u"missing")
            b.ports = {{3, "/nonexistent/nimbal-display"}};
        else
            b.ports.clear();
        b.form->OutputCBClick(true);
        QSignalSpy finished(&b.form->output(), &latest::ResultsOutput::passFinished);
        b.form->RefreshTimerTimer();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(b.form->OutputErrorLabel->text(), message);
    }

    void choosingThePort_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("port");
        QTest::newRow("cancelled") << "cancel"
                                   << "No port selected. Left setting unchanged." << 2;
        QTest::newRow("held by another program") << "held"
                                                 << "Port already open. Left setting unchanged" << 2;
        QTest::newRow("device missing") << "missing"
                                        << "Problem with selected port. Left setting unchanged" << 2;
        QTest::newRow("free port") << "free"
                                   << "" << 3;
    }
    void choosingThePort()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, port);
        PseudoTerminal first;
        PseudoTerminal second;
        QVERIFY(first.isValid() && second.isValid());
        test::PortHolder holder;
        // Port 2 is stored before open. A refused choice leaves 2 in the form, the label and the
        // registry, with a single prompter message; a free port is stored and clears the earlier
        // error text.
        services::RegistryValues().setValue(services::RegistryValues::Number::ResultsOutputPort, 2);
        Board b;
        b.ports = {{2, first.slavePath()}, {3, second.slavePath()}, {4, "/nonexistent/nimbal-display"}};
        b.open();
        QCOMPARE(b.form->OutputPortLabel->text(), QString(":  2"));
        // Preset error text that only a successful choice is expected to clear.
        b.form->OutputErrorLabel->setText("Output port is busy");
        if (kind == u"cancel")
            b.choice.reset();
        else if (kind == u"held") {
            QVERIFY(holder.hold(second.slavePath()));
            b.choice = 3;
        } else if (kind == u"missing")
            b.choice = 4;
        else
            b.choice = 3;
        b.form->ChoosePortButtonClick();
        QCOMPARE(b.dialogs, 1);
        QCOMPARE(b.form->outputPort(), port);
        QCOMPARE(b.form->OutputPortLabel->text(), QStringLiteral(":  %1").arg(port));
        QCOMPARE(services::RegistryValues().value(services::RegistryValues::Number::ResultsOutputPort, 0), port);
        if (message.isEmpty()) {
            QVERIFY(b.prompter.texts().isEmpty());
            QVERIFY(b.form->OutputErrorLabel->text().isEmpty());
        } else {
            QCOMPARE(b.prompter.texts(), QStringList{message});
        }
    }

    // The flag and port stored before open are read at start. Clicking the checkbox off then
    // clears the stored flag and the error label.
    void settingsReadAtStart()
    {
        services::RegistryValues registry;
        registry.setValue(services::RegistryValues::Flag::EnableResultsOutput, true);
        registry.setValue(services::RegistryValues::Number::ResultsOutputPort, 7);
        Board b;
        b.open();
        QVERIFY(b.form->OutputCB->isChecked());
        QCOMPARE(b.form->OutputPortLabel->text(), QString(":  7"));
        b.form->OutputErrorLabel->setText("x");
        b.form->OutputCB->click();
        QVERIFY(!registry.value(services::RegistryValues::Flag::EnableResultsOutput, true));
        QVERIFY(b.form->OutputErrorLabel->text().isEmpty());
    }
};

QTEST_MAIN(TestLatestBoard)
#include "tst_latest_board.moc"
