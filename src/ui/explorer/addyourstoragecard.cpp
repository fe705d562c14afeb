/*
 * Draws a fixed-size card that runs a callback when clicked. A child label holds the text, while
 * paintEvent() draws the background and the picture. Background and text colour both rest on
 * cardColour(), which depends on the theme and the hover state, so applyTheme() has to run when
 * either changes.
 */
#include "explorer/addyourstoragecard.h"

#include "kit/apptheme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

AddYourStorageCard::AddYourStorageCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("addYourStorageCard"));
    setFixedSize(240, 220);
    setCursor(Qt::PointingHandCursor);
    // Without this attribute Qt sends no hover events, and event() could not recolour the card.
    setAttribute(Qt::WA_Hover);
    m_text = new QLabel(QStringLiteral("Add Your Storage"), this);
    m_text->setObjectName(QStringLiteral("addYourStorageText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setGeometry(0, 160, width(), 40);
    // Lets clicks on the text reach the card beneath, so the whole area responds.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = m_text->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    m_text->setFont(bold);
    applyTheme();
}

bool AddYourStorageCard::event(QEvent* event)
{
    // applyTheme() changes the label's palette, not the card's, so handling PaletteChange here
    // does not set off another one.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::PaletteChange:
        applyTheme();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void AddYourStorageCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must lie within the card: pressing, sliding off and letting go does nothing. An
    // empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void AddYourStorageCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColour());
    painter.drawRoundedRect(rect(), 10, 10);
    // A cloud with a plus: the storage to add.
    const QRectF art(40, 30, 160, 110);
    painter.setBrush(QColor(0xBD, 0xBD, 0xBD));
    painter.drawEllipse(QRectF(art.left() + 10, art.top() + 40, 70, 60));
    painter.drawEllipse(QRectF(art.left() + 45, art.top() + 15, 80, 80));
    painter.drawEllipse(QRectF(art.left() + 95, art.top() + 45, 60, 55));
    painter.drawRect(QRectF(art.left() + 40, art.top() + 70, 90, 30));
    painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    // Works out to (125, 95), so the horizontal stroke runs from x 107 to 143.
    const QPointF centre(art.left() + 85, art.top() + 65);
    painter.drawLine(centre + QPointF(-18, 0), centre + QPointF(18, 0));
    painter.drawLine(centre + QPointF(0, -18), centre + QPointF(0, 18));
}

QColor AddYourStorageCard::cardColour() const
{
    const bool hovered = underMouse();
    if (AppTheme::current().isDark())
        return hovered ? QColor(0x61, 0x61, 0x61) : QColor(0x42, 0x42, 0x42);
    return hovered ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xFA, 0xFA, 0xFA);
}

void AddYourStorageCard::applyTheme()
{
    QPalette palette = m_text->palette();
    // Worked out anew each time, because the background it must stand out from changes on hover.
    palette.setColor(QPalette::WindowText, readableOn(QColor(Qt::gray), cardColour()));
    m_text->setPalette(palette);
    update();
}
