#pragma once

#include "exchange/foldertransfer.h"
#include "transfer/transfercontext.h"

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace nimbal::transfer {

class BackgroundJob;
class TrevikPanel;

// The folder panel of the Export and the Import tab: samples ("folders") are exported from the
// series folder into a chosen directory under another prefix letter, or imported from one. The
// import instance also leads to the Trevik import. The panel docked into the tab is IEAllPanel.
class TDatabaseSelectForm : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Export, Import };

    TDatabaseSelectForm(Mode mode, TransferContext context, QWidget *parent = nullptr);
    ~TDatabaseSelectForm() override;

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] QWidget *allPanel() const { return IEAllPanel; }
    [[nodiscard]] TrevikPanel *trevikPanel() const { return m_trevik; }

    // The directory the list shows: the export target or the import source.
    [[nodiscard]] QString directory() const { return m_directory; }
    void setDirectory(const QString &path);
    // Re-reads the file list (the series folder on export, the directory on import).
    void refreshFiles();
    // Selects the named files of the list (tests and scripts); false when one is not listed.
    bool selectFiles(const QStringList &names);

    [[nodiscard]] bool isRunning() const;

    void OKButtonClick();
    void Button2Click(); // Select All
    void TrevikImportButtonClick();
    void ParadoxImportButtonClick();

signals:
    void runFinished();

private:
    void build();
    void finishRun(const exchange::FolderRun &run);
    [[nodiscard]] QStringList selectedFiles() const;
    void showFileSize(const QString &file);

    Mode m_mode;
    TransferContext m_context;
    QString m_directory;
    BackgroundJob *m_job = nullptr;
    TrevikPanel *m_trevik = nullptr;
    QFileSystemModel *m_dirModel = nullptr;

    QWidget *IEAllPanel = nullptr;
    QWidget *FolderPanel = nullptr;
    QLabel *DirectTitleLabel = nullptr;
    QComboBox *DriveComboBox = nullptr;
    QTreeView *DirectoryListBox = nullptr;
    QLabel *DirectoryLabel = nullptr;
    QListWidget *FileListBox = nullptr;
    QPushButton *Button2 = nullptr;
    QLabel *PrefixLabel = nullptr;
    QLineEdit *PrefixEdit = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QLabel *SizeLabel = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QFrame *TrevikBevel = nullptr;
    QLabel *TrevikOrLabel = nullptr;
    QPushButton *TrevikImportButton = nullptr;
    QLabel *TrevikDesripLabel = nullptr;
};

} // namespace nimbal::transfer
