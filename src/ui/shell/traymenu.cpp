/*
 * Builds the tray's menu in two steps: the remotes and saved mounts become a list of entries with
 * ids, and that list becomes a QMenu whose actions carry the ids. setupTray must run first, since
 * it makes the fixed entries that each rebuild copies into the list. A click comes back as an id,
 * is looked up in the current list and is carried out by the entry's key once the app is unlocked.
 * The work runs in coroutines, so the tray, its entries or the mounts may change at each wait; a
 * QPointer to the tray tells whether it still exists.
 */
#include "shell/traymenu.h"

#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "context/corecontext.h"
#include "settings/applock.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <utility>
#include <exception>

namespace {

const QString kAppIcon = QStringLiteral(":/icons/nimbara.svg");
const QString kMountIcon = QStringLiteral(":/icons/remote_icons/local.svg");

// Searches depth first: an entry is tested before its submenu, and its submenu before the next
// entry. The result points into `items`, so it holds only while that list is unchanged; findItem
// and findItemByKey therefore hand out copies.
const TrayMenuItem* findIn(const QList<TrayMenuItem>& items, const std::function<bool(const TrayMenuItem&)>& match)
{
    for (const TrayMenuItem& item : items) {
        if (match(item))
            return &item;
        if (const TrayMenuItem* found = findIn(item.submenu, match))
            return found;
    }
    return nullptr;
}

} // namespace

TrayMenu::TrayMenu(ShellServices& services, CoreContext& core, const ShellWindows& windows, QObject* parent)
    : QObject(parent), m_services(services), m_core(core), m_windows(windows)
{
}

// The icon has no parent, so it is deleted here. This body runs before the members are destroyed,
// so the icon goes while the menu it refers to still exists.
TrayMenu::~TrayMenu()
{
    delete m_icon;
}

int TrayMenu::nextId()
{
    return ++m_lastId;
}

// Takes a new id at each call. The remotes and mounts thus get new ids at each rebuild, while the
// fixed entries keep theirs until the next setupTray.
TrayMenuItem TrayMenu::makeItem(const QString& key, const QString& label, TrayMenuItem::Type type)
{
    TrayMenuItem item;
    item.id = nextId();
    item.key = key;
    item.label = label;
    item.type = type;
    return item;
}

TrayMenuItem TrayMenu::separator()
{
    TrayMenuItem item;
    // Separators draw from the same id sequence, so ids in the menu have gaps where the separators
    // stand.
    item.id = nextId();
    item.type = TrayMenuItem::Type::separator;
    item.disabled = true;
    return item;
}

// The saved mounts, or none (logged after `failure`) when they could not be read.
QCoro::Task<std::optional<QList<Mount>>> TrayMenu::loadMounts(QString failure)
{
    try {
        auto load = m_services.configuredMounts();
        QList<Mount> mounts = co_await std::move(load);
        co_return std::optional<QList<Mount>>(std::move(mounts));
    } catch (const std::exception& e) {
        appLogError(failure + QString::fromUtf8(e.what()));
    }
    // Kept apart from an empty list: without saved mounts the menu is rebuilt with no mount
    // entries, but after a failure setTrayContextMenu leaves the present menu in place.
    co_return std::nullopt;
}

QCoro::Task<void> TrayMenu::setupTray(QWidget*)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The map is filled before setTrayContextMenu runs, which refuses an empty one. The names here
    // are not the entries' keys: "unmountAll" holds an entry whose key is
    // "mount-remote-unmount-all", and clicks are told apart by the key.
    m_trayMenuItems.clear();
    m_trayMenuItems.insert(QStringLiteral("show-window"), makeItem(kShowWindow, texts.showWindow()));
    m_trayMenuItems.insert(QStringLiteral("exit-app"), makeItem(kExitApp, texts.exit()));
    m_trayMenuItems.insert(QStringLiteral("unmountAll"), makeItem(kUnmountAll, texts.unmountAll()));
    m_trayMenuItems.insert(QStringLiteral("newMount"), makeItem(kNewMount, texts.newMount()));
    setTrayIcon();
    auto rebuild = setTrayContextMenu();
    co_await std::move(rebuild);
}

// May run again with each setupTray. The icon and its connections are made once, since connecting
// again would handle one click twice; the picture and tooltip are set each time.
void TrayMenu::setTrayIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon();
        m_icon->setObjectName(QStringLiteral("trayIcon"));
        // Either mouse button opens the menu; nothing comes to the front.
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) && m_menu)
                m_menu->popup(QCursor::pos());
        });
        // Only the payload of the last message shown is kept, so a click is reported for that one.
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, [this] {
            if (m_notifications && !m_pendingPayload.isEmpty())
                m_notifications->deliverFallbackClick(m_pendingPayload);
        });
    }
    m_iconId = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    m_icon->setIcon(QIcon(kAppIcon));
    m_icon->setToolTip(QStringLiteral("Nimbara"));
    m_icon->show();
}

QCoro::Task<void> TrayMenu::setTrayContextMenu()
{
    // The tray may be destroyed while the mounts load, so no member is used after the wait until
    // `self` has been checked.
    QPointer<TrayMenu> self(this);
    ShellServices& services = m_services;
    auto load = loadMounts(QStringLiteral("Error setting tray menu: "));
    const std::optional<QList<Mount>> mounts = co_await std::move(load);
    if (!mounts || !self)
        co_return;
    const QStringList remotes = services.remoteNames();

    QList<TrayMenuItem> items;
    // Without this test value() below would return default entries with id 0, no key and no label.
    if (m_trayMenuItems.isEmpty()) {
        appLogError(QStringLiteral("Error setting tray menu: the tray is not set up"));
        co_return;
    }
    items.append(m_trayMenuItems.value(QStringLiteral("show-window")));
    items.append(separator());

    // The two submenu entries have no key of their own, because only their children can be chosen.
    // A remote named "docs" gets the key "open-remote-docs", from which the click handler cuts the
    // name again.
    TrayMenuItem open = makeItem(QString(), QStringLiteral("Open"), TrayMenuItem::Type::submenu);
    for (const QString& name : remotes)
        open.submenu.append(makeItem(kOpenRemotePrefix + name, name));
    items.append(open);

    TrayMenuItem mount = makeItem(QString(), QStringLiteral("Mount"), TrayMenuItem::Type::submenu);
    for (const Mount& saved : *mounts) {
        const QString remoteName = saved.remoteName.value();
        const QString mountPoint = saved.mountPoint.value();
        // An entry needs the id for its key and the remote and mount point for its label, so a
        // mount lacking one of them is left out of the menu.
        if (remoteName.isEmpty() || mountPoint.isEmpty() || !saved.id.hasValue())
            continue;
        // A mount with id 7, remote "docs", path "a/b" and mount point "/mnt/d" gets the key
        // "mount-remote-7" and the label "docs:a/b (/mnt/d)".
        TrayMenuItem entry = makeItem(kMountPrefix + QString::number(saved.id.value()),
                                      remoteName + QStringLiteral(":") + saved.remotePath.value() + QStringLiteral(" (") +
                                          mountPoint + QStringLiteral(")"),
                                      TrayMenuItem::Type::checkbox);
        entry.iconPath = kMountIcon;
        // Mounted as the mount controller finds it: rclone's list and, on this machine, the kernel.
        entry.checked = saved.status.value() == QStringLiteral("mounted");
        mount.submenu.append(entry);
    }
    // Unmounting all is offered as soon as one saved mount is listed, whether or not it is
    // mounted; a new mount can be started in either case.
    if (!mount.submenu.isEmpty()) {
        mount.submenu.append(separator());
        mount.submenu.append(m_trayMenuItems.value(QStringLiteral("unmountAll")));
    }
    mount.submenu.append(m_trayMenuItems.value(QStringLiteral("newMount")));
    items.append(mount);

    items.append(separator());
    items.append(m_trayMenuItems.value(QStringLiteral("exit-app")));

    // No wait lies between here and the end, so the list that clicks are looked up in and the menu
    // on the icon change together.
    m_items = items;
    installMenu();
}

// Calls itself for submenus with the new menu as parent, so that deleting the outermost menu
// deletes the whole tree. The caller owns what is returned when `parent` is null.
QMenu* TrayMenu::buildMenu(const QList<TrayMenuItem>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const TrayMenuItem& item : items) {
        switch (item.type) {
        case TrayMenuItem::Type::separator:
            menu->addSeparator();
            break;
        case TrayMenuItem::Type::submenu: {
            QMenu* sub = buildMenu(item.submenu, menu);
            sub->setTitle(item.label);
            sub->setEnabled(!item.disabled);
            menu->addMenu(sub);
            break;
        }
        case TrayMenuItem::Type::normal:
        case TrayMenuItem::Type::checkbox: {
            QAction* action = menu->addAction(item.label);
            // The id and key are put on the action as well, so that an entry can be found from the
            // menu itself.
            action->setData(item.id);
            action->setObjectName(item.key);
            action->setEnabled(!item.disabled);
            // A menu drawn by the application's style shows an entry's icon in place of its
            // check mark: a check entry goes without, so that a mounted folder shows its mark.
            if (!item.iconPath.isEmpty() && item.type != TrayMenuItem::Type::checkbox)
                action->setIcon(QIcon(item.iconPath));
            if (item.type == TrayMenuItem::Type::checkbox) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            // The handler keeps the id, not the entry: `item` refers into a list that the next
            // rebuild replaces.
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] {
                runDetached(onTrayMenuItemClick(id), QStringLiteral("The tray menu's entry"));
            });
            break;
        }
        }
    }
    return menu;
}

// Builds a new menu from m_items without asking for the mounts again. That is enough after a click
// on a mount, where only the check marks drawn have to return to the stored state.
void TrayMenu::installMenu()
{
    try {
        std::unique_ptr<QMenu> menu(buildMenu(m_items, nullptr));
        menu->setObjectName(QStringLiteral("trayContextMenu"));
        if (m_icon)
            m_icon->setContextMenu(menu.get());
        // The previous menu goes only after the new one is in place.
        m_menu = std::move(menu);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Error setting tray menu: ") + QString::fromUtf8(e.what()));
        // The signal stands for a menu that was put in place, so it is left out after a failure.
        return;
    }
    Q_EMIT menuInstalled();
}

// Returns a copy that stays usable when the menu is rebuilt. An id from an earlier build of a
// remote or mount entry finds nothing.
std::optional<TrayMenuItem> TrayMenu::findItem(int id) const
{
    if (const TrayMenuItem* item = findIn(m_items, [id](const TrayMenuItem& candidate) { return candidate.id == id; }))
        return *item;
    return std::nullopt;
}

// An empty key matches the first separator or submenu heading, as those have none.
std::optional<TrayMenuItem> TrayMenu::findItemByKey(const QString& key) const
{
    if (const TrayMenuItem* item = findIn(m_items, [&key](const TrayMenuItem& candidate) { return candidate.key == key; }))
        return *item;
    return std::nullopt;
}

// The id is turned into a key before the first wait. The menu may be rebuilt with other ids while
// the unlock prompt is open, but the key still names the same remote or mount.
QCoro::Task<void> TrayMenu::onTrayMenuItemClick(int id)
{
    const std::optional<TrayMenuItem> item = findItem(id);
    if (!item || item->key.isEmpty())
        co_return;
    const QString key = item->key;
    ShellServices& services = m_services;
    // Every entry shows or changes something (a window, a tab, a mount, the quit question):
    // none runs before the locked app is unlocked.
    QPointer<TrayMenu> self(this);
    auto unlocking = m_core.appLock().unlock();
    const bool unlocked = co_await std::move(unlocking);
    if (!self || !unlocked)
        co_return;
    // The order of the tests matters: the keys for unmounting all and for a new mount begin with
    // kMountPrefix too. Were the prefix tested first, "mount-remote-unmount-all" would be taken
    // for a mount with the id "unmount-all".
    if (key == kShowWindow) {
        auto show = windowhelpers::showAllWindows(m_core.appLock(), m_core.commServer(), m_windows);
        co_await std::move(show);
    } else if (key == kExitApp) {
        auto quit = services.quitApp();
        co_await std::move(quit);
    } else if (key.startsWith(kOpenRemotePrefix)) {
        // The remote is opened before the window comes to the front.
        services.openRemote(key.mid(kOpenRemotePrefix.size()));
        auto show = windowhelpers::showMainWindow(m_core.appLock(), m_windows);
        co_await std::move(show);
    } else if (key == kUnmountAll) {
        auto unmount = services.unmountAll();
        co_await std::move(unmount);
    } else if (key == kNewMount) {
        auto show = windowhelpers::showMainWindow(m_core.appLock(), m_windows);
        co_await std::move(show);
        if (self)
            services.openMountDialog();
    } else if (key.startsWith(kMountPrefix)) {
        // A click toggles the entry's check mark; the menu shows the mount's state instead.
        // Installed after this click is handled: the clicked menu is still in use.
        QTimer::singleShot(0, this, [this] { installMenu(); });
        // Cutting the 13 characters of the prefix turns "mount-remote-7" into "7", the text
        // toggleMount compares ids with.
        auto toggle = toggleMount(key.mid(kMountPrefix.size()));
        co_await std::move(toggle);
    }
}

// Reads the mounts anew rather than trusting the check mark, which shows the state at the last
// rebuild. `id` is taken by value so that the coroutine has its own copy across the waits. A mount
// deleted in the meantime is not found, and nothing happens.
QCoro::Task<void> TrayMenu::toggleMount(QString id)
{
    ShellServices& services = m_services;
    auto load = loadMounts(QStringLiteral("Failed to read the saved mounts: "));
    const std::optional<QList<Mount>> mounts = co_await std::move(load);
    if (!mounts)
        co_return;
    const auto found = std::find_if(mounts->cbegin(), mounts->cend(), [&id](const Mount& saved) {
        return saved.id.hasValue() && QString::number(saved.id.value()) == id;
    });
    if (found == mounts->cend())
        co_return;
    const Mount saved = *found;
    if (saved.status.value() == QStringLiteral("mounted")) {
        auto unmount = services.unmount(saved);
        co_await std::move(unmount);
        co_return;
    }
    auto mount = services.mount(saved);
    const bool mounted = co_await std::move(mount);
    // The folder opens only after a mount that succeeded with the embedded connection.
    if (mounted && services.embeddedConnectionSelected())
        windowhelpers::openInFileManager(saved.mountPoint.value());
}

// Null only clears the stored pointer. The handler is kept by `notifications`, which may outlive
// this tray, so it holds a QPointer; false tells the caller that no message was shown, for example
// before the first setupTray has made the icon.
void TrayMenu::installNotificationFallback(DesktopNotifications* notifications)
{
    m_notifications = notifications;
    if (!notifications)
        return;
    QPointer<TrayMenu> self(this);
    notifications->setFallback([self](const QString& title, const QString& text, const QString& payload) {
        if (!self || !self->m_icon)
            return false;
        self->m_pendingPayload = payload;
        self->m_icon->showMessage(title, text, QIcon(kAppIcon));
        return true;
    });
}
