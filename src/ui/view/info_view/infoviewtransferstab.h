#pragma once

#include "infoviewtabframe.h"
#include "infoviewtransferstabview.h"

// The Transferring tab of the information panel: the transfers table in its box.
class InfoViewTransfersTab : public InfoViewTabFrame {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Transferring";

    explicit InfoViewTransfersTab(std::function<InfoViewTransfersTabView::OpenRemotes()> openRemotes,
                                  QWidget* parent = nullptr);

    InfoViewTransfersTabView* view() const { return m_view; }

private:
    InfoViewTransfersTab(InfoViewTransfersTabView* view, QWidget* parent);

    InfoViewTransfersTabView* m_view;
};
