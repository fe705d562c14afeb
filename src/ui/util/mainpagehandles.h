#pragma once

#include <QPointer>

#include <array>

class ExplorerPanelView;

// The main page's handles of its explorer panels, by panel index (0 the left panel, 1 the
// right one, 2 given to no panel). An entry whose panel is not shown is empty.
std::array<QPointer<ExplorerPanelView>, 3>& explorerPanelKeys();
// How many explorer panels the main page shows (1 or 2); code that walks the panels stops at it.
int& explorerPanelCount();
