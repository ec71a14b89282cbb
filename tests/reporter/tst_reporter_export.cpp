// The reporter's CSV export: which table, the large-table question, the save dialog, the offer to
// view the file, and the date format put back however the export ends.

#include "analysis/reportcsv.h"
#include "common/daynumber.h"
#include "reporterfixture.h"
#include "store/sqlident.h"

#include <QComboBox>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbal;
using namespace nimbal::test;

namespace {

// A compiled table file of `rows` readings one minute apart, written in one transaction.
bool writeCompiledTable(const QString &path, int rows)
{
    const QString connection = QStringLiteral("export-test-") + path;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // The table takes the file's base name ("big" for big.db) and has a TimeStamp text key
            // and one PM10 column. quoteIdentifier wraps both names, since the column name holds
            // spaces, brackets and a caret.
            ok = q.exec(QStringLiteral("CREATE TABLE %1 (\"TimeStamp\" TEXT NOT NULL PRIMARY KEY, %2 REAL)")
                            .arg(store::quoteIdentifier(QFileInfo(path).completeBaseName()),
                                 store::quoteIdentifier(QStringLiteral("PM10 particles (ug/m^3)"))));
            // Each later step runs only while ok holds, so one failed statement skips the rest and
            // the function returns false.
            ok = ok && db.transaction();
            ok = ok
                 && q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?)")
                                  .arg(store::quoteIdentifier(QFileInfo(path).completeBaseName())));
            // Row i is stamped start plus i minutes. Row 0 is at 00:00 and row 1500 is at 01:00 on
            // 27/10/01, so the keys never repeat.
            const QDateTime start = naiveDateTime(QDate(2001, 10, 26), QTime(0, 0));
            for (int i = 0; ok && i < rows; ++i) {
                q.addBindValue(toStoreText(start.addSecs(60 * qint64(i))));
                // The values cycle through 0 to 99. Only the row count matters to the tests that
                // use this table.
                q.addBindValue(double(i % 100));
                // The loop condition checks ok, so the first failed insert ends the loop.
                ok = q.exec();
            }
            ok = ok && db.commit();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Returns an empty string when the file cannot be opened, so a missing export fails a comparison
// instead of aborting.
QString readAll(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

} // namespace

class TestReporterExport : public QObject
{
    Q_OBJECT
private slots:
    void emptyTableHasNothingToExport();
    void cancelLeavesTheDateFormat();
    void rawDataExportOffersToView();
    void statisticsExportWritesTheGrid();
    void largeTablesAsk_data();
    void largeTablesAsk();
};

// With no search run, Export only reports the empty table: the prompter's texts hold exactly that
// one message and nothing more.
void TestReporterExport::emptyTableHasNothingToExport()
{
    ReporterFixture f;
    f.open();
    f.form->Export1Click();
    QCOMPARE(f.prompter.texts(), QStringList{"Empty Table, No Data To Export"});
}

void TestReporterExport::cancelLeavesTheDateFormat()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {10, 20}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    const QString before = f.form->dateFormat();
    QCOMPARE(before, QStringLiteral("dd/mm/yy"));
    // A nullopt answer cancels the save dialog.
    f.prompter.answerInput(std::nullopt);
    f.form->Export1Click();
    // The cancelled save dialog is the only prompt. The initial name is the station plus " raw
    // data.csv" under Reporter/Excel, and the date format is the same afterwards.
    QCOMPARE(f.prompter.asked().size(), 1);
    const ScriptedPrompter::Asked &asked = f.prompter.asked().constFirst();
    QCOMPARE(asked.kind, ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(asked.caption, QStringLiteral("Nimbal Export to CSV "));
    QCOMPARE(asked.text, QStringLiteral("CSV (*.csv)"));
    QVERIFY(asked.initial.endsWith(QStringLiteral("/Reporter/Excel/North Gate raw data.csv")));
    QCOMPARE(f.form->dateFormat(), before);
}

void TestReporterExport::rawDataExportOffersToView()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 14, 30), {12.5, 20}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gate"));
    f.prompter.answerInput(file);
    f.prompter.answerQuestion(true);
    f.form->Export1Click();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("Would you like to view the exported file?"));
    const QString written = readAll(file + QStringLiteral(".csv"));
    const analysis::CsvStyle style = analysis::systemCsvStyle();
    const QString sep = QString(style.separator);
    // Splitting on CR LF and skipping empty parts leaves the heading and one line per reading: two
    // readings give three lines.
    const QStringList lines = written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Every heading cell, the last one included, is followed by the system separator. The dust
    // sample also carries a wind heading column.
    QCOMPARE(lines.at(0), QStringLiteral("TimeStamp") + sep + QStringLiteral("PM10 particles (ug/m^3)") + sep
                              + QStringLiteral("Wind Heading (degrees)") + sep);
    QVERIFY(lines.at(1).contains(QStringLiteral("14:30:00") + sep));
    // Answering yes to the view question opens the written file once, as a local-file URL.
    QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(file + QStringLiteral(".csv"))});
    QCOMPARE(f.form->dateFormat(), QStringLiteral("dd/mm/yy"));
    // No: the file is not opened.
    f.prompter.answerInput(file + QStringLiteral(".csv"));
    f.prompter.answerQuestion(false);
    f.form->Export1Click();
    QCOMPARE(f.opened.size(), 1);
}

void TestReporterExport::statisticsExportWritesTheGrid()
{
    ReporterFixture f;
    QVERIFY(f.addDustSample("T1", "North Gate", ReporterFixture::at(26, 10), {50, 52, 55, 60}));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"));
    // This queued handler answers the data-select dialog that StatsButtonClick shows. It checks
    // PM10 in CheckListBox2 and presses Button3, so one day of statistics is computed.
    f.dialogs.enqueue([](QDialog &dialog) {
        auto &select = static_cast<reporter::TReporterDataSelect &>(dialog);
        select.CheckListBox2->setChecked(QStringLiteral("PM10 particles (ug/m^3)"), true);
        select.Button3Click();
        return dialog.result();
    });
    f.form->StatsButtonClick();
    // The Stats tab must be current so that Export writes the statistics grid and proposes the
    // "stats data.csv" name.
    f.form->PageControl1->setCurrentWidget(f.form->StatsTab);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stats.csv"));
    f.prompter.answerInput(file);
    f.form->Export1Click();
    QVERIFY(f.prompter.asked().at(0).initial.endsWith(QStringLiteral("North Gate stats data.csv")));
    const QString sep = QString(analysis::systemCsvStyle().separator);
    // This split keeps empty parts, so the trailing CR LF leaves one empty string after the last
    // row.
    const QStringList lines = readAll(file).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4); // heading, one day, the empty row, and nothing after the last CR LF
    QVERIFY(lines.at(0).startsWith(QStringLiteral("TimeStamp") + sep + QStringLiteral("Leq") + sep));
    // The empty row is twelve separators with no text between them.
    QCOMPARE(lines.at(2), QString(12, sep.at(0)));
}

// 15000 rows export without a question and 15001 rows ask, so the question starts above 15000.
void TestReporterExport::largeTablesAsk_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("asks");
    QTest::newRow("15000") << 15000 << false;
    QTest::newRow("15001") << 15001 << true;
}

void TestReporterExport::largeTablesAsk()
{
    QFETCH(int, rows);
    QFETCH(bool, asks);
    ReporterFixture f;
    f.open();
    // The table file goes into the Reporter Databases folder. Open1Click then loads it, taking its
    // name from the prompter's queued answer.
    const QString table = f.data.folder().reporterSubDir(QStringLiteral("Databases")) + QStringLiteral("/big.db");
    QVERIFY(writeCompiledTable(table, rows));
    f.prompter.answerInput(table);
    f.form->Open1Click();
    QCOMPARE(f.form->compiledRowCount(), rows);
    // Clearing the prompter makes asked() start with the export's first prompt.
    f.prompter.clear();
    if (asks)
        f.prompter.answerQuestion(false);
    // When the question is answered no, this cancel answer is never used, and the save dialog is
    // not shown.
    f.prompter.answerInput(std::nullopt);
    f.form->Export1Click();
    const ScriptedPrompter::Kind first = f.prompter.asked().constFirst().kind;
    QCOMPARE(first, asks ? ScriptedPrompter::Kind::Question : ScriptedPrompter::Kind::SaveFile);
    if (asks) {
        QCOMPARE(f.prompter.asked().size(), 1); // No stops before the save dialog
        QCOMPARE(f.prompter.texts().constFirst(),
                 QStringLiteral("Warning your dataset is large and your PC may fail to respond, do you want to "
                                "proceed?"));
    }
    // The date format is back to dd/mm/yy whether the export stopped at the question or at the
    // cancelled save dialog.
    QCOMPARE(f.form->dateFormat(), QStringLiteral("dd/mm/yy"));
}

QTEST_MAIN(TestReporterExport)
#include "tst_reporter_export.moc"
