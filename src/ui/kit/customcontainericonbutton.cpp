/*
 * Draws and runs a small button made of a tinted icon and an optional bold label. Mouse events go
 * through the enter, exit and tap handlers, which keep the hover flag, call the callbacks and ask
 * for a repaint. Painting then picks its background and foreground from the disabled flag first
 * and the hover flag second. The theme is read again at each paint, so no colours are stored in
 * the button.
 */
#include "kit/customcontainericonbutton.h"

#include "kit/apptheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 20;
constexpr int kPadding = 8;
} // namespace

CustomContainerIconButton::CustomContainerIconButton(bool disabled, std::function<void()> onPressed,
                                                     const QString& label, const QIcon& icon,
                                                     std::function<void(bool)> onHover, bool iconFirst, QWidget* parent)
    : QWidget(parent), m_disabled(disabled), m_onPressed(std::move(onPressed)), m_label(label), m_icon(icon),
      m_onHover(std::move(onHover)), m_iconFirst(iconFirst)
{
    setAttribute(Qt::WA_Hover);
    if (m_onPressed && !m_disabled)
        setCursor(Qt::PointingHandCursor);
}

void CustomContainerIconButton::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The size hint depends on the label's width, so the layout must be told to ask for it again;
    // a repaint alone would keep the old width.
    updateGeometry();
    update();
}

// The hover flag is left as it is, so a button enabled again under the pointer lights up at once.
void CustomContainerIconButton::setButtonDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    if (m_onPressed && !m_disabled)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

// Measures in bold because painting uses bold; the 6 is the gap to the icon. A label 50 px wide
// gives 20 + 56 + 16 = 92 by 36, and an empty one a 36 px square.
QSize CustomContainerIconButton::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    const int labelWidth = m_label.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(m_label) + 6;
    return {kIconSize + labelWidth + 2 * kPadding, kIconSize + 2 * kPadding};
}

void CustomContainerIconButton::_handleMouseEnter()
{
    if (!m_onPressed)
        return;
    if (m_onHover)
        m_onHover(true);
    m_hovered = true;
    update();
}

void CustomContainerIconButton::_handleMouseExit()
{
    if (!m_onPressed)
        return;
    if (m_onHover)
        m_onHover(false);
    m_hovered = false;
    update();
}

// The highlight is dropped only after the callback returns, so the callback still sees the button
// as hovered.
void CustomContainerIconButton::_handleTap()
{
    if (m_disabled || !m_onPressed)
        return;
    m_onPressed();
    m_hovered = false;
    update();
}

QColor CustomContainerIconButton::_getBackgroundColor() const
{
    const AppTheme& theme = AppTheme::current();
    if (m_disabled) {
        QColor faded = theme.surface;
        faded.setAlpha(100);
        return faded;
    }
    if (m_hovered)
        return theme.primary;
    return theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface;
}

QColor CustomContainerIconButton::_getTextColor() const
{
    const AppTheme& theme = AppTheme::current();
    if (m_disabled) {
        QColor faded = theme.onSurface;
        faded.setAlpha(100);
        return faded;
    }
    return m_hovered ? theme.onPrimary : theme.onSurface;
}

void CustomContainerIconButton::enterEvent(QEnterEvent* event)
{
    _handleMouseEnter();
    QWidget::enterEvent(event);
}

void CustomContainerIconButton::leaveEvent(QEvent* event)
{
    _handleMouseExit();
    QWidget::leaveEvent(event);
}

void CustomContainerIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _handleTap();
    QWidget::mouseReleaseEvent(event);
}

void CustomContainerIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline, which is centred on the path, inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, _getBackgroundColor());
    QColor outline = AppTheme::current().onSurface;
    outline.setAlpha(90);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);

    const QColor foreground = _getTextColor();
    // The icon is tinted with the foreground colour.
    QPixmap pixmap = m_icon.pixmap(kIconSize, kIconSize);
    {
        // SourceIn keeps the icon's transparency and replaces its colours. The inner block ends
        // this painter before the pixmap is drawn.
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), foreground);
    }
    QFont bold = font();
    bold.setBold(true);
    const int labelWidth = m_label.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(m_label);
    const int gap = m_label.isEmpty() ? 0 : 6;
    const int total = kIconSize + gap + labelWidth;
    // Icon, gap and label are centred as one group: at width 92 with a 50 px label the total is
    // 76, so x is 8 and the text starts at 34.
    int x = (width() - total) / 2;
    const int iconY = (height() - kIconSize) / 2;
    painter.setFont(bold);
    painter.setPen(foreground);
    if (m_iconFirst || m_label.isEmpty()) {
        painter.drawPixmap(x, iconY, pixmap);
        x += kIconSize + gap;
        painter.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    } else {
        painter.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        x += labelWidth + gap;
        painter.drawPixmap(x, iconY, pixmap);
    }
}
