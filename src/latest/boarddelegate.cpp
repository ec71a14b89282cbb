#include "latest/boarddelegate.h"

#include "latest/boardmodel.h"

#include <QPainter>

namespace nimbal::latest {

namespace {
constexpr int kPadding = 6;
constexpr int kSpare = 4;
} // namespace

QColor inkColour(Ink ink)
{
    switch (ink) {
    case Ink::Red:
        return QColor(255, 0, 0);
    case Ink::Green:
        return QColor(0, 128, 0);
    case Ink::White:
        return QColor(255, 255, 255);
    case Ink::Silver:
        return QColor(192, 192, 192);
    case Ink::Black:
        break;
    }
    return QColor(0, 0, 0);
}

QColor paperColour(Paper paper)
{
    return paper == Paper::Yellow ? QColor(255, 255, 0) : QColor(255, 255, 255);
}

void BoardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const BoardModel *>(index.model());
    if (!model || index.row() >= model->rowCount()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const CellLook look = cellLook(model->row(index.row()), index.column(), focused);
    painter->save();
    // The paper covers the whole cell, as the classic trailing blanks did.
    painter->fillRect(option.rect, paperColour(look.paper));
    painter->setPen(inkColour(look.ink));
    painter->setFont(option.font);
    const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const QString text = look.label ? QLatin1Char(' ') + look.text : look.text;
    // A text wider than its cell (a narrow window) ends in an ellipsis rather than being cut off
    // unseen; the cell's tooltip has it whole.
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
    const Qt::Alignment side = look.label || !look.alignRight ? Qt::AlignLeft : Qt::AlignRight;
    painter->drawText(area, side | Qt::AlignVCenter, shown);
    painter->restore();
}

QSize BoardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Wide enough for the value and for the label the cell shows when focused.
    const QString label = QLatin1String("  ") + index.data(BoardModel::kLabelRole).toString();
    const QString value = index.data(Qt::DisplayRole).toString();
    const int width = qMax(option.fontMetrics.horizontalAdvance(label), option.fontMetrics.horizontalAdvance(value));
    // The spare pixels keep the grid line and rounding from eating the last character.
    return {width + 2 * kPadding + kSpare, option.fontMetrics.height() + kPadding};
}

} // namespace nimbal::latest
