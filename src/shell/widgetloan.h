#pragma once

#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace nimbal::shell {

// Lends a widget to another place of the window and later puts it back exactly where it was: the
// same parent, the same position in the parent's box, grid or stacked layout (nested ones too), the same stretch.
// The split-screen view borrows panels of other windows this way without knowing their layouts.
class WidgetLoan
{
public:
    WidgetLoan() = default;

    // Remembers where widget sits, then moves it into target's layout (or just under target when
    // target has no layout).
    void lend(QWidget *widget, QWidget *target);
    // Puts the widget back; does nothing when nothing is lent or the widget is gone.
    void giveBack();

    [[nodiscard]] bool isLent() const { return !m_widget.isNull(); }
    [[nodiscard]] QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_home;
    QPointer<QLayout> m_layout; // the (possibly nested) layout of m_home that held the widget
    int m_index = -1;           // position in a box or stacked layout
    int m_stretch = 0;          // its stretch in a box layout
    int m_row = 0, m_column = 0, m_rowSpan = 1, m_columnSpan = 1; // its cell in a grid layout
    Qt::Alignment m_alignment;
};

} // namespace nimbal::shell
