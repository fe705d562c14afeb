/*
 * Paints the name cell by itself, without the base class, from the roles the model supplies. The
 * rectangles for box, glyph and name are computed by static functions that the table's press
 * handling uses as well, so a change to them moves the drawing and the click areas together.
 */
#include "explorer/explorernamecelldelegate.h"

#include "explorer/explorerlisttablemodel.h"
#include "kit/apptheme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
constexpr int kBox = 18;
constexpr int kGlyph = 20;
} // namespace

QRect ExplorerNameCellDelegate::checkBoxRect(const QRect& cell)
{
    // The + 1 makes up for center() rounding down: in a cell 32 px high the centre is 15, and the
    // box covers 7 to 24 with 7 px free on both sides.
    return QRect(cell.left() + 6, cell.center().y() - kBox / 2 + 1, kBox, kBox);
}

QRect ExplorerNameCellDelegate::glyphRect(const QRect& cell)
{
    return QRect(checkBoxRect(cell).right() + 9, cell.center().y() - kGlyph / 2 + 1, kGlyph, kGlyph);
}

QRect ExplorerNameCellDelegate::nameRect(const QRect& cell, const QString& name, const QFontMetrics& metrics)
{
    const QRect glyph = glyphRect(cell);
    // Paint starts the text 11 px after the glyph's right edge, so adding 10 and the text width
    // ends exactly on its last pixel. A long name is cut off at the cell's edge.
    const int right = std::min(cell.right(), glyph.right() + 10 + metrics.horizontalAdvance(name));
    return QRect(QPoint(glyph.left(), cell.top()), QPoint(right, cell.bottom()));
}

void ExplorerNameCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const AppTheme& theme = AppTheme::current();
    const QRect cell = option.rect;
    // The painter is shared with the other cells, so pen and font are put back at the end.
    painter->save();
    if (index.data(ExplorerListTableModel::SelectedRole).toBool()) {
        QColor background = theme.primary;
        background.setAlpha(100);
        painter->fillRect(cell, background);
    }
    QStyleOptionButton box;
    box.rect = checkBoxRect(cell);
    box.state = QStyle::State_Enabled;
    switch (index.data(Qt::CheckStateRole).value<Qt::CheckState>()) {
    case Qt::Checked: box.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
    case Qt::Unchecked: box.state |= QStyle::State_Off; break;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, glyphRect(cell));
    const QRect textRect(glyphRect(cell).right() + 11, cell.top(), cell.right() - glyphRect(cell).right() - 11,
                         cell.height());
    // A theme without a valid text colour falls back to the palette.
    painter->setPen(theme.onSurface.isValid() ? theme.onSurface : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}
