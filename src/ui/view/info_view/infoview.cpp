/*
 * Stores the maximized flag and the two callbacks handed in; the setters only keep the value,
 * calling no callback and changing no layout.
 */
#include "infoview.h"

InfoView::InfoView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoView"));
}

void InfoView::setOpenRemotes(std::function<void(const QString&, const QString&)> openRemotes)
{
    m_openRemotes = std::move(openRemotes);
}

void InfoView::setMaximized(bool maximized)
{
    m_isMaximized = maximized;
}

void InfoView::setOnToggleMaximized(std::function<void()> onToggleMaximized)
{
    m_onToggleMaximized = std::move(onToggleMaximized);
}
