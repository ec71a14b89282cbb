/*
 * Builds the Data Select dialog from two panels in one layout, and showStatisticsPanel makes
 * exactly one of them visible. The compile panel's Continue passes the ticked variables and their
 * decimals to the compile action. The statistics panel's Continue stores one column and a grouping
 * for the caller to read after the dialog closes. addItem keeps ItemDecimals parallel to the rows
 * of CheckListBox1, so one row number indexes both.
 */
#include "reporter/reporterdataselect.h"

#include "reporter/checklist.h"
#include "services/prompter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::reporter {

namespace {

// With autoDefault off, a button that takes focus does not become the dialog's default, so Return
// does not press it.
QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TReporterDataSelect::TReporterDataSelect(services::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("TReporterDataSelect"));
    setWindowTitle(QStringLiteral("Data Select"));
    auto *layout = new QVBoxLayout(this);

    H = new QWidget(this);
    H->setObjectName(QStringLiteral("H"));
    auto *hLayout = new QVBoxLayout(H);
    GroupBox1 = new QGroupBox(QStringLiteral("Data Selection"), H);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    CheckListBox1 = new CheckList(GroupBox1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    groupLayout->addWidget(CheckListBox1);
    hLayout->addWidget(GroupBox1);
    auto *hButtons = new QHBoxLayout;
    Button2 = button("Button2", QStringLiteral("Deselect All"), H);
    Button1 = button("Button1", QStringLiteral("Continue"), H);
    Button4 = button("Button4", QStringLiteral("Cancel"), H);
    // Disabled until an item is ticked; updateContinue keeps it in step with the ticks.
    Button1->setEnabled(false);
    hButtons->addWidget(Button2);
    hButtons->addStretch();
    hButtons->addWidget(Button1);
    hButtons->addWidget(Button4);
    hLayout->addLayout(hButtons);
    layout->addWidget(H);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *pLayout = new QVBoxLayout(Panel1);
    GroupBox3 = new QGroupBox(QStringLiteral("Data Selection"), Panel1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *g3Layout = new QVBoxLayout(GroupBox3);
    CheckListBox2 = new CheckList(GroupBox3);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    g3Layout->addWidget(CheckListBox2);
    auto *ticks = new QHBoxLayout;
    HourlyCBox = new QCheckBox(QStringLiteral("Hourly"), GroupBox3);
    HourlyCBox->setObjectName(QStringLiteral("HourlyCBox"));
    DailyCBox = new QCheckBox(QStringLiteral("Daily"), GroupBox3);
    DailyCBox->setObjectName(QStringLiteral("DailyCBox"));
    // Daily starts ticked, which matches m_dailyStats starting as true.
    DailyCBox->setChecked(true);
    ticks->addWidget(HourlyCBox);
    ticks->addWidget(DailyCBox);
    g3Layout->addLayout(ticks);
    pLayout->addWidget(GroupBox3);
    auto *pButtons = new QHBoxLayout;
    Button3 = button("Button3", QStringLiteral("Continue"), Panel1);
    Button5 = button("Button5", QStringLiteral("Cancel"), Panel1);
    pButtons->addStretch();
    pButtons->addWidget(Button3);
    pButtons->addWidget(Button5);
    pLayout->addLayout(pButtons);
    layout->addWidget(Panel1);
    // The compile panel is the one shown at first.
    Panel1->hide();

    // Only the compile list's ticks drive its Continue; the statistics list is checked only when
    // its own Continue is pressed.
    connect(CheckListBox1, &CheckList::tickChanged, this, [this] { updateContinue(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    // Pressing one grouping unticks the other.
    connect(HourlyCBox, &QCheckBox::clicked, this, [this](bool on) {
        // Unticking a box leaves both boxes clear; Button3Click reads that as daily because it
        // tests only HourlyCBox.
        if (on)
            DailyCBox->setChecked(false);
    });
    connect(DailyCBox, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            HourlyCBox->setChecked(false);
    });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
}

void TReporterDataSelect::addItem(const QString &text, int decimals)
{
    // addItemOnce reports whether the text was new. A repeated text keeps the decimals from its
    // first add, so the two lists stay aligned.
    if (CheckListBox1->addItemOnce(text))
        ItemDecimals << decimals;
}

void TReporterDataSelect::showStatisticsPanel(bool on)
{
    Panel1->setVisible(on);
    H->setVisible(!on);
}

bool TReporterDataSelect::statisticsPanelShown() const
{
    // isHidden rather than isVisible, so the answer is right even before the dialog itself is
    // shown.
    return !Panel1->isHidden();
}

void TReporterDataSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing checks Continue again against ticks left over from the last use.
    FormActivate();
}

void TReporterDataSelect::FormActivate()
{
    updateContinue();
}

void TReporterDataSelect::updateContinue()
{
    Button1->setEnabled(CheckListBox1->checkedCount() > 0);
}

void TReporterDataSelect::Button2Click()
{
    // The caption names the action the button does next, and it starts as "Deselect All". After a
    // press it names the opposite action.
    const bool selectAll = Button2->text() == QLatin1String("Select All");
    CheckListBox1->setAllChecked(selectAll);
    Button2->setText(selectAll ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    updateContinue();
}

void TReporterDataSelect::Button1Click()
{
    const QList<int> rows = CheckListBox1->checkedRows();
    // With more than kMaxSelectedVariables (8) items ticked, the dialog stays open so the operator
    // can untick some.
    if (rows.size() > kMaxSelectedVariables) {
        m_prompter.information(QStringLiteral("There is a maximum selection of 8 variables. Reduce selection"));
        return;
    }
    QStringList items;
    QList<int> decimals;
    for (int row : rows) {
        items << CheckListBox1->item(row)->text();
        // value() gives 0 decimals to a row that has no recorded decimals.
        decimals << ItemDecimals.value(row, 0);
    }
    // With no compile action set, Continue only closes the dialog as accepted.
    if (m_compile)
        m_compile(items, decimals);
    accept();
}

void TReporterDataSelect::Button3Click()
{
    // Exactly one ticked column is accepted. None, or several, keeps the dialog open with a
    // message.
    const QStringList ticked = CheckListBox2->checkedTexts();
    if (ticked.isEmpty()) {
        m_prompter.information(QStringLiteral("Empty selection, please tick one box"));
        return;
    }
    if (ticked.size() > 1) {
        m_prompter.information(QStringLiteral("Too many selections, please tick one box"));
        return;
    }
    // After the checks above the list holds exactly one entry, so constLast is that entry.
    m_statsVariable = ticked.constLast();
    // Daily whenever Hourly is not ticked, which includes both boxes being clear.
    m_dailyStats = !HourlyCBox->isChecked();
    accept();
}

} // namespace nimbal::reporter
