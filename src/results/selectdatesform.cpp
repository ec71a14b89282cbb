/*
 * Builds the range dialog's widgets in code and turns each button into a call on the results
 * browser. The constructor fills both the "from" and "to" field of each row from the browser's
 * current sample, its start date, location and results handle, so a button pressed without edits
 * asks for just that sample's value. Each click handler passes an order and range to the browser
 * and accepts the dialog, except a date pair that gives no range, which keeps the dialog open with
 * a warning.
 */
#include "results/selectdatesform.h"

#include "analysis/samplerange.h"
#include "common/datetimetext.h"
#include "results/resultsform.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/fieldnames.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace nimbal::results {

namespace {

// Location and folder bounds are cut to these lengths before they are passed as range bounds.
constexpr int kLocationLength = 16;
constexpr int kFolderLength = 8;

// Creates a line edit under the given object name so it can be found by that name.
QLineEdit *edit(const char *name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QPushButton *button(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // Auto-default is off so Enter in a line edit does not press a focused button; the
    // returnPressed connections below choose the button of the field's row instead.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TSelectDatesForm::TSelectDatesForm(TResultsForm &browser)
    : QDialog(&browser)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("SelectDatesForm"));
    setWindowTitle(QStringLiteral("Select Search Range"));
    const store::Cursor &sample = browser.sampleCursor();
    // Without a current record every field starts empty.
    const QString location = sample.hasRecord() ? sample.text(store::field::Location) : QString();
    const QString folder = browser.currentHandle();
    const QString date = sample.hasRecord()
                             ? defaultDateText(sample.value(QStringLiteral("Start TimeStamp")).toDateTime().date())
                             : QString();
    StartDateME = edit("StartDateME", date, this);
    StopDateME = edit("StopDateME", date, this);
    for (QLineEdit *e : {StartDateME, StopDateME})
        e->setInputMask(QStringLiteral("99/99/99;_"));
    Location1Edit = edit("Location1Edit", location, this);
    Location2Edit = edit("Location2Edit", location, this);
    Folder1Edit = edit("Folder1Edit", folder, this);
    Folder2Edit = edit("Folder2Edit", folder, this);
    DatesButton = button("DatesButton", QStringLiteral("Dates"), QStringLiteral("sort by date range"), this);
    LocationButton = button("LocationButton", QStringLiteral("Locations"), QStringLiteral("sort by locations"), this);
    FoldersButton = button("FoldersButton", QStringLiteral("Folders"), QStringLiteral("sort by folders in range"),
                           this);
    NoneButton = button("NoneButton", QStringLiteral("Default"), QStringLiteral("default sort with all folders"), this);

    // Column 0 of the grid is left empty: row 0 holds the "from" and "to" labels, rows 1 to 3 a
    // field pair with its button, and the Default button sits alone in row 4.
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("from"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), 0, 2);
    const auto row = [grid](int r, QLineEdit *a, QLineEdit *b, QPushButton *button) {
        grid->addWidget(a, r, 1);
        grid->addWidget(b, r, 2);
        grid->addWidget(button, r, 3);
    };
    row(1, StartDateME, StopDateME, DatesButton);
    row(2, Location1Edit, Location2Edit, LocationButton);
    row(3, Folder1Edit, Folder2Edit, FoldersButton);
    grid->addWidget(NoneButton, 4, 3);

    connect(DatesButton, &QPushButton::clicked, this, [this] { DatesButtonClick(); });
    connect(LocationButton, &QPushButton::clicked, this, [this] { LocationButtonClick(); });
    connect(FoldersButton, &QPushButton::clicked, this, [this] { FoldersButtonClick(); });
    connect(NoneButton, &QPushButton::clicked, this, [this] { NoneButtonClick(); });
    // Enter in a field presses the button of its row.
    for (auto [field, target] : {std::pair{StartDateME, DatesButton},
                                 {StopDateME, DatesButton},
                                 {Location1Edit, LocationButton},
                                 {Location2Edit, LocationButton},
                                 {Folder1Edit, FoldersButton},
                                 {Folder2Edit, FoldersButton}})
        connect(field, &QLineEdit::returnPressed, target, &QPushButton::click);
}

void TSelectDatesForm::DatesButtonClick()
{
    const QDate first = analysis::parseShortDate(StartDateME->text());
    const QDate last = analysis::parseShortDate(StopDateME->text());
    const auto range = analysis::startTimeRange(first, last);
    // When the two dates give no range, the user is warned and the dialog stays open for
    // correction.
    if (!range) {
        m_browser.prompter().warning(QStringLiteral("Enter the dates as dd/mm/yy"));
        return;
    }
    m_browser.setRange(TResultsForm::Order::Date, range->low, range->high);
    accept();
}

void TSelectDatesForm::LocationButtonClick()
{
    m_browser.setRange(TResultsForm::Order::Location, Location1Edit->text().left(kLocationLength),
                       Location2Edit->text().left(kLocationLength));
    accept();
}

void TSelectDatesForm::FoldersButtonClick()
{
    m_browser.setRange(TResultsForm::Order::Folder, Folder1Edit->text().left(kFolderLength),
                       Folder2Edit->text().left(kFolderLength));
    accept();
}

void TSelectDatesForm::NoneButtonClick()
{
    // Default only sets the folder order and passes no range, matching its "all folders" hint.
    m_browser.setOrder(TResultsForm::Order::Folder);
    accept();
}

} // namespace nimbal::results
