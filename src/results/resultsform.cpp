// The sample browser: building the panel, moving between samples, opening a sample's series
// table and showing its details and averages.
#include "results/resultsform.h"

#include "analysis/seriesfile.h"
#include "common/datetimetext.h"
#include "results/pollutionrose.h"
#include "results/seriesgridmodel.h"
#include "results/timegraph.h"
#include "services/datachangestamp.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace nimbal::results {

namespace {

// Interval of the refresh timer, one second; the timer calls RefreshTimerTimer on each tick, but
// only after prime has started it.
constexpr int kRefreshMs = 1000;

// Field names of the sample table that have no constant in store::field; showRecord reads the two
// time stamps and both kinds of notes through them.
const QString kStartTimeStamp = QStringLiteral("Start TimeStamp");
const QString kStopTimeStamp = QStringLiteral("Stop TimeStamp");
const QString kUserNotes = QStringLiteral("User Notes");
const QString kSystemNotes = QStringLiteral("System Notes");

// Turns a sort order into the name of the sample-table index that setIndex selects. Folder, and
// any value the switch does not list, falls through to the results-handle index.
QString indexOf(TResultsForm::Order order)
{
    switch (order) {
    case TResultsForm::Order::Date:
        return QStringLiteral("StartTimeIndex");
    case TResultsForm::Order::Location:
        return QStringLiteral("LocationIndex");
    case TResultsForm::Order::Folder:
        break;
    }
    return QStringLiteral("ResultsIndex");
}

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A line edit the user can only read; the record fields are shown in these and filled by
// showRecord.
QLineEdit *readOnlyEdit(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    return e;
}

// Tool button with caption and tooltip; an empty hint leaves the tooltip empty.
QToolButton *toolButton(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setToolTip(hint);
    return b;
}

// Push button with caption and tooltip; the caption goes to the constructor, the hint to
// setToolTip.
QPushButton *pushButton(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    b->setToolTip(hint);
    return b;
}

} // namespace

// Both cursors are built on the Sample and Setup table files but are not opened here; prime opens
// them, so the form shows no record until prime runs.
TResultsForm::TResultsForm(store::TableStore &store, services::Prompter &prompter, services::DataChangeStamp *stamp,
                           QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_prompter(prompter)
    , m_stamp(stamp)
    , m_samples(std::make_unique<store::Cursor>(store, store.folder().file(store::tables::Sample)))
    , m_setup(std::make_unique<store::Cursor>(store, store.folder().file(store::tables::Setup)))
{
    setObjectName(QStringLiteral("ResultsForm"));
    buildWidgets();
    // When the sample table changes underneath, the record is redrawn, except while the user has
    // unsaved edits in their notes, which a redraw would disturb.
    connect(m_samples.get(), &store::Cursor::dataChanged, this, [this] {
        if (!m_notesDirty)
            showRecord();
    });
    // Created stopped; prime starts it, so no refresh tick can arrive before the cursors are open.
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    RefreshTimer->setInterval(kRefreshMs);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });
}

// Notes are saved first, while the sample cursor and the notes editor still exist.
TResultsForm::~TResultsForm()
{
    saveUserNotes();
    // The grid reads through the series file; both go before the cursors.
    m_grid->setFile(nullptr);
    m_series.reset();
}

// Builds three pages on ResultsStack. They are added in the order table, linear graph, polar
// graph, and showView uses int(view) as the page index, so this order must match the values of
// View.
void TResultsForm::buildWidgets()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ResultsAll = named(new QWidget(this), "ResultsAll");
    outer->addWidget(ResultsAll);
    auto *all = new QVBoxLayout(ResultsAll);
    all->setContentsMargins(2, 2, 2, 2);

    auto *views = new QHBoxLayout;
    TableButton = pushButton("TableButton", QStringLiteral("Tables"), QString(), ResultsAll);
    TimeSeriesButton = pushButton("TimeSeriesButton", QStringLiteral("Linear Graph"), QString(), ResultsAll);
    PolarSeriesButton = pushButton("PolarSeriesButton", QStringLiteral("Polar Graph"), QString(), ResultsAll);
    views->addWidget(TableButton);
    views->addWidget(TimeSeriesButton);
    views->addWidget(PolarSeriesButton);
    views->addStretch(1);
    all->addLayout(views);
    ResultsStack = named(new QStackedWidget(ResultsAll), "ResultsStack");
    all->addWidget(ResultsStack, 1);

    TablePanel = named(new QWidget(ResultsStack), "TablePanel");
    m_graph = new TimeGraph(ResultsStack);
    m_rose = new PollutionRose(ResultsStack);
    ResultsStack->addWidget(TablePanel);
    ResultsStack->addWidget(m_graph);
    ResultsStack->addWidget(m_rose);

    // The sample column: navigator, details, order, notes buttons, slots and delete.
    auto *details = named(new QWidget(TablePanel), "DetailsPanel");
    auto *detailLayout = new QVBoxLayout(details);
    SampleDBN = named(new QWidget(details), "SampleDBN");
    auto *nav = new QHBoxLayout(SampleDBN);
    nav->setContentsMargins(0, 0, 0, 0);
    FirstButton = toolButton("FirstButton", QStringLiteral("|<"), QStringLiteral("first folder"), SampleDBN);
    PriorButton = toolButton("PriorButton", QStringLiteral("<"), QStringLiteral("prior folder"), SampleDBN);
    NextButton = toolButton("NextButton", QStringLiteral(">"), QStringLiteral("next folder"), SampleDBN);
    LastButton = toolButton("LastButton", QStringLiteral(">|"), QStringLiteral("last folder"), SampleDBN);
    for (QToolButton *b : {FirstButton, PriorButton, NextButton, LastButton})
        nav->addWidget(b);
    nav->addStretch(1);
    detailLayout->addWidget(SampleDBN);

    auto *form = new QFormLayout;
    FolderDBE = readOnlyEdit("FolderDBE", details);
    LocationDBE = readOnlyEdit("LocationDBE", details);
    StartTimeDBE = readOnlyEdit("StartTimeDBE", details);
    StopTimeDBE = readOnlyEdit("StopTimeDBE", details);
    // The live-data box only reports: it ignores the mouse and takes no focus, so only showRecord
    // changes its tick.
    LiveDataDBCB = named(new QCheckBox(QStringLiteral(" Live data"), details), "LiveDataDBCB");
    LiveDataDBCB->setAttribute(Qt::WA_TransparentForMouseEvents);
    LiveDataDBCB->setFocusPolicy(Qt::NoFocus);
    SensorNameDBT = named(new QLabel(details), "SensorNameDBT");
    SoftwareDBT = named(new QLabel(details), "SoftwareDBT");
    Spare1DBT = named(new QLabel(details), "Spare1DBT");
    Spare2DBT = named(new QLabel(details), "Spare2DBT");
    form->addRow(QStringLiteral("Folder"), FolderDBE);
    form->addRow(QStringLiteral("Location"), LocationDBE);
    form->addRow(QStringLiteral("Start"), StartTimeDBE);
    form->addRow(QStringLiteral("Stop"), StopTimeDBE);
    form->addRow(QString(), LiveDataDBCB);
    form->addRow(QStringLiteral("Sensor"), SensorNameDBT);
    form->addRow(QStringLiteral("Software"), SoftwareDBT);
    form->addRow(QString(), Spare1DBT);
    form->addRow(QStringLiteral("Mode"), Spare2DBT);
    detailLayout->addLayout(form);

    auto *order = new QGroupBox(QStringLiteral("Sort by"), details);
    auto *orderLayout = new QHBoxLayout(order);
    SortByFolderRB = named(new QRadioButton(QStringLiteral("folder"), order), "SortByFolderRB");
    SortByDateRB = named(new QRadioButton(QStringLiteral("date"), order), "SortByDateRB");
    SortByLocationRB = named(new QRadioButton(QStringLiteral("location"), order), "SortByLocationRB");
    SortByFolderRB->setChecked(true);
    // A QButtonGroup is exclusive by default, so only one sort order can be checked at a time.
    auto *orderGroup = new QButtonGroup(order);
    for (QRadioButton *b : {SortByFolderRB, SortByDateRB, SortByLocationRB}) {
        orderGroup->addButton(b);
        orderLayout->addWidget(b);
    }
    DatesButton = pushButton("DatesButton", QStringLiteral("Range"), QStringLiteral("Change the folder sort and range"),
                             order);
    orderLayout->addWidget(DatesButton);
    detailLayout->addWidget(order);

    auto *show = new QHBoxLayout;
    SeriesSB = toolButton("SeriesSB", QStringLiteral("Series"), QString(), details);
    ConfigSB = toolButton("ConfigSB", QStringLiteral("System"), QStringLiteral("View system notes for folder"),
                          details);
    NotesSB = toolButton("NotesSB", QStringLiteral("Notes"), QStringLiteral("View and add to your notes"), details);
    auto *showGroup = new QButtonGroup(details);
    // Checkable and auto-exclusive, so exactly one of Series, System and Notes stays down; each
    // one picks a page of NotesStack.
    for (QToolButton *b : {SeriesSB, ConfigSB, NotesSB}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        showGroup->addButton(b);
        show->addWidget(b);
    }
    SeriesSB->setChecked(true);
    show->addStretch(1);
    detailLayout->addLayout(show);

    ClearButton = pushButton("ClearButton", QStringLiteral("Clear selection"),
                             QStringLiteral("Clear all chart selections"), details);
    UseRightCB = named(new QCheckBox(QStringLiteral(" Use right axis"), details), "UseRightCB");
    UseRightCB->setToolTip(QStringLiteral("Assign next selected column to right chart axis"));
    DeleteButton = pushButton("DeleteButton", QStringLiteral("Delete"), QStringLiteral("Delete this folder"), details);
    ClipButton = pushButton("ClipButton", QStringLiteral("Clipboard copy"),
                            QStringLiteral("Copy this folder to clipboard"), details);
    PrintButton = pushButton("PrintButton", QStringLiteral("Report"),
                             QStringLiteral("Print folder summary in selected range"), details);
    auto *actions = new QGridLayout;
    actions->addWidget(ClearButton, 0, 0);
    actions->addWidget(UseRightCB, 0, 1);
    actions->addWidget(ClipButton, 1, 0);
    actions->addWidget(PrintButton, 1, 1);
    actions->addWidget(DeleteButton, 2, 0);
    detailLayout->addLayout(actions);
    detailLayout->addStretch(1);

    // The data column: grid or notes, then the averages.
    auto *dataColumn = new QVBoxLayout;
    // Three pages: the series grid, the read-only system notes and the editable user notes.
    NotesStack = named(new QStackedWidget(TablePanel), "NotesStack");
    TimeSeriesDBG = named(new QTableView(NotesStack), "TimeSeriesDBG");
    m_grid = new SeriesGridModel(this);
    m_grid->setWarningLog(m_store.folder().warningLogFile());
    TimeSeriesDBG->setModel(m_grid);
    TimeSeriesDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TimeSeriesDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    TimeSeriesDBG->verticalHeader()->setDefaultSectionSize(20);
    TimeSeriesDBG->verticalHeader()->hide();
    TimeSeriesDBG->horizontalHeader()->setDefaultSectionSize(110);
    SystemDBM = named(new QPlainTextEdit(NotesStack), "SystemDBM");
    SystemDBM->setReadOnly(true);
    UserDBM = named(new QPlainTextEdit(NotesStack), "UserDBM");
    // Lets eventFilter see the notes editor losing focus, which is when the notes are saved.
    UserDBM->installEventFilter(this);
    NotesStack->addWidget(TimeSeriesDBG);
    NotesStack->addWidget(SystemDBM);
    NotesStack->addWidget(UserDBM);
    dataColumn->addWidget(NotesStack, 1);

    auto *averages = new QGroupBox(QStringLiteral("Average Readings"), TablePanel);
    auto *avgLayout = new QGridLayout(averages);
    // Eight label and value pairs, four per row. Pair i has its label in row (i / 4) × 2 and its
    // value one row below, in column i % 4; for i = 5, the label goes to row 2, column 1 and the
    // value to row 3, column 1.
    for (int i = 0; i < 8; ++i) {
        Field[size_t(i)] = new QLabel(averages);
        Field[size_t(i)]->setObjectName(QStringLiteral("Field%1").arg(i + 1));
        AverageDBE[size_t(i)] = new QLineEdit(averages);
        AverageDBE[size_t(i)]->setObjectName(QStringLiteral("Average%1DBE").arg(i + 1));
        AverageDBE[size_t(i)]->setReadOnly(true);
        avgLayout->addWidget(Field[size_t(i)], (i / 4) * 2, i % 4);
        avgLayout->addWidget(AverageDBE[size_t(i)], (i / 4) * 2 + 1, i % 4);
    }
    dataColumn->addWidget(averages);

    auto *tableLayout = new QHBoxLayout(TablePanel);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(details);
    tableLayout->addLayout(dataColumn, 1);

    connect(FirstButton, &QToolButton::clicked, this, [this] { firstSample(); });
    connect(PriorButton, &QToolButton::clicked, this, [this] { priorSample(); });
    connect(NextButton, &QToolButton::clicked, this, [this] { nextSample(); });
    connect(LastButton, &QToolButton::clicked, this, [this] { lastSample(); });
    connect(SortByFolderRB, &QRadioButton::clicked, this, [this] { setOrder(Order::Folder); });
    connect(SortByDateRB, &QRadioButton::clicked, this, [this] { setOrder(Order::Date); });
    connect(SortByLocationRB, &QRadioButton::clicked, this, [this] { setOrder(Order::Location); });
    connect(DatesButton, &QPushButton::clicked, this, [this] { DatesButtonClick(); });
    connect(SeriesSB, &QToolButton::clicked, this, [this] { NotesStack->setCurrentWidget(TimeSeriesDBG); });
    // Notes are saved on leaving for the system page; switching to the grid or notes pages does
    // not save.
    connect(ConfigSB, &QToolButton::clicked, this, [this] {
        saveUserNotes();
        NotesStack->setCurrentWidget(SystemDBM);
    });
    connect(NotesSB, &QToolButton::clicked, this, [this] { NotesStack->setCurrentWidget(UserDBM); });
    // A double-click anywhere in a column picks that column by its index; the row is ignored.
    connect(TimeSeriesDBG, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { pickColumn(i.column()); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(ClipButton, &QPushButton::clicked, this, [this] { ClipButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    connect(TableButton, &QPushButton::clicked, this, [this] { showView(View::Table); });
    connect(TimeSeriesButton, &QPushButton::clicked, this, [this] { showView(View::Linear); });
    connect(PolarSeriesButton, &QPushButton::clicked, this, [this] { showView(View::Polar); });
    // setPlainText in showRecord also fires textChanged; m_showingRecord keeps that from marking
    // the notes dirty, so only typing does.
    connect(UserDBM, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingRecord)
            m_notesDirty = true;
    });
    // Both graphs report clicks through onPointClicked. The rose's four values are packed into a
    // PointReadOut with its last member left empty, and the true flag marks the click as coming
    // from the rose.
    connect(m_graph, &TimeGraph::pointClicked, this, [this](const PointReadOut &r) { onPointClicked(r, false); });
    connect(m_rose, &PollutionRose::pointClicked, this,
            [this](int slot, const QString &title, const QString &line1, const QString &line2) {
                onPointClicked(PointReadOut{slot, title, line1, line2, {}}, true);
            });
    // Starts on the table page, which also disables the Tables button.
    showView(View::Table);
}

// If the sample cursor fails to open, the setup cursor is not tried; either failure only warns.
// The sort index is set only when both open. The cursor is then moved to the first record and the
// panel is filled either way, so a failed open leaves an empty panel rather than stale values.
void TResultsForm::prime()
{
    QString error;
    if (!m_samples->open(&error) || !m_setup->open(&error))
        m_prompter.warning(QStringLiteral("Cannot open the sample tables: %1").arg(error));
    else
        (void)m_samples->setIndex(indexOf(m_order));
    m_samples->first();
    m_lastStamp = {};
    afterMove();
    RefreshTimer->start();
}

// Shows the chosen page and disables the button for the page already on screen.
void TResultsForm::showView(View view)
{
    ResultsStack->setCurrentIndex(int(view));
    TableButton->setEnabled(view != View::Table);
    TimeSeriesButton->setEnabled(view != View::Linear);
    PolarSeriesButton->setEnabled(view != View::Polar);
}

// Gives an empty string when there is no current record, so callers need not check hasRecord
// themselves.
QString TResultsForm::sampleText(const QString &field) const
{
    return m_samples->hasRecord() ? m_samples->text(field) : QString();
}

QString TResultsForm::currentHandle() const
{
    return sampleText(store::field::ResultsHandle);
}

bool TResultsForm::currentIsLive() const
{
    return m_samples->hasRecord() && m_samples->boolValue(store::field::Live);
}

// Zero while the sample cursor is not open.
int TResultsForm::sampleCount() const
{
    return m_samples->isOpen() ? m_samples->recordCount() : 0;
}

// Each move saves notes against the record that is still current, then afterMove closes the old
// series table and opens the new record's one.
void TResultsForm::firstSample()
{
    saveUserNotes();
    m_samples->first();
    afterMove();
}

void TResultsForm::priorSample()
{
    saveUserNotes();
    m_samples->prior();
    afterMove();
}

void TResultsForm::nextSample()
{
    saveUserNotes();
    m_samples->next();
    afterMove();
}

void TResultsForm::lastSample()
{
    saveUserNotes();
    m_samples->last();
    afterMove();
}

// Works in two steps. A separate cursor on the same file, with the default index, looks the handle
// up and reads its value of the current order field. m_samples then finds the first record with
// that value and steps forward until the handle matches. For example, with three samples at
// location A, it lands on the first and steps up to two records. It fails if the key is missing or
// the run of equal values ends first.
bool TResultsForm::positionOn(const QString &resultsHandle)
{
    // The record's value of the order field, looked up by its key; then the record among those
    // sharing that value (start times and locations repeat).
    store::Cursor lookup(m_store, m_samples->path());
    if (!lookup.open() || !lookup.setIndex(QString()) || !lookup.findKey(resultsHandle))
        return false;
    const QString orderField = m_samples->orderField();
    // An empty order field means the handle itself is the sort key.
    const QVariant orderValue = lookup.value(orderField.isEmpty() ? store::field::ResultsHandle : orderField);
    if (!m_samples->findKey(orderValue))
        return false;
    while (currentHandle() != resultsHandle) {
        if (!m_samples->next() || m_samples->value(orderField) != orderValue)
            return false;
    }
    return true;
}

// Returns at once when already on the record, skipping the notes save and the series reload.
bool TResultsForm::goToSample(const QString &resultsHandle)
{
    if (currentHandle() == resultsHandle)
        return true;
    saveUserNotes();
    bool found = positionOn(resultsHandle);
    if (!found) {
        // Outside the range: the order stays, the range goes.
        m_rangeLow = m_rangeHigh = QVariant();
        (void)m_samples->setIndex(indexOf(m_order));
        // The second try runs on the whole table; m_samples->setIndex is trusted to have dropped
        // the old range.
        found = positionOn(resultsHandle);
    }
    afterMove();
    return found;
}

// The handle is read before the index changes, so the same sample can be found again in the new
// order. With no current record the handle is empty, and the cursor stays wherever setIndex leaves
// it.
void TResultsForm::setOrder(Order order)
{
    saveUserNotes();
    m_order = order;
    const QString handle = currentHandle();
    m_rangeLow = m_rangeHigh = QVariant();
    (void)m_samples->setIndex(indexOf(order));
    if (!handle.isEmpty())
        positionOn(handle);
    // The radio buttons are set here as well, because setOrder is also reached from code, not only
    // from their clicks.
    SortByFolderRB->setChecked(order == Order::Folder);
    SortByDateRB->setChecked(order == Order::Date);
    SortByLocationRB->setChecked(order == Order::Location);
    afterMove();
}

// The bounds are kept in m_rangeLow and m_rangeHigh and the cursor moves to the first record
// inside them, not to the sample shown before.
void TResultsForm::setRange(Order order, const QVariant &low, const QVariant &high)
{
    saveUserNotes();
    m_order = order;
    (void)m_samples->setIndex(indexOf(order));
    m_rangeLow = low;
    m_rangeHigh = high;
    m_samples->setRange(low, high);
    m_samples->first();
    SortByFolderRB->setChecked(order == Order::Folder);
    SortByDateRB->setChecked(order == Order::Date);
    SortByLocationRB->setChecked(order == Order::Location);
    afterMove();
}

// The grid is detached before the series file is released, so it never holds a pointer to a freed
// file. Resetting m_series makes openSeriesTable look the table up again for the new record.
void TResultsForm::afterMove()
{
    m_grid->setFile(nullptr);
    m_series.reset();
    openSeriesTable();
    remarkColumns();
}

// With a table already open, it only reloads the grid. Otherwise the Series button stays off
// unless a table is found and opens. A missing table is silent, and a table that fails to open
// gives a warning. showRecord runs in every case.
void TResultsForm::openSeriesTable()
{
    if (m_series) {
        m_grid->reload();
    } else {
        SeriesSB->setEnabled(false);
        // With no current record a default key is used, so the lookup finds whatever matches an
        // empty key.
        const store::SampleKey key = m_samples->hasRecord() ? store::sampleKeyOf(*m_samples) : store::SampleKey{};
        if (const auto path = store::findSeriesTable(m_store.folder().seriesDir(), key)) {
            auto file = std::make_unique<analysis::SeriesFile>(m_store, *path);
            QString error;
            if (file->open(&error)) {
                m_series = std::move(file);
                m_grid->setFile(m_series.get());
                SeriesSB->setEnabled(true);
            } else {
                m_prompter.warning(QStringLiteral("Cannot find folder ") + key.resultsHandle);
            }
        }
    }
    showRecord();
}

// m_showingRecord is raised for the whole redraw so the text set in the notes editor does not
// count as a user edit.
void TResultsForm::showRecord()
{
    m_showingRecord = true;
    const bool has = m_samples->hasRecord();
    FolderDBE->setText(sampleText(store::field::ResultsHandle));
    LocationDBE->setText(sampleText(store::field::Location));
    StartTimeDBE->setText(has ? defaultDateTimeText(m_samples->value(kStartTimeStamp).toDateTime()) : QString());
    StopTimeDBE->setText(has ? defaultDateTimeText(m_samples->value(kStopTimeStamp).toDateTime()) : QString());
    LiveDataDBCB->setChecked(currentIsLive());
    Spare2DBT->setText(sampleText(QStringLiteral("Mode")));
    // The setup row is looked up by the sample's sensor handle. Sensor, software and spare fields
    // are blank when there is no record, the setup table is closed or the handle is not found.
    const bool setupFound = has && m_setup->isOpen() && m_setup->findKey(sampleText(store::field::SensorHandle));
    SensorNameDBT->setText(setupFound ? m_setup->text(store::field::SensorName) : QString());
    SoftwareDBT->setText(setupFound ? m_setup->text(QStringLiteral("Software")) : QString());
    Spare1DBT->setText(setupFound ? m_setup->text(QStringLiteral("Spare 1")) : QString());
    SystemDBM->setPlainText(sampleText(kSystemNotes));
    // Unsaved user edits are kept on screen instead of being replaced by the stored notes.
    if (!m_notesDirty)
        UserDBM->setPlainText(sampleText(kUserNotes));
    // Notes cannot be edited with no record or while the sample is live.
    UserDBM->setReadOnly(!has || currentIsLive());
    showAverages();
    m_showingRecord = false;
}

// Only non-empty averages take a column name, and they take them in order. If Average 1 is empty
// and Averages 2 and 3 are set, Field 2 gets columns[0] and Field 3 gets columns[1]. value(k)
// gives an empty name past the end of the list. Pairs are hidden while no series table is open.
void TResultsForm::showAverages()
{
    int k = 0;
    const QStringList columns = m_series ? m_series->columns() : QStringList();
    for (int i = 0; i < 8; ++i) {
        const QString average = sampleText(QStringLiteral("Average %1").arg(i + 1));
        const bool shown = !average.isEmpty() && m_series;
        AverageDBE[size_t(i)]->setText(average);
        AverageDBE[size_t(i)]->setVisible(shown);
        Field[size_t(i)]->setVisible(shown);
        if (!average.isEmpty()) {
            // The k-th average that is there belongs to the k-th channel column of the series.
            Field[size_t(i)]->setText(columns.value(k));
            ++k;
        }
    }
}

// Saves on focus-out and still passes the event on, so the editor handles it as usual.
bool TResultsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == UserDBM && event->type() == QEvent::FocusOut)
        saveUserNotes();
    return QWidget::eventFilter(watched, event);
}

// Leaving the page saves the notes, just as moving between records does.
void TResultsForm::hideEvent(QHideEvent *event)
{
    saveUserNotes();
    QWidget::hideEvent(event);
}

} // namespace nimbal::results
