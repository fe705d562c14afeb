#pragma once

#include "info/infoviewtabframe.h"
#include "info/infoviewtransferstabview.h"

// The Transferring tab of the information panel: the transfers table in its box.
class InfoViewTransfersTab : public InfoViewTabFrame {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Transferring";

    InfoViewTransfersTab(AppContext& context, std::function<InfoViewTransfersTabView::OpenRemotes()> openRemotes,
                         QWidget* parent = nullptr);

    InfoViewTransfersTabView* view() const { return m_view; }

private:
    InfoViewTransfersTab(ThemeNotifier& theme, InfoViewTransfersTabView* view, QWidget* parent);

    InfoViewTransfersTabView* m_view;
};
