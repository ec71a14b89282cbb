// The sample browser: moving between samples, opening their series tables, the grid, the
// averages, the range dialog, the graph slots and their axes, and deleting a sample.
#include "analysis/seriesfile.h"
#include "results/pollutionrose.h"
#include "results/selectdatesform.h"
#include "results/seriesgridmodel.h"
#include "results/timegraph.h"
#include "resultsfixture.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QValueAxis>

using namespace nimbal;
using namespace nimbal::test;
using results::TResultsForm;

class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    void opensSeriesByLongThenShortName();
    void gridShowsHeaderRowsAndAverages();
    void missingAndUnreadableSeries();
    void navigatorAndOrders();
    void rangeDialog_wholeEndDay();
    void rangeDialog_badDate();
    void axisChoice_data();
    void axisChoice();
    void fiveRowMinimum_data();
    void fiveRowMinimum();
    void ninthColumnRefusedAndLastSlotDropped();
    void slotsStayAcrossSamples();
    void deleteSample();
    void deleteRefusedForLiveSample();
};

// T1's table is found by its long name and U2's by the bare handle "U2". Neither lookup raises a
// message.
void TestBrowser::opensSeriesByLongThenShortName()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    QVERIFY(!f.addDustSample("U2", minuteOf(2, 0), 3, false, "Yard", false).isEmpty());
    f.open();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T1"));
    QVERIFY(f.form->seriesFile());
    QVERIFY(f.form->seriesFile()->tableName().startsWith("T1-00001a-North Gate-"));
    QVERIFY(f.form->SeriesSB->isEnabled());
    f.form->nextSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("U2"));
    QVERIFY(f.form->seriesFile());
    QCOMPARE(f.form->seriesFile()->tableName(), QStringLiteral("U2"));
    QVERIFY(f.prompter.texts().isEmpty());
}

// The grid holds two header rows (Units, Format) and then one row per reading: 3 + 2 = 5 rows. It
// has TimeStamp plus four channels: 5 columns.
void TestBrowser::gridShowsHeaderRowsAndAverages()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    f.open();
    auto *grid = f.form->gridModel();
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->columnCount(), 5);
    QCOMPARE(grid->data(grid->index(0, 0)).toString(), QStringLiteral(" Units      "));
    QCOMPARE(grid->data(grid->index(1, 0)).toString(), QStringLiteral(" Format     "));
    // A reading at midnight shows only its date, while 00:01 shows its full time. The value 11 in
    // the next row is 10 + 1 from row 1.
    QCOMPARE(grid->data(grid->index(2, 0)).toString(), QStringLiteral("01/03/09"));
    QCOMPARE(grid->data(grid->index(3, 0)).toString(), QStringLiteral("01/03/09 00:01:00"));
    QCOMPARE(grid->data(grid->index(0, 1)).toString(), QStringLiteral("ug/m^3  "));
    QCOMPARE(grid->data(grid->index(3, 1)).toString(), QStringLiteral("11"));
    QVERIFY(grid->data(grid->index(3, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

    // Average 1 and Average 3 are there: labelled with the first and second channel columns.
    QCOMPARE(f.form->Field[0]->text(), QStringLiteral("PM10 particles"));
    QCOMPARE(f.form->Field[2]->text(), QStringLiteral("Wind Speed"));
    QVERIFY(!f.form->Field[0]->isHidden());
    QVERIFY(f.form->Field[1]->isHidden());
    QVERIFY(f.form->AverageDBE[1]->isHidden());
    QCOMPARE(f.form->AverageDBE[2]->text(), QStringLiteral("3.1"));
    QCOMPARE(f.form->LocationDBE->text(), QStringLiteral("North Gate"));
    QCOMPARE(f.form->StartTimeDBE->text(), QStringLiteral("01/03/09"));
}

void TestBrowser::missingAndUnreadableSeries()
{
    ResultsFixture f;
    const QString path = f.addDustSample("T1", minuteOf(1, 0), 3);
    QVERIFY(!f.addDustSample("T2", minuteOf(2, 0), 3).isEmpty());
    // T1's table is deleted outright. T2's file is closed in the store before being replaced with
    // text, so nothing keeps the old database open.
    QVERIFY(f.data.store().deleteTable(path));
    // T2's file is replaced by something that is no table at all.
    const QString t2 = f.seriesDir() + u'/' + store::seriesTableName("T2", "00001a", "North Gate", minuteOf(2, 0))
                       + ".db";
    f.data.store().closeDatabase(t2);
    QFile::remove(t2);
    QFile junk(t2);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a table file, just text that is long enough to be read as one");
    junk.close();
    f.open();
    QVERIFY(!f.form->seriesFile());
    QVERIFY(!f.form->SeriesSB->isEnabled());
    QCOMPARE(f.form->gridModel()->rowCount(), 0);
    QVERIFY(f.prompter.texts().isEmpty()); // a missing file says nothing
    f.form->nextSample();
    QVERIFY(!f.form->seriesFile());
    // A missing file is silent, but a file that cannot be read as a table reports "Cannot find
    // folder T2".
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("Cannot find folder T2")});
}

// The default order is by location: Alpha (T1), Mid (T2), Zeta (T3). By date it becomes T3 (day
// 1), T2 (day 2), T1 (day 3), so the sample after T3 is T2.
void TestBrowser::navigatorAndOrders()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T3", minuteOf(1, 0), 3, false, "Zeta").isEmpty());
    QVERIFY(!f.addDustSample("T1", minuteOf(3, 0), 3, false, "Alpha").isEmpty());
    QVERIFY(!f.addDustSample("T2", minuteOf(2, 0), 3, false, "Mid").isEmpty());
    f.open();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T1"));
    f.form->NextButton->click();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T2"));
    f.form->LastButton->click();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T3"));
    f.form->SortByDateRB->click();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T3")); // a new order keeps the sample
    f.form->nextSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T2"));
    f.form->firstSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T3"));
    f.form->nextSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T2"));
    f.form->SortByLocationRB->click();
    f.form->firstSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T1"));
    QCOMPARE(f.form->LocationDBE->text(), QStringLiteral("Alpha"));
}

// Stopping on 02/03/09 takes in T2 at 23:59:59, because the whole end day is included. T3 at 00:00
// on the 3rd is left out, leaving 2 samples.
void TestBrowser::rangeDialog_wholeEndDay()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", naiveDateTime(QDate(2009, 3, 1), QTime(0, 0)), 3).isEmpty());
    QVERIFY(!f.addDustSample("T2", naiveDateTime(QDate(2009, 3, 2), QTime(23, 59, 59)), 3).isEmpty());
    QVERIFY(!f.addDustSample("T3", naiveDateTime(QDate(2009, 3, 3), QTime(0, 0)), 3).isEmpty());
    f.open();
    results::TSelectDatesForm dialog(*f.form);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Search Range"));
    // The dialog opens pre-filled with the first sample's date and handle.
    QCOMPARE(dialog.StartDateME->text(), QStringLiteral("01/03/09"));
    QCOMPARE(dialog.Folder1Edit->text(), QStringLiteral("T1"));
    dialog.StopDateME->setText(QStringLiteral("02/03/09"));
    dialog.DatesButtonClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.form->sampleCount(), 2);
    QVERIFY(f.form->SortByDateRB->isChecked());
    f.form->lastSample();
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T2"));

    // The folder range T2 to T3 keeps two samples and switches to folder order. "None" lifts the
    // range, bringing back all three.
    results::TSelectDatesForm folders(*f.form);
    folders.Folder1Edit->setText(QStringLiteral("T2"));
    folders.Folder2Edit->setText(QStringLiteral("T3"));
    folders.FoldersButtonClick();
    QCOMPARE(f.form->sampleCount(), 2);
    QVERIFY(f.form->SortByFolderRB->isChecked());
    results::TSelectDatesForm all(*f.form);
    all.NoneButtonClick();
    QCOMPARE(f.form->sampleCount(), 3);
}

void TestBrowser::rangeDialog_badDate()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    f.open();
    results::TSelectDatesForm dialog(*f.form);
    // 31 February is no date, so the message is shown and the sample range stays as it was.
    dialog.StopDateME->setText(QStringLiteral("31/02/09"));
    dialog.DatesButtonClick();
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("Enter the dates as dd/mm/yy")});
    QCOMPARE(f.form->sampleCount(), 1);
}

// Grid column 1 is PM10 (ug/m^3), 2 is wind (mtr/sec) and 4 is temperature (Celsius). The first
// unit takes the left axis and a second unit the right. A third unit is refused with a message.
// When "use right" is set for the last pick, {2, 1} puts wind left and PM10 right.
void TestBrowser::axisChoice_data()
{
    QTest::addColumn<QList<int>>("columns"); // grid columns picked in order
    QTest::addColumn<bool>("useRightForLast");
    QTest::addColumn<QString>("leftUnit");
    QTest::addColumn<QString>("rightUnit");
    QTest::addColumn<int>("filled");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("dust left") << QList<int>{1} << false << "ug/m^3  "
                               << "" << 1 << QStringList{};
    QTest::newRow("wind right") << QList<int>{1, 2} << false << "ug/m^3  "
                                << "mtr/sec " << 2 << QStringList{};
    QTest::newRow("third unit") << QList<int>{1, 2, 4} << false << "ug/m^3  "
                                << "mtr/sec " << 2 << QStringList{"No vertical axis available"};
    QTest::newRow("use right") << QList<int>{2, 1} << true << "mtr/sec "
                               << "ug/m^3  " << 2 << QStringList{};
}

void TestBrowser::axisChoice()
{
    QFETCH(QList<int>, columns);
    QFETCH(bool, useRightForLast);
    QFETCH(QString, leftUnit);
    QFETCH(QString, rightUnit);
    QFETCH(int, filled);
    QFETCH(QStringList, messages);
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 6).isEmpty());
    f.open();
    for (int i = 0; i < columns.size(); ++i) {
        f.form->UseRightCB->setChecked(useRightForLast && i == columns.size() - 1);
        f.form->pickColumn(columns.at(i));
    }
    QCOMPARE(f.form->slotCount(), filled);
    QCOMPARE(f.form->axisUnits().left, leftUnit);
    QCOMPARE(f.form->axisUnits().right, rightUnit);
    QCOMPARE(f.prompter.texts(), messages);
    // The time graph's axes and buttons follow the slots.
    auto *graph = f.form->timeGraph();
    // The left axis title shows the unit in display form, µg/m³ or m/s. The right axis's plus
    // button is hidden while the right axis has no unit.
    QCOMPARE(graph->LeftFakeTitle->text(),
             leftUnit.isEmpty() ? QString() : QString::fromUtf8(leftUnit.startsWith("ug") ? "µg/m³" : "m/s"));
    QCOMPARE(graph->RightPlusButton->isHidden(), rightUnit.isEmpty());
    QCOMPARE(graph->valueAxis(analysis::Axis::Left)->min(), 0.0);
    // The grid marks the picked columns in their slot colours.
    QCOMPARE(f.form->gridModel()->markOf(f.form->seriesFile()->columns().at(columns.at(0) - 1)),
             results::slotColour(0));
}

// Two readings give 2 + 2 header rows = 4 grid rows and are refused; three give 5 rows and fill a
// slot. The time graph needs at least five grid rows.
void TestBrowser::fiveRowMinimum_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("filled");
    QTest::newRow("4 rows") << 2 << 0;
    QTest::newRow("5 rows") << 3 << 1;
}

void TestBrowser::fiveRowMinimum()
{
    QFETCH(int, readings);
    QFETCH(int, filled);
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), readings).isEmpty());
    f.open();
    f.form->pickColumn(0); // TimeStamp is never picked
    QCOMPARE(f.form->slotCount(), 0);
    f.form->pickColumn(1);
    QCOMPARE(f.form->slotCount(), filled);
    if (filled) {
        QCOMPARE(f.form->timeGraph()->readings(0).size(), qsizetype(readings));
        QVERIFY(f.form->timeGraph()->showsArea(0)); // PM10 is a particle channel
    }
}

// Uses three samples' PM10 on the left and their temperature on the right, six slots in all.
// Picking a column that is already in a slot adds nothing.
void TestBrowser::ninthColumnRefusedAndLastSlotDropped()
{
    ResultsFixture f;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!f.addDustSample(QStringLiteral("T%1").arg(i), minuteOf(i, 0), 5).isEmpty());
    f.open();
    // Dust of three samples on the left, their temperature on the right: six slots.
    f.form->UseRightCB->setChecked(false);
    for (int s = 0; s < 3; ++s) {
        f.form->pickColumn(1);
        f.form->nextSample();
    }
    f.form->firstSample();
    // With UseRightCB ticked, each temperature pick goes to the right axis.
    f.form->UseRightCB->setChecked(true);
    for (int s = 0; s < 3; ++s) {
        f.form->pickColumn(4);
        f.form->nextSample();
    }
    QCOMPARE(f.form->slotCount(), 6);
    f.form->firstSample();
    f.form->pickColumn(1); // already in a slot: nothing
    QCOMPARE(f.form->slotCount(), 6);
    QVERIFY(f.prompter.texts().isEmpty());

    // Two more samples' dust fill slots 7 and 8; a ninth column is refused without a word.
    QVERIFY(!f.addDustSample("T4", minuteOf(4, 0), 5).isEmpty());
    QVERIFY(!f.addDustSample("T5", minuteOf(5, 0), 5).isEmpty());
    QVERIFY(!f.addDustSample("T6", minuteOf(6, 0), 5).isEmpty());
    f.form->UseRightCB->setChecked(false);
    for (const char *h : {"T4", "T5"}) {
        QVERIFY(f.form->goToSample(QLatin1String(h)));
        QCOMPARE(f.form->currentHandle(), QLatin1String(h));
        QVERIFY(f.form->seriesFile());
        f.form->pickColumn(1);
    }
    // T4 and T5 fill slots 7 and 8. T6's pick would be a ninth and is ignored without a message.
    QCOMPARE(f.form->slotCount(), 8);
    QVERIFY(f.form->goToSample("T6"));
    f.form->pickColumn(1);
    QCOMPARE(f.form->slotCount(), 8);
    QVERIFY(f.prompter.texts().isEmpty());

    // Only the most recently picked column is dropped by a second double-click.
    QVERIFY(f.form->goToSample("T1"));
    // Picking T1's PM10 again leaves it in place. Picking T5's, the latest pick, removes it, so 7
    // slots remain and slot index 7 is empty.
    f.form->pickColumn(1);
    QCOMPARE(f.form->slotCount(), 8);
    QVERIFY(f.form->goToSample("T5"));
    f.form->pickColumn(1);
    QCOMPARE(f.form->slotCount(), 7);
    QVERIFY(!f.form->gridModel()->markOf("PM10 particles").isValid());
    QVERIFY(!f.form->timeGraph()->isFilled(7));

    // Clear empties every slot, clears the left unit and hides the left axis's auto button.
    f.form->ClearButton->click();
    QCOMPARE(f.form->slotCount(), 0);
    QVERIFY(f.form->axisUnits().left.isEmpty());
    QVERIFY(f.form->timeGraph()->LeftAutoButton->isHidden());
}

// Each slot remembers the sample it came from. T2's wind has a second unit, so it goes to the
// right axis. The grid marks only the columns slotted from the sample now shown.
void TestBrowser::slotsStayAcrossSamples()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 4, false, "Gate").isEmpty());
    QVERIFY(!f.addDustSample("T2", minuteOf(2, 0), 4, false, "Yard").isEmpty());
    f.open();
    f.form->pickColumn(1);
    f.form->nextSample();
    QVERIFY(!f.form->gridModel()->markOf("PM10 particles").isValid());
    f.form->pickColumn(2);
    QCOMPARE(f.form->slotInfo(0).resultsHandle, QStringLiteral("T1"));
    QCOMPARE(f.form->slotInfo(1).resultsHandle, QStringLiteral("T2"));
    QCOMPARE(f.form->slotInfo(1).axis, analysis::Axis::Right);
    f.form->priorSample();
    QCOMPARE(f.form->gridModel()->markOf("PM10 particles"), results::slotColour(0));
    QVERIFY(!f.form->gridModel()->markOf("Wind Speed").isValid());
}

// Answering "no" to the confirmation keeps the file and both samples. Answering "yes" removes T1's
// file and its -wal file and moves on to T2, whose table then opens.
void TestBrowser::deleteSample()
{
    ResultsFixture f;
    const QString t1 = f.addDustSample("T1", minuteOf(1, 0), 3);
    const QString t2 = f.addDustSample("T2", minuteOf(2, 0), 3);
    f.open();
    f.prompter.answerQuestion(false);
    f.form->DeleteButton->click();
    QCOMPARE(f.prompter.texts(), QStringList{"Results in folder T1 will be lost forever"});
    QVERIFY(QFile::exists(t1));
    QCOMPARE(f.form->sampleCount(), 2);

    f.prompter.answerQuestion(true);
    f.form->DeleteButton->click();
    QVERIFY(!QFile::exists(t1));
    QVERIFY(!QFile::exists(t1 + "-wal"));
    QVERIFY(QFile::exists(t2)); // only the file found for this sample
    QCOMPARE(f.form->sampleCount(), 1);
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T2"));
    QVERIFY(f.form->seriesFile());
}

// A live sample shows its user notes read-only, and its deletion is refused before any
// confirmation is asked.
void TestBrowser::deleteRefusedForLiveSample()
{
    ResultsFixture f;
    const QString t1 = f.addDustSample("T1", minuteOf(1, 0), 3, true);
    f.open();
    QVERIFY(f.form->UserDBM->isReadOnly());
    f.form->DeleteButton->click();
    QCOMPARE(f.prompter.texts(), QStringList{"Live data. Stop sample first"});
    QVERIFY(QFile::exists(t1));
    QCOMPARE(f.form->sampleCount(), 1);
}

QTEST_MAIN(TestBrowser)
#include "tst_results_browser.moc"
