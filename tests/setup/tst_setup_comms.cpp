// The setup panel with the real comms window and engine against nimbal-sim on a pseudo-terminal:
// a port that answers opens comms and docks the comms window, a held one does not, and the
// connected sensors sample until a reading shows in the comms window.
#include "comms/commsfactory.h"
#include "comms/telemetryform.h"
#include "engine/telemetryengine.h"
#include "links/tcplink.h"
#include "scriptedprompter.h"
#include "setup/aboutform.h"
#include "setup/demodriver.h"
#include "setup/lookupsensors.h"
#include "setup/setuppanel.h"
#include "shell/controlpanelform.h"
#include "simprocess.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "usersettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace nimbal;
using setup::TAboutForm;

namespace {

constexpr int kSimPort = 7;

struct Fixture
{
    test::TestDataFolder data;
    QTemporaryDir config;
    test::ScriptedPrompter prompter;
    std::unique_ptr<shell::TControlPanelForm> window;
    TAboutForm *form = nullptr;

    explicit Fixture(const QString &simPath, bool internetAvailable = false)
    {
        TAboutForm::Options options;
        options.internetAvailable = internetAvailable;
        options.portMap = [simPath] { return links::PortMap({{kSimPort, simPath}}, {}); };
        options.autoStart = setup::AutoStartEntry(config.path());
        options.housekeepingInterval = std::chrono::milliseconds(1500);
        options.commsFactory = comms::commsFactory(data.store());
        shell::PanelBuilders builders;
        builders.setupPanel = setup::setupPanelBuilder(data.store(), options);
        window = std::make_unique<shell::TControlPanelForm>(data.folder(), store::SettingsList::defaults(), prompter,
                                                            std::move(builders));
        form = window->findChild<TAboutForm *>();
        window->show();
    }
    ~Fixture()
    {
        if (window && window->commsOpen()) {
            prompter.answerQuestion(true);
            form->DisconButtonClick();
        }
        window.reset();
    }
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    comms::TTelemetryForm *telemetry() const
    {
        auto *session = dynamic_cast<comms::TelemetrySession *>(form->commsSession());
        return session ? &session->form() : nullptr;
    }
    void openSimPort()
    {
        form->CheckPortButtonClick();
        form->PortsRGClick(0);
        form->LinkRGClick(1);
    }
};

} // namespace

class TestSetupComms : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_userConfig;

private slots:
    void initTestCase()
    {
        QVERIFY(m_userConfig.isValid());
        test::redirectUserSettings(m_userConfig.path());
        QSettings(QSettings::UserScope, "Corvane", "Nimbal").setValue("LookForDevices", false);
    }

    void answeringPortOpensAndDocksComms()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        Fixture f(sim.ptyPath());
        f.openSimPort();
        QVERIFY(f.window->commsOpen());
        QCOMPARE(f.child<QLabel>("ConnLabel")->text(), QString("Comms open"));
        comms::TTelemetryForm *telemetry = f.telemetry();
        QVERIFY(telemetry);
        QVERIFY(f.child("CommsContainerPanel")->isAncestorOf(telemetry->CommsAllPanel));
        QVERIFY(f.child("NoInstrumentLabel")->isHidden());

        // Disconnect asks the comms window's question; No keeps comms open.
        f.prompter.answerQuestion(false);
        f.form->DisconButtonClick();
        QCOMPARE(f.prompter.texts().constLast(), QString("Do you really want to end sensor communications"));
        QVERIFY(f.window->commsOpen());
        f.prompter.answerQuestion(true);
        f.form->DisconButtonClick();
        QVERIFY(!f.window->commsOpen());
        QVERIFY(!f.telemetry());
        QVERIFY(!f.window->findChild<QWidget *>("CommsAllPanel"));
        QVERIFY(!f.child("NoInstrumentLabel")->isHidden());
    }

    void heldPortShowsCouldntOpen()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QSerialPort holder;
        holder.setPortName(sim.ptyPath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        Fixture f(sim.ptyPath());
        f.openSimPort();
        QVERIFY(!f.window->commsOpen());
        QVERIFY(!f.telemetry());
        QCOMPARE(f.child<QLabel>("ConnLabel")->text(), QString("Couldn't open comms"));
    }

    // Setup panel -> comms window -> Connect -> Start All, until a reading shows.
    void connectedSensorsSampleUntilAReadingShows()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        Fixture f(sim.ptyPath());
        QCOMPARE(setup::addSensor(f.data.store(), "10001", "Dust").outcome, setup::AddSensorResult::Outcome::Added);
        f.form->ControlsUpdate(false, false, false);
        setup::DemoDriver driver(*f.form, f.data.store(), {"10001a"});
        QSignalSpy started(&driver, &setup::DemoDriver::samplingStarted);
        f.openSimPort();
        QVERIFY(f.window->commsOpen());
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 60000);

        comms::TTelemetryForm *telemetry = f.telemetry();
        QVERIFY(telemetry);
        telemetry->showSensorWithHandle("10001a");
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry->ResultsPanel->isHidden(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry->LParamDBE[0]->text().trimmed().isEmpty(), 30000);
    }

    // "Use internet" opens the comms window in internet mode: the host and port edits show, the
    // engine talks over the TCP link, and a sensor whose host and port are typed into those edits
    // connects when Enter is pressed in them.
    void useInternetOpensInternetMode()
    {
        test::SimProcess sim;
        QVERIFY2(sim.startTcp(1), qPrintable(sim.error()));
        Fixture f(QString(), true);
        QCOMPARE(setup::addSensor(f.data.store(), "10001", "Dust").outcome, setup::AddSensorResult::Outcome::Added);
        f.form->ControlsUpdate(false, false, false);
        auto *internet = f.child<QCheckBox>("InternetCB");
        QVERIFY(internet->isEnabled());
        f.form->InternetCBClick(true);
        QVERIFY(f.window->commsOpen());
        QCOMPARE(f.window->settingsList().line(store::SettingsList::kPortLine), QString("-2"));
        QCOMPARE(f.child<QLabel>("ConnLabel")->text(), QString("Comms open"));
        comms::TTelemetryForm *telemetry = f.telemetry();
        QVERIFY(telemetry);
        QVERIFY(qobject_cast<links::TcpLink *>(telemetry->engine().link()));
        QVERIFY(telemetry->IPPanel->isVisibleTo(telemetry->CommsAllPanel));
        QCOMPARE(telemetry->BaudLabel->text(), QString("  Internet  "));

        telemetry->showSensorWithHandle("10001a");
        QVERIFY(telemetry->IPHostDBEdit->isEnabled());
        // The edits take the focus only where the operator sees them: the Comms tab, shown.
        f.child<QTabWidget>("PageControl1")->setCurrentWidget(f.child("CommsTab"));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        telemetry->IPHostDBEdit->setFocus();
        QTRY_VERIFY(telemetry->IPHostDBEdit->hasFocus());
        QTRY_VERIFY(telemetry->ConnectButton->isDefault());
        telemetry->IPHostDBEdit->setText(QString("http://127.0.0.1:%1/").arg(sim.basePort()));
        QTest::keyClick(telemetry->IPHostDBEdit, Qt::Key_Return);
        // Connect cut the host down and took the port from it; the sensor answers over TCP.
        QCOMPARE(telemetry->IPHostDBEdit->text(), QString("127.0.0.1"));
        QCOMPARE(telemetry->IPPortDBEdit->text(), QString::number(sim.basePort()));
        QTRY_VERIFY_WITH_TIMEOUT(telemetry->ConnectedDBCB->isChecked(), 30000);
        QVERIFY(telemetry->TraceMemo->toPlainText().contains(":10001"));
        // With a live record the edits are locked and Connect is no longer the default.
        QVERIFY(!telemetry->IPHostDBEdit->isEnabled());
        QVERIFY(!telemetry->ConnectButton->isDefault());

        // Unticking closes internet comms without asking.
        const qsizetype asked = f.prompter.texts().size();
        f.form->InternetCBClick(false);
        QVERIFY(!f.window->commsOpen());
        QCOMPARE(f.prompter.texts().size(), asked);
    }
};

QTEST_MAIN(TestSetupComms)
#include "tst_setup_comms.moc"
