#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace nimbal::setup {

// What the operator entered for a new sensor.
struct NewSensor
{
    QString address; // five characters
    QString name;    // the instrument's generic name
};

// The small dialog behind "+ Add": the sensor's address and its generic name. OK stays disabled
// until the address is usable; the note under the edits says what is wrong with it.
class TAddSensorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TAddSensorDialog(QWidget *parent = nullptr);

    [[nodiscard]] NewSensor entered() const;
    [[nodiscard]] bool canAccept() const;

    // Shows the dialog modally; nothing when the operator cancels.
    [[nodiscard]] static std::optional<NewSensor> ask(QWidget *parent);

private:
    void updateState();

    QLineEdit *AddressEdit = nullptr;
    QLineEdit *NameEdit = nullptr;
    QLabel *AddressNoteLabel = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};

} // namespace nimbal::setup
