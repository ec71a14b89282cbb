// The reporter's search, "Data Select" and compile, New, Open and Save, and its place in the
// main window, over real sample and series tables.

#include "analysis/compiledtable.h"
#include "reporter/compiledgridmodel.h"
#include "reporter/reporterbuilder.h"
#include "reporter/searchcalendar.h"
#include "reporterfixture.h"
#include "shell/controlpanelform.h"
#include "store/settingslist.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace nimbal;
using namespace nimbal::test;
using reporter::TReporterDataSelect;

class TestReporterSearch : public QObject
{
    Q_OBJECT
private slots:
    void menuBarShownOnlyWithTheReporterTab();
    void searchListsLocationsOrSerialNumbers();
    void enteringTheListRefreshesIt();
    void helpWithoutManual();
    void calendarsHighlightSampleDays();
    void searchSelectCompileShowsRowsInTimeOrder();
    void searchWithoutKeyAsks();
    void cancelledSelectionEnablesSearchAgain();
    void selectAllToggles();
    void moreThanEightVariablesRefused_data();
    void moreThanEightVariablesRefused();
    void newForgetsTheCompiledTable();
    void openAndSaveDoNothingOnCancel();
    void saveThenOpenTheCopy();
    void savingOntoTheOpenTableRefused();
    void damagedSeriesTableIsLeftOut();
};

// Builds the main window with only a reporter builder, then checks the reporter's menu bar: its
// title order, and that it is visible only while the reporter tab is current.
void TestReporterSearch::menuBarShownOnlyWithTheReporterTab()
{
    TestDataFolder data;
    ScriptedPrompter prompter;
    shell::PanelBuilders builders;
    builders.reporter = reporter::reporterBuilder(data.store());
    // The window gets the test folder, default settings, the scripted prompter and the panel
    // builders.
    shell::TControlPanelForm window(data.folder(), store::SettingsList::defaults(), prompter, builders);
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *reporterTab = window.findChild<QWidget *>(QStringLiteral("ReporterTab"));
    QVERIFY(tabs && reporterTab);
    QVERIFY(reporterTab->findChild<QWidget *>(QStringLiteral("ReporterAll")));
    QMenuBar *menu = window.menuBar();
    QCOMPARE(menu->objectName(), QStringLiteral("MainMenu1"));
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"&File", "&Options", "&Graph", "&Table", "&Report", "&Help"}));
    QVERIFY(menu->isHidden());
    tabs->setCurrentWidget(reporterTab);
    QVERIFY(!menu->isHidden());
    // Going back to another tab hides the menu again, so the visibility follows every tab change,
    // not only the first.
    tabs->setCurrentIndex(0);
    QVERIFY(menu->isHidden());
}

// The search list holds distinct keys. Two samples share the location "North Gate", so they give
// one entry. T1 and T3 share the fixture's serial "00001a" and T2 has "00002a", so two serials are
// listed.
void TestReporterSearch::searchListsLocationsOrSerialNumbers()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20}));
    QVERIFY(f.addSample("T2", "Quarry", ReporterFixture::at(27, 10), {{"PM10 particles", "ug/m^3"}},
                        {{ReporterFixture::at(27, 10), {"5"}}}, "00002a"));
    QVERIFY(f.addDustSample("T3", "North Gate", ReporterFixture::at(28, 10), {30, 40}));
    f.open();
    QStringList items;
    for (int i = 0; i < f.form->ComboBox1->count(); ++i)
        items << f.form->ComboBox1->itemText(i);
    QCOMPARE(items, (QStringList{"North Gate", "Quarry"}));
    QCOMPARE(f.form->Label6->text(), QStringLiteral(" Location"));
    QVERIFY(f.form->Locations1->isChecked());
    // Switching to serial numbers refills the list, relabels Label6 and moves the menu tick from
    // Locations1 to SerialNos1.
    f.form->FillSearchList(QStringLiteral("Serial No"));
    items.clear();
    for (int i = 0; i < f.form->ComboBox1->count(); ++i)
        items << f.form->ComboBox1->itemText(i);
    QCOMPARE(items, (QStringList{"00001a", "00002a"}));
    QCOMPARE(f.form->Label6->text(), QStringLiteral(" Serial No"));
    QVERIFY(f.form->SerialNos1->isChecked());
    QVERIFY(!f.form->Locations1->isChecked());
    // Any other mode changes nothing.
    f.form->FillSearchList(QStringLiteral("Sensor"));
    QCOMPARE(f.form->ComboBox1->count(), 2);
}

// The list is built when the form opens, so a sample added later is not seen until the combo box
// receives focus. Refilling it keeps the current choice.
void TestReporterSearch::enteringTheListRefreshesIt()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10}));
    f.open();
    f.form->ComboBox1->setCurrentIndex(0);
    // Adding a sample does not refresh the list by itself; the count stays at 1 until focus
    // arrives.
    QVERIFY(f.addDustSample("T2", "Quarry", ReporterFixture::at(27, 10), {10}));
    QCOMPARE(f.form->ComboBox1->count(), 1);
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(f.form->ComboBox1, &focus);
    QCOMPARE(f.form->ComboBox1->count(), 2);
    QCOMPARE(f.form->ComboBox1->currentText(), QStringLiteral("North Gate"));
}

// With no manual in the folder, HelpClick shows one message and opens nothing.
void TestReporterSearch::helpWithoutManual()
{
    ReporterFixture f;
    f.open();
    f.form->HelpClick();
    QCOMPARE(f.prompter.texts(), QStringList{"Couldn't open manual"});
    QVERIFY(f.opened.isEmpty());
}

// Both calendars mark in green the days that have a sample at the chosen key. The 27th has no
// sample and is left plain.
void TestReporterSearch::calendarsHighlightSampleDays()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20}));
    QVERIFY(f.addDustSample("T2", "North Gate", ReporterFixture::at(28, 23), {10, 20}));
    f.open();
    f.form->ComboBox1->setCurrentText(QStringLiteral("North Gate"));
    f.form->LocationSearch();
    QCOMPARE(f.form->sampleList().size(), 2);
    for (reporter::SearchCalendar *calendar : {f.form->OvcCalendar1, f.form->OvcCalendar2}) {
        QVERIFY(calendar->isHighlighted(QDate(2001, 10, 26)));
        QVERIFY(!calendar->isHighlighted(QDate(2001, 10, 27)));
        QVERIFY(calendar->isHighlighted(QDate(2001, 10, 28)));
        QCOMPARE(calendar->dateTextFormat(QDate(2001, 10, 26)).background().color(), QColor(0, 255, 0));
    }
    // A click writes the date into the edit box and hides the calendar.
    f.form->SpeedButton5->click();
    QVERIFY(f.form->OvcCalendar1->isVisibleTo(f.form.get()));
    f.form->StartCalendarClick(QDate(2001, 10, 26));
    QCOMPARE(f.form->StartEdit->text(), QStringLiteral("26/10/01"));
    QVERIFY(!f.form->OvcCalendar1->isVisibleTo(f.form.get()));
}

// T1 has readings at 10:00, 11:00 and 12:00, and T2 at 12:00 and 13:00. Merged on time stamps this
// gives four rows, 10:00 to 13:00.
void TestReporterSearch::searchSelectCompileShowsRowsInTimeOrder()
{
    ReporterFixture f;
    // The second sample overlaps the first by one hour: one row per time stamp.
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30}));
    // The location is written in lower case yet is still compiled, so matching on the key ignores
    // case.
    QVERIFY(f.addDustSample("T2", "north gate", ReporterFixture::at(26, 12), {33, 44}));
    // Outside the dates: not compiled.
    QVERIFY(f.addDustSample("T3", "North Gate", ReporterFixture::at(29, 10), {99}));
    f.open();
    // Calculations are unavailable until a table is compiled.
    QVERIFY(!f.form->Button8->isEnabled());
    QStringList offered;
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("28/10/01"),
             [&offered](TReporterDataSelect &select) {
                 offered = select.CheckListBox1->texts();
                 QCOMPARE(select.CheckListBox1->checkedCount(), 2); // every item starts ticked
                 QCOMPARE(select.itemDecimals(), (QList<int>{1, 1}));
             });
    QCOMPARE(offered, (QStringList{"PM10 particles (ug/m^3)", "Wind Heading (degrees)"}));
    QCOMPARE(f.form->samplesInRange().size(), 2);
    QCOMPARE(f.form->selectedVariables().mid(0, 2), offered);
    // The selection always holds eight entries. Only the first two are checked against the offered
    // variables.
    QCOMPARE(f.form->selectedVariables().size(), 8);
    // A freshly compiled table has no file name yet, so the caption reads "New".
    QCOMPARE(f.form->caption(), QStringLiteral("Nimbal Reporter - New"));
    QVERIFY(f.form->Button8->isEnabled());
    // After a compile, searching is disabled, calculations are enabled and the table tab is
    // brought forward.
    QVERIFY(!f.form->Button2->isEnabled());
    QCOMPARE(f.form->PageControl1->currentWidget(), f.form->TableTab);
    reporter::CompiledGridModel *grid = f.form->gridModel();
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("TimeStamp"));
    const QStringList times{grid->data(grid->index(0, 0)).toString(), grid->data(grid->index(3, 0)).toString()};
    QCOMPARE(times, (QStringList{"26/10/01 10:00:00", "26/10/01 13:00:00"}));
    // 12:00 of the later sample wins over the earlier one's 30.
    QCOMPARE(grid->data(grid->index(2, 1)).toDouble(), 33.0);
    QCOMPARE(f.prompter.asked().size(), 0);
}

// With no key chosen, the search only asks for a location: no dialog is run and searching stays
// enabled.
void TestReporterSearch::searchWithoutKeyAsks()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10}));
    f.open();
    f.form->Button2Click();
    QCOMPARE(f.prompter.texts(), QStringList{"Please Select Location"});
    QCOMPARE(f.dialogsRun, 0);
    QVERIFY(f.form->Button2->isEnabled());
}

// With nothing queued for the fixture, the Data Select dialog is cancelled, so nothing is compiled
// and the buttons return to their state before the search.
void TestReporterSearch::cancelledSelectionEnablesSearchAgain()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10}));
    f.open();
    f.form->ComboBox1->setCurrentText(QStringLiteral("North Gate"));
    f.form->StartEdit->setText(QStringLiteral("26/10/01"));
    f.form->StopEdit->setText(QStringLiteral("26/10/01"));
    f.form->Button2Click(); // no answer queued: the dialog is cancelled
    QCOMPARE(f.dialogsRun, 1);
    QVERIFY(f.form->Button2->isEnabled());
    QVERIFY(!f.form->Button8->isEnabled());
    QVERIFY(f.form->compiledPath().isEmpty());
}

// Exercises the Data Select dialog alone. Labels are offered once; a repeated label keeps the
// decimals of its first entry, hence {1, 3}. OK (Button1) is enabled only while something is
// ticked.
void TestReporterSearch::selectAllToggles()
{
    TestDataFolder data;
    ScriptedPrompter prompter;
    TReporterDataSelect select(prompter);
    select.addItem(QStringLiteral("PM10 (ug/m^3)"), 1);
    select.addItem(QStringLiteral("PM10 (ug/m^3)"), 2); // offered once
    select.addItem(QStringLiteral("PM10 (mg/m^3)"), 3);
    QCOMPARE(select.CheckListBox1->count(), 2);
    QCOMPARE(select.itemDecimals(), (QList<int>{1, 3}));
    // After FormActivate, OK is disabled until an item is ticked.
    select.FormActivate();
    QVERIFY(!select.Button1->isEnabled());
    select.CheckListBox1->setAllChecked(true);
    QVERIFY(select.Button1->isEnabled());
    // Button2 toggles between ticking all and none. Its caption names the action it will take
    // next.
    select.Button2Click();
    QCOMPARE(select.Button2->text(), QStringLiteral("Select All"));
    QCOMPARE(select.CheckListBox1->checkedCount(), 0);
    QVERIFY(!select.Button1->isEnabled());
    select.Button2Click();
    QCOMPARE(select.Button2->text(), QStringLiteral("Deselect All"));
    QCOMPARE(select.CheckListBox1->checkedCount(), 2);
    QVERIFY(select.Button1->isEnabled());
}

// Eight ticked variables are accepted; a ninth is refused.
void TestReporterSearch::moreThanEightVariablesRefused_data()
{
    QTest::addColumn<int>("ticked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("8") << 8 << true;
    QTest::newRow("9") << 9 << false;
}

void TestReporterSearch::moreThanEightVariablesRefused()
{
    QFETCH(int, ticked);
    QFETCH(bool, accepted);
    ReporterFixture f;
    // Nine channels in mV with one row, valued 1 to 9, so there are more variables than a compile
    // accepts.
    QList<SeriesColumn> columns;
    QStringList cells;
    for (int i = 1; i <= 9; ++i) {
        columns.append({QStringLiteral("Channel %1").arg(i), QStringLiteral("mV")});
        cells << QString::number(i);
    }
    QVERIFY(f.addSample("T1", "Mill", ReporterFixture::at(26, 10), columns, {{ReporterFixture::at(26, 10), cells}}));
    f.open();
    f.search(QStringLiteral("Mill"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"),
             [ticked](TReporterDataSelect &select) {
                 // Clears every tick, then ticks the first `ticked` items, so exactly that many
                 // are selected.
                 select.CheckListBox1->setAllChecked(false);
                 for (int i = 0; i < ticked; ++i)
                     select.CheckListBox1->setChecked(i, true);
             });
    if (accepted) {
        QCOMPARE(f.prompter.asked().size(), 0);
        QCOMPARE(f.form->gridModel()->columnCount(), 9); // TimeStamp and eight variables
        QVERIFY(f.form->Button8->isEnabled());
    } else {
        QCOMPARE(f.prompter.texts(), QStringList{"There is a maximum selection of 8 variables. Reduce selection"});
        QVERIFY(f.form->compiledPath().isEmpty());
        QVERIFY(f.form->Button2->isEnabled()); // the dialog was then cancelled
    }
}

// New drops the compiled table and resets the buttons and the exceedence variable. The chosen key
// stays, so the sample list is rebuilt.
void TestReporterSearch::newForgetsTheCompiledTable()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    QCOMPARE(f.form->gridModel()->rowCount(), 3);
    f.form->New1Click();
    QVERIFY(f.form->compiledPath().isEmpty());
    QCOMPARE(f.form->gridModel()->rowCount(), 0);
    QVERIFY(f.form->Button2->isEnabled());
    QVERIFY(!f.form->Button8->isEnabled());
    QCOMPARE(f.form->exceedenceVariable(), QStringLiteral("Nothing"));
    // The key is still chosen: the sample list is built again.
    QCOMPARE(f.form->sampleList().size(), 1);
    // A second compile with only one variable makes the tables afresh.
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"),
             [](TReporterDataSelect &select) { select.CheckListBox1->setChecked(1, false); });
    QCOMPARE(f.form->gridModel()->columnCount(), 2);
    QCOMPARE(f.form->gridModel()->rowCount(), 3);
}

// An input answer of nullopt cancels the file dialog. Both Open and Save then ask once and change
// nothing: the path, file name, caption and rows all stay as they were.
void TestReporterSearch::openAndSaveDoNothingOnCancel()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    const QString compiled = f.form->compiledPath();
    f.prompter.answerInput(std::nullopt);
    f.form->Open1Click();
    f.prompter.answerInput(std::nullopt);
    f.form->SpeedButton3Click();
    QCOMPARE(f.prompter.asked().size(), 2);
    QCOMPARE(f.prompter.asked().at(0).kind, ScriptedPrompter::Kind::OpenFile);
    QCOMPARE(f.prompter.asked().at(1).kind, ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(f.form->compiledPath(), compiled);
    QVERIFY(f.form->databaseFileName().isEmpty());
    QCOMPARE(f.form->caption(), QStringLiteral("Nimbal Reporter - New"));
    QCOMPARE(f.form->gridModel()->rowCount(), 3);
}

void TestReporterSearch::saveThenOpenTheCopy()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30, 40, 50}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    // The copy goes into the reporter's Databases folder. After saving, that path becomes the file
    // name and appears in the caption.
    const QString copy = f.data.folder().reporterSubDir(QStringLiteral("Databases")) + QStringLiteral("/Gate 2001.db");
    f.prompter.answerInput(copy);
    f.form->SpeedButton3Click();
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.form->databaseFileName(), copy);
    QCOMPARE(f.form->caption(), QStringLiteral("Nimbal Reporter - ") + copy);

    // New forgets the table, then Open reloads the saved copy: all five rows come back and
    // searching is disabled.
    f.form->New1Click();
    f.prompter.answerInput(copy);
    f.form->Open1Click();
    QCOMPARE(f.form->compiledPath(), copy);
    QCOMPARE(f.form->gridModel()->rowCount(), 5);
    QVERIFY(!f.form->Button2->isEnabled());
    // No calculations yet: "Calculations" is offered.
    QVERIFY(f.form->Button8->isEnabled());

    // After the calculations a saved table opens with "Calculations" disabled.
    f.calculate(QStringLiteral("PM10 particles (ug/m^3)"), QStringLiteral("PM10 particles (ug/m^3)"));
    const QString calculated = f.data.folder().reporterSubDir(QStringLiteral("Databases")) + QStringLiteral("/calc.db");
    f.prompter.answerInput(calculated);
    f.form->SpeedButton3Click();
    f.form->New1Click();
    f.prompter.answerInput(calculated);
    f.form->Open1Click();
    QVERIFY(!f.form->Button8->isEnabled());
}

// Saving onto the file the compiled table already lives in is refused with a warning, which is the
// second prompt. No file name is taken and the grid is untouched.
void TestReporterSearch::savingOntoTheOpenTableRefused()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    f.prompter.answerInput(f.form->compiledPath());
    f.form->SpeedButton3Click();
    QCOMPARE(f.prompter.asked().size(), 2);
    QCOMPARE(f.prompter.asked().at(1).kind, ScriptedPrompter::Kind::Warning);
    QVERIFY(f.form->databaseFileName().isEmpty());
    QCOMPARE(f.form->gridModel()->rowCount(), 3);
}

// findSeriesTable locates T2's file from its key, and overwriteTablePage damages it before the
// form opens.
void TestReporterSearch::damagedSeriesTableIsLeftOut()
{
    // The second day's series table has its rows' page overwritten: the first day is compiled
    // and the operator is told which sample was left out.
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20, 30}));
    QVERIFY(f.addDustSample("T2", "North Gate", ReporterFixture::at(27, 10), {40, 50}));
    const auto damaged = store::findSeriesTable(
        f.data.folder().seriesDir(),
        store::SampleKey{QStringLiteral("T2"), QStringLiteral("00001a"), QStringLiteral("North Gate"),
                         ReporterFixture::at(27, 10)});
    QVERIFY(damaged);
    QVERIFY(overwriteTablePage(f.data.store(), *damaged));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("27/10/01"));
    // Only T1's three readings are compiled. A single message names T2 and the damaged file, and
    // calculations are still offered for what was compiled.
    QCOMPARE(f.form->gridModel()->rowCount(), 3);
    QCOMPARE(f.prompter.asked().size(), 1);
    const QString told = f.prompter.asked().at(0).text;
    QVERIFY2(told.contains(QStringLiteral("T2")) && told.contains(QFileInfo(*damaged).fileName()), qPrintable(told));
    QVERIFY(f.form->Button8->isEnabled());
}

QTEST_MAIN(TestReporterSearch)
#include "tst_reporter_search.moc"
