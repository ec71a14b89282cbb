/*
 * Lists the port map's numbered ports so the operator can pick one, with OK enabled only while a
 * row is selected. The static ask runs the dialog modally and reads the answer from the selected
 * item's stored number. Cancelling, or accepting with nothing selected, yields nothing.
 */
#include "latest/portchoicedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::latest {

PortChoiceDialog::PortChoiceDialog(const links::PortMap &ports, int current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PortChoiceDialog"));
    setWindowTitle(QStringLiteral("Output port"));
    auto *prompt = new QLabel(QStringLiteral("Port for the latest readings:"), this);
    PortList = new QListWidget(this);
    PortList->setObjectName(QStringLiteral("PortList"));
    const auto &entries = ports.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Each item shows the number and device text, and keeps the number itself under
        // Qt::UserRole; chosenPort reads that back rather than parsing the text.
        auto *item = new QListWidgetItem(QStringLiteral(" COM %1    %2").arg(it.key()).arg(it.value()), PortList);
        item->setData(Qt::UserRole, it.key());
        // When current matches no entry, no row starts selected and OK starts disabled.
        if (it.key() == current)
            PortList->setCurrentItem(item);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(PortList->currentItem() != nullptr);
    connect(PortList, &QListWidget::currentRowChanged, buttons,
            [buttons](int row) { buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
    connect(PortList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(PortList);
    layout->addWidget(buttons);
}

std::optional<int> PortChoiceDialog::chosenPort() const
{
    const QListWidgetItem *item = PortList->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toInt();
}

std::optional<int> PortChoiceDialog::ask(QWidget *parent, const links::PortMap &ports, int current)
{
    // The dialog lives on the stack, so it is gone once the chosen port has been read from it.
    PortChoiceDialog dialog(ports, current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenPort();
}

} // namespace nimbal::latest
