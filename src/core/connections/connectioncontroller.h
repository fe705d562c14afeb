#pragma once

#include "connections/connectionservices.h"
#include "util/statenotifier.h"
#include "connections/connectioninfo.h"
#include "rclone/serverreach.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class SecureSharedPreferences;

// The single owner of the connection records of a window process: the user's connections,
// the embedded rclone's connection and the selected connection, which every remote-control
// request is sent to. Records are stored in the preference store under "connections",
// "internalConnection" and Global::selectedConnectionKey(windowId) as JSON with an empty "password";
// each password lives in the encrypted-value store under "connectionPassword." followed by
// the display name.
//
// Watchers are told through `changed` when nothing is selected any more and after each
// selection whose remote registry reload completed.
//
// Every window process keeps a controller of its own over the one preference store; the
// main window starts the embedded rclone and stores its record, and the other windows follow
// what it stored (followStoredInternalConnection): a secondary window's controller never
// writes the embedded record or its password, nor does that of a main window that follows
// another's embedded rclone (followStoredRecord).
class ConnectionController : public StateNotifierBase {
    Q_OBJECT
public:
    static inline const QString kConnectionsKey = QStringLiteral("connections");
    static inline const QString kInternalConnectionKey = QStringLiteral("internalConnection");
    static inline const QString kPasswordPrefix = QStringLiteral("connectionPassword.");
    // The embedded rclone being started: its user name in the preference store, its password
    // in the encrypted store.
    static inline const QString kPendingInternalKey = QStringLiteral("internalConnectionPending");
    static inline const QString kPendingInternalPasswordName = QStringLiteral("internalConnectionPendingPassword");

    // `securePreferences` keeps the passwords; `windowId` is the window whose selection this is.
    ConnectionController(SecureSharedPreferences& securePreferences, int windowId, ConnectionServices services = {},
                         QObject* parent = nullptr);
    ~ConnectionController() override;

    // Replaces the services; empty members take their defaults.
    void setServices(ConnectionServices services);
    // This main window follows the embedded record that another main process writes (the one
    // holding the configuration's lock), as a secondary window does.
    void followStoredRecord() { m_followsStoredRecord = true; }
    // Makes this instance the connection every remote-control request reads, and the one
    // told whether its server was reached.
    void installAsConnectionSource();

    // Loads the stored connections, internal connection and selection, and re-selects. A
    // stored selection of the embedded connection waits for setInternalConnection. Nothing
    // is sent to the stored embedded address. A stored text that cannot be read is left out
    // with a log line.
    QCoro::Task<void> init();

    const QList<ConnectionInfoPtr>& connections() const { return m_connections; }
    ConnectionInfoPtr internalConnection() const { return m_internalConnection; }
    ConnectionInfoPtr selectedConnection() const { return m_selectedConnection; }
    // Selects `connection` (none clears the selection). Returns at once: the probe, the
    // stored selection and the reloads run afterwards.
    void setSelectedConnection(ConnectionInfoPtr connection);
    // Whether the last request to the selected connection found no server (refused, dropped,
    // unknown host), or a server that refused its credential (status 401); the next other
    // answer clears it, and so does a new selection.
    bool selectionUnreachable() const { return m_selectionReach == ServerReach::unreachable; }
    bool selectionRefused() const { return m_selectionReach == ServerReach::credentialRefused; }
    // Why the selection is unreachable when the request was refused for its listener (whose
    // it is); empty otherwise.
    QString selectionUnreachableReason() const { return selectionUnreachable() ? m_selectionReason : QString(); }
    // Whether the window is connected to the selected connection: the probe of this selection
    // has answered with rclone's version, and nothing since found its server gone or refusing.
    // A new selection is not connected until its own probe has answered.
    bool selectionConnected() const;
    // Whether the probe of the selected connection is still under way.
    bool selectionProbing() const { return m_selectedConnection && m_selectionProbing; }
    // A refused credential of the selected embedded connection makes the window follow the
    // stored embedded connection, which another window may have changed. `reason`: why an
    // unreachable server was not asked (HttpResponse::listenerRefused). `sent`: the request's
    // place in the order of sending (API::requestsSent). A request that finds the server gone
    // says so at once; an answer to a request sent before that one, read only after it (a
    // long reply still being read when the server went), changes nothing.
    void reportReachability(const ConnectionInfoPtr& connection, ServerReach reach, const QString& reason, quint64 sent);
    // The embedded rclone has ended (in this window's process or in the main window's): while
    // its connection is selected, the selection is unreachable until the next selection (its
    // start again selects it anew). A reply the ended server gave before it ended, read only
    // now, does not make it reachable again.
    void reportEmbeddedServerEnded();

    QCoro::Task<void> setInternalConnection(ConnectionInfoPtr connection);
    bool _shouldUpdateSelectedConnection() const;
    // Probes a copy of the internal connection, stores it and re-selects it when it was
    // selected (after an rclone self-update).
    QCoro::Task<void> updateInternalConnectionInfo();
    // Reads the embedded connection as stored now (the preference store is read again from
    // its file) and, when its address or credential differ from this window's, takes it as
    // the embedded connection and re-selects it when the embedded connection was selected. It
    // is not stored again. True when it was taken; false when nothing changed or the stored
    // text cannot be read.
    bool followStoredInternalConnection();
    // The embedded connection as stored now (the store is read again from its file); none
    // when none is stored or its text cannot be read.
    ConnectionInfoPtr storedInternalConnection() const;

    // The credential of an embedded rclone being started, recorded before its process is
    // launched and written to the file at once, so that a start after this process ended at
    // any moment before the embedded record names that server (a kill between the launch and
    // the record) still knows which processes are its own. Storing the embedded record with
    // that credential clears it. Only the writer of the embedded record records it; false
    // when it was not recorded.
    struct PendingServer {
        QString userName;
        QString password;
    };
    bool recordPendingServer(const QString& userName, const QString& password);
    // The one recorded; none when there is none or its password cannot be read.
    std::optional<PendingServer> pendingServer() const;
    void clearPendingServer();

    QCoro::Task<void> addConnection(ConnectionInfoPtr connection);
    QCoro::Task<void> saveConnections();
    // Deletes the connection's saved jobs and stored password. A database failure is thrown.
    QCoro::Task<void> removeConnection(ConnectionInfoPtr connection);
    // Moves the saved jobs to the new name and replaces the entry. A database failure is thrown.
    QCoro::Task<void> editConnection(ConnectionInfoPtr oldConnection, ConnectionInfoPtr newConnection);

    // The key saved mounts carry: "N/A" without a selection, embeddedConnectionKey() for the
    // embedded connection, else "<remoteAddress>_(<os>)".
    QString selectedConnectionInfo() const;
    // The embedded connection's key, the same whatever port its server runs on.
    static QString embeddedConnectionKey();
    // Whether `key` names the embedded connection: its key, or the loopback address it was
    // saved under before, when no user connection has that address.
    bool isEmbeddedConnectionKey(const QString& key) const;
    // Whether `connection`'s rclone runs on this machine, so that paths, links and mounts of
    // this machine are its own: the embedded rclone; or a server whose address, read as
    // requests read it ("http" or "https" and a host), names a loopback host (127.0.0.0/8, ::1,
    // "localhost") and whose host has not reported another system than this machine's. A
    // loopback port can lead elsewhere (a tunnel, a container, another system's rclone beside
    // this one), and a host that says it runs another system is not this machine; one that
    // has not answered yet is judged by its address. Every check of "this machine" asks here.
    // False for none.
    static bool runsOnThisMachine(const ConnectionInfoPtr& connection);
    // The same for the connection a saved mount's key names (see selectedConnectionInfo).
    bool runsOnThisMachine(const QString& connectionKey) const;
    // The user's connection that a saved mount's key names (the first of them); none for the
    // embedded connection's key and for a key no connection has.
    ConnectionInfoPtr userConnectionWithKey(const QString& connectionKey) const;
    // The first of the user's connections whose rclone is reached at `address`; none when no
    // saved connection has it.
    ConnectionInfoPtr userConnectionAt(const QString& address) const;
    // Whether two addresses name one rclone server as connections write them (blanks around,
    // a closing "/" and case aside).
    static bool sameAddress(const QString& one, const QString& other);
    // This machine's system as a connection's host reports its own ("linux", "macos", "windows").
    static QString thisMachineOs();
    bool isWindows() const { return selectedOsIs(QStringLiteral("windows")); }
    bool isMacOS() const { return selectedOsIs(QStringLiteral("macos")); }
    bool isLinux() const { return selectedOsIs(QStringLiteral("linux")); }
    bool isIOS() const { return selectedOsIs(QStringLiteral("ios")); }
    bool isAndroid() const { return selectedOsIs(QStringLiteral("android")); }

    // The JSON text stored for a record: its JSON form with "password" empty. The password
    // goes into the encrypted-value store.
    QString saveRecord(const ConnectionInfoPtr& connection) const;
    // A stored text with any password inside it emptied, for log lines.
    static QString redacted(const QString& storedText);

Q_SIGNALS:
    // The probe of the selected connection has ended; its `connected` flag tells how.
    void selectionProbed();
    // selectionUnreachable() or selectionRefused() changed.
    void reachabilityChanged();
    // The embedded connection now names another server or credential (a start, a restart, a
    // server followed from the store).
    void internalConnectionChanged();

private:
    struct Loaded {
        ConnectionInfoPtr record;
        bool oldForm = false;
    };
    // The record of a stored text; none when the text is not a readable record.
    std::optional<Loaded> loadRecord(const QString& text, const QString& key) const;
    QString selectionKey() const;

    bool selectedOsIs(const QString& os) const;
    // The key saved mounts carry for a user's connection: "<remoteAddress>_(<os>)".
    static QString userConnectionKey(const ConnectionInfo& connection);
    // Only the main window writes the embedded connection's record.
    bool ownsInternalRecord() const;
    void storeInternalConnection();
    QCoro::Task<void> probeSelection(ConnectionInfoPtr connection);
    QCoro::Task<void> reloadAfterSelection(ConnectionInfoPtr connection);

    SecureSharedPreferences& m_securePreferences;
    int m_windowId;
    ConnectionServices m_services;
    QList<ConnectionInfoPtr> m_connections;
    ConnectionInfoPtr m_selectedConnection;
    ConnectionInfoPtr m_internalConnection;
    // The embedded connection of this run has been registered (its server is ours).
    bool m_internalRegistered = false;
    bool m_followsStoredRecord = false;
    // What the requests to the selected connection found, from the latest; none before any
    // answered or failed.
    std::optional<ServerReach> m_selectionReach;
    // The place in the order of sending of the latest request that found the server gone.
    quint64 m_selectionGoneSent = 0;
    QString m_selectionReason;
    bool m_selectionProbing = false;
    // The selection is the embedded rclone that has ended.
    bool m_selectionEnded = false;
};

