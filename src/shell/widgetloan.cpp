/*
 * Moves a widget into another parent and later back into the same slot. lend records the widget's
 * parent, the possibly nested layout that holds it, and its slot there (index, alignment, and box
 * stretch or grid cell). It then moves the widget into the target. giveBack reinserts it using
 * what was recorded. lend first returns any widget already lent, so one object holds one loan at a
 * time. Every move keeps the widget's own hidden state.
 */
#include "shell/widgetloan.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QStackedLayout>

namespace nimbal::shell {

namespace {

// Searches depth-first through nested layouts for the one whose direct item is the widget. It
// returns null when no layout holds it.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return layout;
        if (QLayout *found = layoutHolding(item->layout(), widget))
            return found;
    }
    return nullptr;
}

} // namespace

void WidgetLoan::lend(QWidget *widget, QWidget *target)
{
    // Any earlier loan goes back first; one loan at a time.
    giveBack();
    if (!widget || !target)
        return;
    m_widget = widget;
    m_home = widget->parentWidget();
    // Resets every recorded value so nothing from the previous loan carries over.
    m_index = -1;
    m_stretch = 0;
    m_alignment = {};
    m_row = m_column = 0;
    m_rowSpan = m_columnSpan = 1;
    m_layout = m_home ? layoutHolding(m_home->layout(), widget) : nullptr;
    if (QLayout *layout = m_layout) {
        m_index = layout->indexOf(widget);
        // A widget under the parent but outside any layout keeps index −1, so only its parent is
        // restored.
        if (m_index >= 0) {
            m_alignment = layout->itemAt(m_index)->alignment();
            if (auto *box = qobject_cast<QBoxLayout *>(layout))
                m_stretch = box->stretch(m_index);
            else if (auto *grid = qobject_cast<QGridLayout *>(layout))
                grid->getItemPosition(m_index, &m_row, &m_column, &m_rowSpan, &m_columnSpan);
        }
    }

    // The widget keeps its own shown or hidden state across the move (re-parenting hides it).
    const bool hidden = widget->isHidden();
    // Taken out of its old layout first, so that layout keeps no item for a widget that has gone.
    if (m_layout)
        m_layout->removeWidget(widget);
    // Adding to the target's layout also reparents the widget to the target.
    if (QLayout *targetLayout = target->layout())
        targetLayout->addWidget(widget);
    else
        widget->setParent(target);
    widget->setHidden(hidden);
}

void WidgetLoan::giveBack()
{
    // Cleared first, so isLent() is false afterwards even when the home is gone.
    QWidget *widget = m_widget;
    m_widget = nullptr;
    // When the home parent was deleted, the widget stays with the borrower.
    if (!widget || !m_home)
        return;
    const bool hidden = widget->isHidden();
    // Leaves the borrower's layout before it is inserted at home.
    if (QWidget *borrower = widget->parentWidget(); borrower && borrower->layout())
        borrower->layout()->removeWidget(widget);

    QLayout *layout = m_layout;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && m_index >= 0) {
        // The index is clamped when the home layout now holds fewer items; for example, index 5
        // with 3 items appends at 3.
        box->insertWidget(std::min(m_index, box->count()), widget, m_stretch, m_alignment);
    } else if (auto *grid = qobject_cast<QGridLayout *>(layout); grid && m_index >= 0) {
        // The widget returns to the same cell and span, with the same alignment.
        grid->addWidget(widget, m_row, m_column, m_rowSpan, m_columnSpan, m_alignment);
    } else if (auto *stack = qobject_cast<QStackedLayout *>(layout); stack && m_index >= 0) {
        stack->insertWidget(std::min(m_index, stack->count()), widget);
    } else {
        // Other layout kinds and unknown positions only reparent the widget and append it to the
        // layout, if there was one.
        widget->setParent(m_home);
        if (layout && m_index >= 0)
            layout->addWidget(widget);
    }
    widget->setHidden(hidden);
    // Cleared so that a second giveBack does nothing.
    m_home = nullptr;
    m_layout = nullptr;
}

} // namespace nimbal::shell
