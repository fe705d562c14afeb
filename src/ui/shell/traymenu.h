#pragma once

#include "shell/traymenuitem.h"

#include "db/mount.h"
#include "platform/desktopnotifications.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QMenu;
class QSystemTrayIcon;
class CoreContext;
class QWidget;
class ShellWindows;
struct ShellServices;

// The main window's tray icon and its context menu: show the windows, open a remote, mount
// and unmount the saved mounts, start a new mount, quit. The menu is kept as a list of
// keyed entries (items()) and installed on the icon as a QMenu built from it; a chosen entry
// is carried out by its key.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    static inline const QString kShowWindow = QStringLiteral("show-window");
    static inline const QString kExitApp = QStringLiteral("exit-app");
    static inline const QString kUnmountAll = QStringLiteral("mount-remote-unmount-all");
    static inline const QString kNewMount = QStringLiteral("mount-remote-new-mount");
    static inline const QString kOpenRemotePrefix = QStringLiteral("open-remote-");
    static inline const QString kMountPrefix = QStringLiteral("mount-remote-");

    // The tray of the window process; `services` gives the remotes and mounts it lists and
    // carries out its entries, `core` the window process's lock and inter-window server.
    TrayMenu(ShellServices& services, CoreContext& core, const ShellWindows& windows, QObject* parent = nullptr);
    ~TrayMenu() override;

    // Puts the four fixed entries (fresh ids, labels in the current language) into
    // trayMenuItems(), sets the icon and rebuilds the menu. `context` is the view whose
    // texts are used (the current language in every case).
    QCoro::Task<void> setupTray(QWidget* context = nullptr);
    // Rebuilds the menu from the remotes and the saved mounts and installs it.
    QCoro::Task<void> setTrayContextMenu();

    // The fixed entries by name: "show-window", "exit-app", "unmountAll", "newMount".
    const QMap<QString, TrayMenuItem>& trayMenuItems() const { return m_trayMenuItems; }
    // The menu as last built.
    const QList<TrayMenuItem>& items() const { return m_items; }
    // The entry with `id`, submenus included.
    std::optional<TrayMenuItem> findItem(int id) const;
    std::optional<TrayMenuItem> findItemByKey(const QString& key) const;

    // Carries out the entry with `id` by its key; nothing for an unknown id.
    QCoro::Task<void> onTrayMenuItemClick(int id);

    // None before the first setupTray.
    QSystemTrayIcon* trayIcon() const { return m_icon; }
    QMenu* contextMenu() const { return m_menu.get(); }

    // Shows notifications as the tray icon's message where no notification service runs, and
    // reports a click on that message as a click on the notification.
    void installNotificationFallback(DesktopNotifications* notifications);

    // The next id of this tray's id sequence (1, 2, ...).
    int nextId();

Q_SIGNALS:
    // After each installation of the menu.
    void menuInstalled();

private:
    void installMenu();
    QMenu* buildMenu(const QList<TrayMenuItem>& items, QWidget* parent);
    void setTrayIcon();
    QCoro::Task<void> toggleMount(QString id);
    QCoro::Task<std::optional<QList<Mount>>> loadMounts(QString failure);
    TrayMenuItem makeItem(const QString& key, const QString& label, TrayMenuItem::Type type = TrayMenuItem::Type::normal);
    TrayMenuItem separator();

    ShellServices& m_services;
    CoreContext& m_core;
    const ShellWindows& m_windows;
    int m_lastId = 0;
    QMap<QString, TrayMenuItem> m_trayMenuItems;
    QList<TrayMenuItem> m_items;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QPointer<DesktopNotifications> m_notifications;
    QString m_pendingPayload;
    QString m_iconId;
};
