/*
 * A two-step dialog for choosing what the reporter calculates. In the first step one ticked
 * variable becomes the averaged variable, together with its decimals, whether it counts as an
 * energy unit and the day/night option. In the second step Button1's caption has changed, and the
 * next ticked variable becomes the one compared with the limit. "Calculate" reads the limit from
 * the edit and passes m_request to the calculate action. FormActivate puts the controls back in
 * step one and clears both choices; it runs at construction and again each time the dialog is
 * shown. CheckListBox1ClickCheck keeps at most one row ticked, with m_checking stopping its own
 * untick loop from re-entering it.
 */
#include "reporter/reporterstats.h"

#include "analysis/compiledtable.h"
#include "common/numbertext.h"
#include "reporter/checklist.h"
#include "services/prompter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::reporter {

namespace {

// The captions also record the state: Button1Click compares Button1's text with kSetAverages to
// decide which step a click completes.
constexpr const char *kSetAverages = "Set Averages";
constexpr const char *kSetExceedences = "Set Exceedences";

// An empty result means the text does not read as a number, and Button3Click then refuses to
// calculate.
std::optional<double> numberOf(const QString &text)
{
    return readNumberEitherSeparator(text);
}

} // namespace

TReporterStats::TReporterStats(services::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("TReporterStats"));
    setWindowTitle(QStringLiteral("Calculations"));
    auto *layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Averages"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    CheckListBox1 = new CheckList(GroupBox1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    groupLayout->addWidget(CheckListBox1);
    // A doubled ampersand in a Qt button text shows as one "&" rather than marking a shortcut key.
    DayNightCB = new QCheckBox(QStringLiteral("Calculate day && night averages"), GroupBox1);
    DayNightCB->setObjectName(QStringLiteral("DayNightCB"));
    DayNightCB->setToolTip(
        QStringLiteral("Also calculate separate averages for day (07:00-20:00) & night (20:00-07:00)"));
    groupLayout->addWidget(DayNightCB);
    auto *limitRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Exceedence Limit"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // "50" is only the starting text; setLimit replaces it, and Button3Click reads the limit from
    // this edit at click time.
    Edit1 = new QLineEdit(QStringLiteral("50"), GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    limitRow->addWidget(Label1);
    limitRow->addWidget(Edit1);
    groupLayout->addLayout(limitRow);
    layout->addWidget(GroupBox1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QLatin1String(kSetAverages), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("Calculate"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // With auto-default off, pressing Enter in the limit edit does not click one of these buttons
    // as a dialog's default button.
    for (QPushButton *b : {Button1, Button3, Button2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // Each tick or untick in the list goes through the single-selection rule below.
    connect(CheckListBox1, &CheckList::tickChanged, this, [this](int row) { CheckListBox1ClickCheck(row); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Cancel closes the dialog without touching m_request.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The controls must already be in step one before the first show; showEvent repeats this on
    // every later show.
    FormActivate();
}

void TReporterStats::setLimit(double limit)
{
    // The limit is kept in both places; 'g' with 15 digits gives "50" for 50 and "0.1" for 0.1,
    // with no trailing zeros.
    m_request.limit = limit;
    Edit1->setText(QString::number(limit, 'g', 15));
}

void TReporterStats::clearList()
{
    CheckListBox1->clear();
}

void TReporterStats::addVariable(const QString &column)
{
    CheckListBox1->addItemOnce(column);
}

void TReporterStats::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each show restarts both steps, so a reopened dialog never keeps the variables picked in an
    // earlier run.
    FormActivate();
}

void TReporterStats::FormActivate()
{
    // With both variables empty, updateButtons disables Calculate until both steps are done again.
    // Decimals, the energy flag and the day/night flag are not cleared here; step one overwrites
    // them.
    m_request.averageVariable.clear();
    m_request.exceedenceVariable.clear();
    {
        // The blocker suppresses tickChanged while all ticks are removed, so
        // CheckListBox1ClickCheck does not run once per row; blocking ends at the closing brace.
        const QSignalBlocker quiet(CheckListBox1);
        CheckListBox1->setAllChecked(false);
    }
    // Step one's look: no limit field, the day/night option offered, and Button1 visible again
    // after step two hid it.
    Label1->hide();
    Edit1->hide();
    DayNightCB->show();
    Button1->show();
    Button1->setText(QLatin1String(kSetAverages));
    GroupBox1->setTitle(QStringLiteral("Averages"));
    updateButtons();
}

void TReporterStats::CheckListBox1ClickCheck(int row)
{
    // setChecked in the loop below emits tickChanged, which brings control back here; the flag
    // stops that nested call.
    if (m_checking)
        return;
    // One variable at a time: ticking an item unticks the others.
    if (CheckListBox1->isChecked(row)) {
        // The flag is raised before any row is unticked and lowered only after the last one.
        m_checking = true;
        for (int i = 0; i < CheckListBox1->count(); ++i) {
            if (i != row)
                CheckListBox1->setChecked(i, false);
        }
        m_checking = false;
    }
    // This runs for unticks too, so Button1 is disabled as soon as no row is ticked.
    updateButtons();
}

void TReporterStats::updateButtons()
{
    // Button1 needs exactly one ticked row; Calculate needs both steps to have stored a variable.
    Button1->setEnabled(CheckListBox1->checkedCount() == 1);
    Button3->setEnabled(!m_request.averageVariable.isEmpty() && !m_request.exceedenceVariable.isEmpty());
}

void TReporterStats::Button1Click()
{
    // Button1 is normally disabled unless one row is ticked, but the count is checked again here:
    // two or more rows get a message, and none does nothing.
    const QList<int> rows = CheckListBox1->checkedRows();
    if (rows.size() >= 2) {
        m_prompter.information(QStringLiteral("There is a maximum selection of 1 variable. Reduce selection."));
        return;
    }
    if (rows.isEmpty())
        return;
    const int row = rows.constFirst();
    const QString item = CheckListBox1->item(row)->text();
    // The caption tells which step this click completes.
    if (Button1->text() == QLatin1String(kSetAverages)) {
        m_request.averageVariable = item;
        // Decimals are looked up by row position; a row with no entry gets 1. For example, with
        // decimals {2, 0}, row 1 gives 0, and row 3 (such as an added column) gives 1.
        m_request.averageDecimals = m_variableDecimals.value(row, 1);
        m_request.energyAverage = analysis::isEnergyUnit(item);
        m_request.dayNightAverages = DayNightCB->isChecked();
        // The daily-average column joins the list so that it can be picked in step two.
        CheckListBox1->addItemOnce(analysis::kDayAverageColumn24);
        DayNightCB->hide();
        Label1->show();
        Edit1->show();
        // Switching the caption moves the dialog to step two.
        Button1->setText(QLatin1String(kSetExceedences));
        GroupBox1->setTitle(QStringLiteral("Exceedences"));
    } else {
        // In step two Button1's caption is set back, but the button is hidden, so no third pick is
        // possible until FormActivate shows it again.
        m_request.exceedenceVariable = item;
        Button1->setText(QLatin1String(kSetAverages));
        GroupBox1->setTitle(QStringLiteral("Averages"));
        Button1->hide();
    }
    // After step two both variables are set, so this enables Calculate.
    updateButtons();
}

void TReporterStats::Button3Click()
{
    const std::optional<double> limit = numberOf(Edit1->text());
    if (!limit) {
        m_prompter.information(QStringLiteral("Please enter a numerical limit value!"));
        return;
    }
    // The limit is stored before the action runs, so limit() returns it even when the action keeps
    // the dialog open.
    m_request.limit = *limit;
    // With no action set, the dialog simply accepts. An action that returns false leaves the
    // dialog open with the choices kept.
    if (m_calculate && !m_calculate(m_request))
        return;
    accept();
}

} // namespace nimbal::reporter
