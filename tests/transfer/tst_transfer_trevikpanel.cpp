// The Trevik panel on the offscreen platform: choosing and loading a file in the background,
// the grid and drop-downs, the advice line through a whole load-match-save round, and Cancel.
#include "exchange/trevikfile.h"
#include "scriptedprompter.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "transfer/databaseselectform.h"
#include "transfer/trevikgridmodel.h"
#include "transfer/trevikpanel.h"
#include "trevikfixture.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace nimbal;
using transfer::TrevikPanel;

namespace {

// context refers to data, settings and prompter, and panel refers to context. Declaration order
// makes each one exist before it is used.
struct Rig
{
    test::TestDataFolder data;
    store::SettingsList settings = store::SettingsList::defaults();
    test::ScriptedPrompter prompter;
    transfer::TransferContext context{data.store(), settings, data.folder().settingsFile(), prompter, {}};
    TrevikPanel panel{context};

    QString write(const QByteArray &text, const QString &name = QStringLiteral("t.csv"))
    {
        // When the file cannot be written this returns an empty path, which load then offers to
        // the panel.
        const QString path = QDir(data.root()).filePath(name);
        return test::writeFile(path, text) ? path : QString();
    }
    template<class T>
    T *child(const char *name)
    {
        return panel.findChild<T *>(QLatin1String(name));
    }
    // ComboBox1 to ComboBox8 are the per-column drop-downs, numbered from 1.
    QComboBox *combo(int k) { return child<QComboBox>(qPrintable(QStringLiteral("ComboBox%1").arg(k))); }
    bool load(const QString &path)
    {
        QSignalSpy done(&panel, &TrevikPanel::loadFinished);
        // The queued input answers the file dialog that the next click opens.
        prompter.answerInput(path);
        panel.TrevikFileOpenButtonClick();
        // count() covers a load that already signalled before wait() was reached; otherwise this
        // waits at most 20 s.
        return done.count() > 0 || done.wait(20000);
    }
    bool save()
    {
        QSignalSpy done(&panel, &TrevikPanel::saveFinished);
        panel.TrevikSaveButtonClick();
        // A save refused by the checks never becomes busy, so it reports success and the test
        // reads the advice line.
        if (!panel.isBusy())
            return true; // refused before anything was written
        return done.wait(20000);
    }
    void choose(int k, const QString &quantity)
    {
        combo(k)->setCurrentText(quantity);
        // After setting the text, this calls the panel's change handler for column k directly.
        panel.ComboBoxChange(k);
    }
};

} // namespace

class TestTrevikPanel : public QObject
{
    Q_OBJECT
private slots:
    void startsIdle()
    {
        Rig r;
        QVERIFY(!r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(!r.child<QLineEdit>("InstNameEdit")->isEnabled());
        QCOMPARE(r.child<QLineEdit>("TrevikPrefixEdit")->text(), QStringLiteral("G"));
        QCOMPARE(r.child<QPushButton>("TrevikFileOpenButton")->text(), QStringLiteral("Choose file"));
        QVERIFY(!r.child<QWidget>("TrevikCancelPanel")->isVisibleTo(&r.panel));
        // There are eight drop-downs, and each starts unassigned as "-".
        for (int k = 1; k <= 8; ++k) {
            QVERIFY(r.combo(k));
            QCOMPARE(r.combo(k)->currentText(), QStringLiteral("-"));
        }
    }

    void noFileChosenChangesNothing()
    {
        Rig r;
        // No input is queued, so the file dialog comes back empty.
        r.panel.TrevikFileOpenButtonClick(); // the dialog is cancelled
        QCOMPARE(r.prompter.asked().size(), 1);
        // The one recorded prompt is the file dialog, and its text is the filter.
        QCOMPARE(r.prompter.asked().first().text, QStringLiteral("CSV Files (*.csv)"));
        QVERIFY(!r.panel.isBusy());
        QCOMPARE(r.panel.model().rowCount(), 0);
    }

    void loadMatchAndSave()
    {
        Rig r;
        r.settings.setLine(1, QStringLiteral("41"));
        // Humidity, PM10 and an unknown channel.
        QVERIFY(r.load(r.write(
            test::trevikText({{"O2797 Rel. Humidity", "%"}, {"O2797 PM10 Conc", "ug/m3"}, {"Odd", "ppm"}}, 4))));
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Match columns to correct quantities before saving"));
        QVERIFY(r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QCOMPARE(r.child<QLineEdit>("InstNameEdit")->text(), QStringLiteral("O2797a"));
        QVERIFY(r.child<QLineEdit>("InstNameEdit")->isEnabled());
        // The grid: header, units and format rows, then one row per step.
        const transfer::TrevikGridModel &m = r.panel.model();
        // Four steps plus the units and format rows give six rows.
        QCOMPARE(m.rowCount(), 4 + 2);
        QCOMPARE(m.columnCount(), 4);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("TimeStamp"));
        // The file lists Humidity before PM10, but the grid puts PM10 particles first.
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("PM10 particles"));
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Humidity"));
        QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Odd"));
        QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("Units"));
        QCOMPARE(m.index(1, 0).data().toString(), QStringLiteral("Format"));
        QCOMPARE(m.index(0, 2).data().toString(), QStringLiteral("% RH"));
        QCOMPARE(m.index(2, 0).data().toString(), QStringLiteral("14:30:00, 26/10/2009"));
        QCOMPARE(m.index(2, 1).data().toString(), QStringLiteral("11.0"));
        QCOMPARE(r.combo(1)->currentText(), QStringLiteral("PM10 particles"));
        QCOMPARE(r.combo(2)->currentText(), QStringLiteral("Humidity"));
        QCOMPARE(r.combo(3)->currentText(), QStringLiteral("-"));
        QVERIFY(r.combo(3)->isEnabled());
        // With only three data columns, the fourth drop-down stays disabled.
        QVERIFY(!r.combo(4)->isEnabled());

        // The unknown column first needs a quantity.
        QVERIFY(r.save());
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Assign all columns first"));
        QVERIFY(!r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        // Choosing PM10 for column 3 clears the advice, but it duplicates column 1, which the next
        // save catches.
        r.choose(3, QStringLiteral("PM10 particles"));
        QVERIFY(r.panel.adviceText().isEmpty());
        QVERIFY(r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(r.save());
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Some columns are duplicated"));
        r.choose(3, QStringLiteral("Total Particles"));
        QVERIFY(r.panel.adviceText().isEmpty());

        // A prefix that is not a letter, then a good one.
        r.child<QLineEdit>("TrevikPrefixEdit")->setText(QStringLiteral("1"));
        QVERIFY(r.save());
        // The digit prefix is refused only when saving.
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Choose a single capital letter as prefix"));
        r.child<QLineEdit>("TrevikPrefixEdit")->setText(QStringLiteral("k"));
        // After the edit, the change handler is called so the save button is re-enabled.
        r.panel.PrefixOrInstrumentChange();
        QVERIFY(r.child<QPushButton>("TrevikSaveButton")->isEnabled());

        QVERIFY(r.save());
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Saved"));
        QVERIFY(!r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(!r.child<QLineEdit>("InstNameEdit")->isEnabled());
        QCOMPARE(r.settings.line(1), QStringLiteral("42"));
        // Saved in canonical order: the column chosen as Total Particles comes first.
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Total Particles"));
        QCOMPARE(r.combo(1)->currentText(), QStringLiteral("Total Particles"));
        store::Cursor sample(r.data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(sample.findKey(QStringLiteral("K41")));
        QCOMPARE(sample.text(QStringLiteral("Average 1")), QStringLiteral("27.0 ppm"));
        // The save raised no prompt of its own.
        QVERIFY(r.prompter.asked().size() == 1); // only the file dialog

        // A drop-down change after saving allows the same data to be saved once more.
        r.choose(3, QStringLiteral("Humidity"));
        // Any drop-down change after a save enables the button again.
        QVERIFY(r.child<QPushButton>("TrevikSaveButton")->isEnabled());
    }

    void badInstrumentNumber()
    {
        Rig r;
        QVERIFY(r.load(r.write(test::trevikText({{"O2797 PM10", "ug/m3"}}, 2))));
        // This instrument number is refused by the save, with advice giving examples.
        r.child<QLineEdit>("InstNameEdit")->setText(QStringLiteral("O0000a"));
        QVERIFY(r.save());
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Please enter instrument number (e.g. O2797a, T1128a)"));
        // The controls stay enabled so the number can be corrected, and no sample is written.
        QVERIFY(r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(r.child<QLineEdit>("InstNameEdit")->isEnabled());
        store::Cursor sample(r.data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QCOMPARE(sample.recordCount(), 0);
    }

    void refusedFileLeavesTheGridEmpty()
    {
        Rig r;
        QByteArray text = test::trevikText(test::standardTrevikChannels(), 10);
        // An appended step whose value is "x" is enough to refuse the whole file.
        text += "2009-10-26 14:40:00,O2797 TSP Conc,1,ug/m3,x\r\n";
        QVERIFY(r.load(r.write(text)));
        QCOMPARE(r.panel.adviceText(), QStringLiteral("File format is incorrect"));
        QCOMPARE(r.panel.model().rowCount(), 0);
        QVERIFY(!r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(r.child<QPushButton>("TrevikFileOpenButton")->isEnabled());
        // After a refused file the panel is idle: the grid is empty, the open button works and the
        // cancel panel is hidden.
        QVERIFY(!r.child<QWidget>("TrevikCancelPanel")->isVisibleTo(&r.panel));
    }

    void unreadableFileIsReported()
    {
        Rig r;
        // A path that does not exist is offered to the dialog.
        QVERIFY(r.load(QDir(r.data.root()).filePath(QStringLiteral("missing.csv"))));
        // The second prompt, after the dialog, names the unreadable file.
        QCOMPARE(r.prompter.asked().size(), 2);
        QVERIFY(r.prompter.asked().last().text.contains(QStringLiteral("missing.csv")));
        QVERIFY(r.child<QPushButton>("TrevikFileOpenButton")->isEnabled());
    }

    void cancelWhileLoading()
    {
        Rig r;
        // 300000 steps keep the background load busy long enough to cancel it.
        const QString path = r.write(test::trevikText(test::standardTrevikChannels(), 300000), "big.csv");
        QSignalSpy done(&r.panel, &TrevikPanel::loadFinished);
        // loadFile starts the load directly, without a dialog.
        r.panel.loadFile(path);
        QVERIFY(r.panel.isBusy());
        QVERIFY(r.child<QWidget>("TrevikCancelPanel")->isVisibleTo(&r.panel));
        QVERIFY(r.child<QWidget>("TrevikLargeSizeLabel")->isVisibleTo(&r.panel));
        QVERIFY(!r.child<QPushButton>("TrevikFileOpenButton")->isEnabled());
        r.panel.TrevikCancelButtonClick();
        // The advice is set at once on Cancel and stays in place after loadFinished arrives.
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Loading cancelled"));
        QVERIFY(done.wait(20000));
        QCOMPARE(r.panel.adviceText(), QStringLiteral("Loading cancelled"));
        QVERIFY(!r.panel.isLoading());
        QVERIFY(!r.child<QPushButton>("TrevikSaveButton")->isEnabled());
        QVERIFY(r.child<QPushButton>("TrevikFileOpenButton")->isEnabled());
        // Fewer rows than the file holds means the load stopped early.
        QVERIFY(r.panel.model().rowCount() < 300000 + 2);
    }

    void gridEditsAreKept()
    {
        Rig r;
        QVERIFY(r.load(r.write(test::trevikText({{"O2797 PM10", "ug/m3"}}, 2))));
        transfer::TrevikGridModel &m = r.panel.model();
        QVERIFY(m.setData(m.index(2, 1), QStringLiteral("99.5")));
        QCOMPARE(m.index(2, 1).data().toString(), QStringLiteral("99.5"));
        // A time cell accepts only text that parses as a time stamp.
        QVERIFY(!m.setData(m.index(2, 0), QStringLiteral("not a time")));
        QVERIFY(m.setData(m.index(2, 0), QStringLiteral("10:00:00, 01/01/2021")));
        // The "Units" label cell at row 0, column 0 cannot be edited.
        QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
        // The unit cell of a data column can be edited, and the new unit shows up in the saved
        // Average 1.
        QVERIFY(m.setData(m.index(0, 1), QStringLiteral("mg/m^3")));
        QVERIFY(r.save());
        store::Cursor sample(r.data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(sample.first());
        QCOMPARE(sample.text(QStringLiteral("Average 1")), QStringLiteral("59.8 mg/m^3")); // (99.5 + 20) / 2
        // The first and last rows as they stand in the grid.
        QCOMPARE(sample.value(QStringLiteral("Start TimeStamp")).toDateTime().date(), QDate(2021, 1, 1));
        QCOMPARE(sample.value(QStringLiteral("Stop TimeStamp")).toDateTime().date(), QDate(2009, 10, 26));
    }

    void draggedColumnsTakeTheirDataAndChoice()
    {
        Rig r;
        QVERIFY(r.load(r.write(test::trevikText(test::standardTrevikChannels(), 2))));
        // TSP, PM10, Humidity; the operator drags Humidity in front of PM10.
        QHeaderView *header = r.child<QTableView>("TrevikStringGrid")->horizontalHeader();
        // Dragging the Humidity section in front of PM10 moves the data and the drop-down choice
        // with it.
        header->moveSection(3, 2);
        const transfer::TrevikGridModel &m = r.panel.model();
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Humidity"));
        QCOMPARE(m.index(2, 2).data().toString(), QStringLiteral("12.0"));
        QCOMPARE(r.combo(2)->currentText(), QStringLiteral("Humidity"));
        QCOMPARE(r.combo(3)->currentText(), QStringLiteral("PM10 particles"));
        // The model takes on the new order and the header goes back to its identity mapping.
        QCOMPARE(header->visualIndex(3), 3); // the view itself shows the model's order
        // The time stamp column stays where it is.
        header->moveSection(0, 2);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("TimeStamp"));
    }

    void folderFormLeadsToTheTrevikPanel()
    {
        test::TestDataFolder data;
        store::SettingsList settings = store::SettingsList::defaults();
        test::ScriptedPrompter prompter;
        transfer::TDatabaseSelectForm form(transfer::TDatabaseSelectForm::Mode::Import,
                                           {data.store(), settings, data.folder().settingsFile(), prompter, {}});
        form.show();
        QWidget *folderPanel = form.findChild<QWidget *>(QStringLiteral("FolderPanel"));
        QVERIFY(form.trevikPanel());
        QVERIFY(!form.trevikPanel()->isVisible());
        // The Trevik button swaps in the Trevik panel and hides the folder panel.
        form.TrevikImportButtonClick();
        QVERIFY(form.trevikPanel()->isVisible());
        QVERIFY(!folderPanel->isVisible());
        // The Paradox button swaps the two panels back.
        form.findChild<QPushButton *>(QStringLiteral("ParadoxImportButton"))->click();
        QVERIFY(!form.trevikPanel()->isVisible());
        QVERIFY(folderPanel->isVisible());
    }
};

QTEST_MAIN(TestTrevikPanel)
#include "tst_transfer_trevikpanel.moc"
