/*
 * Paints a text button on top of QAbstractButton, which supplies the pressed state, keyboard
 * handling and the clicked signal that leads to the callback. Hover is tracked here, and each
 * paint combines it with the enabled, down and focus states.
 */
#include "kit/customfilledbutton.h"

#include "kit/apptheme.h"

#include <QPainter>
#include <QPainterPath>

CustomFilledButton::CustomFilledButton(const QString& label, std::function<void()> onPressed, bool enabled,
                                       QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed))
{
    setText(label);
    setEnabled(enabled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled() && m_onPressed)
            m_onPressed();
    });
}

QSize CustomFilledButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The padding is 36 px across and 16 down, with a floor of 80 by 34: a text 30 px wide gives
    // 80, one of 100 px gives 136.
    return {qMax(80, metrics.horizontalAdvance(text()) + 36), qMax(34, metrics.height() + 16)};
}

void CustomFilledButton::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void CustomFilledButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CustomFilledButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CustomFilledButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface);
    // The tint is translucent and laid over the base fill, stronger while pressed (70) than on
    // hover (40). A disabled button gets none, even if the pointer is over it.
    if (isEnabled() && (m_hovered || isDown())) {
        QColor tint = theme.primary;
        tint.setAlpha(isDown() ? 70 : 40);
        painter.fillPath(path, tint);
    }
    QColor outline = theme.onSurface;
    outline.setAlpha(128);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(theme.accent(), 1.5));
        // The focus ring sits 1.5 px inside the box, so the normal outline stays visible around
        // it.
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
    QColor foreground = m_textColor.isValid() ? m_textColor : theme.onSurface;
    if (!isEnabled())
        foreground.setAlphaF(0.3f);
    painter.setPen(foreground);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
