/*
 * Creates the view first and hands it to the private constructor, because the frame base needs the
 * content widget before m_view can be set.
 */
#include "infoviewtransferstab.h"

InfoViewTransfersTab::InfoViewTransfersTab(std::function<InfoViewTransfersTabView::OpenRemotes()> openRemotes,
                                           QWidget* parent)
    : InfoViewTransfersTab(new InfoViewTransfersTabView(std::move(openRemotes)), parent)
{
}

InfoViewTransfersTab::InfoViewTransfersTab(InfoViewTransfersTabView* view, QWidget* parent)
    : InfoViewTabFrame(view, parent), m_view(view)
{
    setObjectName(QStringLiteral("infoViewTransfersTab"));
}
