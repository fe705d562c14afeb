/*
 * Paints a menu row by hand from an icon and a label, with the hover flag choosing the label's
 * weight and opacity. Entering and leaving flip the flag and ask for a repaint.
 */
#include "kit/hoverableitemcontent.h"

#include "kit/apptheme.h"

#include <QPainter>

HoverableItemContent::HoverableItemContent(const QIcon& image, const QString& label, QWidget* parent)
    : QWidget(parent), m_image(image), m_label(label)
{
    setMinimumHeight(30);
}

QSize HoverableItemContent::sizeHint() const
{
    // The label starts at 35, as in paintEvent(). The hint leaves 16 after it where painting keeps
    // 8 free, so a hovered label has 8 units to grow in its heavier weight.
    return {25 + 10 + fontMetrics().horizontalAdvance(m_label) + 16, 30};
}

void HoverableItemContent::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HoverableItemContent::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HoverableItemContent::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_image.paint(&painter, QRect(4, (height() - 20) / 2, 20, 20));
    QFont font = this->font();
    font.setWeight(m_hovered ? QFont::Medium : QFont::Normal);
    painter.setFont(font);
    QColor text = theme.onSurface;
    if (!m_hovered)
        text.setAlpha(150);
    painter.setPen(text);
    // Elided with the metrics of the weight being drawn, not the widget's own.
    const QRect labelRect(35, 0, width() - 35 - 8, height());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_label, Qt::ElideRight, labelRect.width()));
}
