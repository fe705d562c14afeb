#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QFontMetrics;

// Draws the name cell of the file table: the check box, the entry's glyph, a gap of 10 and
// the name, on the primary colour at alpha 100 while the row is selected. Its geometry is
// shared with the table's press handling.
class ExplorerNameCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QRect checkBoxRect(const QRect& cell);
    static QRect glyphRect(const QRect& cell);
    // The part that can be dragged: the glyph and the name's text.
    static QRect nameRect(const QRect& cell, const QString& name, const QFontMetrics& metrics);
};
