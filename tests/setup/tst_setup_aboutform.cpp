// The connection setup panel: docking, the port list, opening and closing comms, sensors, the
// auto-dial mode, "Start on boot", the start-up flow.
#include "pseudoterminal.h"
#include "scriptedprompter.h"
#include "services/registryvalues.h"
#include "setup/aboutform.h"
#include "setup/lookupsensors.h"
#include "setup/setuppanel.h"
#include "shell/controlpanelform.h"
#include "simprocess.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "usersettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace nimbal;
using setup::TAboutForm;

namespace {

// Stands in for the comms window: a panel to dock and a close that may refuse.
class FakeSession : public setup::CommsSession
{
public:
    explicit FakeSession(int *closes)
        : m_closes(closes)
    {
        m_home = std::make_unique<QWidget>();
        m_panel = new QWidget(m_home.get());
        m_panel->setObjectName("CommsAllPanel");
    }
    QWidget *commsPanel() override { return m_panel; }
    QWidget *home() override { return m_home.get(); }
    // These record what the form asks of the session, so a test can check it, for example the
    // sensor shown after a device search picked the port.
    void showSensor(const QString &prefix) override { shown = prefix; }
    void connectSensor(const QString &prefix) override { connected << prefix; }
    void startAll() override { ++startAlls; }
    // Counts every close attempt. With refuse set, it fills error when one is passed and returns
    // false, which the form must treat as comms still open.
    bool close(CloseError *error) override
    {
        ++*m_closes;
        if (refuse && error)
            *error = {"EAccessViolation", "refused"};
        return !refuse;
    }
    QString shown;
    QStringList connected;
    int startAlls = 0;
    bool refuse = false;

private:
    std::unique_ptr<QWidget> m_home;
    QWidget *m_panel = nullptr;
    int *m_closes;
};

// Builds a main window whose setup panel uses a scripted prompter, a temporary autostart folder
// and a factory that hands out FakeSessions. The form's callbacks write into opens, lastRequest
// and session, so tests read those members directly.
struct Fixture
{
    test::TestDataFolder data;
    QTemporaryDir config;
    test::ScriptedPrompter prompter;
    std::unique_ptr<shell::TControlPanelForm> window;
    TAboutForm *form = nullptr;
    QMap<int, QString> explicitPorts;
    // The default system port path names no real device, so a device search marks COM 1 busy.
    QStringList systemPorts{"/dev/ttyNIMBALTEST0"};
    int opens = 0;
    int closes = 0;
    FakeSession *session = nullptr;
    setup::CommsOpenRequest lastRequest;

    // prepareData runs before the window is built, so the form meets whatever state it leaves in
    // the data folder. adjust runs after the defaults are set, so a test can replace any option.
    explicit Fixture(QMap<int, QString> ports = {}, std::function<void(TAboutForm::Options &)> adjust = {},
                     const std::function<void(test::TestDataFolder &)> &prepareData = {})
        : explicitPorts(std::move(ports))
    {
        if (prepareData)
            prepareData(data);
        TAboutForm::Options options;
        // The lambda reads explicitPorts and systemPorts each time a port check runs, not when the
        // fixture is built, so a test may change them before Check Ports.
        options.portMap = [this] { return links::PortMap(explicitPorts, systemPorts); };
        options.autoStart = setup::AutoStartEntry(config.path());
        options.programPath = "/opt/nimbal/bin/nimbal";
        // A 1 ms delay lets the connect-on-start step finish within the tests' short waits.
        options.connectOnStartDelay = std::chrono::milliseconds(1);
        // Each open is counted and its request kept. The form receives the session through the
        // unique_ptr, and session is a plain pointer to it.
        options.commsFactory = [this](shell::TControlPanelForm &,
                                      const setup::CommsOpenRequest &request) -> std::unique_ptr<setup::CommsSession> {
            ++opens;
            lastRequest = request;
            auto s = std::make_unique<FakeSession>(&closes);
            session = s.get();
            return s;
        };
        if (adjust)
            adjust(options);
        shell::PanelBuilders builders;
        builders.setupPanel = setup::setupPanelBuilder(data.store(), options);
        // The window is built after the options are complete. findChild then finds the form that
        // the setup panel builder created inside it.
        window = std::make_unique<shell::TControlPanelForm>(data.folder(), store::SettingsList::defaults(), prompter,
                                                            std::move(builders));
        form = window->findChild<TAboutForm *>();
        window->resize(1280, 800);
        window->show();
    }
    ~Fixture()
    {
        window.reset(); // the form and its cursors go before the store
    }
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QStringList portItems() const
    {
        QStringList items;
        auto *list = child<QListWidget>("PortsList");
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // Maps a port number to its index in the form's replies, which the tests use as the row in
    // PortsList; returns -1 when the port was not listed.
    int rowOfPort(int port) const
    {
        const auto &replies = form->portsReplies();
        for (int i = 0; i < replies.size(); ++i) {
            if (replies.at(i).port == port)
                return i;
        }
        return -1;
    }
    QString status() const { return child<QLabel>("ConnLabel")->text(); }
    store::SettingsList &settings() const { return window->settingsList(); }
    // Reads one field of a sensor record through a fresh cursor on the lookup table. "<missing>"
    // stands both for a table that will not open and for a handle with no record, so a deletion or
    // a refused addition can be checked with one string.
    QString lookupText(const QString &handle, const QString &field)
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        if (!lookup.open() || !lookup.findKey(handle))
            return QStringLiteral("<missing>");
        return lookup.text(field);
    }
};

// Empties the same user-scope store the form reads its remembered choices from, so each test
// starts with every choice at its default.
void clearUserSettings()
{
    QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
    settings.clear();
    settings.sync();
}

} // namespace

class TestSetupAboutForm : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_userConfig;

private slots:
    // The user store is moved into a temporary folder before any test, so clearing it in init
    // never touches real settings.
    void initTestCase()
    {
        QVERIFY(m_userConfig.isValid());
        test::redirectUserSettings(m_userConfig.path());
    }
    void init() { clearUserSettings(); }

    void panelsAreDockedWithTheirControls()
    {
        Fixture f;
        QVERIFY(f.form);
        QVERIFY(f.child("SetupBottomPanel")->isAncestorOf(f.form->GeneralPanel));
        QVERIFY(f.child("SetupBottomPanel")->isAncestorOf(f.form->SensorsPanel));
        QVERIFY(f.child("SetupTopPanel")->isAncestorOf(f.form->ModemPanel));
        QVERIFY(f.form->ModemPanel->isHidden());
        // The placeholder label must be gone once the setup panel is docked; the search covers
        // direct children only.
        QVERIFY(!f.window->findChild<QLabel *>("PlaceholderLabel", Qt::FindDirectChildrenOnly));

        const struct
        {
            const char *name, *text, *hint;
        } controls[] = {
            {"CheckPortButton", "Check Ports", nullptr},
            {"LookInstCB", "Look for devices", nullptr},
            {"ReconButton", "Reconnect", "Reconnect on same port"},
            {"DisconButton", "Disconnect", nullptr},
            {"InternetCB", "Use internet",
             "Use internet connected instruments instead of instruments on COM ports or modems"},
            {"ModemPromptCB", "Prompt for modem", "Ask for modem device if none is found"},
            {"StartupConnectCB", "Connect on start", "When starting Nimbal, connect and resume any online sampling"},
            {"StartOnBootCB", "Start on boot", "Start Nimbal when the computer boots up"},
            {"AdvanButton", "Modem Settings", nullptr},
            {"Panel2", "x", "Close advanced settings"},
            {"SaveSettingsButton", "Save Settings", nullptr},
            {"SelModemButton", "Select modem", nullptr},
            {"SetModemButton", "Set up modem", nullptr},
            {"AddSensorButton", "+ Add", nullptr},
            {"ADOffRB", "Autodial off (direct, internet or manual dial)", nullptr},
            {"ADPCLinkRB", "PC Link (9600 bps)", nullptr},
            {"ADTelemetryRB", "Telemetry (1200 bps)", nullptr},
            {"LinkTelemetryRB", "Telemetry (1200)", nullptr},
            {"LinkPCLinkRB", "PC Link (9600)", nullptr},
        };
        // Each control is found by object name and cast to a button. The hint is checked as a
        // prefix, so a longer tooltip still passes.
        for (const auto &c : controls) {
            auto *button = f.child<QAbstractButton>(c.name);
            QVERIFY2(button, c.name);
            QCOMPARE(button->text(), QString(c.text));
            if (c.hint)
                QVERIFY2(button->toolTip().startsWith(QString(c.hint)), c.name);
        }
        QCOMPARE(f.child<QGroupBox>("LinkRG")->title(), QString("Connection"));
        QCOMPARE(f.child<QGroupBox>("LinkRG")->toolTip(), QString("Connection speed"));
        QCOMPARE(f.child<QGroupBox>("PortsRG")->toolTip(), QString("Choose a connection"));
        QCOMPARE(f.child<QLabel>("NoComLabel")->text(), QString("No COM ports active"));
        QCOMPARE(f.child<QLineEdit>("PhoneDBE")->toolTip(), QString("Autodial phone number for this sensor"));
        QCOMPARE(f.child<QLabel>("ModemLabel")->text(), QString("No Modem"));
        QVERIFY(f.child("PhoneModeDBRG"));
        QCOMPARE(f.child<QTimer>("StartupTimer")->interval(), 500);
        QCOMPARE(f.child<QTimer>("LabelVisTimer")->interval(), 3000);
        // Without the TCP link, internet mode is not offered.
        QVERIFY(!f.child("InternetCB")->isEnabled());
        QCOMPARE(f.status(), QString("Comms closed"));
    }

    // Values stored before the form is built show at once. A box with no stored value takes its
    // default. Clicking a box writes the new value straight to the store, with no save step.
    void rememberedChoices()
    {
        {
            QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
            settings.setValue("LookForDevices", false);
            settings.setValue("StartupConnect", true);
        }
        Fixture f;
        QVERIFY(!f.child<QCheckBox>("LookInstCB")->isChecked());
        QVERIFY(f.child<QCheckBox>("ModemPromptCB")->isChecked()); // default when missing
        QVERIFY(f.child<QCheckBox>("StartupConnectCB")->isChecked());
        f.child<QCheckBox>("ModemPromptCB")->click();
        QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
        QCOMPARE(settings.value("PromptForModem").toBool(), false);
    }

    void portListShowsExplicitAndSystemPorts()
    {
        Fixture f({{7, "/dev/pts/nimbal-test"}});
        // With device search off, Check Ports fills the list at once, and the assertions follow
        // without waiting.
        f.child<QCheckBox>("LookInstCB")->setChecked(false);
        f.form->CheckPortButtonClick();
        // System ports are numbered from 1, while an explicit port keeps its own number, 7 here.
        // Each item's tooltip is the device path.
        QCOMPARE(f.portItems(), QStringList({" COM 1", " COM 7"}));
        QCOMPARE(f.child<QGroupBox>("PortsRG")->title(), QString("Ports"));
        QCOMPARE(f.child<QPushButton>("CheckPortButton")->text(), QString("Recheck Ports"));
        QVERIFY(f.child("NoComLabel")->isHidden());
        QVERIFY(!f.child("LinkRG")->isEnabled()); // no port chosen yet
        QCOMPARE(f.child<QListWidget>("PortsList")->item(1)->toolTip(), QString("/dev/pts/nimbal-test"));
    }

    void defaultPortMapReadsUserEntriesAndTheSystem()
    {
        {
            QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
            settings.setValue("SerialPorts/42", "/dev/pts/nimbal-explicit");
        }
        // A null portMap makes the form build its own map from the SerialPorts/<number> entries in
        // the user store and the system's port locations. The expected list is built the same way,
        // so the test holds whatever ports this machine has.
        Fixture f({}, [](TAboutForm::Options &o) { o.portMap = nullptr; });
        f.child<QCheckBox>("LookInstCB")->setChecked(false);
        f.form->CheckPortButtonClick();
        const links::PortMap expected = links::PortMap({{42, "/dev/pts/nimbal-explicit"}},
                                                       links::PortMap::systemPortLocations());
        QStringList items;
        for (int port : expected.portNumbers())
            items << QStringLiteral(" COM %1").arg(port);
        QCOMPARE(f.portItems(), items);
        QVERIFY(items.contains(" COM 42"));
    }

    void noPortsShowsNoComLabel()
    {
        Fixture f;
        // Clearing the fixture's list after construction still takes effect, because the port map
        // reads it at each check.
        f.systemPorts.clear();
        f.form->CheckPortButtonClick();
        QVERIFY(f.portItems().isEmpty());
        QVERIFY(!f.child("NoComLabel")->isHidden());
    }

    // The device search listens on the ports from the event loop; the port controls stay
    // disabled until the list is filled.
    void deviceSearchMarksBusyPorts()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        // Port 3 is a pseudo-terminal that stays silent and port 4 does not exist. A 5 ms probe
        // tick keeps the search short.
        Fixture f({{3, pty.slavePath()}, {4, "/nonexistent/nimbal-port"}},
                  [](TAboutForm::Options &o) { o.probeTick = std::chrono::milliseconds(5); });
        QVERIFY(setup::addSensor(f.data.store(), "10001", "Dust").outcome == setup::AddSensorResult::Outcome::Added);
        // A sensor added straight to the store is seen by the form only after ControlsUpdate.
        f.form->ControlsUpdate(false, false, false); // re-reads the lookup table
        QVERIFY(f.child<QCheckBox>("LookInstCB")->isChecked());
        QSignalSpy done(f.form, &TAboutForm::portCheckFinished);
        f.form->CheckPortButtonClick();
        QVERIFY(f.form->checkingPorts());
        QCOMPARE(f.child<QGroupBox>("PortsRG")->title(), QString("Checking Ports..."));
        for (const char *name : {"PortsRG", "LinkRG", "CheckPortButton", "LookInstCB"})
            QVERIFY2(!f.child(name)->isEnabled(), name);
        // A second click while the search runs starts nothing new.
        f.form->CheckPortButtonClick();
        // A done.size() of 1 shows that the second click started no search of its own.
        QVERIFY(done.wait(10000));
        QCOMPARE(done.size(), 1);
        QVERIFY(!f.form->checkingPorts());
        QCOMPARE(f.child<QGroupBox>("PortsRG")->title(), QString("Ports && Devices"));
        // The fixture's system port does not exist either.
        QCOMPARE(f.portItems(), (QStringList{" COM 1: busy", " COM 3", " COM 4: busy"}));
        for (const char *name : {"PortsRG", "CheckPortButton", "LookInstCB"})
            QVERIFY2(f.child(name)->isEnabled(), name);
        // The silent port heard the identify frame of the sensor (never of the null sensor).
        QCOMPARE(pty.readAvailable(), QByteArray("!10001E37\r"));
    }

    // nimbal-sim answers on its port: the list names the sensor at PC Link speed, and choosing
    // the port connects at once, on the sensor it found.
    void deviceSearchFindsTheSimulator()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        PseudoTerminal silent;
        QVERIFY(silent.isValid());
        // Port 5 is the simulator's terminal and port 6 a silent one.
        Fixture f({{5, sim.ptyPath()}, {6, silent.slavePath()}});
        QVERIFY(setup::addSensor(f.data.store(), "10002", "Dust").outcome == setup::AddSensorResult::Outcome::Added);
        f.form->ControlsUpdate(false, false, false);
        QSignalSpy done(f.form, &TAboutForm::portCheckFinished);
        f.form->CheckPortButtonClick();
        QVERIFY(done.wait(10000));
        // The answering port is listed with the sensor it found and the speed name. Its reply
        // holds port 5, 9600 and the address 10002.
        QCOMPARE(f.portItems(), (QStringList{" COM 1: busy", " COM 5:  10002 PC Link", " COM 6"}));
        QCOMPARE(f.form->portsReplies().at(1), (setup::TPortReply{5, 9600, true, "10002"}));

        f.child<QListWidget>("PortsList")->setCurrentRow(f.rowOfPort(5));
        QCOMPARE(f.opens, 1);
        QVERIFY(f.window->commsOpen());
        QVERIFY(f.child<QRadioButton>("LinkPCLinkRB")->isChecked());
        QCOMPARE(f.settings().line(2), QString("1"));
        QCOMPARE(f.settings().line(3), QString("5"));
        QCOMPARE(f.session->shown, QString("10002"));
    }

    void choosingAPortThatOpensDocksComms()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        Fixture f({{7, pty.slavePath()}});
        f.form->CheckPortButtonClick();
        const int row = f.rowOfPort(7);
        QVERIFY(row >= 0);
        // The silent port's row enables the speed choice but opens nothing until a speed is
        // clicked.
        f.child<QListWidget>("PortsList")->setCurrentRow(row);
        QVERIFY(f.child("LinkRG")->isEnabled()); // a silent port waits for the speed
        QCOMPARE(f.opens, 0);
        f.child<QRadioButton>("LinkPCLinkRB")->click();

        QCOMPARE(f.opens, 1);
        QVERIFY(f.window->commsOpen());
        QVERIFY(f.form->commsWindowOpen());
        QCOMPARE(f.settings().line(3), QString("7"));
        QCOMPARE(f.settings().line(2), QString("1"));
        // The request carries the port map, so the session can find the device path of port 7.
        QCOMPARE(f.lastRequest.ports.devicePath(7), pty.slavePath());
        QVERIFY(!f.lastRequest.internet);
        // Open comms docks the session's panel into the container and locks the port, sensor and
        // modem controls until comms close.
        QVERIFY(f.child("CommsContainerPanel")->isAncestorOf(f.session->commsPanel()));
        QVERIFY(f.child("NoInstrumentLabel")->isHidden());
        QCOMPARE(f.status(), QString("Comms open"));
        QVERIFY(!f.child("DisconButton")->isHidden());
        QVERIFY(f.child("ReconButton")->isHidden());
        QVERIFY(!f.child("PortsRG")->isEnabled());
        QVERIFY(!f.child("SensorGrid")->isEnabled());
        QVERIFY(!f.child("SensorsCoverLabel")->isHidden());
        QVERIFY(f.child("AddSensorButton")->isHidden());
        QVERIFY(!f.child("AdvanButton")->isEnabled());

        // Disconnect: the comms window closes and is freed.
        f.child<QPushButton>("DisconButton")->click();
        QCOMPARE(f.closes, 1);
        QVERIFY(!f.window->commsOpen());
        QVERIFY(!f.form->commsWindowOpen());
        QVERIFY(!f.child("NoInstrumentLabel")->isHidden());
        // After the disconnect the session's panel is no longer in the window.
        QVERIFY(!f.window->findChild<QWidget *>("CommsAllPanel"));
        QCOMPARE(f.status(), QString("Comms closed"));
        QVERIFY(!f.child("ReconButton")->isHidden()); // port and speed still chosen
        QVERIFY(f.child("AddSensorButton")->isVisibleTo(f.window.get()));

        // Reconnect: the same port and speed again.
        f.child<QPushButton>("ReconButton")->click();
        // Reconnect goes through the factory again, so opens reaches 2.
        QCOMPARE(f.opens, 2);
        QVERIFY(f.window->commsOpen());
    }

    void refusedCloseKeepsCommsOpen()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        Fixture f({{7, pty.slavePath()}});
        f.form->CheckPortButtonClick();
        f.form->PortsRGClick(f.rowOfPort(7));
        f.form->LinkRGClick(0);
        QVERIFY(f.window->commsOpen());
        QCOMPARE(f.settings().line(2), QString("0"));
        f.session->refuse = true;
        // A refused close leaves comms open and the status unchanged.
        f.form->DisconButtonClick();
        QVERIFY(f.window->commsOpen());
        QVERIFY(f.form->commsWindowOpen());
        QCOMPARE(f.status(), QString("Comms open"));
        // The main window's close goes through the same request and stays open.
        QVERIFY(!f.window->close());
        f.session->refuse = false;
        // Once the session allows it, closing the window also closes comms.
        QVERIFY(f.window->close());
        QVERIFY(!f.window->commsOpen());
    }

    void portThatCannotOpen_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("path that cannot be opened") << false;
        QTest::newRow("held by another program") << true;
    }
    void portThatCannotOpen()
    {
        QFETCH(bool, held);
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        QSerialPort holder;
        QString path = "/nonexistent/nimbal-port";
        // In the held case this test opens the pseudo-terminal first. Where the system still lets
        // a second QSerialPort open it, the case cannot be set up and is skipped.
        if (held) {
            path = pty.slavePath();
            holder.setPortName(path);
            QVERIFY(holder.open(QIODevice::ReadWrite));
            QSerialPort second;
            second.setPortName(path);
            if (second.open(QIODevice::ReadWrite))
                QSKIP("this system lets a second program open a held port");
        }
        Fixture f({{5, path}});
        f.child<QCheckBox>("LookInstCB")->setChecked(false);
        f.form->CheckPortButtonClick();
        f.form->PortsRGClick(f.rowOfPort(5));
        f.child<QRadioButton>("LinkTelemetryRB")->click();
        QCOMPARE(f.opens, 0);
        QVERIFY(!f.window->commsOpen());
        QCOMPARE(f.status(), QString("Couldn't open comms"));
        QVERIFY(f.settings().line(3) != "5");
        QVERIFY(!f.child("NoInstrumentLabel")->isHidden());
    }

    void failingFactoryShowsCouldntOpen()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        Fixture f({{7, pty.slavePath()}}, [](TAboutForm::Options &o) {
            // A factory that returns null counts as a failed open, with the same status as a port
            // that will not open.
            o.commsFactory = [](shell::TControlPanelForm &, const setup::CommsOpenRequest &) { return nullptr; };
        });
        f.form->CheckPortButtonClick();
        f.form->PortsRGClick(f.rowOfPort(7));
        f.form->LinkRGClick(1);
        QVERIFY(!f.window->commsOpen());
        QCOMPARE(f.status(), QString("Couldn't open comms"));
    }

    void connectOnStart_data()
    {
        QTest::addColumn<QString>("line3");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<bool>("connectOnStart");
        QTest::addColumn<bool>("opens");
        QTest::newRow("listed port, telemetry") << "7"
                                                << "0" << true << true;
        QTest::newRow("listed port, PC link") << "7"
                                              << "1" << true << true;
        QTest::newRow("port no longer there") << "9"
                                              << "1" << true << false;
        QTest::newRow("connect on start off") << "7"
                                              << "1" << false << false;
    }
    void connectOnStart()
    {
        QFETCH(QString, line3);
        QFETCH(QString, line2);
        QFETCH(bool, connectOnStart);
        QFETCH(bool, opens);
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        {
            QSettings settings(QSettings::UserScope, "Corvane", "Nimbal");
            settings.setValue("StartupConnect", connectOnStart);
            settings.setValue("LookForDevices", false);
        }
        Fixture f({{7, pty.slavePath()}});
        // The start-up timer cannot fire before the event loop runs, so these lines are in place
        // when it does. With device search off, its port check fills the replies at once.
        f.settings().setLine(3, line3);
        f.settings().setLine(2, line2);
        // The start-up timer runs the port check on its own.
        QTRY_VERIFY(!f.form->portsReplies().isEmpty());
        // A short wait lets the 1 ms connect-on-start delay pass. Port 9 is not in the list, so
        // nothing opens even with connect on start set.
        QTest::qWait(50);
        QCOMPARE(f.window->commsOpen(), opens);
        QCOMPARE(f.opens, opens ? 1 : 0);
        if (opens) {
            QCOMPARE(f.settings().line(2), line2);
            // The stored speed picks the button: "0" means telemetry and "1" means PC Link.
            QCOMPARE(f.child<QRadioButton>(line2 == "0" ? "LinkTelemetryRB" : "LinkPCLinkRB")->isChecked(), true);
        }
    }

    void addSensor()
    {
        QList<setup::NewSensor> entries;
        Fixture f({}, [&entries](TAboutForm::Options &o) {
            // Stands in for the add-sensor dialog: each call hands out the next queued entry and
            // returns nothing when the queue is empty.
            o.newSensor = [&entries](QWidget *) -> std::optional<setup::NewSensor> {
                if (entries.isEmpty())
                    return std::nullopt;
                return entries.takeFirst();
            };
        });
        auto *result = f.child<QLabel>("ResultLabel");

        entries << setup::NewSensor{"10001", "Dust monitor"};
        f.prompter.answerQuestion(true);
        f.child<QPushButton>("AddSensorButton")->click();
        // Address 10001 becomes handle 10001a with serial number 0001, and the sensor is named
        // with its serial. The grid counts two rows: the null sensor and this one.
        QCOMPARE(f.prompter.texts().constLast(), QString("Add Dust monitor 0001?"));
        QCOMPARE(result->text(), QString("Dust monitor 0001 added"));
        QVERIFY(!result->isHidden());
        QCOMPARE(f.lookupText("10001a", "Serial Number"), QString("0001"));
        QCOMPARE(f.lookupText("10001a", "SMS Period"), QString("60"));
        QCOMPARE(f.child<QTableWidget>("SensorGrid")->rowCount(), 2);

        // The same address again: the record stays as it was.
        entries << setup::NewSensor{"10001", "Other name"};
        f.prompter.answerQuestion(true);
        f.form->AddSensorButtonClick();
        // Adding an existing address reports an update under the new name, but the stored name
        // stays.
        QCOMPARE(result->text(), QString("Other name 0001 updated"));
        QCOMPARE(f.lookupText("10001a", "Sensor Name"), QString("Dust monitor"));

        // Answered No: nothing is added.
        entries << setup::NewSensor{"10002", "Dust monitor"};
        f.prompter.answerQuestion(false);
        f.form->AddSensorButtonClick();
        QCOMPARE(f.lookupText("10002a", "Sensor Name"), QString("<missing>"));

        // An address with a control character is refused with the failure box and line.
        f.prompter.clear();
        // The carriage return makes the address invalid. The grid keeps its two rows.
        entries << setup::NewSensor{"100\r3", "Bad"};
        f.prompter.answerQuestion(true);
        f.form->AddSensorButtonClick();
        QCOMPARE(f.prompter.texts().constLast(), QString("Unable to add this instrument"));
        QVERIFY(result->text().startsWith("Unable to add this instrument\nInvalidAddress\n"));
        QCOMPARE(f.child<QTableWidget>("SensorGrid")->rowCount(), 2);

        // The result line goes after three seconds.
        QVERIFY(f.child<QTimer>("LabelVisTimer")->isActive());
        // The timer's timeout is fired directly instead of waiting three seconds, and the result
        // line hides on it.
        QVERIFY(QMetaObject::invokeMethod(f.child<QTimer>("LabelVisTimer"), "timeout", Qt::DirectConnection));
        QVERIFY(result->isHidden());
    }

    void addSensorDialog_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("five digits") << "10001" << true;
        QTest::newRow("too short") << "1000" << false;
        QTest::newRow("space") << "10 01" << false;
        QTest::newRow("frame marker") << "1000!" << false;
    }
    void addSensorDialog()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        setup::TAddSensorDialog dialog;
        auto *edit = dialog.findChild<QLineEdit *>("AddressEdit");
        QVERIFY(edit);
        // The edit takes at most five characters. Only five with no space and no '!' enable OK,
        // and the note label is empty exactly when the address is accepted. The name comes back
        // trimmed.
        QCOMPARE(edit->maxLength(), 5);
        QTest::keyClicks(edit, address);
        QCOMPARE(dialog.canAccept(), accepted);
        auto *ok = dialog.findChild<QDialogButtonBox *>("Buttons")->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->isEnabled(), accepted);
        QCOMPARE(dialog.findChild<QLabel *>("AddressNoteLabel")->text().isEmpty(), accepted);
        dialog.findChild<QLineEdit *>("NameEdit")->setText("  North Gate ");
        QCOMPARE(dialog.entered().name, QString("North Gate"));
        QCOMPARE(dialog.entered().address, address);
    }

    void unreadableSensorListSaysWhy()
    {
        // An empty list would pass for a fresh installation; the panel names the file and the
        // reason instead, and the warning log has it.
        Fixture f({}, {}, [](test::TestDataFolder &data) {
            // Before the window is built, the lookup table's database is closed, its -wal and -shm
            // files are removed, and the file is overwritten with 4096 bytes that are not a table.
            // The form therefore meets an unreadable sensor list at start.
            const QString path = data.path(store::tables::Lookup);
            data.store().closeDatabase(path);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray("not a table").leftJustified(4096, '#'));
        });
        auto *cover = f.child<QLabel>("SensorsCoverLabel");
        // The cover label names the file and the reason. The grid, the add button and the autodial
        // box are disabled.
        QVERIFY(cover->isVisible());
        QVERIFY2(cover->text().startsWith(QLatin1String("The sensor list (AZ_LUKUP.DB) cannot be opened:")),
                 qPrintable(cover->text()));
        QVERIFY(!f.child("SensorGrid")->isEnabled());
        QVERIFY(!f.child("AddSensorButton")->isEnabled());
        QVERIFY(!f.child("AutodialGB")->isEnabled());
        QFile log(f.data.folder().warningLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("The sensor list (AZ_LUKUP.DB) cannot be opened"));
    }

    void deleteSensor()
    {
        Fixture f;
        QVERIFY(setup::addSensor(f.data.store(), "10005", "Dust").outcome == setup::AddSensorResult::Outcome::Added);
        f.form->ControlsUpdate(false, false, false);
        auto *result = f.child<QLabel>("ResultLabel");

        // Delete refuses the null sensor with a message and asks no question.
        QVERIFY(f.form->selectSensor("00000a"));
        QVERIFY(!f.child("ADOffRB")->isEnabled()); // the null sensor's mode is fixed
        f.form->DeleteSensorButtonClick();
        QCOMPARE(result->text(), QString("Can't delete the null sensor"));
        QVERIFY(f.prompter.asked().isEmpty());

        QVERIFY(f.form->selectSensor("10005a"));
        // Answered No, the record stays.
        f.prompter.answerQuestion(false);
        f.form->DeleteSensorButtonClick();
        QCOMPARE(f.prompter.texts().constLast(), QString("Are you sure you want to delete Dust 0005?"));
        QCOMPARE(f.lookupText("10005a", "Sensor Name"), QString("Dust"));

        f.prompter.answerQuestion(true);
        f.child<QPushButton>("DeleteSensorButton")->click();
        QCOMPARE(result->text(), QString("Sensor deleted"));
        QCOMPARE(f.lookupText("10005a", "Sensor Name"), QString("<missing>"));
        QCOMPARE(f.child<QTableWidget>("SensorGrid")->rowCount(), 1);
    }

    void autodialModeFollowsTheChoices()
    {
        Fixture f;
        QVERIFY(setup::addSensor(f.data.store(), "10006", "Dust").outcome == setup::AddSensorResult::Outcome::Added);
        f.form->ControlsUpdate(false, false, false);
        QVERIFY(f.form->selectSensor("10006a"));
        // The box title names the sensor with its serial. A new sensor starts with autodial off
        // and the speed buttons hidden.
        QCOMPARE(f.child<QGroupBox>("AutodialGB")->title(), QString("Autodial  (Dust 0006) "));
        QVERIFY(f.child<QRadioButton>("ADOffRB")->isChecked());
        QVERIFY(f.child("ADPCLinkRB")->isHidden());

        // Turning autodial on writes PC Link as the mode and shows the speed buttons and the phone
        // field.
        f.child<QRadioButton>("ADOnRB")->click();
        QCOMPARE(f.lookupText("10006a", "Mode"), QString("PC Link"));
        QCOMPARE(f.child<QRadioButton>("ADOnRB")->text(), QString("Autodial this number:"));
        QVERIFY(f.child("ADPCLinkRB")->isVisibleTo(f.window.get()));
        QVERIFY(f.child("PhoneDBE")->isVisibleTo(f.window.get()));

        f.child<QRadioButton>("ADTelemetryRB")->click();
        QCOMPARE(f.lookupText("10006a", "Mode"), QString("Telemetry"));

        auto *phone = f.child<QLineEdit>("PhoneDBE");
        phone->setText("0123456789");
        // setText does not emit editingFinished, so the signal is raised by hand to make the form
        // write the number.
        emit phone->editingFinished();
        QCOMPARE(f.lookupText("10006a", "Phone Number"), QString("0123456789"));

        // Autodial off writes Direct and hides the speed buttons again.
        f.child<QRadioButton>("ADOffRB")->click();
        QCOMPARE(f.lookupText("10006a", "Mode"), QString("Direct"));
        QVERIFY(f.child("ADTelemetryRB")->isHidden());

        // An internet sensor switched off becomes a direct one.
        {
            store::Cursor lookup(f.data.store(), store::tables::Lookup);
            QVERIFY(lookup.open() && lookup.findKey("10006a") && lookup.edit());
            // The mode is written past the form, then the sensor is selected again so the form
            // reads it.
            lookup.setValue("Mode", "Internet");
            QVERIFY(lookup.post());
        }
        QVERIFY(f.form->selectSensor("10006a"));
        QVERIFY(f.child<QRadioButton>("ADOffRB")->isChecked());
        f.child<QRadioButton>("ADOffRB")->click();
        QCOMPARE(f.lookupText("10006a", "Mode"), QString("Direct"));
    }

    void browsingFillsUpgradedRecords()
    {
        test::TestDataFolder data(false);
        QVERIFY(data.folder().ensureFolders(nullptr));
        // The table gets only the first six fields of the current definition, and one record with
        // just a handle and a serial number, so the other fields start empty.
        store::TableDef older = store::lookupTable();
        older.fields = older.fields.mid(0, 6);
        QVERIFY(data.store().createTable(store::tables::Lookup, older));
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            lookup.append();
            lookup.setValue("Sensor Handle", "00000a");
            lookup.setValue("Serial Number", "0000");
            QVERIFY(lookup.post());
        }
        test::ScriptedPrompter prompter;
        shell::PanelBuilders builders;
        QTemporaryDir config;
        TAboutForm::Options options;
        options.autoStart = setup::AutoStartEntry(config.path());
        builders.setupPanel = setup::setupPanelBuilder(data.store(), options);
        {
            // Building the window is enough for the form to fill the missing fields of the record
            // it browses. The window is scoped, so it and its cursors are gone before the check
            // opens its own cursor.
            shell::TControlPanelForm window(data.folder(), store::SettingsList::defaults(), prompter, builders);
            QVERIFY(window.findChild<TAboutForm *>());
        }
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open() && lookup.findKey("00000a"));
        QCOMPARE(lookup.text("Mode"), QString("Direct"));
        QCOMPARE(lookup.intValue("SMS Period"), 60);
        QCOMPARE(lookup.value("Contact Period").toInt(), 0);
        QVERIFY(!lookup.value("Contact Restore").isNull());
    }

    void startOnBoot()
    {
        Fixture f;
        auto *box = f.child<QCheckBox>("StartOnBootCB");
        const setup::AutoStartEntry entry(f.config.path());
        QVERIFY(!box->isChecked());

        f.prompter.answerQuestion(true);
        // Ticking asks the question with the program path from the options, and Yes writes the
        // entry.
        box->click();
        QCOMPARE(f.prompter.texts().constLast(),
                 QString("Do you want to run the following program at startup?\r\n/opt/nimbal/bin/nimbal\r\n\r\n"
                         "Your antivirus software may need you to authorize this action."));
        QVERIFY(box->isChecked());
        QVERIFY(entry.exists());

        box->click(); // unticked: the entry goes
        QVERIFY(!box->isChecked());
        QVERIFY(!entry.exists());

        f.prompter.answerQuestion(false);
        box->click(); // answered No
        QVERIFY(!box->isChecked());
        QVERIFY(!entry.exists());
    }

    void startOnBootShownAtStartWithoutRewriting()
    {
        QTemporaryDir config;
        const setup::AutoStartEntry entry(config.path());
        // An entry already points at another program path. At start the form shows the box ticked,
        // asks nothing and leaves the file as it was.
        QVERIFY(entry.enable("/somewhere/else/nimbal"));
        Fixture f({}, [&config](TAboutForm::Options &o) { o.autoStart = setup::AutoStartEntry(config.path()); });
        QVERIFY(f.child<QCheckBox>("StartOnBootCB")->isChecked());
        QVERIFY(f.prompter.asked().isEmpty());
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("/somewhere/else/nimbal"));
    }

    void startOnBootFailureShowsErrorBox()
    {
        QTemporaryDir config;
        // A plain file named autostart in the config folder blocks the entry from being written.
        // Enabling therefore fails: the box stays unticked and the error box explains.
        QFile blocker(config.path() + "/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Fixture f({}, [&config](TAboutForm::Options &o) { o.autoStart = setup::AutoStartEntry(config.path()); });
        f.prompter.answerQuestion(true);
        f.child<QCheckBox>("StartOnBootCB")->click();
        QVERIFY(!f.child<QCheckBox>("StartOnBootCB")->isChecked());
        QCOMPARE(f.prompter.texts().constLast(),
                 QString(
                     "Couldn't set Nimbal to auto-start.\r\nCheck that your antivirus has not blocked this action."));
    }

    void modemPanel()
    {
        Fixture f;
        // Opening the modem panel disables the button that opened it and the port list, until
        // Panel2 closes the panel.
        f.form->AdvanButtonClick();
        QVERIFY(!f.form->ModemPanel->isHidden());
        QVERIFY(!f.child("AdvanButton")->isEnabled());
        QVERIFY(!f.child("PortsRG")->isEnabled());
        f.prompter.answerInput(QString("/dev/ttyUSB3"));
        f.child<QPushButton>("SelModemButton")->click();
        QCOMPARE(f.settings().line(14), QString("/dev/ttyUSB3"));
        QCOMPARE(f.child<QLabel>("ModemLabel")->text(), QString("/dev/ttyUSB3"));
        QCOMPARE(f.child<QPushButton>("SelModemButton")->text(), QString("Select modem"));

        // The init string: an AT command line is kept; anything else is refused with a word.
        using Text = services::RegistryValues::Text;
        f.prompter.answerInput(QString("ATE0V1X4&D2S7=40"));
        f.child<QPushButton>("SetModemButton")->click();
        QCOMPARE(services::RegistryValues().value(Text::ModemInit, QString()), QString("ATE0V1X4&D2S7=40"));
        // An init string that holds a carriage return is refused, and the last good value stays
        // stored.
        f.prompter.answerInput(QString("ATZ\rATS0=1"));
        f.child<QPushButton>("SetModemButton")->click();
        QVERIFY(f.prompter.texts().constLast().startsWith("The init string must be one AT command line"));
        QCOMPARE(services::RegistryValues().value(Text::ModemInit, QString()), QString("ATE0V1X4&D2S7=40"));
        f.child<QPushButton>("Panel2")->click();
        QVERIFY(f.form->ModemPanel->isHidden());
        QVERIFY(f.child("AdvanButton")->isEnabled());
    }
};

QTEST_MAIN(TestSetupAboutForm)
#include "tst_setup_aboutform.moc"
