#include "settings/titledbordercontainer.h"

#include "kit/apptheme.h"
#include "settings/settingsstyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>

namespace {
constexpr int kTitleTop = 10;
}

TitledBorderContainer::TitledBorderContainer(QWidget* parent)
    : QWidget(parent)
    , m_box(new QWidget(this))
    , m_title(new QLabel(this))
    , m_caption(settingsstyle::caption(this))
    , m_body(new QVBoxLayout(m_box))
{
    m_title->setObjectName(QStringLiteral("titledBorderTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPointSize(16);
    font.setWeight(QFont::Medium);
    m_title->setFont(font);
    m_title->setAutoFillBackground(false);
    m_body->setContentsMargins(12, 8, 12, 12);
    m_body->setSpacing(8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_titleSpace = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(m_titleSpace);
    layout->addWidget(m_box);
    layout->addWidget(m_caption);
    m_caption->hide();
    fitTitle();
}

void TitledBorderContainer::fitTitle()
{
    // The border runs through the middle of the title, and the first row starts below the
    // title's foot: a script with taller glyphs (Japanese, Korean, Chinese) gets more room.
    const int height = m_title->sizeHint().height();
    const int space = height / 2 + kTitleTop;
    m_titleSpace->changeSize(0, space, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The box follows the space directly (a layout puts no spacing beside a spacer): its rows
    // start 4 px below the title's foot.
    const int titleFoot = kTitleTop - 4 + height;
    m_body->setContentsMargins(12, qMax(8, titleFoot + 4 - space), 12, 12);
    if (layout())
        layout()->invalidate();
}

void TitledBorderContainer::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->adjustSize();
    m_title->move(16, kTitleTop - 4);
    m_title->raise();
    fitTitle();
    update();
}

void TitledBorderContainer::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString TitledBorderContainer::title() const
{
    return m_title->text();
}

void TitledBorderContainer::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The top border runs through the middle of the title.
    const QRect box = m_box->geometry().adjusted(0, -4, 0, 0);
    painter.setPen(QPen(QColor(0x61, 0x61, 0x61), 1));
    painter.setBrush(theme.surfaceContainer);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The title sits on the border over the same fill.
    painter.fillRect(m_title->geometry().adjusted(-4, 0, 4, 0), theme.surfaceContainer);
}
