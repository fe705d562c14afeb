/*
 * Turns changes of the embedded connection and the end of its server into notices for the other
 * windows, and carries their requests back to the window that runs it. Which constructor is used
 * decides the side: with a server, the object listens to its own controller and manager and
 * answers requests; with a client, it reacts to notices and gives the manager a link that asks the
 * main window. A request runs as a detached coroutine on the main side, and its outcome comes back
 * as an encoded text that the asking side decodes.
 */
#include "connections/embeddedrclonesharing.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "l10n/applocalizations.h"
#include "settings/preferences.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace {

// A secondary window's request about the embedded rclone (`kind`): the main window, which
// runs it, answers with the outcome. At the window's start (`duringStart`) its channel may
// still be connecting: that is waited for, a little.
QCoro::Task<RcloneStartResponse> askMainWindow(QPointer<CommClient> channel, QString kind, bool duringStart)
{
    // Every way of getting no usable answer ends in this same failed response; details go to the
    // log only.
    const auto notAnswered = [] {
        return RcloneStartResponse{false, AppLocalizations::of().mainWindowDidNotAnswer()};
    };
    if (duringStart && channel && !channel->isConnected()) {
        // The result of the wait is not looked at: after a time-out the request is still tried,
        // and its failure is handled below.
        auto connecting = qCoro(channel.data(), &CommClient::connected, CommClient::kConnectTimeout);
        co_await std::move(connecting);
    }
    // Checked after the wait, since the client may have been destroyed during it.
    if (!channel)
        co_return notAnswered();
    // Both kinds get the long restart time-out, because the question about the server may have to
    // wait for a restart under way.
    auto asking = channel->request(kind, QString(), EmbeddedRcloneSharing::kRestartTimeout);
    const CommReply reply = co_await std::move(asking);
    if (!reply.ok()) {
        appLogError(QStringLiteral("The main window did not answer about the embedded rclone (") + kind
                    + QStringLiteral("): ") + reply.error());
        co_return notAnswered();
    }
    // A decoded answer is passed on even if it reports a failed start, so the user sees the main
    // window's own message.
    if (const std::optional<RcloneStartResponse> response = EmbeddedRcloneSharing::decodeResponse(reply.message()))
        co_return *response;
    appLogError(QStringLiteral("The main window gave an unreadable answer about the embedded rclone (") + kind
                + u')');
    co_return notAnswered();
}

} // namespace

EmbeddedRcloneSharing::EmbeddedRcloneSharing(ConnectionController& connections, EmbeddedRcloneManager& embedded,
                                             CommServer& server, QObject* parent)
    : QObject(parent), m_connections(connections), m_embedded(embedded), m_server(&server)
{
    // The write comes before the notice, since a window told earlier could read the old
    // connection. A failed write is logged and the notice still goes out.
    connect(&connections, &ConnectionController::internalConnectionChanged, this, [this] {
        // The other windows read what is in the file.
        if (!Preferences::sync())
            appLogError(QStringLiteral("The embedded connection could not be written for the other windows"));
        m_server->broadcastNotice(kChangedNotice);
    });
    connect(&embedded, &EmbeddedRcloneManager::exitedUnexpectedly, this, [this] {
        m_connections.reportEmbeddedServerEnded();
        m_server->broadcastNotice(kEndedNotice);
    });
    connect(&server, &CommServer::requestReceived, this,
            [this](int client, const QString& token, const QString& kind, const QString&) {
                // The slot cannot wait for a restart, so the work runs detached; client and token
                // go along to address the reply. Other kinds are ignored here.
                if (kind == kRestartRequest)
                    runDetached(restartFor(client, token), QStringLiteral("Restarting the embedded rclone for a window"));
                else if (kind == kServerRequest)
                    runDetached(serverFor(client, token), QStringLiteral("Telling a window of the embedded rclone"));
            });
}

EmbeddedRcloneSharing::EmbeddedRcloneSharing(ConnectionController& connections, EmbeddedRcloneManager& embedded,
                                             CommClient& client, QObject* parent)
    : QObject(parent), m_connections(connections), m_embedded(embedded)
{
    connect(&client, &CommClient::noticeReceived, this, [this](const QString& kind, const QString&) {
        if (kind == kChangedNotice)
            m_connections.followStoredInternalConnection();
        else if (kind == kEndedNotice)
            m_connections.reportEmbeddedServerEnded();
    });
    // The manager keeps the two functions below, which may outlive the client, so they hold a
    // guarded pointer and nothing of this object.
    const QPointer<CommClient> channel(&client);
    EmbeddedRcloneManager::MainWindowLink link;
    // Only the question asked at the window's start waits for a channel that is still connecting;
    // a restart request is sent at once.
    link.restart = [channel] { return askMainWindow(channel, kRestartRequest, false); };
    link.settledServer = [channel] { return askMainWindow(channel, kServerRequest, true); };
    embedded.setMainWindowLink(std::move(link));
}

QCoro::Task<void> EmbeddedRcloneSharing::restartFor(int client, QString token)
{
    // Guards the reply: self must be tested before m_server, which is a member and gone with the
    // object.
    QPointer<EmbeddedRcloneSharing> self(this);
    appLogInfo(QStringLiteral("A window asks for a restart of the embedded rclone"));
    auto restarting = m_embedded.restartWithStoredSettings();
    const RcloneStartResponse response = co_await std::move(restarting);
    if (self && m_server)
        m_server->reply(client, token, encodeResponse(response));
}

// Unlike restartFor, this asks for no restart; it waits for the manager's settledServer and passes
// on what that reports.
QCoro::Task<void> EmbeddedRcloneSharing::serverFor(int client, QString token)
{
    QPointer<EmbeddedRcloneSharing> self(this);
    auto settling = m_embedded.settledServer();
    const RcloneStartResponse response = co_await std::move(settling);
    if (self && m_server)
        m_server->reply(client, token, encodeResponse(response));
}

QString EmbeddedRcloneSharing::encodeResponse(const RcloneStartResponse& response)
{
    QJsonObject object;
    object.insert(QStringLiteral("success"), response.success);
    object.insert(QStringLiteral("message"), response.message);
    // Base64 keeps the text plain ASCII whatever the message holds, such as line breaks or
    // accents. For success with the message "ok", the JSON is 31 bytes and the result 44
    // characters.
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

std::optional<RcloneStartResponse> EmbeddedRcloneSharing::decodeResponse(const QString& payload)
{
    // Strict decoding: a character outside the alphabet rejects the whole text instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Types are checked first because toBool and toString fall back to false and an empty text,
    // which would make a malformed answer look like a failed start without a message.
    if (!object.value(QStringLiteral("success")).isBool() || !object.value(QStringLiteral("message")).isString())
        return std::nullopt;
    return RcloneStartResponse{object.value(QStringLiteral("success")).toBool(),
                               object.value(QStringLiteral("message")).toString()};
}
