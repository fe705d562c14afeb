#pragma once

#include "connections/rclonestartresponse.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class CommClient;
class CommServer;
class ConnectionController;
class EmbeddedRcloneManager;

// Keeps every window of the app on the one embedded rclone. The main window starts it,
// watches it and starts it again; each start gives it a fresh credential, which the main
// window stores with the embedded connection. The secondary windows (processes of their own)
// follow over the inter-window channel:
//
// - In the main window, each change of the embedded connection (a start on another port, a
//   restart from the settings, the restart after rclone ended, a self-update) is written to
//   the preference file, and every secondary window is told ("embedded_rclone_changed").
//   When the embedded rclone ends unasked, the main window's selection of it reads as not
//   reachable and every secondary window is told ("embedded_rclone_ended") to read it so
//   too, until the next start is followed. A secondary window's request
//   "restart_embedded_rclone" restarts it with the settings as stored and is answered with
//   the outcome; its request "embedded_rclone_server" is answered once the operation under
//   way on the server has ended, with whether one runs.
// - A secondary window never starts rclone: its manager follows the main window's. At its
//   start it asks "embedded_rclone_server" and then takes the stored embedded connection;
//   the notice makes it read the stored connection again and follow it; the settings'
//   restart asks the main window.
//
// The address and the credential never travel on the channel: each window reads them from
// where the main window stored them (the credential in the encrypted store).
class EmbeddedRcloneSharing : public QObject {
    Q_OBJECT
public:
    static inline const QString kChangedNotice = QStringLiteral("embedded_rclone_changed");
    static inline const QString kEndedNotice = QStringLiteral("embedded_rclone_ended");
    static inline const QString kRestartRequest = QStringLiteral("restart_embedded_rclone");
    static inline const QString kServerRequest = QStringLiteral("embedded_rclone_server");
    // A restart may stop jobs, end the server and start it again with fallbacks.
    static constexpr std::chrono::milliseconds kRestartTimeout{std::chrono::minutes(2)};

    // The main window's side.
    EmbeddedRcloneSharing(ConnectionController& connections, EmbeddedRcloneManager& embedded, CommServer& server,
                          QObject* parent = nullptr);
    // A secondary window's side.
    EmbeddedRcloneSharing(ConnectionController& connections, EmbeddedRcloneManager& embedded, CommClient& client,
                          QObject* parent = nullptr);

    // The outcome of a start as it travels on the channel, and back; none for a malformed text.
    static QString encodeResponse(const RcloneStartResponse& response);
    static std::optional<RcloneStartResponse> decodeResponse(const QString& payload);

private:
    QCoro::Task<void> restartFor(int client, QString token);
    QCoro::Task<void> serverFor(int client, QString token);

    ConnectionController& m_connections;
    EmbeddedRcloneManager& m_embedded;
    CommServer* m_server = nullptr;
};
