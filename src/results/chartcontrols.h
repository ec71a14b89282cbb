#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QImage;
class QPushButton;
class QWidget;

namespace nimbal::results {

// The side controls of the chart panels (time graph, pollution rose, the reporter's graph): named
// for the tests and the settings that find them by objectName, with their hint.
[[nodiscard]] QPushButton *namedButton(const char *name, const QString &caption, const QString &hint, QWidget *parent);
[[nodiscard]] QCheckBox *namedCheckBox(const char *name, const QString &caption, const QString &hint, QWidget *parent);

// "Choose image": a picture file from `folder`, chosen without blocking; `use` gets it when it
// reads as a picture.
void chooseImage(QWidget *parent, const QString &folder, std::function<void(const QImage &)> use);

} // namespace nimbal::results
