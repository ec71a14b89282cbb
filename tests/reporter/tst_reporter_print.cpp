// The printed report and the printed statistics grid: laid out on real printers writing PDF
// files, the days of the report walked completely over as many pages as needed.

#include "reporter/gridprinter.h"
#include "reporter/reportergraph.h"
#include "reporter/reportprinter.h"
#include "reporterfixture.h"

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbal;
using namespace nimbal::test;
using reporter::ReportDay;

namespace {

// Builds `count` consecutive days from `first`, each dated as dd/MM/yy. Day i gets the average i %
// 90 + 0.5 as text, so i = 0 gives "0.5", i = 60 gives "60.5" and i = 91 wraps back to "1.5".
// Averages therefore vary in width, which the column layout must pad for.
QList<ReportDay> daysFrom(QDate first, int count)
{
    QList<ReportDay> days;
    for (int i = 0; i < count; ++i)
        days.append({first.addDays(i).toString(QStringLiteral("dd/MM/yy")), QString::number(i % 90 + 0.5)});
    return days;
}

// The number of pages a PDF file holds.
int pdfPages(const QString &file)
{
    // Returns -1 when the file cannot be opened, which can never equal a page count a test
    // expects.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    // The bytes are read as Latin-1 so that each byte maps to one character. "[^s]" needs one more
    // character after "/Page" that is not 's', which leaves out the "/Pages" tree nodes and counts
    // only page objects.
    auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(QString::fromLatin1(in.readAll()));
    int pages = 0;
    while (it.hasNext()) {
        it.next();
        ++pages;
    }
    return pages;
}

} // namespace

class TestReporterPrint : public QObject
{
    Q_OBJECT
private slots:
    void columnsWalkEveryDay_data();
    void columnsWalkEveryDay();
    void reportPrintsOnAsManyPagesAsNeeded();
    void reportOfTheFormListsItsDays();
    void gridStartsNewPagesAsNeeded();
    void statisticsPrintUsesThePrinterChosen();
};

// Each row gives a number of days and the pages reportColumnPages must lay them on: 250 days still
// fit one page, 260 need two and 501 need three.
void TestReporterPrint::columnsWalkEveryDay_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("pages");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("250") << 250 << 1;
    QTest::newRow("260") << 260 << 2;
    QTest::newRow("501") << 501 << 3;
}

void TestReporterPrint::columnsWalkEveryDay()
{
    QFETCH(int, days);
    QFETCH(int, pages);
    const QList<ReportDay> list = daysFrom(QDate(2001, 1, 1), days);
    // The result is pages, then the columns on each page, then the text lines of each column. The
    // first two lines of every column are heading lines and the rest are one line per day.
    const QList<QList<QStringList>> laid = reporter::reportColumnPages(list);
    QCOMPARE(laid.size(), pages);
    QStringList lines;
    for (const QList<QStringList> &page : laid) {
        QVERIFY(page.size() <= reporter::kReportColumns);
        for (const QStringList &column : page) {
            QCOMPARE(column.at(0), QStringLiteral("Average Date     24hr Average"));
            QVERIFY(column.size() <= reporter::kReportLinesPerColumn + 2);
            // Collects the day lines of every column in page order, so the total can be compared
            // with the number of days and the first and last lines with the first and last days.
            lines << column.mid(2);
        }
    }
    QCOMPARE(lines.size(), days);
    // Lines are padded so the average ends at the same place. The date is 8 characters, so day 0
    // gives 8 + 11 + 3 ("0.5") = 22 characters.
    QCOMPARE(lines.constFirst(), list.constFirst().date + QString(11, u' ') + list.constFirst().average);
    // The last line is checked only by its ends, because its padding depends on how wide its
    // average is.
    QVERIFY(lines.constLast().startsWith(list.constLast().date + QLatin1Char(' ')));
    QVERIFY(lines.constLast().endsWith(list.constLast().average));
    // Day 60 has the four-character average "60.5", so it takes one space fewer than day 0: 8 + 10
    // + 4 = 22 again.
    if (days > 60)
        QCOMPARE(lines.at(60), list.at(60).date + QString(10, u' ') + list.at(60).average);
}

// 260 days need two pages of columns, so the printed report must run past one page. The PDF
// written must hold exactly as many pages as printReport reports.
void TestReporterPrint::reportPrintsOnAsManyPagesAsNeeded()
{
    QTemporaryDir dir;
    reporter::ReportContent content;
    // A plain blue 800×400 image gives the report a graph to draw without building a real chart.
    content.graph = QImage(800, 400, QImage::Format_ARGB32);
    content.graph.fill(Qt::blue);
    content.exceedenceCount = QStringLiteral("12");
    content.exceedenceVariable = QStringLiteral("PM10 particles (ug/m^3)");
    content.days = daysFrom(QDate(2001, 1, 1), 260);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    // setUpReportPrinter must set A4 portrait with 10 mm margins on every side, whatever the
    // printer held before.
    reporter::setUpReportPrinter(printer);
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    QCOMPARE(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    const int pages = reporter::printReport(printer, content);
    QVERIFY(pages >= 2);
    QCOMPARE(pdfPages(printer.outputFileName()), pages);
}

// Builds twelve days with two readings an hour apart: 40 + day and 42 + day. Their daily average
// is 41 + day, so day 0 gives "41" and day 11 gives "52".
void TestReporterPrint::reportOfTheFormListsItsDays()
{
    ReporterFixture f;
    QList<QPair<QDateTime, QStringList>> rows;
    for (int day = 0; day < 12; ++day) {
        const QDateTime when = ReporterFixture::at(1, 12).addDays(day);
        rows.append({when, {QString::number(40 + day)}});
        rows.append({when.addSecs(3600), {QString::number(42 + day)}});
    }
    QVERIFY(f.addSample("T1", "North Gate", ReporterFixture::at(1, 12), {{"PM10 particles", "ug/m^3"}}, rows));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("01/10/01"), QStringLiteral("31/10/01"));
    f.calculate(QStringLiteral("PM10 particles (ug/m^3)"), QStringLiteral("PM10 particles (ug/m^3)"));
    const reporter::ReportContent content = f.form->reportContent();
    // The exceedence count in the content is the text shown in Label1, not a second calculation.
    QCOMPARE(content.exceedenceCount, f.form->Label1->text());
    QCOMPARE(content.exceedenceVariable, QStringLiteral("PM10 particles (ug/m^3)"));
    QCOMPARE(content.days.size(), 12);
    QCOMPARE(content.days.at(0).date, QStringLiteral("01/10/01"));
    QCOMPARE(content.days.at(0).average, QStringLiteral("41"));
    QCOMPARE(content.days.at(11).date, QStringLiteral("12/10/01"));
    QCOMPARE(content.days.at(11).average, QStringLiteral("52"));
}

// A heading row plus 200 data rows, more than one page can hold.
void TestReporterPrint::gridStartsNewPagesAsNeeded()
{
    QTemporaryDir dir;
    reporter::PrintedGrid grid;
    grid.rows << QStringList{"TimeStamp", "Leq", "Lmax"};
    for (int i = 0; i < 200; ++i)
        grid.rows << QStringList{QStringLiteral("day %1").arg(i), "55.95", "60.00"};
    grid.columnWidths = {95, 64, 64};
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("grid.pdf")));
    // The title passed to printGrid becomes the printer's document name.
    const int pages = reporter::printGrid(printer, grid, QStringLiteral("Nimbal Daily statistics"));
    // The printable height is converted from device pixels to 600-dpi units, the measure
    // gridRowsPerPage is given here.
    const double pageHeight = printer.pageRect(QPrinter::DevicePixel).height() * 600.0 / printer.resolution();
    const int perPage = reporter::gridRowsPerPage(pageHeight, grid.headingHeight);
    // The page count is a ceiling division. For example, if perPage were 60, the 201 rows would
    // give (201 + 59) / 60 = 4 pages.
    QCOMPARE(pages, (int(grid.rows.size()) + perPage - 1) / perPage);
    QVERIFY(pages > 1);
    QCOMPARE(printer.docName(), QStringLiteral("Nimbal Daily statistics"));
    QCOMPARE(pdfPages(printer.outputFileName()), pages);
}

void TestReporterPrint::statisticsPrintUsesThePrinterChosen()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {50, 52, 55, 60}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    // The queued answer plays the Data Select dialog: it ticks PM10 in the second check list and
    // clicks Button3, and the dialog's own result is returned.
    f.dialogs.enqueue([](QDialog &dialog) {
        auto &select = static_cast<reporter::TReporterDataSelect &>(dialog);
        select.CheckListBox2->setChecked(QStringLiteral("PM10 particles (ug/m^3)"), true);
        select.Button3Click();
        return dialog.result();
    });
    // Runs the statistics, which fill StringGrid1. The check below only confirms that a value
    // landed in row 1, column 1.
    f.form->StatsButtonClick();
    QCOMPARE(f.form->StringGrid1->item(1, 1)->text(), QStringLiteral("55.95"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stats.pdf"));
    // The chooser stands in for the print dialog. It aims the printer at a PDF file and returns
    // true, meaning "print".
    f.form->setPrinterChooser([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    });
    f.form->Button5Click();
    QVERIFY(QFile(file).size() > 0);
    QCOMPARE(pdfPages(file), 1);
    // Cancelled: nothing printed.
    QVERIFY(QFile::remove(file));
    f.form->setPrinterChooser([](QPrinter &) { return false; });
    f.form->Button5Click();
    QVERIFY(!QFile::exists(file));
    // Neither the printed nor the cancelled run raised a prompt.
    QCOMPARE(f.prompter.asked().size(), 0);
}

QTEST_MAIN(TestReporterPrint)
#include "tst_reporter_print.moc"
