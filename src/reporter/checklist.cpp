/*
 * A QListWidget of user-checkable items, added by text with no duplicates and ticked or read by
 * row. Every item change is passed on as tickChanged with the item's row. setChecked by text ticks
 * all items whose text matches exactly, and setAllChecked walks every row.
 */
#include "reporter/checklist.h"

namespace nimbal::reporter {

CheckList::CheckList(QWidget *parent)
    : QListWidget(parent)
{
    // Every itemChanged is forwarded with its row; itemChanged is not limited to check-state
    // changes.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { emit tickChanged(row(item)); });
}

bool CheckList::addItemOnce(const QString &text)
{
    // The match is exact and case-sensitive; a duplicate returns false and adds nothing.
    if (contains(text))
        return false;
    auto *item = new QListWidgetItem(text, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // The blocker keeps the initial unticked state from being reported through tickChanged.
    const QSignalBlocker quiet(this);
    item->setCheckState(Qt::Unchecked);
    return true;
}

bool CheckList::contains(const QString &text) const
{
    return !findItems(text, Qt::MatchExactly).isEmpty();
}

QStringList CheckList::texts() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

QStringList CheckList::checkedTexts() const
{
    QStringList out;
    for (int i : checkedRows())
        out << item(i)->text();
    return out;
}

QList<int> CheckList::checkedRows() const
{
    QList<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (isChecked(i))
            rows << i;
    }
    return rows;
}

bool CheckList::isChecked(int row) const
{
    // An out-of-range row gives no item, so it reads as unticked.
    const QListWidgetItem *it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void CheckList::setChecked(int row, bool on)
{
    // An out-of-range row is ignored.
    if (QListWidgetItem *it = item(row))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CheckList::setChecked(const QString &text, bool on)
{
    // Every item with exactly this text is set; none matching does nothing.
    for (QListWidgetItem *it : findItems(text, Qt::MatchExactly))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CheckList::setAllChecked(bool on)
{
    for (int i = 0; i < count(); ++i)
        setChecked(i, on);
}

} // namespace nimbal::reporter
