/*
 * Builds context menu entries that carry their MenuAction as data, so that code handling a click
 * can get the action back from the QAction without looking at its translated title. The stored
 * number and the reading cast belong together and must be changed together.
 */
#include "explorer/explorermenu.h"

#include "explorer/explorerglyphs.h"

#include <QAction>
#include <QMenu>

namespace explorermenu {

QString objectNameFor(MenuAction action)
{
    switch (action) {
    case MenuAction::sync: return QStringLiteral("menu_sync");
    case MenuAction::mount: return QStringLiteral("menu_mount");
    case MenuAction::download: return QStringLiteral("menu_download");
    case MenuAction::upload: return QStringLiteral("menu_upload");
    case MenuAction::cut: return QStringLiteral("menu_cut");
    case MenuAction::copy: return QStringLiteral("menu_copy");
    case MenuAction::paste: return QStringLiteral("menu_paste");
    case MenuAction::deleteItem: return QStringLiteral("menu_delete");
    case MenuAction::rename: return QStringLiteral("menu_rename");
    case MenuAction::newFolder: return QStringLiteral("menu_newFolder");
    case MenuAction::openInExplorer: return QStringLiteral("menu_openInExplorer");
    case MenuAction::getSize: return QStringLiteral("menu_getSize");
    case MenuAction::publicLink: return QStringLiteral("menu_publicLink");
    case MenuAction::reload: return QStringLiteral("menu_reload");
    case MenuAction::info: return QStringLiteral("menu_info");
    }
    // Reached only by a value without a case above, such as a number cast to the enum; the name is
    // then empty.
    return {};
}

QAction* addEntry(QMenu* menu, MenuAction action, const QString& title)
{
    QAction* entry = menu->addAction(explorerglyphs::menuIcon(action), title);
    entry->setObjectName(objectNameFor(action));
    entry->setData(int(action));
    return entry;
}

std::optional<MenuAction> actionOf(const QAction* action)
{
    // Separators and entries added without data end here. Without the test their missing data
    // would read as 0 and pass for an action.
    if (!action || !action->data().isValid())
        return std::nullopt;
    return MenuAction(action->data().toInt());
}

QMenu* createMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("explorerContextMenu"));
    // The menu is gone after closing, so a caller that keeps a pointer to it needs a guarded one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace explorermenu
