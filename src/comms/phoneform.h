#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace nimbal::store {
class TableStore;
}

namespace nimbal::comms {

class PhoneDirectoryModel;

// The phone directory: the numbers of remote networks, to pick the one the modem will call. The
// entry moved to or edited gives the number to dial; "OK" posts a complete entry (site and number)
// and drops an incomplete one, then closes the window.
class TPhoneForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Nimbal Phone Directory";

    explicit TPhoneForm(store::TableStore &store, QWidget *parent = nullptr);
    ~TPhoneForm() override;

    // Opens the directory (created when missing). False with *error when it cannot be had.
    [[nodiscard]] bool open(QString *error = nullptr);
    [[nodiscard]] PhoneDirectoryModel &model() const { return *m_model; }
    [[nodiscard]] QString numberToDial() const { return m_number; }
    void setCurrentRow(int row);
    void OKButtonClick();

    QTableView *PhoneDBG = nullptr;
    QLabel *ModemCallLabel = nullptr;
    QLabel *NumberLabel = nullptr;
    QPushButton *OKButton = nullptr;

signals:
    // The number to dial changed (empty: nothing to dial).
    void numberChosen(const QString &number);

private:
    void noteCurrentNumber();

    PhoneDirectoryModel *m_model = nullptr;
    QString m_number;
};

} // namespace nimbal::comms
