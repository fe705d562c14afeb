/*
 * Paints one tab by hand and turns a left click or a key press into a call of the tap callback.
 * The enter, leave and focus handlers record hover or just ask for a repaint, and paintEvent works
 * out the whole look from the theme, the hover flag, the focus and the selection. The selection is
 * fixed at construction, so a tap does not by itself change how this tab looks.
 */
#include "kit/custommenuitem.h"

#include "kit/apptheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CustomMenuItem::CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                               QWidget* parent)
    : QWidget(parent), m_label(label), m_isSelected(isSelected), m_onTap(std::move(onTap))
{
    setFixedWidth(width);
    setMinimumHeight(30);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    // Tab only, so a click does not move the focus here or bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
}

void CustomMenuItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CustomMenuItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CustomMenuItem::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the press never reaches a window-dragging area behind the tab.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void CustomMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tab cancels the tap. The base class runs after the callback, so the
    // callback must not delete this tab outright.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void CustomMenuItem::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // A held key taps once, as its repeats go to the base class.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CustomMenuItem::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void CustomMenuItem::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CustomMenuItem::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the bar's primary colour, in the colour the title bar's title takes there: it reads.
    const QColor onBar = readableOn(theme.onPrimary, theme.primary);
    QColor background = theme.primary;
    QColor text = onBar;
    if (m_isSelected) {
        background = theme.surface;
        text = theme.onSurface;
    } else if (m_hovered) {
        background = theme.surface;
        background.setAlphaF(0.2f);
    }
    QPainterPath path;
    const QRectF box(rect());
    // The box reaches 8 pixels below the tab, so its lower rounded corners are clipped away: at
    // height 30 they curve from y 30 to 38, leaving the bottom edge square.
    path.addRoundedRect(box.adjusted(0, 0, 0, 8), 8, 8);
    painter.setClipRect(rect());
    if (m_isSelected || m_hovered)
        painter.fillPath(path, background);
    if (hasFocus()) {
        QColor ring = m_isSelected ? theme.accent() : onBar;
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, QFontMetrics(bold).elidedText(m_label, Qt::ElideRight, width() - 12));
}
