// The reporter's "Calculations" dialog, the exceedence view with Delete, Set Limit and the
// statistics of the "Stats" tab, over a compiled table of real samples.

#include "analysis/compiledtable.h"
#include "reporter/compiledgridmodel.h"
#include "reporter/reportergraph.h"
#include "reporterfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::test;
using reporter::TReporterDataSelect;
using reporter::TReporterStats;

namespace {

// Heading of the fixture's PM10 column as the dialogs list it: the name, then the unit in brackets
// without its padding.
const QString kPm10 = QStringLiteral("PM10 particles (ug/m^3)");

// Two days of hourly PM10: three readings over 50 on the first day, one on the second.
void compileTwoDays(ReporterFixture &f)
{
    // Hourly readings from 10:00 on 26 and 27 October 2001; the readings above 50 are 60, 70 and
    // 80 on the first day and 55 on the second.
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 60, 70, 20, 80}));
    QVERIFY(f.addDustSample("T2", "North Gate", ReporterFixture::at(27, 10), {40, 50, 55}));
    f.open();
    // Dates are typed as dd/MM/yy; the fixture answers the search's Data Select dialog by ticking
    // everything.
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("27/10/01"));
    // 5 + 3 = 8 compiled rows, one per reading.
    QCOMPARE(f.form->gridModel()->rowCount(), 8);
}

} // namespace

class TestReporterCalculations : public QObject
{
    Q_OBJECT
private slots:
    void dialogWalksItsTwoSteps();
    void dialogRefusesABadLimit();
    void dialogLimitTakesNoGroupSeparatorOrInfinity_data();
    void dialogLimitTakesNoGroupSeparatorOrInfinity();
    void emptyTableHasNothingToCalculate();
    void calculationsCountAndShowTheView();
    void openedTableAveragesWithItsOwnDecimals();
    void deletingTwoExceedencesLowersTheCountByTwo();
    void noExceedencesToView();
    void setLimitAsksUntilANumber();
    void setLimitTakesNoGroupSeparatorOrInfinity_data();
    void setLimitTakesNoGroupSeparatorOrInfinity();
    void statisticsDialogTickRules_data();
    void statisticsDialogTickRules();
    void statisticsFillTheGrid();
    void statisticsWithoutTableAsksForASearch();
};

void TestReporterCalculations::dialogWalksItsTwoSteps()
{
    ScriptedPrompter prompter;
    TReporterStats dialog(prompter);
    // Decimals are matched by position to the variables added next: 2 for PM10 and 0 for Noise.
    dialog.setVariableDecimals({2, 0});
    dialog.addVariable(kPm10);
    dialog.addVariable(QStringLiteral("Noise (dB(A))"));
    dialog.FormActivate();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Calculations"));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("Set Averages"));
    QCOMPARE(dialog.GroupBox1->title(), QStringLiteral("Averages"));
    QVERIFY(!dialog.DayNightCB->isHidden());
    QVERIFY(dialog.Label1->isHidden());
    QVERIFY(dialog.Edit1->isHidden());
    QVERIFY(!dialog.Button1->isEnabled());
    QVERIFY(!dialog.Button3->isEnabled());

    // One item at a time.
    dialog.CheckListBox1->setChecked(0, true);
    dialog.CheckListBox1->setChecked(1, true);
    QCOMPARE(dialog.CheckListBox1->checkedTexts(), QStringList{"Noise (dB(A))"});
    // One tick is enough to enable Set Averages; Calculate stays off until both steps are done.
    QVERIFY(dialog.Button1->isEnabled());
    dialog.DayNightCB->setChecked(true);
    // The first step records the average variable with its own decimals and the day/night choice.
    // It then turns the list into the exceedence step, with a 24hr Average item added.
    dialog.Button1Click();
    QCOMPARE(dialog.request().averageVariable, QStringLiteral("Noise (dB(A))"));
    QCOMPARE(dialog.request().averageDecimals, 0);
    QVERIFY(dialog.request().energyAverage);
    QVERIFY(dialog.request().dayNightAverages);
    QCOMPARE(dialog.CheckListBox1->texts().constLast(), QStringLiteral("24hr Average"));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("Set Exceedences"));
    QCOMPARE(dialog.GroupBox1->title(), QStringLiteral("Exceedences"));
    QVERIFY(dialog.DayNightCB->isHidden());
    QVERIFY(!dialog.Label1->isHidden());
    QVERIFY(!dialog.Edit1->isHidden());
    QVERIFY(!dialog.Button3->isEnabled());

    dialog.CheckListBox1->setChecked(QStringLiteral("24hr Average"), true);
    // The second step records the exceedence variable, hides Set Averages and enables Calculate;
    // the group title goes back to Averages.
    dialog.Button1Click();
    QCOMPARE(dialog.request().exceedenceVariable, QStringLiteral("24hr Average"));
    QVERIFY(dialog.Button1->isHidden());
    QCOMPARE(dialog.GroupBox1->title(), QStringLiteral("Averages"));
    QVERIFY(dialog.Button3->isEnabled());

    // The next activation starts again.
    dialog.FormActivate();
    // FormActivate clears the request and the ticks, so the dialog can be run again from step one.
    QVERIFY(dialog.request().averageVariable.isEmpty());
    QVERIFY(!dialog.Button1->isHidden());
    QCOMPARE(dialog.CheckListBox1->checkedCount(), 0);
}

void TestReporterCalculations::dialogRefusesABadLimit()
{
    ScriptedPrompter prompter;
    TReporterStats dialog(prompter);
    int runs = 0;
    // Counts how often a calculation is requested; the dialog must not call this for an unreadable
    // limit.
    dialog.setCalculateAction([&runs](const analysis::CalculationRequest &request) {
        ++runs;
        return request.limit == 12.5;
    });
    dialog.addVariable(kPm10);
    dialog.CheckListBox1->setChecked(0, true);
    dialog.Button1Click();
    dialog.Button1Click();
    dialog.Edit1->setText(QStringLiteral("lots"));
    // A limit that isn't a number shows the message, skips the action and leaves the dialog
    // rejected. A valid limit then runs the action once and accepts.
    dialog.Button3Click();
    QCOMPARE(prompter.texts(), QStringList{"Please enter a numerical limit value!"});
    QCOMPARE(runs, 0);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    dialog.Edit1->setText(QStringLiteral("12.5"));
    dialog.Button3Click();
    QCOMPARE(runs, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestReporterCalculations::dialogLimitTakesNoGroupSeparatorOrInfinity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("limit"); // NaN: refused
    // A comma reads as a decimal separator, so 12,5 is 12.5 and 1,000 is 1.0, not a thousand. A
    // comma together with a point is refused, and so are inf and nan.
    QTest::newRow("decimal comma") << "12,5" << 12.5;
    QTest::newRow("three decimals after a comma") << "1,000" << 1.0;
    QTest::newRow("grouped and a point") << "1,000.5" << qQNaN();
    QTest::newRow("inf") << "inf" << qQNaN();
    QTest::newRow("nan") << "nan" << qQNaN();
}

void TestReporterCalculations::dialogLimitTakesNoGroupSeparatorOrInfinity()
{
    QFETCH(QString, typed);
    QFETCH(double, limit);
    ScriptedPrompter prompter;
    TReporterStats dialog(prompter);
    QList<double> limits;
    dialog.setCalculateAction([&limits](const analysis::CalculationRequest &request) {
        limits << request.limit;
        return true;
    });
    dialog.addVariable(kPm10);
    dialog.CheckListBox1->setChecked(0, true);
    dialog.Button1Click();
    dialog.Button1Click();
    dialog.Edit1->setText(typed);
    dialog.Button3Click();
    // NaN rows expect the message and no calculation; the other rows expect the exact parsed limit
    // to reach the action.
    if (std::isnan(limit)) {
        QCOMPARE(prompter.texts(), QStringList{"Please enter a numerical limit value!"});
        QVERIFY(limits.isEmpty());
    } else {
        QVERIFY(prompter.texts().isEmpty());
        QCOMPARE(limits, QList<double>{limit});
    }
}

void TestReporterCalculations::emptyTableHasNothingToCalculate()
{
    ReporterFixture f;
    f.open();
    // With no compiled table, Calculations stops at a message before any dialog runs.
    f.form->Button8Click();
    QCOMPARE(f.prompter.texts(), QStringList{"No data to calculate"});
    QCOMPARE(f.dialogsRun, 0);
}

void TestReporterCalculations::calculationsCountAndShowTheView()
{
    ReporterFixture f;
    compileTwoDays(f);
    // The count label and the View Exceedences button stay hidden until a calculation is done.
    QVERIFY(f.form->Label1->isHidden());
    QVERIFY(f.form->Button4->isHidden());
    // Uses the same variable for averages and exceedences, with calculate's default limit of 50; a
    // successful run raises no prompt.
    f.calculate(kPm10, kPm10);
    QCOMPARE(f.prompter.asked().size(), 0);
    QCOMPARE(f.form->exceedenceCount(), 4); // 60, 70, 80 and 55, not 50 itself
    QCOMPARE(f.form->Label1->text(), QStringLiteral("4"));
    QVERIFY(!f.form->Label1->isHidden());
    QVERIFY(!f.form->Label5->isHidden());
    QVERIFY(!f.form->Button4->isHidden());
    // Calculations is disabled once it has run on this table.
    QVERIFY(!f.form->Button8->isEnabled());
    QCOMPARE(f.form->averageVariable(), kPm10);
    QCOMPARE(f.form->exceedenceVariable(), kPm10);
    const reporter::CompiledGridModel *grid = f.form->gridModel();
    QStringList headings;
    for (int c = 0; c < grid->columnCount(); ++c)
        headings << grid->headerData(c, Qt::Horizontal).toString();
    // The calculation adds average columns to the compiled grid.
    QVERIFY(headings.contains(QStringLiteral("Average Date")));
    QVERIFY(headings.contains(QStringLiteral("24hr Average")));
}

void TestReporterCalculations::openedTableAveragesWithItsOwnDecimals()
{
    // North Gate's dust is written with two decimals, South Gate's with none. A table compiled
    // from North Gate, saved, and opened after a compile of South Gate averages with two.
    ReporterFixture f;
    // Builds a one-column PM10 table whose display format sets the decimals: two for ###0.00 and
    // none for ######0.
    const auto dust = [](const QString &format) {
        return QList<SeriesColumn>{{QStringLiteral("PM10 particles"), QStringLiteral("ug/m^3  "), format}};
    };
    QVERIFY(f.addSample("T1", "North Gate", ReporterFixture::at(26, 10), dust(QStringLiteral("###0.00 ")),
                        {{ReporterFixture::at(26, 10), {"10.50"}}, {ReporterFixture::at(26, 11), {"10.25"}}}));
    QVERIFY(f.addSample("T2", "South Gate", ReporterFixture::at(27, 10), dust(QStringLiteral("######0 ")),
                        {{ReporterFixture::at(27, 10), {"7"}}, {ReporterFixture::at(27, 11), {"8"}}}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    // variableDecimals follows whichever table is currently loaded.
    QCOMPARE(f.form->variableDecimals(), QList<int>{2});
    const QString saved = f.data.folder().reporterSubDir(QStringLiteral("Databases")) + QStringLiteral("/North.db");
    // The queued input answers the save prompt with a path under the reporter's Databases folder.
    f.prompter.answerInput(saved);
    f.form->SpeedButton3Click();
    // New1Click drops the North Gate table, so the South Gate compile sets the decimals to 0.
    f.form->New1Click();
    f.search(QStringLiteral("South Gate"), QStringLiteral("27/10/01"), QStringLiteral("27/10/01"));
    QCOMPARE(f.form->variableDecimals(), QList<int>{0});

    f.prompter.answerInput(saved);
    // Opening the saved file must restore its own 2 decimals rather than keep the 0 from the last
    // compile.
    f.form->Open1Click();
    QCOMPARE(f.form->compiledPath(), saved);
    QCOMPARE(f.form->variableDecimals(), QList<int>{2});
    f.calculate(kPm10, kPm10);
    QCOMPARE(f.prompter.asked().size(), 2); // the save and open dialogs only
    // Reads the saved table back to check the 24-hour average written by the calculation.
    analysis::CompiledTable table(f.data.store(), saved);
    QVERIFY(table.open());
    const auto averages = table.values(analysis::kDayAverageColumn24);
    QVERIFY(averages);
    QCOMPARE(averages->value(0), 10.38); // (10.50 + 10.25) / 2 = 10.375, halves to even
}

void TestReporterCalculations::deletingTwoExceedencesLowersTheCountByTwo()
{
    ReporterFixture f;
    compileTwoDays(f);
    f.calculate(kPm10, kPm10);
    const qint64 before = f.form->exceedenceCount();
    // Entering the exceedence view shows a hint, shows Delete and disables the three speed
    // buttons; only exceedence rows are listed.
    f.form->Button4Click();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("Exceedences can be Deleted, select row press delete"));
    QCOMPARE(f.form->Button4->text(), QStringLiteral("View All"));
    QVERIFY(!f.form->Button6->isHidden());
    QVERIFY(!f.form->SpeedButton1->isEnabled());
    QVERIFY(!f.form->SpeedButton2->isEnabled());
    QVERIFY(!f.form->SpeedButton3->isEnabled());
    QCOMPARE(f.form->gridModel()->rowCount(), int(before));

    // No keeps everything.
    f.form->DBGrid1->selectRow(0);
    // Answering No to the confirmation leaves the count and the listed rows unchanged.
    f.prompter.answerQuestion(false);
    f.form->Button6Click();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("OK to delete?"));
    QCOMPARE(f.form->exceedenceCount(), before);
    QCOMPARE(f.form->gridModel()->rowCount(), int(before));

    // Each confirmed delete of the top row lowers the count, its label and the number of listed
    // rows by one.
    for (int i = 1; i <= 2; ++i) {
        f.form->DBGrid1->selectRow(0);
        f.prompter.answerQuestion(true);
        f.form->Button6Click();
        QCOMPARE(f.form->exceedenceCount(), before - i);
        QCOMPARE(f.form->Label1->text(), QString::number(before - i));
        QCOMPARE(f.form->gridModel()->rowCount(), int(before - i));
    }
    // The rows themselves stay: only their readings and flags were cleared.
    f.form->Button4Click();
    QCOMPARE(f.form->Button4->text(), QStringLiteral("View Exceedences"));
    QVERIFY(f.form->Button6->isHidden());
    QVERIFY(f.form->SpeedButton1->isEnabled());
    QCOMPARE(f.form->gridModel()->rowCount(), 8);
}

void TestReporterCalculations::noExceedencesToView()
{
    ReporterFixture f;
    compileTwoDays(f);
    // With a limit of 1000 no reading counts. The view still switches but only shows the message,
    // and Delete stays hidden.
    f.calculate(kPm10, kPm10, QStringLiteral("1000"));
    QCOMPARE(f.form->Label1->text(), QStringLiteral("0"));
    f.form->Button4Click();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("No Exceedences to view"));
    QCOMPARE(f.form->Button4->text(), QStringLiteral("View All"));
    QVERIFY(f.form->Button6->isHidden());
    QVERIFY(!f.form->SpeedButton1->isEnabled());
}

void TestReporterCalculations::setLimitAsksUntilANumber()
{
    ReporterFixture f;
    f.open();
    // The limit starts at 50 and is offered as the prompt's initial text.
    QCOMPARE(f.form->limit(), 50.0);
    // Two queued answers: the first is refused, the second accepted.
    f.prompter.answerInput(QStringLiteral("high"));
    f.prompter.answerInput(QStringLiteral("75.5"));
    f.form->SetLimit1Click();
    // Three prompts, in order: the input, the numeric warning, then the input again.
    QCOMPARE(f.prompter.asked().size(), 3);
    QCOMPARE(f.prompter.asked().at(0).caption, QStringLiteral("Reporter - Set Limit"));
    QCOMPARE(f.prompter.asked().at(0).text, QStringLiteral("Please Enter a Pollution Limit"));
    QCOMPARE(f.prompter.asked().at(0).initial, QStringLiteral("50"));
    QCOMPARE(f.prompter.asked().at(1).text, QStringLiteral("Please enter a numerical value!"));
    QCOMPARE(f.form->limit(), 75.5);
    // The new limit is passed on to the graph and shown in its LimitEdit.
    QCOMPARE(f.form->graph()->limit(), 75.5);
    QCOMPARE(f.form->graph()->LimitEdit->text(), QStringLiteral("75.5"));
    // Cancel keeps the limit.
    f.form->SetLimit1Click();
    QCOMPARE(f.form->limit(), 75.5);
}

void TestReporterCalculations::setLimitTakesNoGroupSeparatorOrInfinity_data()
{
    QTest::addColumn<QString>("refused");
    // Unlike the Calculations dialog, where 1,000 reads as 1.0, Set Limit refuses it, along with
    // the infinities and nan.
    QTest::newRow("group separator") << "1,000";
    QTest::newRow("inf") << "inf";
    QTest::newRow("-inf") << "-inf";
    QTest::newRow("nan") << "nan";
}

void TestReporterCalculations::setLimitTakesNoGroupSeparatorOrInfinity()
{
    QFETCH(QString, refused);
    ReporterFixture f;
    f.open();
    f.prompter.answerInput(refused);
    f.prompter.answerInput(QStringLiteral("75.5"));
    f.form->SetLimit1Click();
    // Each refused answer costs one warning and one more input before 75.5 is taken.
    QCOMPARE(f.prompter.asked().size(), 3);
    QCOMPARE(f.prompter.asked().at(1).text, QStringLiteral("Please enter a numerical value!"));
    QCOMPARE(f.form->limit(), 75.5);
    QCOMPARE(f.form->graph()->limit(), 75.5);
}

void TestReporterCalculations::statisticsDialogTickRules_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("message");
    // Button3 needs exactly one ticked variable; with none or two it shows a message and keeps the
    // dialog rejected.
    QTest::newRow("none") << QList<int>{} << QStringLiteral("Empty selection, please tick one box");
    QTest::newRow("two") << QList<int>{0, 1} << QStringLiteral("Too many selections, please tick one box");
    QTest::newRow("one") << QList<int>{1} << QString();
}

void TestReporterCalculations::statisticsDialogTickRules()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QString, message);
    ScriptedPrompter prompter;
    TReporterDataSelect dialog(prompter);
    dialog.CheckListBox2->addItemOnce(kPm10);
    dialog.CheckListBox2->addItemOnce(QStringLiteral("Wind Heading (degrees)"));
    // The statistics panel starts with Daily ticked, and clicking Hourly unticks it, so the two
    // act as one choice.
    dialog.showStatisticsPanel(true);
    QVERIFY(dialog.statisticsPanelShown());
    QVERIFY(dialog.DailyCBox->isChecked());
    QVERIFY(!dialog.HourlyCBox->isChecked());
    dialog.HourlyCBox->click();
    QVERIFY(!dialog.DailyCBox->isChecked());
    for (int row : ticked)
        dialog.CheckListBox2->setChecked(row, true);
    dialog.Button3Click();
    if (message.isEmpty()) {
        QCOMPARE(prompter.asked().size(), 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Row 1 is the wind heading item, and choosing Hourly makes dailyStats false.
        QCOMPARE(dialog.statsVariable(), QStringLiteral("Wind Heading (degrees)"));
        QVERIFY(!dialog.dailyStats());
    } else {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void TestReporterCalculations::statisticsFillTheGrid()
{
    ReporterFixture f;
    compileTwoDays(f);
    // Cancels any Data Select opened without the statistics panel, so the checks below then fail.
    f.dialogs.enqueue([](QDialog &dialog) {
        auto &select = static_cast<TReporterDataSelect &>(dialog);
        if (!select.statisticsPanelShown())
            return int(QDialog::Rejected);
        select.CheckListBox2->setChecked(kPm10, true);
        select.Button3Click();
        return dialog.result();
    });
    // Stats opens Data Select with its panel. Afterwards the panel is hidden again, and the form
    // keeps the chosen variable with daily statistics.
    f.form->StatsButtonClick();
    QVERIFY(!f.form->dataSelect()->statisticsPanelShown());
    QCOMPARE(f.form->statsVariable(), kPm10);
    QVERIFY(f.form->dailyStats());
    QCOMPARE(f.form->Label9->text(), QStringLiteral("Daily statistics calculated on ") + kPm10);
    // Heading row, one row per day, and the trailing empty row.
    QCOMPARE(f.form->StringGrid1->rowCount(), 4);
    QCOMPARE(f.form->StringGrid1->item(0, 1)->text(), QStringLiteral("Leq"));
    QCOMPARE(f.form->StringGrid1->item(1, 0)->text(), QStringLiteral("26/10/01"));
    // 80.00 matches the first day's highest reading and 40.00 the second day's lowest, both shown
    // with two decimals.
    QCOMPARE(f.form->StringGrid1->item(1, 2)->text(), QStringLiteral("80.00"));
    QCOMPARE(f.form->StringGrid1->item(2, 0)->text(), QStringLiteral("27/10/01"));
    QCOMPARE(f.form->StringGrid1->item(2, 11)->text(), QStringLiteral("40.00"));

    // Cancel keeps the previous choice and computes again.
    f.form->StatsButtonClick();
    QCOMPARE(f.form->StringGrid1->rowCount(), 4);
}

void TestReporterCalculations::statisticsWithoutTableAsksForASearch()
{
    ReporterFixture f;
    f.open();
    // Without a compiled table, Stats only shows a message and opens no dialog.
    f.form->StatsButtonClick();
    QCOMPARE(f.prompter.texts(), QStringList{"Please carry out a search before pressing Calculate"});
    QCOMPARE(f.dialogsRun, 0);
}

QTEST_MAIN(TestReporterCalculations)
#include "tst_reporter_calculations.moc"
