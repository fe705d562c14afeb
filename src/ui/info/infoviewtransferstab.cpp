/*
 * Wraps the transfers view in the themed frame.
 */
#include "info/infoviewtransferstab.h"

#include "shell/appcontext.h"

// Delegates to the private constructor because the new view is needed twice: as the content of the
// frame base and as m_view.
InfoViewTransfersTab::InfoViewTransfersTab(AppContext& context,
                                           std::function<InfoViewTransfersTabView::OpenRemotes()> openRemotes,
                                           QWidget* parent)
    : InfoViewTransfersTab(context.theme(), new InfoViewTransfersTabView(context, std::move(openRemotes)), parent)
{
}

InfoViewTransfersTab::InfoViewTransfersTab(ThemeNotifier& theme, InfoViewTransfersTabView* view, QWidget* parent)
    : InfoViewTabFrame(theme, view, parent), m_view(view)
{
    setObjectName(QStringLiteral("infoViewTransfersTab"));
}
