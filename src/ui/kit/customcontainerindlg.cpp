#include "kit/customcontainerindlg.h"

#include "kit/apptheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CustomContainerInDlg::CustomContainerInDlg(QWidget* child, std::optional<int> width, std::optional<int> height,
                                           QMargins padding, Decoration decoration, QWidget* parent)
    : QWidget(parent), m_child(child), m_decoration(std::move(decoration))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(child);
    // A given side is the box's size where its window has room, and the most it takes; on a
    // smaller screen it gives up room down to what its child needs.
    QSizePolicy policy = sizePolicy();
    if (width) {
        m_preferred.setWidth(*width);
        policy.setHorizontalPolicy(QSizePolicy::Maximum);
    }
    if (height) {
        m_preferred.setHeight(*height);
        policy.setVerticalPolicy(QSizePolicy::Maximum);
    }
    setSizePolicy(policy);
}

QSize CustomContainerInDlg::sizeHint() const
{
    const QSize content = QWidget::sizeHint();
    return QSize(m_preferred.width() >= 0 ? m_preferred.width() : content.width(),
                 m_preferred.height() >= 0 ? m_preferred.height() : content.height());
}

void CustomContainerInDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_decoration) {
        m_decoration(painter, rect());
        return;
    }
    const AppTheme& theme = AppTheme::current();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, theme.surfaceBright.isValid() ? theme.surfaceBright : theme.surface);
}
