#pragma once

#include "explorer/menuaction.h"

#include <QString>

#include <optional>

class QAction;
class QMenu;
class QWidget;

// The context menus of the file table and the folder tree. Entries are told apart by the
// MenuAction they carry (and their object name), never by their titles.
namespace explorermenu {

// "menu_sync", "menu_download", "menu_delete", ...
QString objectNameFor(MenuAction action);
// Appends an entry with its glyph, object name and action.
QAction* addEntry(QMenu* menu, MenuAction action, const QString& title);
std::optional<MenuAction> actionOf(const QAction* action);
// A context menu that deletes itself when closed.
QMenu* createMenu(QWidget* parent);

} // namespace explorermenu
