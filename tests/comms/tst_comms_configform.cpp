// The configuration editor on the offscreen platform, opened by the comms window's Config on a
// sensor whose records the test writes: what it offers, Edit and the engine's pause, the range
// checks, what Apply, Recover and Refresh write, the alert settings' rules, Test now and the
// close check, all questions answered through the scripted prompter.

#include "comms/configform.h"
#include "commswindowfixture.h"
#include "store/lookuprules.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using nimbal::test::CommsWindowFixture;

namespace {

// The sensor handle the editor is expected to open on, and the alarm block openEditor gives the
// engine for it. The live record key is this handle with a V suffix.
const QString kSensor = QStringLiteral("B0042a");
const QByteArray kBlock("0500010001000100");

// Per-test variations of the live record openEditor writes. The defaults give a sensor with the
// µg/m³ flag set that is neither sampling nor sampling offline.
struct Sensor
{
    bool flag08 = true;
    bool sampling = false;
    bool offline = false;
};

// Appends the instrument description for kSensor. It names the flags it offers and their labels,
// marks calibration factors 1 and 2 as present, and names parameters 1, 2 and 6. The viewing test
// checks the editor against exactly this set.
bool writeSetup(CommsWindowFixture &fx)
{
    store::Cursor setup(fx.data.store(), store::tables::Setup);
    if (!setup.open())
        return false;
    setup.append();
    setup.setValue(QStringLiteral("Sensor Handle"), kSensor);
    setup.setValue(QStringLiteral("Flag 00"), QStringLiteral("Total Particles"));
    setup.setValue(QStringLiteral("Flag 01"), QStringLiteral("PM10"));
    setup.setValue(QStringLiteral("Flag 08"), QStringLiteral("ug/m3 units"));
    setup.setValue(QStringLiteral("Flag 0C"), QStringLiteral("Alarm output"));
    setup.setValue(QStringLiteral("CalFac 1"), true);
    setup.setValue(QStringLiteral("CalFac 2"), true);
    setup.setValue(QStringLiteral("Param 1"), QStringLiteral("Total Particles"));
    setup.setValue(QStringLiteral("Param 2"), QStringLiteral("PM10"));
    setup.setValue(QStringLiteral("Param 6"), QStringLiteral("Wind Heading"));
    return setup.post();
}

// Opens the editor on a connected sensor at rest, its alarm block read, past the fetching wait.
comms::TConfigForm *openEditor(CommsWindowFixture &fx, const Sensor &s = {})
{
    // Any failed step returns nullptr, so each test's QVERIFY(editor) also catches a fixture or
    // store that could not be set up.
    if (!fx.opened || !writeSetup(fx))
        return nullptr;
    if (!fx.writeLive({{QStringLiteral("Connected"), true},
                       {QStringLiteral("Connect Step"), 49},
                       {QStringLiteral("TimeStep"), 15},
                       {QStringLiteral("Location"), QStringLiteral("Quarry gate")},
                       {QStringLiteral("Other Bits"), QStringLiteral("0A1234567890F0F1")},
                       {QStringLiteral("Calibration 1"), 1.0},
                       {QStringLiteral("Calibration 2"), 0.5},
                       {QStringLiteral("FLAG00"), true},
                       {QStringLiteral("FLAG08"), s.flag08},
                       {QStringLiteral("FLAG0C"), true},
                       {QStringLiteral("Sampling"), s.sampling},
                       {QStringLiteral("CONTROL4"), s.offline}}))
        return nullptr;
    // With the reload box unticked and the alarm block already held, Config asks for no reload and
    // the record stays at step 49, as configReload shows.
    fx.form->ReloadConfigCB->setChecked(false);
    fx.form->engine().setAlarmBlock(kSensor, kBlock);
    fx.form->SetupButton->click();
    comms::TConfigForm *editor = fx.form->configForm();
    // One timer pass is enough to leave the fetching state because step 49 is already below 78.
    // Tests then start with the editor ready for Edit.
    if (editor)
        editor->Timer1Timer();
    return editor;
}

// The editor closed and is gone.
bool editorGone(CommsWindowFixture &fx)
{
    // Closing can leave the editor waiting for deferred deletion. Flushing those events first lets
    // configForm() report whether it still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !fx.form->configForm();
}

// Reads one field of kSensor's Lookup record. The result is an invalid QVariant when the table
// will not open or the record is missing, which fails the tests' compares.
QVariant lookupValue(CommsWindowFixture &fx, const QString &field)
{
    store::Cursor lookup(fx.data.store(), store::tables::Lookup);
    if (!lookup.open() || !lookup.findKey(kSensor))
        return {};
    return lookup.value(field);
}

// Changes fields of kSensor's existing Lookup record in one edit and post. It fails rather than
// appending when that record is not found.
bool writeLookup(CommsWindowFixture &fx, const QVariantMap &values)
{
    store::Cursor lookup(fx.data.store(), store::tables::Lookup);
    if (!lookup.open() || !lookup.findKey(kSensor) || !lookup.edit())
        return false;
    for (auto it = values.begin(); it != values.end(); ++it)
        lookup.setValue(it.key(), it.value());
    return lookup.post();
}

// Types a value into an edit as the operator would and leaves it.
void enter(QLineEdit *edit, const QString &text)
{
    // setText alone only raises textChanged. Emitting editingFinished also runs the handlers that
    // store and correct a value when the operator leaves the field.
    edit->setText(text);
    emit edit->editingFinished();
}

} // namespace

class TestCommsConfigForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    // As in the other comms tests, settings go to a temporary configuration directory. The mail
    // settings the email test looks for are therefore absent.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    // Before Edit the editor is read-only: the main panel and Apply, Recover and Refresh are
    // disabled, and only Edit is offered.
    void viewing()
    {
        CommsWindowFixture fx;
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Nimbal Sensor Configuration"));
        QVERIFY(!editor->isFetching());
        QVERIFY(editor->FetchingPanel->isHidden());
        QCOMPARE(editor->windowOpacity(), 1.0);
        QVERIFY(!editor->MainPanel->isEnabled());
        QVERIFY(editor->EditButton->isEnabled());
        QVERIFY(!editor->ApplyButton->isEnabled());
        QVERIFY(!editor->CancelButton->isEnabled());
        QVERIFY(!editor->UpDateButton->isEnabled());
        // Only the flags the instrument describes are offered.
        QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("Flags10DBCB"))->isHidden());
        QCOMPARE(editor->findChild<QCheckBox *>(QStringLiteral("Flags10DBCB"))->text(),
                 QStringLiteral("Total Particles"));
        QVERIFY(editor->findChild<QCheckBox *>(QStringLiteral("Flags12DBCB"))->isHidden());
        QVERIFY(editor->findChild<QCheckBox *>(QStringLiteral("FLAGS17DBCB"))->isHidden());
        QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("Flags24DBCB"))->isHidden());
        QVERIFY(editor->FlagDBCB[0]->isChecked());
        // CalFac 1 and 2 are present in the description, so the first two calibration edits are
        // shown and the third is hidden. The 0.5 factor reads as "00.50" in its mask.
        QVERIFY(!editor->CalFacDBE[0]->isHidden());
        QCOMPARE(editor->CalFacDBE[1]->text(), QStringLiteral("00.50"));
        QCOMPARE(editor->CalFacLabel[1]->text(), QStringLiteral("PM10"));
        QVERIFY(editor->CalFacDBE[2]->isHidden());
        QVERIFY(!editor->WindMasterCB->isHidden());
        QCOMPARE(editor->LocationDBE->text(), QStringLiteral("Quarry gate"));
        QCOMPARE(editor->TimeStepDBE->text(), QStringLiteral("15"));
        QVERIFY(editor->SampleMinRB->isChecked());
        // With FLAG08 set the trigger taken from kBlock is shown in the µg/m³ form, with three
        // digits before the point. The apply test's mg/m³ row uses two.
        QCOMPARE(editor->AlarmTrigMaskEdit->text(), QStringLiteral("050.0"));
        QCOMPARE(editor->AlarmUnitLabel->text(), QStringLiteral("µg/m³"));
        QCOMPARE(editor->SensorNameLabel->text(), QStringLiteral("Quarry east"));
    }

    // Opening with a reload waits, partly transparent, until the engine is below step 78.
    void fetching()
    {
        // Unlike openEditor, this ticks the reload box and holds no alarm block, so Config asks
        // for step 200 and the editor must wait.
        CommsWindowFixture fx;
        QVERIFY(fx.opened && writeSetup(fx));
        QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Connect Step"), 49}}));
        fx.form->ReloadConfigCB->setChecked(true);
        fx.form->SetupButton->click();
        comms::TConfigForm *editor = fx.form->configForm();
        QVERIFY(editor);
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 200);
        // While the engine is at step 78 or above, the editor shows the fetching panel over a
        // faded window and refuses Edit. At 77 it drops both.
        editor->Timer1Timer();
        QVERIFY(editor->isFetching());
        QVERIFY(!editor->FetchingPanel->isHidden());
        QCOMPARE(editor->FetchingLabel->text(), QStringLiteral("Reloading settings from instrument..."));
        QVERIFY(editor->windowOpacity() < 0.76);
        QVERIFY(!editor->EditButton->isEnabled());
        QVERIFY(fx.writeLive({{QStringLiteral("Connect Step"), 78}}));
        editor->Timer1Timer();
        QVERIFY(editor->isFetching());
        QVERIFY(fx.writeLive({{QStringLiteral("Connect Step"), 77}}));
        editor->Timer1Timer();
        QVERIFY(!editor->isFetching());
        QVERIFY(editor->FetchingPanel->isHidden());
        QVERIFY(editor->EditButton->isEnabled());
        // Cancel on the panel closes the editor.
        fx.form->ReloadConfigCB->setChecked(false);
        editor->FetchCancelButton->click();
        QVERIFY(editorGone(fx));
    }

    void editPausesTheEngine()
    {
        CommsWindowFixture fx;
        // The engine runs while the editor is only viewing. Edit pauses it, and OK both closes the
        // editor and resumes it.
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QVERIFY(!fx.form->engine().state().commsPaused);
        editor->EditButton->click();
        QVERIFY(fx.form->engine().state().commsPaused);
        QVERIFY(!editor->PausedLabel->isHidden());
        QCOMPARE(editor->PausedLabel->text(), QStringLiteral("communications paused"));
        QVERIFY(editor->MainPanel->isEnabled());
        QVERIFY(editor->ApplyButton->isEnabled());
        editor->OKButton->click();
        QVERIFY(editorGone(fx));
        QVERIFY(!fx.form->engine().state().commsPaused);
        QVERIFY(fx.form->SensorDBN->isEnabled());
    }

    void rangeChecks_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Each row types one text into one edit. The rows show the interval accepted from 1 to
        // 255, a calibration factor above 0 and below 100, and a trigger above 0.
        QTest::newRow("interval 0") << "TimeStepDBE"
                                    << "0" << false;
        QTest::newRow("interval 256") << "TimeStepDBE"
                                      << "256" << false;
        QTest::newRow("interval 255") << "TimeStepDBE"
                                      << "255" << true;
        QTest::newRow("interval 1") << "TimeStepDBE"
                                    << "1" << true;
        QTest::newRow("calibration 0") << "CalFac1DBE"
                                       << "00.00" << false;
        QTest::newRow("calibration 0.01") << "CalFac1DBE"
                                          << "0.01" << true;
        QTest::newRow("calibration 100") << "CalFac2DBE"
                                         << "100" << false;
        QTest::newRow("trigger 0") << "AlarmTrigMaskEdit"
                                   << "000.0" << false;
        QTest::newRow("trigger 0.1") << "AlarmTrigMaskEdit"
                                     << "000.1" << true;
    }
    void rangeChecks()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        CommsWindowFixture fx;
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        auto *line = editor->findChild<QLineEdit *>(edit);
        QVERIFY(line);
        // setText is enough here: the check runs as the text changes, not when editing ends.
        line->setText(text);
        QCOMPARE(editor->ApplyButton->isEnabled(), valid);
        // An invalid edit is marked with a background style, and Apply is disabled while any edit
        // is invalid.
        QCOMPARE(line->styleSheet().contains(QStringLiteral("background")), !valid);
        // Apply does nothing while an edit is invalid.
        editor->ApplyButton->click();
        // A valid Apply writes step 90. A refused one leaves the record at 49.
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), valid ? 90 : 49);
    }

    void apply_data()
    {
        // flag08 chooses the unit and so the trigger mask. The same trigger is typed in the form
        // that unit shows.
        QTest::addColumn<bool>("flag08");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("ug/m3: 050.0") << true << "050.0";
        QTest::newRow("mg/m3: 05.00") << false << "05.00";
    }
    void apply()
    {
        QFETCH(bool, flag08);
        QFETCH(QString, trigger);
        CommsWindowFixture fx;
        Sensor s;
        s.flag08 = flag08;
        comms::TConfigForm *editor = openEditor(fx, s);
        QVERIFY(editor);
        // Another sensor's block stays its own.
        fx.form->engine().setAlarmBlock(QStringLiteral("C0001a"), QByteArray("1234010001000100"));
        editor->EditButton->click();
        QCOMPARE(editor->AlarmUnitLabel->text(), flag08 ? QStringLiteral("µg/m³") : QStringLiteral("mg/m³"));
        editor->AlarmTrigMaskEdit->setText(QStringLiteral("000.0")); // replaced below in the mask's own form
        editor->AlarmTrigMaskEdit->setText(trigger);
        QCOMPARE(editor->AlarmTrigMaskEdit->text(), trigger);
        editor->FlagDBCB[1]->setChecked(true);
        editor->TimeStepDBE->setText(QStringLiteral("20"));
        editor->LocationDBE->setText(QStringLiteral("North fence"));
        editor->CalFacDBE[0]->setText(QStringLiteral("0.29"));
        editor->SampleSecRB->setChecked(true);
        editor->WindSlaveDBCB->setChecked(true);
        QVERIFY(editor->ApplyButton->isEnabled());
        editor->ApplyButton->click();
        QVERIFY(editorGone(fx));

        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 90);
        // Flags16 carries each FLAG field as a bit numbered by the name's last hex digit. FLAG00
        // gives 0x0001, FLAG01 (ticked through FlagDBCB[1]) 0x0002, FLAG08 0x0100 and FLAG0C
        // 0x1000.
        const int flags = 0x0001 | 0x0002 | 0x1000 | (flag08 ? 0x0100 : 0);
        QCOMPARE(fx.liveValue(QStringLiteral("Flags16")).toInt(), flags);
        QCOMPARE(fx.liveValue(QStringLiteral("FLAG01")).toBool(), true);
        QCOMPARE(fx.liveValue(QStringLiteral("TimeStep")).toInt(), 20);
        QCOMPARE(fx.liveValue(QStringLiteral("Location")).toString(), QStringLiteral("North fence"));
        QCOMPARE(fx.liveValue(QStringLiteral("Calibration 1")).toDouble(), 0.29);
        // The only change from the "0A1234567890F0F1" written by openEditor is the 0x0800 bit in
        // the last word, set because SampleSecRB was checked.
        QCOMPARE(fx.liveValue(QStringLiteral("Other Bits")).toString(), QStringLiteral("0A1234567890F8F1"));
        QCOMPARE(fx.liveValue(QStringLiteral("Wind Slave")).toBool(), true);
        // Both rows expect kBlock unchanged for this sensor after Apply. The block given to C0001a
        // above must also come back as it was set.
        QCOMPARE(fx.form->engine().alarmBlock(kSensor), QByteArray("0500010001000100"));
        QCOMPARE(fx.form->engine().alarmBlock(QStringLiteral("C0001a")), QByteArray("1234010001000100"));
        // Apply closes the editor and resumes the engine that Edit paused.
        QVERIFY(!fx.form->engine().state().commsPaused);
    }

    void recoverAndRefresh_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("step");
        // Recover is the CancelButton and asks for step 80. Refresh is UpDateButton and asks for
        // 200; both close the editor.
        QTest::newRow("Recover") << "CancelButton" << 80;
        QTest::newRow("Refresh") << "UpDateButton" << 200;
    }
    void recoverAndRefresh()
    {
        QFETCH(QString, button);
        QFETCH(int, step);
        CommsWindowFixture fx;
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        auto *b = editor->findChild<QPushButton *>(button);
        b->click(); // disabled before Edit
        // The click before Edit must leave the record at 49.
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 49);
        editor->EditButton->click();
        b->click();
        QVERIFY(editorGone(fx));
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), step);
    }

    // A sampling sensor is shown, but only its alert settings and the wind master box change.
    void samplingSensor_data()
    {
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<bool>("offline");
        // The second row is the offline case: Sampling is false but CONTROL4 is set, and it is
        // locked the same way.
        QTest::newRow("sampling") << true << false;
        QTest::newRow("sampling offline") << false << true;
    }
    void samplingSensor()
    {
        QFETCH(bool, sampling);
        QFETCH(bool, offline);
        CommsWindowFixture fx;
        Sensor s;
        s.sampling = sampling;
        s.offline = offline;
        comms::TConfigForm *editor = openEditor(fx, s);
        QVERIFY(editor);
        QCOMPARE(editor->TimeStepDBE->text(), QStringLiteral("15"));
        editor->EditButton->click();
        // Every control that would change the instrument stays disabled after Edit, including
        // Apply, Recover and Refresh. The object name in the failure message says which one
        // failed.
        for (QWidget *w :
             std::initializer_list<QWidget *>{editor->MeasureGB, editor->ConfigurationGB, editor->LocationDBE,
                                              editor->TimeStepDBE, editor->SampleSecRB, editor->SampleMinRB,
                                              editor->CalFacDBE[0], editor->AlarmTrigMaskEdit, editor->WindSlaveDBCB,
                                              editor->ApplyButton, editor->CancelButton, editor->UpDateButton})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(editor->WindMasterCB->isEnabled());
        QVERIFY(editor->AlertsGB->isEnabled());
        QVERIFY(editor->EmailAlertingDBCB->isEnabled());
        QVERIFY(editor->TSPMinDBMemo->isEnabled());
        editor->WindMasterCB->setChecked(true);
        editor->OKButton->click();
        QVERIFY(editorGone(fx));
        // Ticking the wind master and pressing OK stores the live record key in the settings' wind
        // master line. It asks the sensor for nothing, so the step stays 49.
        QCOMPARE(fx.form->engine().settings().line(store::SettingsList::kWindMasterLine), QStringLiteral("B0042aV"));
        QCOMPARE(fx.liveValue(QStringLiteral("Connect Step")).toInt(), 49);
    }

    void unTickingLeavesTheMaster()
    {
        CommsWindowFixture fx;
        // The sensor is already the wind master before the editor opens, so the box starts ticked.
        fx.form->engine().settings().setLine(store::SettingsList::kWindMasterLine, QStringLiteral("B0042aV"));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QVERIFY(editor->WindMasterCB->isChecked());
        editor->EditButton->click();
        editor->WindMasterCB->setChecked(false);
        editor->OKButton->click();
        QVERIFY(editorGone(fx));
        // Unticking does not clear the stored master. The line still names this sensor after OK.
        QCOMPARE(fx.form->engine().settings().line(store::SettingsList::kWindMasterLine), QStringLiteral("B0042aV"));
    }

    // The value rules, through the edits, stored by the store's rule function.
    void alertValueRules_data()
    {
        QTest::addColumn<QStringList>("edits");  // objectName=text, entered in order
        QTest::addColumn<QVariantMap>("stored"); // lookup field -> value
        // Two rows show direction values corrected before they are stored: 12 is stored as 10, and
        // 400 is held at 355.
        QTest::newRow("direction 12 -> 10")
            << QStringList{"WindDirectionMinDBMemo=12"} << QVariantMap{{"Wind Direction Min", 10}};
        QTest::newRow("direction 400 -> 355")
            << QStringList{"WindDirectionMaxDBMemo=400"} << QVariantMap{{"Wind Direction Max", 355}};
        // The seeded range is 0 to 355. Max 60 is entered first and is kept; Min 300 then lies
        // above it, so the pair is stored swapped as 60 and 300.
        QTest::newRow("300 / 60 swap") << QStringList{"WindDirectionMaxDBMemo=60", "WindDirectionMinDBMemo=300"}
                                       << QVariantMap{{"Wind Direction Min", 60}, {"Wind Direction Max", 300}};
        // Blank periods are not kept blank: the SMS period becomes 60 and the contact period 0. A
        // negative TSP trigger becomes 0, while 150 for PM10 is stored as typed.
        QTest::newRow("blank SMS period -> 60") << QStringList{"SMSPeriodDBMemo="} << QVariantMap{{"SMS Period", 60}};
        QTest::newRow("blank contact period -> 0")
            << QStringList{"ContactPdDBMemo="} << QVariantMap{{"Contact Period", 0}};
        QTest::newRow("negative TSP -> 0") << QStringList{"TSPMinDBMemo=-5"} << QVariantMap{{"TSP Min", 0.0}};
        QTest::newRow("PM10 kept") << QStringList{"PM10MinDBMemo=150"} << QVariantMap{{"PM10 Min", 150.0}};
    }
    void alertValueRules()
    {
        QFETCH(QStringList, edits);
        QFETCH(QVariantMap, stored);
        CommsWindowFixture fx;
        // Both channels are on and the direction range is seeded, so the alert edits are enabled.
        // The swap row relies on that starting range.
        QVERIFY(writeLookup(fx, {{"Email Alerting", true},
                                 {"SMS Alerting", true},
                                 {"SMS Period", 30},
                                 {"Contact Period", 15},
                                 {"Wind Direction Min", 0},
                                 {"Wind Direction Max", 355}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        // Each edit is entered and left on its own, in list order, so each rule runs with the
        // values stored by the edits before it.
        for (const QString &e : edits) {
            auto *line = editor->findChild<QLineEdit *>(e.section(u'=', 0, 0));
            QVERIFY(line);
            enter(line, e.section(u'=', 1));
        }
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            // Both sides are compared as doubles, so an integer field and a real one compare
            // alike.
            QCOMPARE(lookupValue(fx, it.key()).toDouble(), it.value().toDouble());
        }
        // The edits show what was stored.
        if (stored.contains("Wind Direction Min"))
            QCOMPARE(editor->WindDirectionMinDBMemo->text().toInt(), stored.value("Wind Direction Min").toInt());
    }

    // The periods are whole minutes: a text that is not one is refused where it was typed, with
    // a message, and the stored period stays (it was stored as no value at all, which reads as 0).
    void wholeMinutePeriods_data()
    {
        // editName and field name the edit and its Lookup field. stored is the value expected in
        // both afterwards: the seeded 15 or 30 when refused, or the typed value when accepted.
        QTest::addColumn<QString>("editName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("contact period 2.5 refused")
            << QStringLiteral("ContactPdDBMemo") << QStringLiteral("Contact Period") << QStringLiteral("2.5") << 15
            << true;
        QTest::newRow("contact period 2,5 refused")
            << QStringLiteral("ContactPdDBMemo") << QStringLiteral("Contact Period") << QStringLiteral("2,5") << 15
            << true;
        QTest::newRow("contact period x refused")
            << QStringLiteral("ContactPdDBMemo") << QStringLiteral("Contact Period") << QStringLiteral("x") << 15
            << true;
        QTest::newRow("SMS period 2.5 refused")
            << QStringLiteral("SMSPeriodDBMemo") << QStringLiteral("SMS Period") << QStringLiteral("2.5") << 30
            << true;
        QTest::newRow("contact period 20 stored")
            << QStringLiteral("ContactPdDBMemo") << QStringLiteral("Contact Period") << QStringLiteral("20") << 20
            << false;
    }
    void wholeMinutePeriods()
    {
        QFETCH(QString, editName);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(bool, refused);
        CommsWindowFixture fx;
        QVERIFY(writeLookup(fx, {{"Email Alerting", true},
                                 {"SMS Alerting", true},
                                 {"SMS Period", 30},
                                 {"Contact Period", 15}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        // This test types real keys and leaves with Tab, so the editor must be shown and active
        // for focus to move.
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        auto *edit = editor->findChild<QLineEdit *>(editName);
        QVERIFY(edit && edit->isEnabled());
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        // Earlier prompts are cleared so that only what the Tab causes is counted.
        fx.prompter.clear();
        // Tab to the next control: the editing ends.
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        // A refused text leaves the seeded period stored, and the edit is put back to show it.
        const QVariant value = lookupValue(fx, field);
        QVERIFY(!value.isNull());
        QCOMPARE(value.toInt(), stored);
        QCOMPARE(edit->text(), QString::number(stored));
        if (refused) {
            QCOMPARE(fx.prompter.asked().size(), 1);
            QCOMPARE(fx.prompter.asked().first().kind, test::ScriptedPrompter::Kind::Warning);
            // The warning names the field and quotes the text exactly as typed.
            QCOMPARE(fx.prompter.asked().first().text,
                     QStringLiteral("%1 must be a whole number of minutes:\r\n\"%2\" was not saved").arg(field, typed));
        } else {
            QVERIFY(fx.prompter.asked().isEmpty());
        }
    }

    void contactRule()
    {
        CommsWindowFixture fx;
        // Only email is on, with a 15-minute contact period, so the contact settings start
        // enabled.
        QVERIFY(writeLookup(fx, {{"Email Alerting", true}, {"Contact Period", 15}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        QVERIFY(editor->ContactPdDBMemo->isEnabled());
        QVERIFY(editor->ContactRepeatDBCB->isEnabled());
        // A blank contact period is shown as 0. With a period of 0 the repeat and restore boxes
        // are disabled.
        enter(editor->ContactPdDBMemo, QString());
        QCOMPARE(editor->ContactPdDBMemo->text(), QStringLiteral("0"));
        QVERIFY(!editor->ContactRepeatDBCB->isEnabled());
        QVERIFY(!editor->ContactRestoreDBCB->isEnabled());
        // Neither channel on: no contact settings at all.
        editor->EmailAlertingDBCB->click();
        // The channel box is stored as soon as it is clicked, with no Apply.
        QCOMPARE(lookupValue(fx, QStringLiteral("Email Alerting")).toBool(), false);
        QVERIFY(!editor->ContactPdDBMemo->isEnabled());
        QVERIFY(!editor->EmailAddressesDBM->isEnabled());
        QVERIFY(!editor->EmailTestButton->isEnabled());
        // The SMS channel's Test now waits for a number.
        editor->SMSAlertingDBCB->click();
        QVERIFY(editor->SMSNumbersDBM->isEnabled());
        QVERIFY(!editor->SMSTestButton->isEnabled());
        // Putting a number into the list enables Test now for SMS.
        editor->SMSNumbersDBM->setPlainText(QStringLiteral("447700900123"));
        QVERIFY(editor->SMSTestButton->isEnabled());
    }

    // A number list is text: "0447700" is not "447700", even though both read as numbers.
    void memoPostedOnLeaving()
    {
        CommsWindowFixture fx;
        // The seeded list and the new text differ only by a leading zero, which a numeric compare
        // would treat as equal.
        QVERIFY(writeLookup(fx, {{"SMS Alerting", true}, {"SMS Numbers", QStringLiteral("447700")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        editor->SMSNumbersDBM->setPlainText(QStringLiteral("0447700"));
        // The focus-out event is sent straight to the memo, which is enough to store its text.
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(editor->SMSNumbersDBM, &leave);
        QCOMPARE(lookupValue(fx, QStringLiteral("SMS Numbers")).toString(), QStringLiteral("0447700"));
    }

    void triggerColouringAndKeys()
    {
        CommsWindowFixture fx;
        // #ffffc0 marks a trigger that is in use. PM10 at 150 is coloured, TSP at 0 is not, and
        // the full 0 to 355 direction range is not.
        QVERIFY(writeLookup(
            fx, {{"TSP Min", 0.0}, {"PM10 Min", 150.0}, {"Wind Direction Min", 0}, {"Wind Direction Max", 355}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        QVERIFY(editor->PM10MinDBMemo->styleSheet().contains(QStringLiteral("#ffffc0")));
        QVERIFY(!editor->TSPMinDBMemo->styleSheet().contains(QStringLiteral("#ffffc0")));
        QVERIFY(!editor->WindDirectionMinDBMemo->styleSheet().contains(QStringLiteral("#ffffc0")));
        editor->EditButton->click();
        // Narrowing the range to 0..180 colours both direction edits, not only the one changed.
        enter(editor->WindDirectionMaxDBMemo, QStringLiteral("180"));
        // The pair shows as one.
        QVERIFY(editor->WindDirectionMinDBMemo->styleSheet().contains(QStringLiteral("#ffffc0")));
        QVERIFY(editor->WindDirectionMaxDBMemo->styleSheet().contains(QStringLiteral("#ffffc0")));
        // "+", "-" and Enter never reach a trigger field.
        editor->TSPMinDBMemo->clear();
        QTest::keyClicks(editor->TSPMinDBMemo, QStringLiteral("-1+2"));
        QTest::keyClick(editor->TSPMinDBMemo, Qt::Key_Return);
        QCOMPARE(editor->TSPMinDBMemo->text(), QStringLiteral("12"));
    }

    void smsTestConfirmation_data()
    {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("count");
        // The count ignores empty lines: two numbers around a blank line are "2 recipients", and
        // one number takes the singular.
        QTest::newRow("two") << "447700900123\n\n447700900124"
                             << "to 2 recipients.";
        QTest::newRow("one") << "447700900123"
                             << "to 1 recipient.";
    }
    void smsTestConfirmation()
    {
        QFETCH(QString, numbers);
        QFETCH(QString, count);
        CommsWindowFixture fx;
        QVERIFY(writeLookup(fx, {{"SMS Alerting", true}, {"SMS Numbers", numbers}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        fx.prompter.clear();
        // Answering No leaves the button back at "Test now".
        fx.prompter.answerQuestion(false); // nothing is sent
        editor->SMSTestButton->click();
        QCOMPARE(fx.prompter.asked().size(), 1);
        const QString asked = fx.prompter.asked().first().text;
        QVERIFY(asked.startsWith(QStringLiteral(
            "This will send the message:\r\n\"Test dust exceedence alert for TNB0042 (no action required)\"\r\n")));
        QVERIFY2(asked.contains(count), qPrintable(asked));
        QCOMPARE(editor->SMSTestButton->text(), QStringLiteral("Test now"));
    }

    void smsTestWithoutNumbers()
    {
        CommsWindowFixture fx;
        // A list of only blank and space lines counts as no numbers at all.
        QVERIFY(writeLookup(fx, {{"SMS Alerting", true}, {"SMS Numbers", QStringLiteral("\n \n")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        fx.prompter.clear();
        // The slot is called directly, so it runs whatever the button's enabled state is.
        editor->SMSTestButtonClick();
        QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("No SMS recipient numbers")});
    }

    void emailTestWithoutSettings()
    {
        CommsWindowFixture fx;
        QVERIFY(writeLookup(fx, {{"Email Alerting", true}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        fx.prompter.clear();
        // With no mail settings and no addresses, both problems are reported, settings first.
        editor->EmailTestButtonClick();
        QCOMPARE(fx.prompter.texts(),
                 (QStringList{QStringLiteral("Couldn't find mail settings"), QStringLiteral("No email recipients")}));
        QCOMPARE(editor->EmailTestButton->text(), QStringLiteral("Test now"));
    }

    // Closing: numbers offered for correction and stored, empty lines dropped.
    void closeCheck()
    {
        CommsWindowFixture fx;
        // Two non-empty numbers and two empty lines. Each number is offered for correction in turn
        // with its own text as the starting value.
        QVERIFY(writeLookup(fx, {{"SMS Alerting", true}, {"SMS Numbers", QStringLiteral("+447700900123\n\n07700\n")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        fx.prompter.clear();
        // The first offer is answered with the number without its plus sign.
        fx.prompter.answerInput(QStringLiteral("447700900123"));
        fx.prompter.answerInput(std::nullopt); // cancelled: the line stays as it was
        editor->OKButton->click();
        QCOMPARE(fx.prompter.asked().size(), 2);
        QCOMPARE(fx.prompter.asked().at(0).initial, QStringLiteral("+447700900123"));
        QCOMPARE(fx.prompter.asked().at(1).initial, QStringLiteral("07700"));
        // The corrected first number and the unchanged second are stored one per line. The empty
        // lines are gone.
        QCOMPARE(lookupValue(fx, QStringLiteral("SMS Numbers")).toString(), QStringLiteral("447700900123\n07700"));
        // One valid number: no question, the editor closes.
        QVERIFY(editorGone(fx));
        QVERIFY(!fx.form->engine().state().commsPaused);
    }

    void closeWithUnusableAddresses()
    {
        CommsWindowFixture fx;
        // Email is on, but the single address is not usable.
        QVERIFY(writeLookup(fx, {{"Email Alerting", true}, {"Email Addresses", QStringLiteral("nobody")}}));
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->EditButton->click();
        fx.prompter.clear();
        // Answering No to the close question keeps the editor open and the engine paused.
        fx.prompter.answerQuestion(false);
        editor->OKButton->click();
        QCOMPARE(fx.prompter.texts(),
                 QStringList{QStringLiteral(
                     "Email alerts selected but no valid addresses. Alerts will not be sent.\r\nReally close?")});
        // No: the editor stays open and the engine paused.
        QVERIFY(!editorGone(fx));
        QVERIFY(fx.form->engine().state().commsPaused);
        // A second OK asks again, and Yes closes the editor and resumes the engine.
        fx.prompter.answerQuestion(true);
        editor->OKButton->click();
        QVERIFY(editorGone(fx));
        QVERIFY(!fx.form->engine().state().commsPaused);
    }

    // Losing the focus to another window closes the editor.
    void focusLossCloses()
    {
        CommsWindowFixture fx;
        comms::TConfigForm *editor = openEditor(fx);
        QVERIFY(editor);
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Activating any other top-level widget takes the focus from the editor.
        QWidget other;
        other.show();
        other.activateWindow();
        // QTRY_VERIFY keeps processing events until the editor has closed and been deleted, or
        // until it times out.
        QTRY_VERIFY(editorGone(fx));
    }
};

QTEST_MAIN(TestCommsConfigForm)
#include "tst_comms_configform.moc"
