// Notes, the chart reading window, clipboard copy and the summary report.
#include "results/seriesgridmodel.h"
#include "results/seriesreadform.h"
#include "results/summaryreport.h"
#include "results/timegraph.h"
#include "resultsfixture.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace nimbal;
using namespace nimbal::test;

namespace {

// Reads the User Notes field of the Sample record with the given key. If the table cannot be
// opened or the key is not found, it returns a marker string, so a missing record is not mistaken
// for empty notes.
QString storedNotes(TestDataFolder &data, const QString &handle)
{
    store::Cursor c(data.store(), data.path(store::tables::Sample));
    if (!c.open() || !c.findKey(handle))
        return QStringLiteral("<no record>");
    return c.text(QStringLiteral("User Notes"));
}

} // namespace

class TestNotes : public QObject
{
    Q_OBJECT
private slots:
    void userNotesSavedWhenChanged();
    void memo();
    void memoRefusedForLiveSample();
    void chartFooter();
    void clipboard_data();
    void clipboard();
    void reportLabelsAveragesFromSeriesColumns();
};

// Notes typed on the notes page are stored for the sample being left when the browser moves on,
// and the editor then shows the next sample's empty notes. saveUserNotes stores them directly, and
// neither path may raise a prompt.
void TestNotes::userNotesSavedWhenChanged()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    QVERIFY(!f.addDustSample("T2", minuteOf(2, 0), 3).isEmpty());
    f.open();
    f.form->NotesSB->click();
    f.form->UserDBM->setPlainText(QStringLiteral("filter changed at noon"));
    f.form->nextSample(); // moving on stores the notes
    QCOMPARE(storedNotes(f.data, "T1"), QStringLiteral("filter changed at noon"));
    QCOMPARE(f.form->UserDBM->toPlainText(), QString());
    f.form->UserDBM->setPlainText(QStringLiteral("second"));
    QVERIFY(f.form->saveUserNotes());
    QCOMPARE(storedNotes(f.data, "T2"), QStringLiteral("second"));
    QVERIFY(f.prompter.texts().isEmpty());
}

// The browser is moved on to T2 first. This shows that the memo is written to the sample named in
// the callback, not to the current one, and that the browser then goes back to T1.
void TestNotes::memo()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 20).isEmpty());
    QVERIFY(!f.addDustSample("T2", minuteOf(2, 0), 3).isEmpty());
    f.open();
    f.form->pickColumn(1);
    f.form->nextSample();
    results::TSeriesReadForm::Actions actions;
    actions.memo = [&f](const QString &caption, const QString &line) { return f.form->addMemo("T1", caption, line); };
    auto *window = new results::TSeriesReadForm("PM10: North Gate/T1", "110ug/m^3 at 0.10 Mar01 2009", "", "", actions,
                                                nullptr);
    window->PostButtonClick();
    // The memo goes to the clicked series' sample, found by its key, and the browser stands on it.
    QCOMPARE(storedNotes(f.data, "T1"),
             QStringLiteral("PM10: North Gate/T1 measured as...\n  110ug/m^3 at 0.10 Mar01 2009, , \n"));
    QCOMPARE(storedNotes(f.data, "T2"), QString());
    QCOMPARE(f.form->currentHandle(), QStringLiteral("T1"));
}

// A sample still being recorded refuses a memo. It shows one prompt and leaves its notes
// untouched.
void TestNotes::memoRefusedForLiveSample()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 5, true).isEmpty());
    f.open();
    QVERIFY(!f.form->addMemo("T1", "x", "  y"));
    QCOMPARE(f.prompter.texts(), QStringList{"Cannot add a memo to live data"});
    QCOMPARE(storedNotes(f.data, "T1"), QString());
}

// Each footer click adds two lines: the caption with " measured as..." and the read-out lines
// joined by ", ". The clear button empties the whole footer.
void TestNotes::chartFooter()
{
    results::TimeGraph graph;
    results::TSeriesReadForm::Actions actions;
    actions.addFooter = [&graph](const QStringList &lines) { graph.addFooterLines(lines); };
    actions.clearFooter = [&graph] { graph.clearFooter(); };
    for (int i = 0; i < 2; ++i) {
        auto *w = new results::TSeriesReadForm("TSP: Gate/T1", QStringLiteral("line %1").arg(i), "", "", actions,
                                               nullptr);
        w->FooterButton->click();
    }
    QCOMPARE(graph.footer(),
             (QStringList{"TSP: Gate/T1 measured as...", "line 0, , ", "TSP: Gate/T1 measured as...", "line 1, , "}));
    auto *w = new results::TSeriesReadForm("TSP: Gate/T1", "", "", "", actions, nullptr);
    w->ClearButton->click();
    QVERIFY(graph.footer().isEmpty());
}

void TestNotes::clipboard_data()
{
    // The grid holds a heading row, a unit row and three readings, so row 3 is the 00:01 reading.
    // Copying runs from the current row to the end.
    QTest::addColumn<int>("row"); // -1: as opened
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("from the beginning") << -1
                                        << QStringList{
                                               "TimeStamp\tPM10 particles\tWind Speed\tWind Heading\tTemperature",
                                               " \tug/m^3  \tmtr/sec \tdegrees \tCelsius ",
                                               "01/03/09\t10\t2.5\t0\t-2",
                                               "01/03/09 00:01:00\t11\t2.5\t30\t-1",
                                               "01/03/09 00:02:00\t12\t2.5\t60\t0",
                                               ""};
    QTest::newRow("from a row") << 3
                                << QStringList{"01/03/09 00:01:00\t11\t2.5\t30\t-1",
                                               "01/03/09 00:02:00\t12\t2.5\t60\t0", ""};
}

void TestNotes::clipboard()
{
    QFETCH(int, row);
    QFETCH(QStringList, lines);
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    f.open();
    if (row >= 0)
        f.form->TimeSeriesDBG->setCurrentIndex(f.form->gridModel()->index(row, 1));
    f.form->ClipButton->click();
    // Rows are separated by CRLF, and the final separator leaves an empty last item after the
    // split.
    QCOMPARE(QGuiApplication::clipboard()->text().split("\r\n"), lines);
    // Standing on the last row afterwards, a second copy holds only that row.
    QCOMPARE(f.form->TimeSeriesDBG->currentIndex().row(), 4);

    // With the configuration page shown, the copy button takes that page's text instead of grid
    // rows.
    f.form->ConfigSB->click();
    f.form->ClipButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("started by the engine"));
}

void TestNotes::reportLabelsAveragesFromSeriesColumns()
{
    ResultsFixture f;
    QVERIFY(!f.addDustSample("T1", minuteOf(1, 0), 3).isEmpty());
    QVERIFY(!f.addDustSample("U7", minuteOf(2, 0), 3, false, "Imported", false).isEmpty());
    // One band is made for each sample in ResultsIndex. Averages are labelled with series column
    // headings, and only PM10 and wind speed are listed.
    const QList<results::ReportBand> bands = results::reportBands(f.data.store(), "ResultsIndex", {}, {});
    QCOMPARE(bands.size(), 2);
    QCOMPARE(bands.at(0).folder, QStringLiteral("T1"));
    QCOMPARE(bands.at(0).averages, (QStringList{"12.0 PM10 particles", "3.1 Wind Speed"}));
    QCOMPARE(bands.at(1).averages, (QStringList{"12.0 PM10 particles", "3.1 Wind Speed"}));
    QCOMPARE(bands.at(1).location, QStringLiteral("Imported"));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("report.pdf"));
    QList<results::ReportBand> many;
    // Sixty bands must take at least two pages. An empty list still yields one page, judging by
    // the counts returned.
    for (int i = 0; i < 60; ++i)
        many << bands.at(i % 2);
    QVERIFY(results::paintSummaryReport(printer, many, minuteOf(3, 0)) >= 2);
    QVERIFY(QFile(dir.filePath("report.pdf")).size() > 1000);
    QPrinter empty(QPrinter::HighResolution);
    empty.setOutputFormat(QPrinter::PdfFormat);
    empty.setOutputFileName(dir.filePath("empty.pdf"));
    QCOMPARE(results::paintSummaryReport(empty, {}, minuteOf(3, 0)), 1);
}

QTEST_MAIN(TestNotes)
#include "tst_results_notes.moc"
