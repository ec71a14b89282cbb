#pragma once

#include "latest/boardrows.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace nimbal::latest {

[[nodiscard]] QColor inkColour(Ink ink);
[[nodiscard]] QColor paperColour(Paper paper);

// Draws the board's cells as cellLook() says: values in the sensor's colour, labels (the focused
// cell, an uploading row) in place of values.
class BoardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace nimbal::latest
