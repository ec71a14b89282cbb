#pragma once

#include "exchange/trevikfile.h"
#include "transfer/transfercontext.h"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace nimbal::transfer {

class BackgroundJob;
class TrevikGridModel;

// The Trevik panel of the import tab: choose a Trevik CSV file, match its columns to quantities
// and save it as an ordinary sample. Loading and saving run in the background with a progress bar;
// Cancel stops a load and keeps the rows read so far (they cannot be saved).
class TrevikPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TrevikPanel(TransferContext &context, QWidget *parent = nullptr);
    ~TrevikPanel() override;

    // Event handlers, public so that tests and the folder panel act as the operator does.
    void TrevikFileOpenButtonClick();
    void TrevikCancelButtonClick();
    void TrevikSaveButtonClick();
    void ComboBoxChange(int column); // 1-based
    void PrefixOrInstrumentChange();

    // Loads a file as "Choose file" does once the file is chosen.
    void loadFile(const QString &path);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] QString adviceText() const;
    [[nodiscard]] TrevikGridModel &model() const { return *m_model; }

    static constexpr int kMaxColumns = 8;
    static constexpr int kLargeFileRows = 2000;

signals:
    void loadFinished();
    void saveFinished(bool saved);
    // The Back button: return to the folder panel.
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Tone { Error, Advice, Saved };
    void build();
    void setAdvice(const QString &text, Tone tone);
    void blankAdvice();
    void showCancelPanel(bool show, bool saving);
    void finishLoad(exchange::TrevikLoad load);
    void refreshComboBoxes();
    void placeComboBoxes();
    void gridColumnDragged(int logical, int oldVisual, int newVisual);
    void finishSave(bool ok, const QString &error);

    TransferContext &m_context;
    TrevikGridModel *m_model = nullptr;
    BackgroundJob *m_job = nullptr;
    bool m_loading = false;
    bool m_saving = false;
    struct PendingSave;
    std::unique_ptr<PendingSave> m_pendingSave;

    QPushButton *TrevikFileOpenButton = nullptr;
    QPushButton *TrevikSaveButton = nullptr;
    QPushButton *ParadoxImportButton = nullptr;
    QLabel *TrevikPrefixLabel = nullptr;
    QLineEdit *TrevikPrefixEdit = nullptr;
    QLabel *InstNameLabel = nullptr;
    QLineEdit *InstNameEdit = nullptr;
    QLabel *TrevikAdviceLabel = nullptr;
    QWidget *TrevikCancelPanel = nullptr;
    QLabel *TrevikCancelLabel = nullptr;
    QLabel *TrevikLargeSizeLabel = nullptr;
    QProgressBar *TrevikProgressBar = nullptr;
    QPushButton *TrevikCancelButton = nullptr;
    QWidget *m_comboStrip = nullptr;
    std::array<QComboBox *, kMaxColumns> m_comboBoxes{};
    QTableView *TrevikStringGrid = nullptr;
};

} // namespace nimbal::transfer
