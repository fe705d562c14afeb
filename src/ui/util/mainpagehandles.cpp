/*
 * Keeps both values as function statics, so callers share and change one copy of each.
 */
#include "mainpagehandles.h"

#include "view/explorer/explorerpanelview.h"

std::array<QPointer<ExplorerPanelView>, 3>& explorerPanelKeys()
{
    static std::array<QPointer<ExplorerPanelView>, 3> keys;
    return keys;
}

int& explorerPanelCount()
{
    static int count = 1;
    return count;
}
