#pragma once

#include "remotes/remoteitem.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

// Where a reload of the remote registry stands.
enum class RemoteListState { initial, loading, success, error };

// The remotes configured in the rclone of the selected connection: one process-wide list,
// always what the last reload got from rclone (nothing is kept on disk). Views watch
// `changed`; every part that needs to know what a remote name stands for asks it.
class FetchRemoteList : public QObject {
    Q_OBJECT
public:
    using RemoteItemPtr = std::shared_ptr<RemoteItem>;

    // The core context owns the registry of the window process; tests make their own.
    explicit FetchRemoteList(QObject* parent = nullptr);

    // A copy of the current list in registry order; later reloads leave a copy alone. The
    // items are shared: their fsinfo arrives in the background after a reload.
    QList<RemoteItemPtr> remoteItemList() const { return m_items; }
    RemoteListState state() const { return m_state; }

    // Reloads the list from rclone: true when the reload ended in success. While another
    // reload runs it waits for it (looking every 100 ms) and then gives true without
    // reloading. The one entry point for a reload (connection change, remote changes, views).
    QCoro::Task<bool> fetchAllRemoteDetails();

    // Lookups; a name may end with one ":". Unknown names give null (false).
    RemoteItemPtr getRemoteItem(const QString& name) const;
    std::optional<QString> getRemoteType(const QString& name) const;
    RemoteItemPtr resolveRemoteItem(const QString& name) const;
    // The "remote" option of an alias remote as written; none for another kind or an unknown name.
    std::optional<QString> aliasTarget(const QString& name) const;
    bool isDropboxBusiness(const QString& name) const;

Q_SIGNALS:
    // The list or the state changed.
    void changed();

private:
    void setState(RemoteListState state);
    static RemoteItemPtr createRemoteItem(const QJsonObject& config);
    static bool isLocalTargetFs(const QString& fs, bool backslashDrive);

    QList<RemoteItemPtr> m_items;
    RemoteListState m_state = RemoteListState::initial;
};
