/*
 * Builds the modal dialog that collects a new sensor's address and generic name. Every change to
 * the address runs updateState, which asks SensorAddress for a problem text, shows it under the
 * edits and enables OK only when there is none. ask() runs the dialog and returns entered() only
 * for an accepted, valid address.
 */
#include "setup/addsensordialog.h"

#include "setup/lookupsensors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::setup {

namespace {
constexpr int kNameLength = 16; // "Sensor Name" holds sixteen characters
}

TAddSensorDialog::TAddSensorDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddSensorDialog"));
    setWindowTitle(QStringLiteral("Add an instrument"));

    AddressEdit = new QLineEdit(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    // The edit refuses more characters than SensorAddress allows, so overlong input never reaches
    // the check.
    AddressEdit->setMaxLength(SensorAddress::kLength);
    AddressEdit->setPlaceholderText(QStringLiteral("e.g. 10001"));
    AddressEdit->setToolTip(QStringLiteral("The instrument's five-character network address"));
    NameEdit = new QLineEdit(QStringLiteral("Dust monitor"), this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(kNameLength);
    NameEdit->setToolTip(QStringLiteral("The instrument's generic name"));
    AddressNoteLabel = new QLabel(this);
    AddressNoteLabel->setObjectName(QStringLiteral("AddressNoteLabel"));
    AddressNoteLabel->setWordWrap(true);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), AddressEdit);
    form->addRow(QStringLiteral("Name:"), NameEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(AddressNoteLabel);
    layout->addWidget(Buttons);

    connect(AddressEdit, &QLineEdit::textChanged, this, [this] { updateState(); });
    // Runs once before any typing, so OK starts in the state that the empty address calls for.
    updateState();
}

NewSensor TAddSensorDialog::entered() const
{
    // The name loses surrounding spaces; the address is passed exactly as typed.
    return {AddressEdit->text(), NameEdit->text().trimmed()};
}

bool TAddSensorDialog::canAccept() const
{
    return SensorAddress::isValid(AddressEdit->text());
}

void TAddSensorDialog::updateState()
{
    const QString problem = SensorAddress::problem(AddressEdit->text());
    // An empty edit shows no note, so the dialog does not open with a complaint. OK still follows
    // the problem text alone.
    AddressNoteLabel->setText(AddressEdit->text().isEmpty() ? QString() : problem);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

std::optional<NewSensor> TAddSensorDialog::ask(QWidget *parent)
{
    TAddSensorDialog dialog(parent);
    // The address is checked again after acceptance, so a returned value always holds an address
    // SensorAddress calls valid.
    if (dialog.exec() != QDialog::Accepted || !dialog.canAccept())
        return std::nullopt;
    return dialog.entered();
}

} // namespace nimbal::setup
