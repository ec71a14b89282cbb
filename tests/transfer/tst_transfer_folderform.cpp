// The folder panel in both modes: how each is set up, an export and an import run through OK
// in the background, and the messages the operator gets.
#include "scriptedprompter.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "transfer/databaseselectform.h"
#include "transfer/folderpanelbuilder.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using Form = transfer::TDatabaseSelectForm;

// This lets the form's Mode serve as a data column in setUpByMode.
Q_DECLARE_METATYPE(nimbal::transfer::TDatabaseSelectForm::Mode)

namespace {

// This creates a one-channel series table named after the handle, then a Sample record whose
// Results Handle points to it. It returns false at the first step that fails.
bool addSample(store::TableStore &s, const QString &handle)
{
    store::SeriesLayout layout;
    layout.channels << store::SeriesChannel{1, QStringLiteral("PM10 particles"), QStringLiteral("####0.0 ug/m^3")};
    if (!store::createSeriesTable(s, s.folder().seriesDir(), handle, layout))
        return false;
    store::Cursor sample(s, store::tables::Sample);
    if (!sample.open())
        return false;
    sample.append();
    sample.setValue(QStringLiteral("Results Handle"), handle);
    sample.setValue(QStringLiteral("Sensor Handle"), QStringLiteral("10001a"));
    return sample.post();
}

struct Rig
{
    // The form gets references to data, settings and prompter. Members are initialised in
    // declaration order, and those three are declared before form, so they exist by the time the
    // form is built.
    explicit Rig(Form::Mode mode)
        : form(mode, {data.store(), settings, data.folder().settingsFile(), prompter, {}})
    {
        // The form is shown so that the isVisible checks reflect what each mode displays.
        form.show();
    }
    test::TestDataFolder data;
    store::SettingsList settings = store::SettingsList::defaults();
    test::ScriptedPrompter prompter;
    Form form;

    template<class T>
    T *child(const char *name)
    {
        // This returns null when no child has that object name.
        return form.findChild<T *>(QLatin1String(name));
    }
    bool run()
    {
        // The spy is created before the click, so a runFinished emitted at any point after it is
        // still caught.
        QSignalSpy done(&form, &Form::runFinished);
        child<QPushButton>("OKButton")->click();
        // When the form is not running after the click, the run was refused or finished at once,
        // and any message is left in the prompter for the caller to check.
        if (!form.isRunning())
            return true;
        if (child<QPushButton>("OKButton")->isEnabled() || !child<QProgressBar>("ProgressBar1")->isVisible())
            return false; // OK must stay disabled while a run goes on
        // This waits at most 20 s for the background run to end.
        return done.wait(20000);
    }
};

} // namespace

class TestFolderForm : public QObject
{
    Q_OBJECT
private slots:
    void setUpByMode_data()
    {
        QTest::addColumn<Form::Mode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("prefixShown");
        QTest::addColumn<bool>("trevikShown");
        // The export title keeps its trailing space, and QCOMPARE checks it exactly.
        QTest::newRow("export") << Form::Mode::Export << "Export to directory "
                                << "Export the selected folder"
                                << "Exporting from Nimbal32" << true << false;
        QTest::newRow("import") << Form::Mode::Import << "Import from directory"
                                << "Import the selected folder"
                                << "Importing to Nimbal32" << false << true;
    }
    void setUpByMode()
    {
        QFETCH(Form::Mode, mode);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, group);
        QFETCH(bool, prefixShown);
        QFETCH(bool, trevikShown);
        Rig r(mode);
        QCOMPARE(r.child<QLabel>("DirectTitleLabel")->text(), title);
        QCOMPARE(r.child<QPushButton>("OKButton")->toolTip(), hint);
        QCOMPARE(r.child<QGroupBox>("GroupBox1")->title(), group);
        QCOMPARE(r.child<QLineEdit>("PrefixEdit")->isVisible(), prefixShown);
        QCOMPARE(r.child<QLabel>("PrefixLabel")->isVisible(), prefixShown);
        QCOMPARE(r.child<QPushButton>("TrevikImportButton")->isVisible(), trevikShown);
        QCOMPARE(r.child<QLabel>("TrevikDesripLabel")->isVisible(), trevikShown);
        // In both modes RadioButton1 is disabled and RadioButton2 is checked.
        QVERIFY(!r.child<QRadioButton>("RadioButton1")->isEnabled());
        QVERIFY(r.child<QRadioButton>("RadioButton2")->isChecked());
        QVERIFY(r.child<QLabel>("SizeLabel")->text().isEmpty());
        // The default prefix is X; exportThroughOk shows it taking the place of the leading T in
        // exported names.
        QCOMPARE(r.child<QLineEdit>("PrefixEdit")->text(), QStringLiteral("X"));
        QVERIFY(r.form.allPanel());
        QCOMPARE(r.form.allPanel()->objectName(), QStringLiteral("IEAllPanel"));
    }

    // The main window builds each tab's folder panel on its first show, in that tab's mode.
    void mainWindowDocksBothPanels()
    {
        test::TestDataFolder data;
        test::ScriptedPrompter prompter;
        shell::PanelBuilders builders;
        builders.folderPanel = transfer::folderPanelBuilder(data.store());
        shell::TControlPanelForm window(data.folder(), store::SettingsList::defaults(), prompter, builders);
        window.show();
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QWidget *importTab = window.findChild<QWidget *>(QStringLiteral("ImportTab"));
        QWidget *exportTab = window.findChild<QWidget *>(QStringLiteral("ExportTab"));
        QVERIFY(tabs && importTab && exportTab);
        // Before its tab is shown, the import tab holds no panel, because panels are built on
        // first show.
        QVERIFY(!importTab->findChild<QWidget *>(QStringLiteral("IEAllPanel")));
        tabs->setCurrentWidget(importTab);
        QVERIFY(window.importPanelBuilt());
        QWidget *importPanel = importTab->findChild<QWidget *>(QStringLiteral("IEAllPanel"));
        QVERIFY(importPanel);
        // A panel docked into a shown tab appears once the event loop has run.
        QTRY_VERIFY(importPanel->findChild<QPushButton *>(QStringLiteral("TrevikImportButton"))->isVisible());
        QVERIFY(!importPanel->findChild<QLineEdit *>(QStringLiteral("PrefixEdit"))->isVisible());
        tabs->setCurrentWidget(exportTab);
        QVERIFY(window.exportPanelBuilt());
        QWidget *exportPanel = exportTab->findChild<QWidget *>(QStringLiteral("IEAllPanel"));
        QVERIFY(exportPanel && exportPanel != importPanel);
        QTRY_VERIFY(exportPanel->findChild<QLineEdit *>(QStringLiteral("PrefixEdit"))->isVisible());
        QVERIFY(!exportPanel->findChild<QPushButton *>(QStringLiteral("TrevikImportButton"))->isVisible());
        // Shown again: the same panel, not a second one.
        tabs->setCurrentWidget(importTab);
        QCOMPARE(importTab->findChildren<QWidget *>(QStringLiteral("IEAllPanel")).size(), 1);
        // After switching back to the import tab, the window reports import as its folder tab
        // mode.
        QCOMPARE(window.folderTabMode(), shell::TControlPanelForm::kFolderTabImport);
    }

    void prefixTakesOnlyLettersInUpperCase()
    {
        Rig r(Form::Mode::Export);
        QLineEdit *prefix = r.child<QLineEdit>("PrefixEdit");
        prefix->clear();
        prefix->setFocus();
        // A digit is rejected outright.
        QTest::keyClicks(prefix, QStringLiteral("1"));
        QCOMPARE(prefix->text(), QString());
        // A lower-case letter is accepted as its upper-case form.
        QTest::keyClicks(prefix, QStringLiteral("q"));
        QCOMPARE(prefix->text(), QStringLiteral("Q"));
    }

    void exportThroughOk()
    {
        Rig r(Form::Mode::Export);
        // With prefix X, T0001234 is exported as X0001234.db.
        QVERIFY(addSample(r.data.store(), QStringLiteral("T0001234")));
        QVERIFY(addSample(r.data.store(), QStringLiteral("T0001235")));
        r.form.refreshFiles();
        QCOMPARE(r.child<QListWidget>("FileListBox")->count(), 2);
        QTemporaryDir target;
        r.form.setDirectory(target.path());
        // Button2 is the Select All button.
        r.child<QPushButton>("Button2")->click(); // Select All
        QVERIFY(r.run());
        QVERIFY2(r.prompter.asked().isEmpty(), qPrintable(r.prompter.texts().join(u'\n')));
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("X0001234.db"))));
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("X0001235.db"))));
        // Once the run is over, OK is enabled again, the progress bar is hidden and Button2 is
        // back.
        QVERIFY(r.child<QPushButton>("OKButton")->isEnabled());
        QVERIFY(!r.child<QProgressBar>("ProgressBar1")->isVisible());
        QVERIFY(r.child<QPushButton>("Button2")->isVisible());
    }

    void exportRefusesTheDataFolderAndABadPrefix()
    {
        Rig r(Form::Mode::Export);
        QVERIFY(addSample(r.data.store(), QStringLiteral("T1")));
        r.form.refreshFiles();
        QVERIFY(r.form.selectFiles({QStringLiteral("T1.db")}));
        // The target is the store's own series folder, which must be refused with one message.
        r.form.setDirectory(r.data.folder().seriesDir());
        // run returns true because the refusal leaves the form not running.
        QVERIFY(r.run());
        QCOMPARE(r.prompter.asked().size(), 1);
        QVERIFY(r.prompter.asked().first().text.contains(QStringLiteral("data folder")));
        QTemporaryDir target;
        r.form.setDirectory(target.path());
        // An empty prefix has to be refused before anything is written, which the empty target
        // proves.
        r.child<QLineEdit>("PrefixEdit")->clear();
        QVERIFY(r.run());
        QCOMPARE(r.prompter.asked().last().text, QStringLiteral("Prefix needs to be a single upper case letter."));
        QVERIFY(QDir(target.path()).isEmpty());
    }

    void exportListsTheSamplesThatFailed()
    {
        Rig r(Form::Mode::Export);
        QVERIFY(addSample(r.data.store(), QStringLiteral("T1")));
        QFile junk(QDir(r.data.folder().seriesDir()).filePath(QStringLiteral("T2.db")));
        // 4096 bytes of 'x' give T2.db a file that is no table, while T1 and T3 stay valid.
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(4096, 'x')) == 4096);
        junk.close();
        QVERIFY(addSample(r.data.store(), QStringLiteral("T3")));
        r.form.refreshFiles();
        QTemporaryDir target;
        r.form.setDirectory(target.path());
        r.form.Button2Click();
        QVERIFY(r.run());
        QCOMPARE(r.prompter.asked().size(), 1);
        // The report counts and names the skipped sample, using CR-LF line breaks.
        QVERIFY(r.prompter.asked().first().text.startsWith(
            QStringLiteral("1 sample had errors and was skipped:\r\n\r\nT2.db")));
    }

    void importThroughOk()
    {
        // Samples exported by another installation.
        Rig other(Form::Mode::Export);
        // The other Rig has its own data folder, so this sample exists only there until it is
        // imported.
        QVERIFY(addSample(other.data.store(), QStringLiteral("T8")));
        other.form.refreshFiles();
        QTemporaryDir folder;
        other.form.setDirectory(folder.path());
        other.form.Button2Click();
        QVERIFY(other.run());

        Rig r(Form::Mode::Import);
        r.form.setDirectory(folder.path());
        QListWidget *files = r.child<QListWidget>("FileListBox");
        QCOMPARE(files->count(), 3); // AZ_SAMPL.DB, AZ_SETUP.DB, X8.db
        r.form.Button2Click();
        QVERIFY(r.run());
        QVERIFY2(r.prompter.asked().isEmpty(), qPrintable(r.prompter.texts().join(u'\n')));
        store::Cursor sample(r.data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        // The exported prefix carries through, so the sample lands under key X8.
        QVERIFY(sample.findKey(QStringLiteral("X8")));
        QVERIFY(QFile::exists(QDir(r.data.folder().seriesDir()).filePath(QStringLiteral("X8.db"))));

        // Again: the sample is here now, so it is listed and left alone.
        r.form.Button2Click();
        // The second run meets a sample that already exists and reports it in one message naming
        // X8.db.
        QVERIFY(r.run());
        QCOMPARE(r.prompter.asked().size(), 1);
        QVERIFY(r.prompter.asked().first().text.contains(QStringLiteral("X8.db")));
    }
};

QTEST_MAIN(TestFolderForm)
#include "tst_transfer_folderform.moc"
