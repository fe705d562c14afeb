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
    if (width)
        setFixedWidth(*width);
    if (height)
        setFixedHeight(*height);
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
