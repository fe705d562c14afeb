#include "kit/customtabitem.h"

#include "kit/apptheme.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kHeight = 32;
constexpr int kIconSize = 16;
constexpr int kCloseSize = 14;

// A rectangle with its own radius per corner (top-left, top-right, bottom-right, bottom-left).
QPainterPath cornerPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    path.closeSubpath();
    return path;
}

// `fill` deepened (under a light text) or lightened (under a dark one) until `text` stands out
// from it by 6:1.
QColor fillUnder(const QColor& text, const QColor& fill)
{
    constexpr double kWithRoom = 6.0;
    const bool lightText = contrastRatio(text, Qt::white) < contrastRatio(text, Qt::black);
    QColor result = fill;
    for (int step = 0; step < 20 && contrastRatio(text, result) < kWithRoom; ++step)
        result = lightText ? result.darker(105) : result.lighter(105);
    return result;
}

// `icon` as it is drawn on a tab of colour `fill`: in its own colours where they stand out
// from the fill by 3:1 (a provider's logo), else recoloured in `ink`, the label's colour (a
// grey glyph on a tab of a similar shade).
QPixmap iconOn(const QIcon& icon, int size, qreal pixelRatio, const QColor& fill, const QColor& ink)
{
    constexpr double kGraphic = 3.0;
    QPixmap pixmap = icon.pixmap(QSize(size, size), pixelRatio);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            if (pixel.alpha() >= 128 && contrastRatio(pixel, fill) >= kGraphic)
                return pixmap;
        }
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), ink);
    return pixmap;
}

} // namespace

CustomTabItem::CustomTabItem(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    if (m_options.width < 0) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setFixedSize(m_options.width, kHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_options.label);
}

QSize CustomTabItem::sizeHint() const
{
    return m_options.width < 0 ? QSize(0, 0) : QSize(m_options.width, kHeight);
}

QRect CustomTabItem::closeButtonRect() const
{
    if (!m_options.closable)
        return {};
    return {width() - kCloseSize - 8, (height() - kCloseSize) / 2, kCloseSize, kCloseSize};
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(pos)) {
        if (m_options.closable && closeButtonRect().adjusted(-3, -3, 3, 3).contains(pos)) {
            if (m_options.onClose)
                m_options.onClose();
        } else if (m_options.onTap) {
            m_options.onTap();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CustomTabItem::paintEvent(QPaintEvent*)
{
    if (m_options.width < 0)
        return;
    const AppTheme& theme = AppTheme::current();
    const bool dark = theme.isDark();
    const QColor selected = dark ? theme.secondary : theme.primary;
    const QColor selectedText = dark ? theme.onSecondary : theme.onPrimary;
    const QColor unselectedText = dark ? theme.onPrimary : theme.onSecondary;
    // The small label of a tab loses some of its colour to smoothing; in the dark theme the
    // fill of the other tabs is deepened or lightened away from their text until the text
    // stands out by 6:1, so that the drawn label still reaches 4.5:1.
    const QColor unselected = dark ? fillUnder(unselectedText, theme.primary) : theme.secondary;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(cornerPath(box, 8, 8, 0, 0), selected);
    painter.fillPath(cornerPath(box, 8, 8, roundsBottomRight() ? 11 : 0, roundsBottomLeft() ? 11 : 0),
                     m_options.isSelected ? selected : unselected);
    // The theme's text colour on a tab's fill, deepened or lightened where it would not stand
    // out from that fill by 4.5:1 (white on a mid blue does not).
    const QColor ink = readableOn(m_options.isSelected ? selectedText : unselectedText,
                                  m_options.isSelected ? selected : unselected);
    if (showsSeparator()) {
        QColor line = ink;
        line.setAlpha(90);
        painter.fillRect(QRectF(0, 6, 1, height() - 12), line);
    }

    const bool hasIcon = !m_options.icon.isNull();
    const bool label = m_options.showLabel && !m_options.label.isEmpty();
    const int right = m_options.closable ? closeButtonRect().left() - 6 : width() - 10;
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    const QFontMetrics metrics(small);
    int contentWidth = (hasIcon ? kIconSize : 0) + (hasIcon && label ? 6 : 0);
    const int labelRoom = qMax(0, right - 10 - contentWidth);
    const QString text = label ? metrics.elidedText(m_options.label, Qt::ElideRight, labelRoom) : QString();
    contentWidth += label ? metrics.horizontalAdvance(text) : 0;
    int x = label ? 10 : qMax(4, (right - contentWidth) / 2);
    if (hasIcon) {
        // Fitted inside its square, centred.
        const QPixmap pixmap = iconOn(m_options.icon, kIconSize, devicePixelRatioF(),
                                      m_options.isSelected ? selected : unselected, ink);
        QRectF drawn(QPointF(0, 0), pixmap.deviceIndependentSize());
        drawn.moveCenter(QRectF(x, (height() - kIconSize) / 2, kIconSize, kIconSize).center());
        painter.drawPixmap(drawn, pixmap, QRectF(pixmap.rect()));
        x += kIconSize + (label ? 6 : 0);
    }
    if (label) {
        painter.setFont(small);
        painter.setPen(ink);
        painter.drawText(QRect(x, 0, labelRoom, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    if (m_options.closable) {
        const QRectF close = closeButtonRect().adjusted(3, 3, -3, -3);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(close.topLeft(), close.bottomRight());
        painter.drawLine(close.topRight(), close.bottomLeft());
    }
}
