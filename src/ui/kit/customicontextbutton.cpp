/*
 * Shows an icon at rest and a labelled box under the pointer. Enter and leave start an animation
 * whose values set the label's opacity, and painting derives both layers from that one number. The
 * hover flag is only reported to callers and does not affect the drawing.
 */
#include "kit/customicontextbutton.h"

#include "kit/apptheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

CustomIconTextButton::CustomIconTextButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                                           QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_onPressed(std::move(onPressed)),
      m_animation(new QVariantAnimation(this))
{
    setFixedHeight(35);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_labelOpacity = value.toReal();
        update();
    });
}

// Uses the same 0.9 font scale as painting, so the two must change together. The width never falls
// below 35, which leaves a square for a short label.
QSize CustomIconTextButton::sizeHint() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    return {qMax(35, QFontMetrics(small).horizontalAdvance(m_label) + 24), 35};
}

void CustomIconTextButton::fadeTo(qreal target)
{
    m_animation->stop();
    m_animation->setStartValue(m_labelOpacity);
    m_animation->setEndValue(target);
    m_animation->start();
}

void CustomIconTextButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    fadeTo(1.0);
    QWidget::enterEvent(event);
}

void CustomIconTextButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    fadeTo(0.0);
    QWidget::leaveEvent(event);
}

void CustomIconTextButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
        m_onPressed();
    QWidget::mouseReleaseEvent(event);
}

void CustomIconTextButton::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two opacities add up to 1: at 0.3 for the label the icon is drawn at 0.7. At either end
    // one layer is skipped.
    if (m_labelOpacity < 1.0) {
        painter.setOpacity(1.0 - m_labelOpacity);
        const int size = 22;
        m_icon.paint(&painter, QRect((width() - size) / 2, (height() - size) / 2, size, size));
    }
    if (m_labelOpacity > 0.0) {
        painter.setOpacity(m_labelOpacity);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 6, 6);
        painter.fillPath(path, theme.primary);
        painter.setPen(QPen(theme.accent(), 1));
        painter.drawPath(path);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        painter.setFont(small);
        painter.setPen(theme.onPrimary);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }
}
