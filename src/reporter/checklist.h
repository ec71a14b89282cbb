#pragma once

#include <QListWidget>
#include <QStringList>

namespace nimbal::reporter {

// A list of check boxes (the old check list box): items by text, ticks read and set by position.
class CheckList : public QListWidget
{
    Q_OBJECT
public:
    explicit CheckList(QWidget *parent = nullptr);

    // Appends an unticked item unless one with that text is already listed; true when added.
    bool addItemOnce(const QString &text);
    [[nodiscard]] bool contains(const QString &text) const;
    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] QStringList checkedTexts() const;
    [[nodiscard]] QList<int> checkedRows() const;
    [[nodiscard]] int checkedCount() const { return int(checkedRows().size()); }
    [[nodiscard]] bool isChecked(int row) const;
    void setChecked(int row, bool on);
    void setChecked(const QString &text, bool on);
    void setAllChecked(bool on);

signals:
    // A tick changed by the operator or through setChecked.
    void tickChanged(int row);
};

} // namespace nimbal::reporter
