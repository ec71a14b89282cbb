/*
 * Builds one Export or Import tab's folder panel and copies the chosen sample files between the
 * series folder and a directory the operator browses to. build() lays out the widgets inside
 * IEAllPanel and wires them. setDirectory() and refreshFiles() keep the directory label, the tree
 * and the file list in step. OKButtonClick() checks the request and hands exportSamples or
 * importSamples to the BackgroundJob, whose progress signal drives the bar and the size label
 * until finishRun() restores the panel and reports problems. On import a TrevikPanel shares
 * IEAllPanel and is swapped in and out with FolderPanel.
 */
#include "transfer/databaseselectform.h"

#include "exchange/folderfiles.h"
#include "services/prompter.h"
#include "store/tablestore.h"
#include "transfer/backgroundjob.h"
#include "transfer/trevikpanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

// Category under which finishRun() writes each folder-run problem to the failure log.
Q_LOGGING_CATEGORY(lcFolders, "nimbal.transfer.folders")

namespace nimbal::transfer {

TDatabaseSelectForm::TDatabaseSelectForm(Mode mode, TransferContext context, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_context(std::move(context))
    , m_job(new BackgroundJob(this))
{
    setObjectName(QStringLiteral("TDatabaseSelectForm"));
    // Must come before the destroyed connection below: IEAllPanel is created in build() and is
    // null until then.
    build();
    // IEAllPanel is docked into a tab and may go before this form: a run still going must end
    // first, as it reports to the panel's lists.
    connect(IEAllPanel, &QObject::destroyed, this, [this] {
        // Deleting the job makes it stop its work and wait for the thread, as BackgroundJob
        // describes. Nulling m_job afterwards makes isRunning() and OKButtonClick() see no job
        // instead of a dangling pointer.
        delete m_job;
        m_job = nullptr;
        IEAllPanel = nullptr; // never disconnected from again once gone
    });
    // The directory list starts at the top of the operator's own files.
    setDirectory(QDir::homePath());
    // In import mode setDirectory() has already filled the list; this call covers export, where
    // setDirectory() leaves the list alone.
    refreshFiles();
}

TDatabaseSelectForm::~TDatabaseSelectForm()
{
    // A run must end before the lists it reports to go.
    if (IEAllPanel)
        disconnect(IEAllPanel, &QObject::destroyed, this, nullptr);
    // IEAllPanel is a child of the form and is destroyed after this body runs. The disconnect
    // above keeps its destroyed signal from calling the lambda on a form that is already being
    // torn down. If the lambda already ran, m_job is null and this delete does nothing.
    delete m_job;
    m_job = nullptr;
}

void TDatabaseSelectForm::build()
{
    // Both modes share one layout; this flag only picks captions and which controls are shown.
    const bool exporting = m_mode == Mode::Export;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    IEAllPanel = new QWidget(this);
    IEAllPanel->setObjectName(QStringLiteral("IEAllPanel"));
    outer->addWidget(IEAllPanel);
    auto *allLayout = new QVBoxLayout(IEAllPanel);

    FolderPanel = new QWidget(IEAllPanel);
    FolderPanel->setObjectName(QStringLiteral("FolderPanel"));
    allLayout->addWidget(FolderPanel);
    auto *grid = new QGridLayout(FolderPanel);

    // Directory column.
    DirectTitleLabel = new QLabel(exporting ? QStringLiteral("Export to directory ")
                                            : QStringLiteral("Import from directory"),
                                  FolderPanel);
    DirectTitleLabel->setObjectName(QStringLiteral("DirectTitleLabel"));
    // The same bold font is reused for the file column's title further down.
    QFont title = DirectTitleLabel->font();
    title.setBold(true);
    DirectTitleLabel->setFont(title);
    DriveComboBox = new QComboBox(FolderPanel);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    // The home directory comes first, then each ready mounted volume whose root is not listed yet;
    // findText keeps a root that is already listed from appearing twice.
    DriveComboBox->addItem(QDir::homePath());
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && DriveComboBox->findText(volume.rootPath()) < 0)
            DriveComboBox->addItem(volume.rootPath());
    }
    DirectoryLabel = new QLabel(FolderPanel);
    DirectoryLabel->setObjectName(QStringLiteral("DirectoryLabel"));
    DirectoryLabel->setWordWrap(true);
    // The model lists directories only, leaving out . and .., and is rooted at the file-system
    // root so that paths on any volume can be found in the tree.
    m_dirModel = new QFileSystemModel(this);
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirModel->setRootPath(QDir::rootPath());
    DirectoryListBox = new QTreeView(FolderPanel);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setModel(m_dirModel);
    // Only the name column stays visible; every later column the model offers is hidden.
    for (int c = 1; c < m_dirModel->columnCount(); ++c)
        DirectoryListBox->hideColumn(c);
    DirectoryListBox->setHeaderHidden(true);
    DirectoryListBox->setSortingEnabled(true);
    DirectoryListBox->sortByColumn(0, Qt::AscendingOrder);
    DirectoryListBox->setMinimumWidth(260);
    grid->addWidget(DirectTitleLabel, 0, 0);
    grid->addWidget(DriveComboBox, 1, 0);
    grid->addWidget(DirectoryLabel, 2, 0);
    // The tree spans rows 3 to 6 of column 0, so it takes the stretch that row 3 gets further
    // down.
    grid->addWidget(DirectoryListBox, 3, 0, 4, 1);

    // File column.
    auto *filesTitle = new QLabel(exporting ? QStringLiteral("Samples in the series folder")
                                            : QStringLiteral("Samples in the directory"),
                                  FolderPanel);
    filesTitle->setFont(title);
    FileListBox = new QListWidget(FolderPanel);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox->setMinimumWidth(300);
    Button2 = new QPushButton(QStringLiteral("Select All"), FolderPanel);
    Button2->setObjectName(QStringLiteral("Button2"));
    SizeLabel = new QLabel(FolderPanel);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    ProgressBar1 = new QProgressBar(FolderPanel);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar shows only while a run goes on: OKButtonClick() shows it and finishRun() hides it.
    ProgressBar1->setVisible(false);
    grid->addWidget(filesTitle, 0, 1);
    grid->addWidget(FileListBox, 1, 1, 4, 1);
    grid->addWidget(Button2, 5, 1, Qt::AlignLeft);
    // Button2 and SizeLabel share cell (5, 1) and are held apart by their left and right
    // alignment.
    grid->addWidget(SizeLabel, 5, 1, Qt::AlignRight);
    grid->addWidget(ProgressBar1, 6, 1);

    // Settings and actions.
    auto *side = new QVBoxLayout;
    GroupBox1 = new QGroupBox(exporting ? QStringLiteral("Exporting from Nimbal32")
                                        : QStringLiteral("Importing to Nimbal32"),
                              FolderPanel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    RadioButton1 = new QRadioButton(QStringLiteral("Nimbal16"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // With Nimbal16 disabled, Nimbal32 is the only choice; nothing in this file reads either
    // button.
    RadioButton1->setEnabled(false);
    RadioButton2 = new QRadioButton(QStringLiteral("Nimbal32"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setChecked(true);
    groupLayout->addWidget(RadioButton1);
    groupLayout->addWidget(RadioButton2);
    side->addWidget(GroupBox1);

    auto *prefixRow = new QHBoxLayout;
    PrefixLabel = new QLabel(QStringLiteral("Export with prefix"), FolderPanel);
    PrefixLabel->setObjectName(QStringLiteral("PrefixLabel"));
    PrefixEdit = new QLineEdit(QStringLiteral("X"), FolderPanel);
    PrefixEdit->setObjectName(QStringLiteral("PrefixEdit"));
    PrefixEdit->setMaxLength(1);
    PrefixEdit->setFixedWidth(32);
    // The validator accepts one letter or nothing, so the field can be emptied while the operator
    // types.
    PrefixEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]?")), PrefixEdit));
    // textEdited fires only on the operator's edits, not on setText, so upper-casing here does not
    // call this handler again; "x" becomes "X".
    connect(PrefixEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text != text.toUpper())
            PrefixEdit->setText(text.toUpper());
    });
    prefixRow->addWidget(PrefixLabel);
    prefixRow->addWidget(PrefixEdit);
    prefixRow->addStretch(1);
    side->addLayout(prefixRow);
    // The prefix row shows only on export; the Trevik controls below show only on import.
    PrefixLabel->setVisible(exporting);
    PrefixEdit->setVisible(exporting);

    auto *buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), FolderPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setToolTip(exporting ? QStringLiteral("Export the selected folder")
                                   : QStringLiteral("Import the selected folder"));
    HelpButton = new QPushButton(QStringLiteral("Help"), FolderPanel);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setToolTip(QStringLiteral("Help"));
    buttons->addWidget(OKButton);
    buttons->addWidget(HelpButton);
    side->addLayout(buttons);

    TrevikBevel = new QFrame(FolderPanel);
    TrevikBevel->setObjectName(QStringLiteral("TrevikBevel"));
    TrevikBevel->setFrameShape(QFrame::HLine);
    TrevikBevel->setFrameShadow(QFrame::Sunken);
    TrevikOrLabel = new QLabel(QStringLiteral("or:"), FolderPanel);
    TrevikOrLabel->setObjectName(QStringLiteral("TrevikOrLabel"));
    TrevikImportButton = new QPushButton(QStringLiteral("Import Trevik"), FolderPanel);
    TrevikImportButton->setObjectName(QStringLiteral("TrevikImportButton"));
    TrevikImportButton->setToolTip(QStringLiteral("Import Trevik comma-separated values file"));
    TrevikDesripLabel = new QLabel(QStringLiteral("For importing data from\r\ninstruments connected to\r\na Trevik "
                                                  "system\r\n\r\nThis function is intended\r\nfor comma-separated "
                                                  "data\r\nfiles exported by Trevik"),
                                   FolderPanel);
    TrevikDesripLabel->setObjectName(QStringLiteral("TrevikDesripLabel"));
    side->addSpacing(12);
    side->addWidget(TrevikBevel);
    side->addWidget(TrevikOrLabel);
    side->addWidget(TrevikImportButton);
    side->addWidget(TrevikDesripLabel);
    side->addStretch(1);
    for (QWidget *w : {static_cast<QWidget *>(TrevikBevel), static_cast<QWidget *>(TrevikOrLabel),
                       static_cast<QWidget *>(TrevikImportButton), static_cast<QWidget *>(TrevikDesripLabel)})
        w->setVisible(!exporting);
    grid->addLayout(side, 0, 2, 7, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(3, 1);

    if (!exporting) {
        // Only the import form has a Trevik panel; on export m_trevik stays null and both Trevik
        // click handlers return at once. The panel waits hidden in IEAllPanel beside FolderPanel,
        // and its Back request swaps the two again.
        m_trevik = new TrevikPanel(m_context, IEAllPanel);
        m_trevik->setVisible(false);
        allLayout->addWidget(m_trevik);
        connect(m_trevik, &TrevikPanel::backRequested, this, &TDatabaseSelectForm::ParadoxImportButtonClick);
    }

    // activated fires only on the operator's pick, so choosing a drive moves the label and the
    // tree to that root.
    connect(DriveComboBox, &QComboBox::activated, this, [this] { setDirectory(DriveComboBox->currentText()); });
    connect(DirectoryListBox, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { setDirectory(m_dirModel->filePath(index)); });
    // The size label follows the list's current item, not the whole selection.
    connect(FileListBox, &QListWidget::currentTextChanged, this, &TDatabaseSelectForm::showFileSize);
    connect(Button2, &QPushButton::clicked, this, &TDatabaseSelectForm::Button2Click);
    connect(OKButton, &QPushButton::clicked, this, &TDatabaseSelectForm::OKButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, [this] { m_context.openManual(); });
    connect(TrevikImportButton, &QPushButton::clicked, this, &TDatabaseSelectForm::TrevikImportButtonClick);
}

void TDatabaseSelectForm::setDirectory(const QString &path)
{
    // The path is made absolute and tidied, so "/data/./runs/" becomes "/data/runs" and the label
    // and the model lookup see one spelling.
    m_directory = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    DirectoryLabel->setText(QDir::toNativeSeparators(m_directory));
    const QModelIndex index = m_dirModel->index(m_directory);
    // A path the model cannot find leaves the tree as it was; the label and m_directory still
    // change.
    if (index.isValid()) {
        DirectoryListBox->setCurrentIndex(index);
        DirectoryListBox->scrollTo(index);
        DirectoryListBox->expand(index);
    }
    // On export the list shows the series folder, which the target directory does not affect.
    if (m_mode == Mode::Import)
        refreshFiles();
}

void TDatabaseSelectForm::refreshFiles()
{
    // Only *.db files are listed, sorted by name without regard to case, so "b.db" comes before
    // "C.db".
    const QString dir = m_mode == Mode::Export ? m_context.store.folder().seriesDir() : m_directory;
    FileListBox->clear();
    FileListBox->addItems(QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

bool TDatabaseSelectForm::selectFiles(const QStringList &names)
{
    // Any earlier selection is dropped first. A name not in the list makes the result false, but
    // the other names are still selected; every item matching a name is selected; an empty list of
    // names selects nothing and returns true.
    FileListBox->clearSelection();
    bool all = true;
    for (const QString &name : names) {
        const QList<QListWidgetItem *> items = FileListBox->findItems(name, Qt::MatchExactly);
        if (items.isEmpty())
            all = false;
        for (QListWidgetItem *item : items)
            item->setSelected(true);
    }
    return all;
}

QStringList TDatabaseSelectForm::selectedFiles() const
{
    // In list order, whatever order they were picked in.
    QStringList files;
    for (int i = 0; i < FileListBox->count(); ++i) {
        if (FileListBox->item(i)->isSelected())
            files << FileListBox->item(i)->text();
    }
    return files;
}

// A file that does not exist, such as one removed since the list was read, shows as 0 bytes.
void TDatabaseSelectForm::showFileSize(const QString &file)
{
    const QString dir = m_mode == Mode::Export ? m_context.store.folder().seriesDir() : m_directory;
    const QFileInfo info(QDir(dir).filePath(file));
    SizeLabel->setText(QStringLiteral("%1 bytes").arg(info.exists() ? info.size() : 0));
}

bool TDatabaseSelectForm::isRunning() const
{
    // Also false once IEAllPanel has gone, since the job went with it.
    return m_job && m_job->isRunning();
}

void TDatabaseSelectForm::Button2Click()
{
    FileListBox->selectAll();
}

void TDatabaseSelectForm::TrevikImportButtonClick()
{
    // Export forms have no Trevik panel.
    if (!m_trevik)
        return;
    FolderPanel->setVisible(false);
    m_trevik->setVisible(true);
}

void TDatabaseSelectForm::ParadoxImportButtonClick()
{
    // Back is ignored while the Trevik panel has a load or save running, so the operator stays on
    // that panel until the work ends.
    if (!m_trevik || m_trevik->isBusy())
        return;
    m_trevik->setVisible(false);
    FolderPanel->setVisible(true);
}

void TDatabaseSelectForm::OKButtonClick()
{
    // No job means IEAllPanel has gone; a running job means a second OK is ignored.
    if (!m_job || m_job->isRunning())
        return;
    const bool exporting = m_mode == Mode::Export;
    // An empty refusal means the store and the directory allow the run; otherwise the text is
    // shown and nothing starts. These checks come before the selection check, so a refusal is
    // shown even when no file is selected.
    const QString refusal = exporting ? exchange::exportRefusal(m_context.store, m_directory, PrefixEdit->text())
                                      : exchange::importRefusal(m_context.store, m_directory);
    if (!refusal.isEmpty()) {
        m_context.prompter.warning(refusal);
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        m_context.prompter.information(QStringLiteral("Select the samples first"));
        return;
    }

    Button2->setVisible(false);
    // The range counts files: three selected files give 0 to 3, and each index the work reports
    // moves the bar to that value.
    ProgressBar1->setRange(0, int(files.size()));
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    OKButton->setEnabled(false);
    // The busy cursor is set once per run and restored once in finishRun().
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The work lambda runs on the job's thread, so it gets plain copies and the store pointer
    // rather than reading widgets.
    BackgroundJob *job = m_job;
    store::TableStore *store = &m_context.store;
    const QString dir = m_directory;
    // On import the prefix is left null and is not used.
    const QChar prefix = exporting ? PrefixEdit->text().at(0) : QChar();
    // The file in hand is shown with its size while the run goes on.
    const QString sizeDir = exporting ? store->folder().seriesDir() : dir;
    // This handler is connected anew for each run and disconnected in finishRun(), so handlers do
    // not pile up. An index outside the file list still moves the bar but leaves the size label as
    // it is.
    connect(job, &BackgroundJob::progress, this, [this, files, sizeDir](int index) {
        ProgressBar1->setValue(index);
        if (index >= 0 && index < files.size()) {
            const QFileInfo info(QDir(sizeDir).filePath(files.at(index)));
            SizeLabel->setText(QStringLiteral("%1 bytes").arg(info.exists() ? info.size() : 0));
        }
    });
    job->start<exchange::FolderRun>(
        [store, files, dir, prefix, exporting, job] {
            exchange::FolderRunControl control;
            // Called on the work's thread; reportProgress() carries the index over to this form's
            // thread.
            control.progress = [job](int index, const QString &) { job->reportProgress(index); };
            return exporting ? exchange::exportSamples(*store, files, dir, prefix, control)
                             : exchange::importSamples(*store, dir, files, control);
        },
        [this](exchange::FolderRun run) { finishRun(run); });
}

void TDatabaseSelectForm::finishRun(const exchange::FolderRun &run)
{
    disconnect(m_job, &BackgroundJob::progress, this, nullptr);
    QApplication::restoreOverrideCursor();
    Button2->setVisible(true);
    ProgressBar1->setVisible(false);
    ProgressBar1->setValue(0);
    OKButton->setEnabled(true);
    // Each problem goes to the failure log separately; the operator sees them together in the one
    // warning below.
    for (const QString &problem : run.problems)
        m_context.failures.report(lcFolders(), problem);
    // Import runs tell the views to re-read even when some files failed.
    if (m_mode == Mode::Import)
        m_context.samplesChanged();
    // A stop message is shown instead of the problem list. With neither, the run ends without a
    // prompt and only runFinished is emitted.
    if (!run.stopped.isEmpty())
        m_context.prompter.warning(run.stopped);
    else if (!run.problems.isEmpty())
        m_context.prompter.warning(exchange::errorListMessage(run.problems));
    emit runFinished();
}

} // namespace nimbal::transfer
