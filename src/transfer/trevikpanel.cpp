/*
 * Lets the operator load a Trevik CSV file, match its channel columns to quantities and save it as
 * a Nimbal sample. Loading and writing both run on the one BackgroundJob, whose progress feeds
 * TrevikProgressBar, and finishLoad() and finishSave() restore the controls when each ends. A row
 * of drop-downs follows the grid's channel columns, and dragging a column moves it in the sheet
 * itself. m_loading marks a loaded sheet that was not cancelled, m_saving locks the drop-downs and
 * the grid during a save, and the advice label carries guidance and errors that later edits clear.
 */
#include "transfer/trevikpanel.h"

#include "exchange/treviksave.h"
#include "services/prompter.h"
#include "store/settingslist.h"
#include "transfer/backgroundjob.h"
#include "transfer/trevikgridmodel.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTrevik, "nimbal.transfer.trevik")

namespace nimbal::transfer {

using namespace exchange;

namespace {

// Colours of the advice line: errors dark red, advice medium grey, "Saved" dark green.
const char *toneStyle(int tone)
{
    // Any tone value other than 0 or 2 gets the grey style.
    switch (tone) {
    case 0:
        return "color: rgb(198, 0, 0);";
    case 2:
        return "color: rgb(0, 198, 0);";
    default:
        return "color: rgb(128, 128, 128);";
    }
}

// Bytes a Trevik line takes at least; a file larger than this many times the warning's row count
// has more rows than the warning speaks of.
constexpr qint64 kBytesPerLine = 40;

} // namespace

// Holds the reserved results handle from TrevikSaveButtonClick() until finishSave(), which gives
// it back if the write fails.
struct TrevikPanel::PendingSave
{
    ReservedHandle reserved;
};

TrevikPanel::TrevikPanel(TransferContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(new TrevikGridModel(this))
    , m_job(new BackgroundJob(this))
{
    setObjectName(QStringLiteral("TrevikPanel"));
    build();
    // One connection serves both loading and saving, since both report through m_job.
    connect(m_job, &BackgroundJob::progress, TrevikProgressBar, &QProgressBar::setValue);
}

TrevikPanel::~TrevikPanel()
{
    // The work must stop before anything it reports to goes.
    delete m_job;
}

void TrevikPanel::build()
{
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    // Creates a button into the given member pointer and returns it, so it can be passed straight
    // to addWidget.
    const auto button = [this](QPushButton *&b, const char *name, const QString &caption, const QString &hint) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    top->addWidget(button(TrevikFileOpenButton, "TrevikFileOpenButton", QStringLiteral("Choose file"),
                          QStringLiteral("Pick Trevik CSV file for import")));
    top->addWidget(
        button(TrevikSaveButton, "TrevikSaveButton", QStringLiteral("Save"), QStringLiteral("Save data in Nimbal")));
    // Save stays off until a file has loaded.
    TrevikSaveButton->setEnabled(false);
    top->addSpacing(16);
    TrevikPrefixLabel = new QLabel(QStringLiteral("Use prefix:"), this);
    TrevikPrefixLabel->setObjectName(QStringLiteral("TrevikPrefixLabel"));
    TrevikPrefixEdit = new QLineEdit(QStringLiteral("G"), this);
    TrevikPrefixEdit->setObjectName(QStringLiteral("TrevikPrefixEdit"));
    TrevikPrefixEdit->setMaxLength(1);
    TrevikPrefixEdit->setToolTip(QStringLiteral("One-letter prefix to saved series file"));
    TrevikPrefixEdit->setFixedWidth(32);
    top->addWidget(TrevikPrefixLabel);
    top->addWidget(TrevikPrefixEdit);
    top->addSpacing(16);
    InstNameLabel = new QLabel(QStringLiteral("Inst:"), this);
    InstNameLabel->setObjectName(QStringLiteral("InstNameLabel"));
    InstNameEdit = new QLineEdit(this);
    InstNameEdit->setObjectName(QStringLiteral("InstNameEdit"));
    InstNameEdit->setMaxLength(6);
    InstNameEdit->setFixedWidth(80);
    // The instrument field opens only after a complete load, or when the instrument number is
    // refused on save.
    InstNameEdit->setEnabled(false);
    top->addWidget(InstNameLabel);
    top->addWidget(InstNameEdit);
    top->addStretch(1);
    top->addWidget(button(ParadoxImportButton, "ParadoxImportButton", QStringLiteral("Back"),
                          QStringLiteral("Back to standard import")));
    layout->addLayout(top);

    TrevikAdviceLabel = new QLabel(this);
    TrevikAdviceLabel->setObjectName(QStringLiteral("TrevikAdviceLabel"));
    TrevikAdviceLabel->setAlignment(Qt::AlignCenter);
    TrevikAdviceLabel->setVisible(false);
    QFont adviceFont = TrevikAdviceLabel->font();
    adviceFont.setBold(true);
    TrevikAdviceLabel->setFont(adviceFont);
    layout->addWidget(TrevikAdviceLabel);

    TrevikCancelPanel = new QFrame(this);
    TrevikCancelPanel->setObjectName(QStringLiteral("TrevikCancelPanel"));
    static_cast<QFrame *>(TrevikCancelPanel)->setFrameShape(QFrame::StyledPanel);
    auto *cancelLayout = new QHBoxLayout(TrevikCancelPanel);
    TrevikCancelLabel = new QLabel(QStringLiteral("Loading Trevik file..."), TrevikCancelPanel);
    TrevikCancelLabel->setObjectName(QStringLiteral("TrevikCancelLabel"));
    TrevikLargeSizeLabel =
        new QLabel(QStringLiteral("File has over 2000 records and\r\nmay take a long time to open.\r\nConsider saving "
                                  "data from the Trevik\r\nin separate sections instead"),
                   TrevikCancelPanel);
    TrevikLargeSizeLabel->setObjectName(QStringLiteral("TrevikLargeSizeLabel"));
    TrevikProgressBar = new QProgressBar(TrevikCancelPanel);
    TrevikProgressBar->setObjectName(QStringLiteral("TrevikProgressBar"));
    TrevikProgressBar->setRange(0, 1000);
    TrevikProgressBar->setTextVisible(false);
    TrevikCancelButton = new QPushButton(QStringLiteral("Cancel"), TrevikCancelPanel);
    TrevikCancelButton->setObjectName(QStringLiteral("TrevikCancelButton"));
    cancelLayout->addWidget(TrevikCancelLabel);
    cancelLayout->addWidget(TrevikProgressBar, 1);
    cancelLayout->addWidget(TrevikLargeSizeLabel);
    cancelLayout->addWidget(TrevikCancelButton);
    TrevikCancelPanel->setVisible(false);
    layout->addWidget(TrevikCancelPanel);

    // One drop-down above each channel column, kept over its column as columns are resized.
    m_comboStrip = new QWidget(this);
    m_comboStrip->setObjectName(QStringLiteral("TrevikComboStrip"));
    // All kMaxColumns drop-downs exist from the start; those beyond the sheet's channels stay
    // disabled. Each starts with kNoQuantity. Its activated signal, which only the operator fires,
    // reaches ComboBoxChange() with the 1-based grid column.
    for (int k = 0; k < kMaxColumns; ++k) {
        auto *combo = new QComboBox(m_comboStrip);
        combo->setObjectName(QStringLiteral("ComboBox%1").arg(k + 1));
        combo->addItem(kNoQuantity);
        combo->addItems(dropDownQuantities());
        combo->setEnabled(false);
        connect(combo, &QComboBox::activated, this, [this, k] { ComboBoxChange(k + 1); });
        m_comboBoxes[size_t(k)] = combo;
    }
    m_comboStrip->setFixedHeight(m_comboBoxes[0]->sizeHint().height());
    layout->addWidget(m_comboStrip);

    TrevikStringGrid = new QTableView(this);
    TrevikStringGrid->setObjectName(QStringLiteral("TrevikStringGrid"));
    TrevikStringGrid->setModel(m_model);
    // Fixed row heights: the view never measures millions of rows.
    TrevikStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TrevikStringGrid->verticalHeader()->setDefaultSectionSize(TrevikStringGrid->fontMetrics().height() + 6);
    TrevikStringGrid->horizontalHeader()->setSectionsMovable(true);
    TrevikStringGrid->horizontalHeader()->setDefaultSectionSize(130);
    TrevikStringGrid->horizontalHeader()->setMinimumSectionSize(60);
    layout->addWidget(TrevikStringGrid, 1);

    QHeaderView *header = TrevikStringGrid->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, &TrevikPanel::gridColumnDragged);
    connect(header, &QHeaderView::sectionResized, this, &TrevikPanel::placeComboBoxes);
    connect(header, &QHeaderView::geometriesChanged, this, &TrevikPanel::placeComboBoxes);
    connect(TrevikStringGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TrevikPanel::placeComboBoxes);
    // A reset sets the time column back to 150 pixels wide and lines the drop-downs up with the
    // new columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        TrevikStringGrid->setColumnWidth(0, 150);
        placeComboBoxes();
    });
    // The strip's own resizes also reposition the drop-downs; see eventFilter().
    m_comboStrip->installEventFilter(this);

    connect(TrevikFileOpenButton, &QPushButton::clicked, this, &TrevikPanel::TrevikFileOpenButtonClick);
    connect(TrevikSaveButton, &QPushButton::clicked, this, &TrevikPanel::TrevikSaveButtonClick);
    connect(TrevikCancelButton, &QPushButton::clicked, this, &TrevikPanel::TrevikCancelButtonClick);
    connect(ParadoxImportButton, &QPushButton::clicked, this, &TrevikPanel::backRequested);
    connect(TrevikPrefixEdit, &QLineEdit::textEdited, this, &TrevikPanel::PrefixOrInstrumentChange);
    connect(InstNameEdit, &QLineEdit::textEdited, this, &TrevikPanel::PrefixOrInstrumentChange);
}

bool TrevikPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_comboStrip && event->type() == QEvent::Resize)
        placeComboBoxes();
    return QWidget::eventFilter(watched, event);
}

void TrevikPanel::placeComboBoxes()
{
    const QHeaderView *header = TrevikStringGrid->horizontalHeader();
    // The grid's viewport and the strip start at different x positions in the panel. This offset
    // turns viewport positions into strip positions: a viewport at x 40 and a strip at x 10 give
    // 30.
    const int offset = TrevikStringGrid->viewport()->mapTo(this, QPoint(0, 0)).x()
                       - m_comboStrip->mapTo(this, QPoint(0, 0)).x();
    for (int k = 0; k < kMaxColumns; ++k) {
        QComboBox *combo = m_comboBoxes[size_t(k)];
        const int column = k + 1;
        // columnCount() includes the time column, so with 4 channels the model has 5 columns and
        // the drop-downs for grid columns 5 and up are spare.
        if (column >= m_model->columnCount()) {
            // Columns the file does not have: their drop-downs stay in a row after the last one.
            const int x = k == 0 ? offset + header->sectionSize(0)
                                 : m_comboBoxes[size_t(k - 1)]->geometry().right() + 1;
            // Spare drop-downs are 130 wide and chained one after another, starting at the right
            // edge of the time column.
            combo->setGeometry(x, 0, 130, m_comboStrip->height());
            continue;
        }
        // sectionViewportPosition already allows for horizontal scrolling, which is why a scroll
        // calls this method again.
        const int x = offset + header->sectionViewportPosition(column);
        combo->setGeometry(x, 0, header->sectionSize(column), m_comboStrip->height());
    }
}

void TrevikPanel::gridColumnDragged(int, int oldVisual, int newVisual)
{
    // The view only moves what it shows; the sheet itself is rearranged (with the column's
    // drop-down choice), so that a save writes the columns in the order seen.
    QHeaderView *header = TrevikStringGrid->horizontalHeader();
    {
        const QSignalBlocker blocker(header);
        // Undoing the view's move with signals blocked keeps this slot from running again and
        // keeps visual and logical order equal, so only the model reorders. Dragging visual column
        // 3 to 1 restores the header and moves sheet column 2 to 0.
        header->moveSection(newVisual, oldVisual);
    }
    // Moves to or from the time column (visual 0) are undone and not passed on.
    if (oldVisual >= 1 && newVisual >= 1)
        m_model->moveChannel(oldVisual, newVisual);
    refreshComboBoxes();
}

void TrevikPanel::setAdvice(const QString &text, Tone tone)
{
    TrevikAdviceLabel->setText(text);
    TrevikAdviceLabel->setStyleSheet(QLatin1String(toneStyle(int(tone))));
    TrevikAdviceLabel->setVisible(true);
}

void TrevikPanel::blankAdvice()
{
    // Only the text is cleared; the label stays visible and keeps its colour.
    TrevikAdviceLabel->setText(QString());
}

QString TrevikPanel::adviceText() const
{
    return TrevikAdviceLabel->text();
}

bool TrevikPanel::isBusy() const
{
    return m_job->isRunning();
}

void TrevikPanel::showCancelPanel(bool show, bool saving)
{
    TrevikCancelLabel->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Loading Trevik file..."));
    // A save cannot be stopped, so Cancel is hidden while saving. The bar returns to 0 each time
    // the panel is shown or hidden.
    TrevikCancelButton->setVisible(!saving);
    TrevikProgressBar->setValue(0);
    TrevikCancelPanel->setVisible(show);
    if (!show)
        TrevikLargeSizeLabel->setVisible(false);
}

void TrevikPanel::refreshComboBoxes()
{
    const TrevikSheet &sheet = m_model->sheet();
    for (int k = 0; k < kMaxColumns; ++k) {
        QComboBox *combo = m_comboBoxes[size_t(k)];
        // Blocked so that setting the current item here is not taken as the operator's choice.
        const QSignalBlocker blocker(combo);
        const bool used = k < sheet.columnCount();
        combo->setEnabled(used && !m_saving);
        combo->setCurrentText(used ? sheet.column(k).choice : kNoQuantity);
        // When the choice is not in the list, findText gives -1 and the max picks item 0,
        // kNoQuantity.
        combo->setCurrentIndex(std::max(0, combo->findText(used ? sheet.column(k).choice : kNoQuantity)));
    }
    placeComboBoxes();
}

void TrevikPanel::TrevikFileOpenButtonClick()
{
    const std::optional<QString> file = m_context.prompter.openFileName(QStringLiteral("Open"),
                                                                        QStringLiteral("CSV Files (*.csv)"));
    // Nothing happens when the dialog is cancelled or returns an empty name.
    if (!file || file->isEmpty())
        return;
    loadFile(*file);
}

void TrevikPanel::loadFile(const QString &path)
{
    // A load asked for while a load or save is running is ignored.
    if (m_job->isRunning())
        return;
    // m_loading stays true from here through a successful load. Cancel or a failed load clears it,
    // and finishLoad() uses it to decide whether Save is enabled.
    m_loading = true;
    TrevikFileOpenButton->setEnabled(false);
    TrevikSaveButton->setEnabled(false);
    InstNameEdit->setEnabled(false);
    blankAdvice();
    TrevikAdviceLabel->setVisible(false);
    showCancelPanel(true, false);
    // The size warning goes by bytes alone: it shows when the file is longer than kLargeFileRows
    // lines of kBytesPerLine bytes each.
    TrevikLargeSizeLabel->setVisible(QFileInfo(path).size() > kLargeFileRows * kBytesPerLine);
    // The old sheet is dropped before reading, so an unreadable file leaves an empty grid.
    m_model->clear();
    refreshComboBoxes();

    BackgroundJob *job = m_job;
    // The flag lives in m_job, which outlives the work; start() clears it before the thread runs.
    const std::atomic_bool *cancel = &job->cancelFlag();
    job->start<TrevikLoad>(
        [path, job, cancel] {
            LoadControl control;
            control.cancel = cancel;
            control.progress = [job](int value) { job->reportProgress(value); };
            return readTrevikFile(path, control);
        },
        [this](TrevikLoad load) { finishLoad(std::move(load)); });
}

void TrevikPanel::finishLoad(TrevikLoad load)
{
    // Cancel hides the panel at once, but the work may still finish reading. Such a load is shown,
    // marked Cancelled, and Save stays off.
    const bool cancelledHere = !m_loading; // Cancel was pressed while the file was read
    if (load.outcome != TrevikLoad::Outcome::Unreadable) {
        InstNameEdit->setText(load.instrument);
        // The instrument can be edited only after a complete load; NotEnoughData and BadFormat
        // still show what was read, with the field locked.
        InstNameEdit->setEnabled(load.outcome == TrevikLoad::Outcome::Loaded);
        m_model->setSheet(std::move(load.sheet));
    }
    switch (load.outcome) {
    case TrevikLoad::Outcome::Loaded:
        if (cancelledHere)
            setAdvice(advice::Cancelled, Tone::Error);
        else
            setAdvice(advice::MatchColumns, Tone::Advice);
        break;
    case TrevikLoad::Outcome::Cancelled:
        m_loading = false;
        setAdvice(advice::Cancelled, Tone::Error);
        break;
    case TrevikLoad::Outcome::NotEnoughData:
    case TrevikLoad::Outcome::BadFormat:
        m_loading = false;
        setAdvice(load.adviceText(), Tone::Error);
        if (!load.detail.isEmpty())
            TrevikAdviceLabel->setToolTip(load.detail);
        break;
    case TrevikLoad::Outcome::Unreadable:
        m_loading = false;
        break;
    }
    showCancelPanel(false, false);
    refreshComboBoxes();
    // Only a Loaded outcome that was not cancelled reaches this line with m_loading still true.
    TrevikSaveButton->setEnabled(m_loading);
    TrevikFileOpenButton->setEnabled(true);
    if (load.outcome == TrevikLoad::Outcome::Unreadable) {
        m_context.failures.report(lcTrevik(), load.detail);
        m_context.prompter.warning(load.detail);
    }
    emit loadFinished();
}

void TrevikPanel::TrevikCancelButtonClick()
{
    setAdvice(advice::Cancelled, Tone::Error);
    m_loading = false;
    showCancelPanel(false, false);
    // The work stops only when it next polls the flag, and finishLoad() still runs when it ends.
    m_job->cancel();
}

void TrevikPanel::ComboBoxChange(int column)
{
    // Ignored while a save runs; the drop-downs are disabled then anyway.
    if (column < 1 || column > kMaxColumns || m_saving)
        return;
    m_model->setChoice(column, m_comboBoxes[size_t(column - 1)]->currentText());
    const QString advice = adviceText();
    // Only advice about the choices is cleared; any other text stays, but turns grey.
    if (advice == advice::AssignAll || advice == advice::Duplicated)
        blankAdvice();
    TrevikAdviceLabel->setStyleSheet(QLatin1String(toneStyle(int(Tone::Advice))));
    TrevikSaveButton->setEnabled(true);
}

void TrevikPanel::PrefixOrInstrumentChange()
{
    // Prefix and instrument edits re-enable Save only after a bad-prefix refusal; that advice
    // stays on screen, in grey.
    if (adviceText() == advice::BadPrefix) {
        TrevikAdviceLabel->setStyleSheet(QLatin1String(toneStyle(int(Tone::Advice))));
        TrevikSaveButton->setEnabled(true);
    }
}

void TrevikPanel::TrevikSaveButtonClick()
{
    if (m_job->isRunning())
        return;
    // Save goes off first. Choice and prefix refusals leave it off until ComboBoxChange() or
    // PrefixOrInstrumentChange() turns it on again, while instrument, cell and average problems
    // turn it back on at once.
    TrevikSaveButton->setEnabled(false);
    const QString choices = choiceAdvice(m_model->sheet());
    if (!choices.isEmpty()) {
        setAdvice(choices, Tone::Error);
        return;
    }
    blankAdvice();
    const std::optional<QChar> prefix = prefixLetter(TrevikPrefixEdit->text());
    if (!prefix) {
        TrevikPrefixEdit->setFocus();
        setAdvice(advice::BadPrefix, Tone::Error);
        return;
    }
    const QString instrument = InstNameEdit->text();
    if (!isInstrumentNumber(instrument)) {
        setAdvice(advice::BadInstrument, Tone::Error);
        TrevikSaveButton->setEnabled(true);
        InstNameEdit->setEnabled(true);
        InstNameEdit->setFocus();
        return;
    }
    // The sheet is put in choice order before the averages and cell checks, so they see the
    // columns as they will be written, and the drop-downs are redrawn to match.
    m_model->arrangeByChoices();
    refreshComboBoxes();

    // Whatever cannot be stored as it stands is named before anything is written.
    const QStringList averages = averageTexts(m_model->sheet());
    QString problem = cellProblem(m_model->sheet());
    // Averages are checked only when every cell passes, so only the first problem found is shown.
    if (problem.isEmpty())
        problem = averageProblem(m_model->sheet(), averages);
    if (!problem.isEmpty()) {
        setAdvice(problem, Tone::Error);
        TrevikSaveButton->setEnabled(true);
        return;
    }
    QString why;
    // The results handle comes from the settings counter and the first step's time. On failure
    // finishSave() gets the reason with nothing pending, so nothing is given back.
    const std::optional<ReservedHandle> reserved = reserveResultsHandle(m_context.store, m_context.settings, *prefix,
                                                                        instrument, m_model->sheet().time(0), &why);
    if (!reserved) {
        finishSave(false, why);
        return;
    }
    m_pendingSave = std::make_unique<PendingSave>(PendingSave{*reserved});

    m_saving = true;
    TrevikFileOpenButton->setEnabled(false);
    // Grid editing and the drop-downs are off while the copy below is written, so the sheet on
    // screen matches what is saved.
    TrevikStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    refreshComboBoxes();
    showCancelPanel(true, true);
    TrevikLargeSizeLabel->setVisible(false);

    struct Written
    {
        bool ok = false;
        QString error;
    };
    BackgroundJob *job = m_job;
    store::TableStore *store = &m_context.store;
    const TrevikSample sample{reserved->resultsHandle, instrument, averages};
    job->start<Written>(
        [store, sheet = m_model->sheet(), sample, job] {
            Written w;
            w.ok = writeTrevikSample(
                       *store, sheet, sample, [job](int v) { job->reportProgress(v); }, &w.error)
                       .has_value();
            return w;
        },
        [this](Written w) { finishSave(w.ok, w.error); });
}

void TrevikPanel::finishSave(bool ok, const QString &error)
{
    // Cleared first so that refreshComboBoxes() below enables the drop-downs again.
    m_saving = false;
    showCancelPanel(false, true);
    TrevikFileOpenButton->setEnabled(true);
    TrevikStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                      | QAbstractItemView::AnyKeyPressed);
    refreshComboBoxes();
    // Moved out so that m_pendingSave is empty for the next save, whatever the result.
    std::unique_ptr<PendingSave> pending = std::move(m_pendingSave);
    if (!ok) {
        // Only a failed write that had a reservation has a handle to give back.
        if (pending)
            releaseResultsHandle(m_context.settings, pending->reserved);
        m_context.failures.report(lcTrevik(), QStringLiteral("Trevik import not saved: ") + error);
        m_context.prompter.warning(error);
        TrevikSaveButton->setEnabled(true);
        emit saveFinished(false);
        return;
    }
    // pending is always set here: ok can only be true from the job, which starts after the
    // reservation.
    if (!pending->reserved.note.isEmpty())
        m_context.failures.report(lcTrevik(), pending->reserved.note);
    // The counter is saved only when the settings list is complete; if that fails it is logged,
    // the sample stays saved and the operator gets no prompt.
    if (!m_context.settings.isComplete() || !m_context.settings.save(m_context.settingsPath))
        m_context.failures.report(lcTrevik(),
                                  QStringLiteral("Could not save the sample counter to ") + m_context.settingsPath);
    m_context.samplesChanged();
    // The instrument field and Save stay locked until the next load.
    InstNameEdit->setEnabled(false);
    setAdvice(advice::Saved, Tone::Saved);
    TrevikSaveButton->setEnabled(false);
    emit saveFinished(true);
}

} // namespace nimbal::transfer
