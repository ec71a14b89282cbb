/*
 * Edits a day's sampling programme in a window with one radio button for each entry of
 * programmeDays(). Choosing a day opens that day's file in ProgrammeTableModel; the grid edits the
 * Time column through TimeDelegate, and the checkbox below edits the current row's Sampling value.
 * The model keeps one row in edit at a time. Leaving that row, switching days, inserting a row or
 * closing the window finishes it; incomplete or refused rows are cancelled and the operator is
 * warned through the Prompter. showSamplingBox follows every model and row change so the box and
 * Delete button match the current row.
 */
#include "comms/programform.h"

#include "comms/programmemodel.h"
#include "comms/programmerules.h"
#include "services/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbal::comms {

namespace {

// The Time cell's editor: free text, read by parseProgrammeTime(); text that is no time is
// refused with the operator told, and the cell keeps what it had.
class TimeDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps a reference, so the Prompter must outlive the grid that owns it.
    TimeDelegate(services::Prompter &prompter, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_prompter(prompter)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // If the base editor is not a QLineEdit, the cast gives null and no placeholder is set.
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor)
            editor->setPlaceholderText(QStringLiteral("hh:mm am/pm"));
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString text = line->text().trimmed();
        // Blank or unchanged text is ignored, so erasing a time does not clear the cell; the old
        // value stays.
        if (text.isEmpty() || text == index.data(Qt::EditRole).toString())
            return;
        // When the model refuses the text, the cell is left as it was and the operator is told.
        if (!model->setData(index, text, Qt::EditRole))
            m_prompter.warning(QStringLiteral("'%1' is not a valid time").arg(text));
    }

private:
    services::Prompter &m_prompter;
};

} // namespace

TProgramForm::TProgramForm(store::TableStore &store, store::DataFolder folder, services::Prompter &prompter,
                           QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_folder(std::move(folder))
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("TProgramForm"));
    setWindowTitle(QLatin1String(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    // The model must exist before buildWidgets, which hands it to the grid.
    m_model = new ProgrammeTableModel(m_store, this);
    buildWidgets();

    // idClicked passes the button id, which buildWidgets set to the day's index in
    // programmeDays().
    connect(m_dayGroup, &QButtonGroup::idClicked, this, [this](int day) { SelectDayRGClick(day); });
    connect(SamplingDBCB, &QCheckBox::clicked, this, [this] { SamplingDBCBClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { ExitButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    // Queued: the row left behind is finished once the grid has committed its editor and settled
    // on the new row, never in the middle of its own mouse or key handling.
    connect(
        ProgramDBG->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { currentRowMoved(); },
        Qt::QueuedConnection);
    const auto follow = [this] { showSamplingBox(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, follow);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, follow);
    connect(m_model, &QAbstractItemModel::dataChanged, this, follow);
    // A click into another row's Sampling cell edits that row straight away; the row it leaves
    // is finished by the model, and the operator hears about it the same way.
    connect(m_model, &ProgrammeTableModel::editDropped, this, [this](const QString &why) { tellDropped(why); });
    // Unlike the queued connection above, this one is direct, so the box reflects the new row at
    // once.
    connect(ProgramDBG->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showSamplingBox(); });

    // The first day opens as the window is built; a failure shows a warning but the window is
    // still made.
    openDay(0);
}

// closeEvent closes the model, so after a normal close this does nothing; it acts only when the
// form is destroyed while still open.
TProgramForm::~TProgramForm()
{
    // Going away with the comms window: the row in edit follows the same rule, without asking.
    if (m_model->isOpen())
        leaveEditedRow(true);
}

void TProgramForm::buildWidgets()
{
    auto *layout = new QHBoxLayout(this);

    SelectDayRG = new QGroupBox(QStringLiteral("Select Day"), this);
    SelectDayRG->setObjectName(QStringLiteral("SelectDayRG"));
    auto *days = new QVBoxLayout(SelectDayRG);
    m_dayGroup = new QButtonGroup(SelectDayRG);
    const QList<ProgrammeDay> &choices = programmeDays();
    for (int i = 0; i < choices.size(); ++i) {
        auto *rb = new QRadioButton(choices.at(i).label, SelectDayRG);
        rb->setObjectName(choices.at(i).label + QStringLiteral("RB"));
        rb->setToolTip(choices.at(i).fileName);
        // The button id is the index into programmeDays(), the same index that openDay and m_day
        // use.
        m_dayGroup->addButton(rb, i);
        days->addWidget(rb);
    }
    days->addStretch(1);
    layout->addWidget(SelectDayRG);

    auto *right = new QVBoxLayout;
    ProgramDBG = new QTableView(this);
    ProgramDBG->setObjectName(QStringLiteral("ProgramDBG"));
    ProgramDBG->setModel(m_model);
    // The delegate is parented to the grid and is deleted with it.
    ProgramDBG->setItemDelegateForColumn(ProgrammeTableModel::TimeColumn, new TimeDelegate(m_prompter, ProgramDBG));
    ProgramDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProgramDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a cell start its editor without a double-click.
    ProgramDBG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    ProgramDBG->horizontalHeader()->setStretchLastSection(true);
    ProgramDBG->setColumnWidth(ProgrammeTableModel::TimeColumn, 120);
    ProgramDBG->verticalHeader()->setMinimumWidth(16);
    ProgramDBG->verticalHeader()->setDefaultSectionSize(24);
    ProgramDBG->setToolTip(QStringLiteral("Type a time such as 8:00 am or 17:30; Insert adds a row, "
                                          "Ctrl+Del deletes one"));
    // The filter catches Insert, Down on the last row and Ctrl+Del before the grid handles them.
    ProgramDBG->installEventFilter(this);
    right->addWidget(ProgramDBG, 1);

    SamplingDBCB = new QCheckBox(QStringLiteral("Sampling"), this);
    SamplingDBCB->setObjectName(QStringLiteral("SamplingDBCB"));
    SamplingDBCB->setToolTip(QStringLiteral("Ticked: start sampling at this time; clear: stop"));
    right->addWidget(SamplingDBCB);

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    DeleteButton = button("DeleteButton", QStringLiteral("Delete"), QStringLiteral("Delete the current row"));
    ExitButton = button("ExitButton", QStringLiteral("Save Program"),
                        QStringLiteral("Save the current row and close the window"));
    HelpButton = button("HelpButton", QStringLiteral("Help"), QStringLiteral("Open the manual"));
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    resize(440, 340);
}

QString TProgramForm::tableFileName() const
{
    return m_model->fileName();
}

int TProgramForm::currentRow() const
{
    const QModelIndex current = ProgramDBG->currentIndex();
    // Gives -1 when the grid has no current index, e.g. on an empty table.
    return current.isValid() ? current.row() : -1;
}

void TProgramForm::setCurrentRow(int row)
{
    // Out-of-range rows are ignored, e.g. -1 after deleting the only row, which leaves no current
    // row.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The current column is kept, so moving rows does not pull the cursor out of the Sampling or
    // Time column.
    const int column = ProgramDBG->currentIndex().isValid() ? ProgramDBG->currentIndex().column() : 0;
    ProgramDBG->setCurrentIndex(m_model->index(row, column));
    showSamplingBox();
}

void TProgramForm::warn(const QString &text)
{
    m_prompter.warning(text);
}

void TProgramForm::tellDropped(const QString &why)
{
    // An empty reason means the row was incomplete rather than refused by the table.
    if (why.isEmpty())
        warn(QStringLiteral("A programme row needs both a time and the Sampling choice; the unfinished row was "
                            "not saved."));
    else
        warn(QStringLiteral("The row was not saved: ") + why);
}

void TProgramForm::leaveEditedRow(bool quiet)
{
    // m_leaving blocks nested calls while a finish is under way; currentRowMoved checks it too, so
    // a row is not finished twice.
    if (m_leaving)
        return;
    m_leaving = true;
    QString why;
    const ProgrammeTableModel::Finish finish = m_model->finishEdit(&why);
    // Only Incomplete and Failed leave an edit to discard; Posted, Dropped and Nothing need no
    // cancel.
    if (finish == ProgrammeTableModel::Finish::Incomplete || finish == ProgrammeTableModel::Finish::Failed) {
        m_model->cancelEdit();
        if (!quiet)
            tellDropped(finish == ProgrammeTableModel::Finish::Failed ? why : QString());
    }
    m_leaving = false;
}

void TProgramForm::currentRowMoved()
{
    const int current = currentRow();
    const int edited = m_model->editRow();
    // No action is needed when a finish is already running, there is no current row, no row is in
    // edit, or the move stayed on the edited row.
    if (m_leaving || current < 0 || edited < 0 || edited == current)
        return;
    // Posting re-sorts the rows; the row moved to is found again by its time.
    const QVariant target = m_model->storedTimeAt(current);
    // For example, if the edited row posts with an earlier time and sorts above the target, the
    // target's index grows by one, and the stored time finds it.
    leaveEditedRow();
    setCurrentRow(m_model->rowOfStoredTime(target));
}

void TProgramForm::openDay(int day)
{
    const QList<ProgrammeDay> &choices = programmeDays();
    if (day < 0 || day >= choices.size())
        return;
    // The radio button is checked even when the day is already open, so calls from code keep the
    // buttons in step.
    if (QAbstractButton *rb = m_dayGroup->button(day))
        rb->setChecked(true);
    // Choosing the day already open does nothing more.
    if (day == m_day && m_model->isOpen())
        return;
    // The old day's row in edit is finished before the model switches files, and its warning names
    // the old row.
    if (m_model->isOpen())
        leaveEditedRow();
    m_day = day;
    QString why;
    // m_day is already set to the new day, so a failed open still counts as the chosen day.
    if (!m_model->open(choices.at(day).fileName, &why))
        warn(QStringLiteral("Couldn't open the %1 programme (%2):\r\n%3")
                 .arg(choices.at(day).label, choices.at(day).fileName, why));
    setCurrentRow(0);
    showSamplingBox();
}

void TProgramForm::showSamplingBox()
{
    const int row = currentRow();
    const bool usable = m_model->isOpen() && row >= 0;
    SamplingDBCB->setEnabled(usable);
    DeleteButton->setEnabled(usable);
    const QVariant sampling = m_model->samplingAt(row);
    // The blocker stops the changes made below from emitting the box's signals.
    const QSignalBlocker block(SamplingDBCB);
    if (sampling.isNull()) {
        // No choice yet: shown greyed, and the first click makes it "start".
        SamplingDBCB->setTristate(true);
        SamplingDBCB->setCheckState(Qt::PartiallyChecked);
    } else {
        SamplingDBCB->setTristate(false);
        SamplingDBCB->setChecked(sampling.toBool());
    }
}

void TProgramForm::SelectDayRGClick(int day)
{
    openDay(day);
}

void TProgramForm::SamplingDBCBClick()
{
    int row = currentRow();
    // With no current row but rows present, the click applies to row 0.
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row < 0 || !m_model->isOpen()) {
        showSamplingBox();
        return;
    }
    const QVariant before = m_model->samplingAt(row);
    // No choice yet or stop gives start; start gives stop. For example, null gives true and true
    // gives false.
    const bool on = before.isNull() || !before.toBool();
    if (m_model->setSampling(row, on)) {
        // Each click is written at once when the row is complete; a new row without its time
        // waits for it.
        QString why;
        int posted = -1;
        // posted receives the row index where the posted row now sits after re-sorting.
        const ProgrammeTableModel::Finish finish = m_model->finishEdit(&why, &posted);
        if (finish == ProgrammeTableModel::Finish::Posted)
            setCurrentRow(posted);
        else if (finish == ProgrammeTableModel::Finish::Failed)
            warn(QStringLiteral("The row was not saved: ") + why);
        else
            setCurrentRow(m_model->editRow());
    }
    // The box is redrawn in every case, including when setSampling refused the change.
    showSamplingBox();
}

void TProgramForm::DeleteButtonClick()
{
    const int row = currentRow();
    if (row < 0 || !m_model->isOpen())
        return;
    QString why;
    if (!m_model->deleteRow(row, &why))
        warn(QStringLiteral("Couldn't delete the row:\r\n") + why);
    // Stays on the same index, clamped to the new last row: deleting row 4 of 5 gives min(4, 3) =
    // 3. After a refused delete the row count is unchanged and the index stays put.
    setCurrentRow(std::min(row, m_model->rowCount() - 1));
}

void TProgramForm::ProgramDBGDelete()
{
    if (currentRow() < 0 || !m_model->isOpen())
        return;
    // Only Ctrl+Del asks first; the Delete button deletes at once.
    if (!m_prompter.question(QLatin1String(kDeleteQuestion)))
        return;
    DeleteButtonClick();
}

void TProgramForm::ProgramDBGInsert()
{
    if (!m_model->isOpen())
        return;
    // The row in edit is finished first, so the appended row is the only one in edit. A negative
    // result means the model refused to add a row.
    leaveEditedRow();
    const int row = m_model->appendRow();
    if (row < 0)
        return;
    setCurrentRow(row);
    // Moving to the Time column and opening its editor lets the operator type the time straight
    // away.
    ProgramDBG->setCurrentIndex(m_model->index(row, ProgrammeTableModel::TimeColumn));
    ProgramDBG->edit(ProgramDBG->currentIndex());
}

void TProgramForm::ExitButtonClick()
{
    QString why;
    // Incomplete and Failed keep the window open with the row still in edit, unlike
    // leaveEditedRow, which cancels it.
    switch (m_model->finishEdit(&why)) {
    case ProgrammeTableModel::Finish::Incomplete:
        warn(QStringLiteral("Enter both a time and the Sampling choice for the new row, or delete it."));
        return;
    case ProgrammeTableModel::Finish::Failed:
        warn(QStringLiteral("The row was not saved: ") + why);
        return;
    case ProgrammeTableModel::Finish::Nothing:
    case ProgrammeTableModel::Finish::Posted:
    case ProgrammeTableModel::Finish::Dropped:
        break;
    }
    // close() leads to closeEvent, and WA_DeleteOnClose then deletes the form.
    close();
}

void TProgramForm::HelpButtonClick()
{
    (void)shell::openManual(m_folder, m_prompter, m_urlOpener);
}

void TProgramForm::closeEvent(QCloseEvent *event)
{
    // Closing by the title bar follows the same finish rule with the warning shown, but the close
    // is always accepted, so an incomplete row is cancelled, not kept.
    leaveEditedRow();
    m_model->close();
    event->accept();
}

bool TProgramForm::eventFilter(QObject *watched, QEvent *event)
{
    // While a cell is edited its editor has the keys; these reach the grid only between edits.
    if (watched == ProgramDBG && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            ProgramDBGInsert();
            return true;
        }
        // Down on the last row adds a row only when that row is not already the new one; otherwise
        // the key goes on to the grid.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && currentRow() == m_model->rowCount() - 1
            && !m_model->isNewRow(currentRow())) {
            ProgramDBGInsert();
            return true;
        }
        // Only Ctrl alone counts; Ctrl+Shift+Del passes on to the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            ProgramDBGDelete();
            return true;
        }
    }
    // All other events, and every event for other objects, get the default handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbal::comms
