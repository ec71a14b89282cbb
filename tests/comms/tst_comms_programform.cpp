// The programme window on the offscreen platform, over real programme tables in a temporary data
// folder: the day choice, the time texts, typing rows into the grid, the Sampling box, Delete,
// Save Program, Help, the posting rule when a table is left, and Edit of the comms window.
#include "commswindowfixture.h"
#include "scriptedprompter.h"
#include "sensorfixture.h"
#include "testdatafolder.h"

#include "comms/programform.h"
#include "comms/programmemodel.h"
#include "comms/programmerules.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace nimbal;
using namespace nimbal::test;
using comms::ProgrammeTableModel;
using comms::TProgramForm;

namespace {

// The programme table the window opens on.
const QString kDaily = QStringLiteral("DAILY.DB");

using Row = fixture::ProgrammeRow;
using Rows = QList<Row>;

// Reads each row of a programme table in table order as (time, sampling). A table that won't open
// gives an empty list, which then fails any comparison that expects rows.
Rows readRows(store::TableStore &store, const QString &file)
{
    Rows rows;
    store::Cursor table(store, file);
    if (!table.open())
        return rows;
    for (bool more = table.first(); more; more = table.next())
        rows << Row{table.value(QStringLiteral("Time")).toTime(), table.boolValue(QStringLiteral("Sampling"))};
    return rows;
}

// Lets the grid's queued reactions (the row left behind) run.
void settle()
{
    // Two processEvents passes let queued reactions run, including events they post in turn.
    // Deferred deletes are sent after, since processEvents does not deliver them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Registers Rows so data-driven cases can add it as a column and QFETCH it.
Q_DECLARE_METATYPE(Rows)

namespace QTest {
template<>
char *toString(const Row &r)
{
    // Prints a row as HH:mm:ss followed by on or off; QTest frees the returned text, so it is
    // allocated with qstrdup.
    return qstrdup(qPrintable(r.time.toString(QStringLiteral("HH:mm:ss")) + (r.sampling ? " on" : " off")));
}
} // namespace QTest

class TestCommsProgramForm : public QObject
{
    Q_OBJECT

private:
    // Opens a fresh programme window on the shared data folder with its own prompter. The QPointer
    // lets cases see when the window has deleted itself on close.
    struct Fixture
    {
        TestDataFolder &data;
        ScriptedPrompter prompter;
        QPointer<TProgramForm> form;

        explicit Fixture(TestDataFolder &folder)
            : data(folder)
        {
            form = new TProgramForm(data.store(), data.folder(), prompter);
            form->show();
        }
        // If the window already deleted itself, data() is null and the delete does nothing.
        ~Fixture() { delete form.data(); }

        ProgrammeTableModel &model() { return form->model(); }
        QModelIndex cell(int row, int column) { return form->model().index(row, column); }
        QString timeShown(int row) { return cell(row, ProgrammeTableModel::TimeColumn).data().toString(); }
        // Types into the Time cell of a row through the grid's own editor.
        void typeTime(int row, const QString &text)
        {
            // Opens an editor only if none is open yet, since a new row may open one itself. The
            // existing text is selected so typing replaces it, Return commits, and settle runs the
            // grid's queued reactions.
            QTableView *grid = form->ProgramDBG;
            grid->setCurrentIndex(cell(row, ProgrammeTableModel::TimeColumn));
            if (!openEditor())
                grid->edit(grid->currentIndex());
            QLineEdit *editor = openEditor();
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            settle();
        }
        // The grid's cell editor while one is open.
        QLineEdit *openEditor() const
        {
            // The open editor is the grid's visible QLineEdit child; null means no editor is open.
            for (QLineEdit *line : form->ProgramDBG->findChildren<QLineEdit *>()) {
                if (line->isVisible())
                    return line;
            }
            return nullptr;
        }
        // Clicks the Sampling cell of a row in the grid (the check box of the cell).
        void setSamplingCell(int row, bool on)
        {
            // Uses the model's setData with CheckStateRole rather than a mouse click on the cell.
            QVERIFY(form->model().setData(cell(row, ProgrammeTableModel::SamplingColumn),
                                          on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
        }
        void chooseDay(const QString &label)
        {
            // Radio buttons are found by object name, which is the day label plus "RB".
            auto *rb = form->findChild<QRadioButton *>(label + QStringLiteral("RB"));
            QVERIFY(rb);
            rb->click();
            settle();
        }
    };

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { m_data.reset(); }

    void opensOnTheDailyProgramme();
    void controls_data();
    void controls();
    void dayChoiceOpensItsTable_data();
    void dayChoiceOpensItsTable();
    void timeText_data();
    void timeText();
    void typedTime_data();
    void typedTime();
    void typingARow();
    void textThatIsNoTimeIsRefused();
    void rowsStayInTimeOrder();
    void leavingATable_data();
    void leavingATable();
    void editedRowIsPostedWhenLeft();
    void samplingCellOfAnotherRowFinishesTheEdit_data();
    void samplingCellOfAnotherRowFinishesTheEdit();
    void sameTimeTwiceIsRefused();
    void samplingBoxWritesTheCurrentRow();
    void deleteButtonDeletesTheCurrentRow();
    void gridDeletionAsks_data();
    void gridDeletionAsks();
    void insertKeyAddsARowThatGoesWhenLeftUnchanged();
    void saveProgram_data();
    void saveProgram();
    void missingTableIsNamed();
    void help_data();
    void help();
    void editOfTheCommsWindowOpensIt();

private:
    // One data folder for the window cases: making one costs a durable write per table, so each
    // case starts from empty programme tables and no manual instead.
    std::unique_ptr<TestDataFolder> m_data;
    QTemporaryDir m_settings;
};

// Sends user settings to a temporary directory and makes the one data folder shared by all cases.
void TestCommsProgramForm::initTestCase()
{
    QVERIFY(m_settings.isValid());
    qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
    m_data = std::make_unique<TestDataFolder>();
    QVERIFY(m_data->isValid());
}

void TestCommsProgramForm::init()
{
    // Before each case every programme table exists and is empty, and the manual file is gone, so
    // no case sees another's rows.
    for (const QString &file : store::programmeTableFiles()) {
        if (!m_data->store().tableFileExists(file))
            QVERIFY(m_data->store().createTable(file, store::programmeTable(file)));
        store::Cursor table(m_data->store(), file);
        QVERIFY(table.open());
        // Deletes the first row repeatedly until none remain.
        while (table.first())
            QVERIFY(table.deleteRecord());
    }
    QFile::remove(m_data->folder().manualFile());
}

// Builds the window without Fixture to check its opening state on a two-row Daily table: first row
// current, its Sampling box ticked, and no prompts.
void TestCommsProgramForm::opensOnTheDailyProgramme()
{
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(8, 0), true}, {QTime(17, 30), false}}));
    ScriptedPrompter prompter;
    QPointer<TProgramForm> form = new TProgramForm(m_data->store(), m_data->folder(), prompter);
    QCOMPARE(form->windowTitle(), QStringLiteral("Nimbal Sampling Programmes"));
    QCOMPARE(form->objectName(), QStringLiteral("TProgramForm"));
    QVERIFY(form->isWindow());
    QCOMPARE(form->tableFileName(), kDaily);
    QCOMPARE(form->m_dayGroup->checkedId(), 0);
    QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("DailyRB"))->isChecked());
    QCOMPARE(form->model().rowCount(), 2);
    QCOMPARE(form->currentRow(), 0);
    QCOMPARE(form->SamplingDBCB->checkState(), Qt::Checked);
    QVERIFY(prompter.asked().isEmpty());
    delete form.data();
}

void TestCommsProgramForm::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("day choice") << QStringLiteral("SelectDayRG") << QStringLiteral("Select Day");
    QTest::newRow("sampling") << QStringLiteral("SamplingDBCB") << QStringLiteral("Sampling");
    QTest::newRow("delete") << QStringLiteral("DeleteButton") << QStringLiteral("Delete");
    QTest::newRow("save") << QStringLiteral("ExitButton") << QStringLiteral("Save Program");
    QTest::newRow("help") << QStringLiteral("HelpButton") << QStringLiteral("Help");
    // The grid has no title, so its text is empty and only its type is checked.
    QTest::newRow("grid") << QStringLiteral("ProgramDBG") << QString();
}

void TestCommsProgramForm::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    Fixture fx(*m_data);
    QWidget *w = fx.form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QVERIFY(w->isVisible());
    // Group boxes are checked by title and buttons by text; anything else must be the grid.
    if (auto *box = qobject_cast<QGroupBox *>(w))
        QCOMPARE(box->title(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        QCOMPARE(button->text(), text);
    else
        QVERIFY(qobject_cast<QTableView *>(w));
}

void TestCommsProgramForm::dayChoiceOpensItsTable_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("file");
    // Days listed in button-id order from 0, each with its table file name as written.
    const char *const rows[][2] = {{"Daily", "DAILY.DB"},     {"Sunday", "SUNDAY.DB"},      {"Monday", "MONDAY.DB"},
                                   {"Tuesday", "TUESDAY.DB"}, {"Wednesday", "WEDNSDAY.DB"}, {"Thursday", "THURSDAY.DB"},
                                   {"Friday", "FRIDAY.DB"},   {"Saturday", "SATURDAY.DB"}};
    int id = 0;
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << id++ << QString::fromLatin1(r[1]);
}

void TestCommsProgramForm::dayChoiceOpensItsTable()
{
    QFETCH(QString, label);
    QFETCH(int, id);
    QFETCH(QString, file);
    Fixture fx(*m_data);
    // Each table holds one row at its own minute, so the grid shows which table is open.
    const QStringList files = store::programmeTableFiles();
    for (int i = 0; i < files.size(); ++i)
        QVERIFY(fixture::writeProgramme(fx.data.store(), files.at(i), {{QTime(9, i), i % 2 == 0}}));
    // From another day, so that choosing the day under test changes the table.
    fx.chooseDay(id == 1 ? QStringLiteral("Monday") : QStringLiteral("Sunday"));
    fx.chooseDay(label);
    QCOMPARE(fx.form->tableFileName(), file);
    QCOMPARE(fx.form->m_dayGroup->checkedId(), id);
    QCOMPARE(comms::programmeDays().at(id).label, label);
    QCOMPARE(fx.model().rowCount(), 1);
    // The expected minute is the file's index in programmeTableFiles, e.g. 09:00 for the first
    // file.
    QCOMPARE(fx.model().timeAt(0).toTime(), QTime(9, int(files.indexOf(file))));
    QVERIFY(fx.prompter.asked().isEmpty());
}

void TestCommsProgramForm::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // Twelve-hour text with two spaces before am or pm: hour 0 shows as 12 am, 12 as 12 pm, 13 as
    // 01 pm, and seconds are dropped.
    QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("12:00  am");
    QTest::newRow("after midnight") << QTime(0, 30) << QStringLiteral("12:30  am");
    QTest::newRow("morning") << QTime(8, 5) << QStringLiteral("08:05  am");
    QTest::newRow("noon") << QTime(12, 0) << QStringLiteral("12:00  pm");
    QTest::newRow("afternoon") << QTime(13, 45) << QStringLiteral("01:45  pm");
    QTest::newRow("last minute") << QTime(23, 59) << QStringLiteral("11:59  pm");
    QTest::newRow("seconds not shown") << QTime(7, 15, 30) << QStringLiteral("07:15  am");
}

void TestCommsProgramForm::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(comms::programmeTimeText(time), text);
    // And as the grid shows a stored row.
    Fixture fx(*m_data);
    QVERIFY(fixture::writeProgramme(fx.data.store(), QStringLiteral("FRIDAY.DB"), {{time, true}}));
    fx.chooseDay(QStringLiteral("Friday"));
    QCOMPARE(fx.timeShown(0), text);
    const QString tip = fx.cell(0, ProgrammeTableModel::TimeColumn).data(Qt::ToolTipRole).toString();
    // A tooltip appears only when the time has seconds, which the text hides; e.g. 07:15:30 gets
    // one and 08:05 does not.
    QCOMPARE(tip.isEmpty(), time.second() == 0);
}

void TestCommsProgramForm::typedTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("time"); // invalid: refused
    // Accepted forms: an hour alone, h:mm, 24-hour times, seconds, am or pm with or without a
    // space in any case, and the shown text itself; 12 am maps to hour 0 and 12 pm to 12.
    QTest::newRow("hour") << QStringLiteral("8") << QTime(8, 0);
    QTest::newRow("hour and minute") << QStringLiteral("8:05") << QTime(8, 5);
    QTest::newRow("24-hour") << QStringLiteral("17:30") << QTime(17, 30);
    QTest::newRow("seconds kept") << QStringLiteral("08:00:30") << QTime(8, 0, 30);
    QTest::newRow("pm") << QStringLiteral("5:30 pm") << QTime(17, 30);
    QTest::newRow("pm joined, capitals") << QStringLiteral("5:30PM") << QTime(17, 30);
    QTest::newRow("am") << QStringLiteral("9 am") << QTime(9, 0);
    QTest::newRow("12 am is midnight") << QStringLiteral("12:15 am") << QTime(0, 15);
    QTest::newRow("12 pm is noon") << QStringLiteral("12:15 pm") << QTime(12, 15);
    QTest::newRow("p alone") << QStringLiteral("7 p") << QTime(19, 0);
    QTest::newRow("as shown") << QStringLiteral("01:45  pm") << QTime(13, 45);
    // Refused forms: hour 24, minute 60, 13 or 0 with am/pm, words, and empty text.
    QTest::newRow("hour 24") << QStringLiteral("24:00") << QTime();
    QTest::newRow("minute 60") << QStringLiteral("8:60") << QTime();
    QTest::newRow("13 pm") << QStringLiteral("13:00 pm") << QTime();
    QTest::newRow("0 am") << QStringLiteral("0:30 am") << QTime();
    QTest::newRow("words") << QStringLiteral("noon") << QTime();
    QTest::newRow("empty") << QString() << QTime();
}

void TestCommsProgramForm::typedTime()
{
    QFETCH(QString, typed);
    QFETCH(QTime, time);
    const std::optional<QTime> parsed = comms::parseProgrammeTime(typed);
    // An invalid expected time means parsing must give no value at all.
    QCOMPARE(parsed.has_value(), time.isValid());
    if (parsed)
        QCOMPARE(*parsed, time);
}

// A new row is stored only once it has both a time and a sampling choice; clicking the Sampling
// box completes and posts it.
void TestCommsProgramForm::typingARow()
{
    Fixture fx(*m_data);
    // An empty table offers one new row to type into.
    QCOMPARE(fx.model().rowCount(), 1);
    QVERIFY(fx.model().isNewRow(0));
    // PartiallyChecked marks a row with no sampling choice yet.
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::PartiallyChecked);
    fx.typeTime(0, QStringLiteral("8:00 am"));
    QCOMPARE(fx.timeShown(0), QStringLiteral("08:00  am"));
    QVERIFY(readRows(fx.data.store(), kDaily).isEmpty()); // not complete yet
    fx.form->SamplingDBCB->click();
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(8, 0), true}}));
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::Checked);
    QVERIFY(!fx.model().isNewRow(0));
    QVERIFY(fx.prompter.asked().isEmpty());
}

void TestCommsProgramForm::textThatIsNoTimeIsRefused()
{
    Fixture fx(*m_data);
    fx.typeTime(0, QStringLiteral("25:00"));
    // 25:00 is refused with a warning naming the text; the cell stays empty and the model keeps a
    // null time.
    QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("'25:00' is not a valid time")});
    QCOMPARE(fx.timeShown(0), QString());
    QVERIFY(fx.model().timeAt(0).isNull());
}

// Rows typed after 12:00, first 17:00 and then 06:15, are shown and stored sorted by time, not in
// typing order.
void TestCommsProgramForm::rowsStayInTimeOrder()
{
    Fixture fx(*m_data);
    QVERIFY(fixture::writeProgramme(fx.data.store(), QStringLiteral("MONDAY.DB"), {{QTime(12, 0), true}}));
    fx.chooseDay(QStringLiteral("Monday"));
    for (const char *typed : {"17:00", "6:15 am"}) {
        fx.form->ProgramDBGInsert();
        // Each insert adds a row at the end, so the last index is the one typed into.
        const int row = fx.model().rowCount() - 1;
        fx.typeTime(row, QString::fromLatin1(typed));
        fx.setSamplingCell(row, false);
        QCOMPARE(fx.model().finishEdit(), ProgrammeTableModel::Finish::Posted);
    }
    QStringList shown;
    for (int r = 0; r < fx.model().rowCount(); ++r)
        shown << fx.timeShown(r);
    QCOMPARE(shown,
             (QStringList{QStringLiteral("06:15  am"), QStringLiteral("12:00  pm"), QStringLiteral("05:00  pm")}));
    QCOMPARE(readRows(fx.data.store(), QStringLiteral("MONDAY.DB")),
             (Rows{{QTime(6, 15), false}, {QTime(12, 0), true}, {QTime(17, 0), false}}));
}

void TestCommsProgramForm::leavingATable_data()
{
    QTest::addColumn<QString>("time");   // typed into the new row; empty: none
    QTest::addColumn<int>("sampling");   // -1: no choice, else 0 / 1
    QTest::addColumn<bool>("byClosing"); // leave by closing the window, else by choosing a day
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("warned");

    // Each case runs twice, leaving once by changing day and once by closing. A row with both time
    // and sampling is posted, a row with only one of them is dropped with a warning, and an
    // untouched new row goes without a word.
    for (bool closing : {false, true}) {
        const QByteArray how = closing ? " (close)" : " (day)";
        QTest::newRow(("time and sampling" + how).constData())
            << QStringLiteral("6:30") << 1 << closing << true << false;
        QTest::newRow(("time and stop" + how).constData()) << QStringLiteral("6:30") << 0 << closing << true << false;
        QTest::newRow(("time only" + how).constData()) << QStringLiteral("6:30") << -1 << closing << false << true;
        QTest::newRow(("sampling only" + how).constData()) << QString() << 1 << closing << false << true;
        QTest::newRow(("untouched new row" + how).constData()) << QString() << -1 << closing << false << false;
    }
}

void TestCommsProgramForm::leavingATable()
{
    QFETCH(QString, time);
    QFETCH(int, sampling);
    QFETCH(bool, byClosing);
    QFETCH(bool, posted);
    QFETCH(bool, warned);

    Fixture fx(*m_data);
    if (!time.isEmpty())
        fx.typeTime(0, time);
    if (sampling >= 0)
        fx.setSamplingCell(0, sampling == 1);
    QVERIFY(readRows(fx.data.store(), kDaily).isEmpty()); // the grid's edits wait for the row to be left

    if (byClosing) {
        QVERIFY(fx.form->close());
        // Closing schedules the window's deletion; sending deferred deletes carries it out, so the
        // QPointer becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(fx.form.isNull()); // closing releases the window
    } else {
        fx.chooseDay(QStringLiteral("Tuesday"));
        QCOMPARE(fx.form->tableFileName(), QStringLiteral("TUESDAY.DB"));
    }
    // Only a posted row reaches DAILY.DB: 06:30 with the sampling chosen.
    const Rows expected = posted ? Rows{{QTime(6, 30), sampling == 1}} : Rows{};
    QCOMPARE(readRows(fx.data.store(), kDaily), expected);
    QCOMPARE(fx.prompter.asked().size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(fx.prompter.asked().first().kind, ScriptedPrompter::Kind::Warning);
}

// Row 0 is changed from 08:00 to 19:00, then the grid moves to row 1. The edit is posted, the rows
// re-sort, and the 17:00 row becomes row 0.
void TestCommsProgramForm::editedRowIsPostedWhenLeft()
{
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(8, 0), true}, {QTime(17, 0), false}}));
    Fixture fx(*m_data);
    fx.typeTime(0, QStringLiteral("19:00"));
    QCOMPARE(fx.model().editRow(), 0);
    // Moving to the other row in the grid leaves the edited one: it is posted and takes its
    // place in time order, and the grid stays on the row moved to.
    fx.form->ProgramDBG->setCurrentIndex(fx.cell(1, ProgrammeTableModel::TimeColumn));
    settle();
    QCOMPARE(fx.model().editRow(), -1);
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(17, 0), false}, {QTime(19, 0), true}}));
    QCOMPARE(fx.form->currentRow(), 0);
    QCOMPARE(fx.timeShown(fx.form->currentRow()), QStringLiteral("05:00  pm"));
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::Unchecked);
    QVERIFY(fx.prompter.asked().isEmpty());
}

void TestCommsProgramForm::samplingCellOfAnotherRowFinishesTheEdit_data()
{
    QTest::addColumn<bool>("newRowComplete");
    QTest::addColumn<Rows>("stored");
    QTest::newRow("complete new row posted") << true << Rows{{QTime(7, 0), false}, {QTime(21, 0), true}};
    QTest::newRow("unfinished new row dropped") << false << Rows{{QTime(7, 0), false}};
}

// A new 21:00 row is in edit when row 0's Sampling cell is set. The new row is posted if it had a
// sampling choice, and otherwise dropped with the needs-both message. Row 0 then becomes the row
// in edit and posts with sampling off.
void TestCommsProgramForm::samplingCellOfAnotherRowFinishesTheEdit()
{
    QFETCH(bool, newRowComplete);
    QFETCH(Rows, stored);
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(7, 0), true}}));
    Fixture fx(*m_data);
    fx.form->ProgramDBGInsert();
    fx.typeTime(1, QStringLiteral("21:00"));
    if (newRowComplete)
        fx.setSamplingCell(1, true);
    // A click into the first row's Sampling cell edits that row at once.
    fx.setSamplingCell(0, false);
    settle();
    QCOMPARE(fx.model().editRow(), 0);
    QCOMPARE(fx.model().finishEdit(), ProgrammeTableModel::Finish::Posted);
    QCOMPARE(readRows(fx.data.store(), kDaily), stored);
    QCOMPARE(fx.prompter.texts().size(), newRowComplete ? 0 : 1);
    if (!newRowComplete)
        QVERIFY2(fx.prompter.texts().first().startsWith(QStringLiteral("A programme row needs both a time")),
                 qPrintable(fx.prompter.texts().first()));
}

// 8:00 typed into a new row beside an existing 08:00 row is refused with a message. Retyping 8:30
// posts it between the other two.
void TestCommsProgramForm::sameTimeTwiceIsRefused()
{
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(8, 0), true}, {QTime(9, 0), false}}));
    Fixture fx(*m_data);
    fx.form->ProgramDBGInsert();
    QCOMPARE(fx.form->currentRow(), 2);
    fx.typeTime(2, QStringLiteral("8:00"));
    fx.form->SamplingDBCB->click();
    QCOMPARE(fx.prompter.texts(),
             QStringList{QStringLiteral(
                 "The row was not saved: There is a row at 08:00  am already; two rows cannot have the same time.")});
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(8, 0), true}, {QTime(9, 0), false}}));
    // The row stays in edit to be put right.
    QCOMPARE(fx.model().editRow(), 2);
    fx.typeTime(2, QStringLiteral("8:30"));
    fx.form->SamplingDBCB->click();
    QCOMPARE(readRows(fx.data.store(), kDaily),
             (Rows{{QTime(8, 0), true}, {QTime(8, 30), false}, {QTime(9, 0), false}}));
}

// The Sampling box shows and writes the current row. Ticking it on row 1 turns 18:00 on, clicking
// it on row 0 turns 08:00 off, and an off row shows "Stop".
void TestCommsProgramForm::samplingBoxWritesTheCurrentRow()
{
    Fixture fx(*m_data);
    QVERIFY(fixture::writeProgramme(fx.data.store(), QStringLiteral("THURSDAY.DB"),
                                    {{QTime(8, 0), true}, {QTime(18, 0), false}}));
    fx.chooseDay(QStringLiteral("Thursday"));
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::Checked);
    fx.form->setCurrentRow(1);
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::Unchecked);
    fx.form->SamplingDBCB->click();
    QCOMPARE(readRows(fx.data.store(), QStringLiteral("THURSDAY.DB")),
             (Rows{{QTime(8, 0), true}, {QTime(18, 0), true}}));
    fx.form->setCurrentRow(0);
    fx.form->SamplingDBCB->click();
    QCOMPARE(readRows(fx.data.store(), QStringLiteral("THURSDAY.DB")),
             (Rows{{QTime(8, 0), false}, {QTime(18, 0), true}}));
    QCOMPARE(fx.form->SamplingDBCB->checkState(), Qt::Unchecked);
    QCOMPARE(fx.cell(0, ProgrammeTableModel::SamplingColumn).data().toString(), QStringLiteral("Stop"));
    QVERIFY(fx.prompter.asked().isEmpty());
}

// Delete removes the current row without asking. After row 1 goes, two more clicks empty the
// table, leaving only a new row.
void TestCommsProgramForm::deleteButtonDeletesTheCurrentRow()
{
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily,
                                    {{QTime(7, 0), true}, {QTime(8, 0), false}, {QTime(9, 0), true}}));
    Fixture fx(*m_data);
    fx.form->setCurrentRow(1);
    fx.form->DeleteButton->click();
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(7, 0), true}, {QTime(9, 0), true}}));
    QCOMPARE(fx.model().rowCount(), 2);
    QVERIFY(fx.prompter.asked().isEmpty());
    // The last row gone, the grid offers a new one.
    fx.form->DeleteButton->click();
    fx.form->DeleteButton->click();
    QVERIFY(readRows(fx.data.store(), kDaily).isEmpty());
    QCOMPARE(fx.model().rowCount(), 1);
    QVERIFY(fx.model().isNewRow(0));
}

void TestCommsProgramForm::gridDeletionAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("confirmed") << true;
    QTest::newRow("refused") << false;
}

// Ctrl+Delete in the grid asks "Delete record?" as a question and removes the current row only on
// yes.
void TestCommsProgramForm::gridDeletionAsks()
{
    QFETCH(bool, yes);
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(7, 0), true}, {QTime(8, 0), false}}));
    Fixture fx(*m_data);
    fx.form->ProgramDBG->setFocus();
    fx.form->setCurrentRow(0);
    // The answer must be queued before the key press that asks for it.
    fx.prompter.answerQuestion(yes);
    QTest::keyClick(fx.form->ProgramDBG, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("Delete record?")});
    QCOMPARE(fx.prompter.asked().first().kind, ScriptedPrompter::Kind::Question);
    const Rows expected = yes ? Rows{{QTime(8, 0), false}} : Rows{{QTime(7, 0), true}, {QTime(8, 0), false}};
    QCOMPARE(readRows(fx.data.store(), kDaily), expected);
}

// Insert adds a new row with its editor open, and leaving it unchanged removes it silently. Down
// on the last row also adds one, and neither stores anything.
void TestCommsProgramForm::insertKeyAddsARowThatGoesWhenLeftUnchanged()
{
    QVERIFY(fixture::writeProgramme(m_data->store(), kDaily, {{QTime(7, 0), true}}));
    Fixture fx(*m_data);
    fx.form->ProgramDBG->setFocus();
    QTest::keyClick(fx.form->ProgramDBG, Qt::Key_Insert);
    QCOMPARE(fx.model().rowCount(), 2);
    QVERIFY(fx.model().isNewRow(1));
    QCOMPARE(fx.form->currentRow(), 1);
    QVERIFY(fx.openEditor()); // the new row's time is being typed
    // The new row's header shows "*".
    QCOMPARE(fx.model().headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    // Left unchanged: the new row goes, without a word.
    fx.form->ProgramDBG->setCurrentIndex(fx.cell(0, ProgrammeTableModel::TimeColumn));
    settle();
    QCOMPARE(fx.model().rowCount(), 1);
    QCOMPARE(fx.form->currentRow(), 0);
    QVERIFY(fx.prompter.asked().isEmpty());
    // Down on the last row adds one too.
    QTest::keyClick(fx.form->ProgramDBG, Qt::Key_Down);
    QCOMPARE(fx.model().rowCount(), 2);
    QVERIFY(fx.model().isNewRow(1));
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(7, 0), true}}));
}

void TestCommsProgramForm::saveProgram_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<Rows>("stored");
    QTest::newRow("complete row posted") << QStringLiteral("21:00") << true << Rows{{QTime(21, 0), true}};
    // An empty time means nothing is in edit; "-" below stands for a row given sampling but no
    // time.
    QTest::newRow("nothing in edit") << QString() << true << Rows{};
    // Save Program posts: a row it cannot post keeps the window open for the operator to finish.
    QTest::newRow("row without a time") << QStringLiteral("-") << false << Rows{};
}

void TestCommsProgramForm::saveProgram()
{
    QFETCH(QString, time);
    QFETCH(bool, closes);
    QFETCH(Rows, stored);
    Fixture fx(*m_data);
    if (time == QLatin1String("-")) {
        fx.setSamplingCell(0, true);
    } else if (!time.isEmpty()) {
        fx.typeTime(0, time);
        fx.setSamplingCell(0, true);
    }
    // The window closes only if the pending row posts or there is none; otherwise a message is
    // shown and the window stays.
    fx.form->ExitButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fx.form.isNull(), closes);
    QCOMPARE(readRows(fx.data.store(), kDaily), stored);
    QCOMPARE(fx.prompter.asked().isEmpty(), closes);
}

// With SATURDAY.DB deleted, choosing Saturday warns with the day and file name, shows no rows and
// disables Sampling and Delete.
void TestCommsProgramForm::missingTableIsNamed()
{
    QVERIFY(m_data->store().deleteTable(QStringLiteral("SATURDAY.DB")));
    Fixture fx(*m_data);
    fx.chooseDay(QStringLiteral("Saturday"));
    QCOMPARE(fx.prompter.asked().size(), 1);
    QCOMPARE(fx.prompter.asked().first().kind, ScriptedPrompter::Kind::Warning);
    QVERIFY2(fx.prompter.texts().first().startsWith(
                 QStringLiteral("Couldn't open the Saturday programme (SATURDAY.DB)")),
             qPrintable(fx.prompter.texts().first()));
    QCOMPARE(fx.model().rowCount(), 0);
    QVERIFY(!fx.form->SamplingDBCB->isEnabled());
    QVERIFY(!fx.form->DeleteButton->isEnabled());
    QVERIFY(!m_data->store().tableFileExists(QStringLiteral("SATURDAY.DB"))); // never made up
    // The other days still work.
    fx.chooseDay(QStringLiteral("Daily"));
    QCOMPARE(fx.form->tableFileName(), kDaily);
    QVERIFY(fx.form->SamplingDBCB->isEnabled());
}

void TestCommsProgramForm::help_data()
{
    QTest::addColumn<bool>("manualThere");
    QTest::newRow("manual") << true;
    QTest::newRow("no manual") << false;
}

void TestCommsProgramForm::help()
{
    QFETCH(bool, manualThere);
    Fixture fx(*m_data);
    if (manualThere) {
        // An empty file at the manual's path is enough for Help to open it.
        QVERIFY(QDir().mkpath(fx.data.folder().manualsDir()));
        QFile manual(fx.data.folder().manualFile());
        QVERIFY(manual.open(QIODevice::WriteOnly));
    }
    QList<QUrl> opened;
    // Replaces the opener so Help's request is recorded instead of launching a viewer; returning
    // true reports a successful open.
    fx.form->setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    fx.form->HelpButton->click();
    if (manualThere) {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(fx.data.folder().manualFile())});
        QVERIFY(fx.prompter.asked().isEmpty());
    } else {
        QVERIFY(opened.isEmpty());
        // With no manual file, the opener is never called and the operator is told instead.
        QCOMPARE(fx.prompter.texts(), QStringList{QStringLiteral("Couldn't open manual")});
    }
}

// Edit in the comms window opens the programme window on the Daily table, and a second Edit
// returns the same window. A row typed there is stored, Save Program closes the window, and a
// later Edit opens a new one.
void TestCommsProgramForm::editOfTheCommsWindowOpensIt()
{
    CommsWindowFixture fx;
    QVERIFY2(fx.opened, qPrintable(fx.openError));
    // The live record is set as connected with programme Daily before Edit is clicked.
    QVERIFY(fx.writeLive({{QStringLiteral("Connected"), true}, {QStringLiteral("Program"), QStringLiteral("Daily")}}));
    QVERIFY(!fx.form->programForm());
    fx.form->ProgramButton->click();
    QPointer<TProgramForm> programme = fx.form->programForm();
    QVERIFY(programme);
    QVERIFY(programme->isVisible());
    QVERIFY(programme->isWindow());
    QCOMPARE(programme->windowTitle(), QStringLiteral("Nimbal Sampling Programmes"));
    QCOMPARE(programme->tableFileName(), kDaily);
    // One window for all sensors: Edit again brings the same one.
    fx.form->ProgramButton->click();
    QCOMPARE(fx.form->programForm(), programme.data());
    QVERIFY(fx.prompter.asked().isEmpty());

    // A row typed there is what the next housekeeping pass reads.
    programme->model().setData(programme->model().index(0, ProgrammeTableModel::TimeColumn), QTime(8, 0));
    programme->SamplingDBCB->click();
    QCOMPARE(readRows(fx.data.store(), kDaily), (Rows{{QTime(8, 0), true}}));

    programme->ExitButton->click();
    // Save Program deletes the window later; sending deferred deletes empties the QPointer, and
    // the comms form no longer holds the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(programme.isNull());
    QVERIFY(!fx.form->programForm());
    fx.form->ProgramButton->click();
    QVERIFY(fx.form->programForm());
}

QTEST_MAIN(TestCommsProgramForm)
#include "tst_comms_programform.moc"
