/*
 * Paints a menu button with an icon and a label, and runs its callback from a left click or from
 * Space, Return or Enter. The mouse and focus handlers only update state and ask for a repaint;
 * the colours are settled in painting, where a colour given by the caller wins over the theme's
 * default. The vertical contents margins keep the painted box smaller than the widget.
 */
#include "kit/custommainmenubutton.h"

#include "kit/apptheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 20;

QColor alpha(QColor colour, int a)
{
    colour.setAlpha(a);
    return colour;
}
} // namespace

CustomMainMenuButton::CustomMainMenuButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                                           bool rotateIcon, Colors colors, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_onPressed(std::move(onPressed)), m_rotateIcon(rotateIcon),
      m_colors(std::move(colors))
{
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(0, 10, 0, 10);
    setToolTip(label);
    setAccessibleName(label);
    // Focus comes by the Tab key only, so a click does not bring up the focus outline.
    setFocusPolicy(Qt::TabFocus);
}

QSize CustomMainMenuButton::sizeHint() const
{
    // The last 20 in the height is the two 10 px margins, which leaves a box of 36 in a widget of
    // 56.
    return {kIconSize + 8 + fontMetrics().horizontalAdvance(m_label) + 24, kIconSize + 16 + 20};
}

void CustomMainMenuButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CustomMainMenuButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Leaving also cancels the press, so a later release does not count as a click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void CustomMainMenuButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // Taken here, so the press never reaches a window-dragging area behind the button.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CustomMainMenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The test uses the whole widget, so the margins above and below the painted box count as part
    // of the button.
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_pressed && inside && m_onPressed)
        m_onPressed();
    m_pressed = false;
    update();
    QWidget::mouseReleaseEvent(event);
}

void CustomMainMenuButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeat is left out, so holding a key down runs the callback once.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (m_onPressed)
            m_onPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CustomMainMenuButton::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void CustomMainMenuButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CustomMainMenuButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::current();
    const bool dark = theme.isDark();
    const QColor background = m_colors.backgroundColor.value_or(dark ? theme.surfaceBright : alpha(theme.onSurface, 20));
    const QColor overlay = m_colors.overlayColor.value_or(alpha(theme.onSurface, dark ? 120 : 80));
    const QColor foreground = m_colors.foregroundColor.value_or(dark ? theme.onPrimary : theme.onSecondary);
    const QColor hoverForeground = m_colors.hoverForegroundColor.value_or(dark ? theme.surface : theme.onPrimary);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = contentsRect();
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, background);
    if (m_hovered || m_pressed)
        painter.fillPath(path, overlay);
    if (hasFocus()) {
        painter.setPen(QPen(theme.accent(), 1.5));
        painter.drawPath(path);
    }

    const QColor ink = m_hovered ? hoverForeground : foreground;
    QPixmap pixmap = m_icon.pixmap(kIconSize, kIconSize);
    {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), ink);
    }
    const int gap = 8;
    // The 16 is 8 px of space at each side of the box. A box 112 wide leaves 68 for the label, so
    // one of 60 px fits; a longer text is shortened with an ellipsis, and qMax keeps the limit
    // from going negative.
    const int available = int(box.width()) - kIconSize - gap - 16;
    const QString text = fontMetrics().elidedText(m_label, Qt::ElideRight, qMax(0, available));
    const int total = kIconSize + gap + fontMetrics().horizontalAdvance(text);
    // Centres icon and text together but keeps at least 8 px on the left: in a box 112 wide, a
    // total of 88 gives an offset of 12.
    const int x = int(box.left()) + qMax(8, (int(box.width()) - total) / 2);
    const int iconY = int(box.center().y()) - kIconSize / 2;
    painter.save();
    // The origin moves to the icon's centre so that the quarter turn happens in place. The restore
    // that follows is needed, or the label would be shifted and turned as well.
    painter.translate(x + kIconSize / 2.0, iconY + kIconSize / 2.0);
    if (m_rotateIcon)
        painter.rotate(90);
    painter.drawPixmap(-kIconSize / 2, -kIconSize / 2, pixmap);
    painter.restore();
    painter.setPen(ink);
    painter.drawText(QRect(x + kIconSize + gap, int(box.top()), available + 8, int(box.height())),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}
