#pragma once

#include "links/portmap.h"

#include <QDialog>

#include <optional>

class QListWidget;

namespace nimbal::latest {

// Asks the operator for the port the latest readings go out on: the numbered ports of the port
// map, each with its device. Nothing when the operator cancels or chooses none.
class PortChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    PortChoiceDialog(const links::PortMap &ports, int current, QWidget *parent = nullptr);

    [[nodiscard]] std::optional<int> chosenPort() const;

    [[nodiscard]] static std::optional<int> ask(QWidget *parent, const links::PortMap &ports, int current);

private:
    QListWidget *PortList = nullptr;
};

} // namespace nimbal::latest
