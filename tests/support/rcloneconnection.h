#pragma once

#include "awaittask.h"
#include "rclone/api.h"
#include "rclone/httpclient.h"
#include "rclone/apicalllognotifier.h"
#include "rclone/apicalllog.h"
#include "connections/connectioninfo.h"
#include "rcloneserver.h"
#include "util/applog.h"
#include "util/global.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A connection to the server at `url` (a trailing "/" dropped) with these credentials.
inline ConnectionInfoPtr connectionTo(const QString& url, const QString& user = {}, const QString& password = {})
{
    ConnectionInfo::Fields fields;
    fields.remoteAddress = url.endsWith(u'/') ? url.chopped(1) : url;
    fields.userName = user;
    fields.password = password;
    return ConnectionInfo::create(fields);
}

// A connection record at `address` whose host reported the system `os` ("" before any
// answer), the embedded one when `internal`; for judging, never sent to.
inline ConnectionInfoPtr connectionRecord(const QString& address, const QString& os, bool internal = false)
{
    ConnectionInfo::Fields fields;
    fields.isInternal = internal;
    fields.remoteAddress = address;
    fields.os = os;
    return ConnectionInfo::create(fields);
}

// A connection to a test's rclone server, with its address and credentials.
inline ConnectionInfoPtr connectionTo(const RcloneServer& server)
{
    return connectionTo(server.url(), server.user(), server.password());
}

// One remote-control call to `server` with its credential, sent whatever connection is
// selected (test code only); the reply's object, empty unless rclone answered 200.
inline QJsonObject rcloneCall(const ConnectionInfoPtr& server, const QString& path, const QJsonObject& body)
{
    const QByteArray credential = (server->userName + u':' + server->password).toUtf8().toBase64();
    HttpClient client(false, nullptr);
    const HttpResponse response = awaitTask(client.send(
        QByteArrayLiteral("POST"), server->remoteAddress + u'/' + path,
        {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
         {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
        QJsonDocument(body).toJson(QJsonDocument::Compact), std::chrono::milliseconds(10000)));
    if (response.statusCode != 200)
        return {};
    return QJsonDocument::fromJson(response.body).object();
}

// Starts the binary's shared rclone server (once); false, with the reason as a warning, when
// it does not start.
inline bool startSharedRclone()
{
    QString error;
    if (RcloneServer::shared().start(&error))
        return true;
    qWarning("%s", qPrintable(error));
    return false;
}

// A connection to the binary's shared rclone server.
inline ConnectionInfoPtr rcloneConnection()
{
    return connectionTo(RcloneServer::shared());
}

// Before each test of requests sent to the shared rclone server (after the test's core
// context is built): the server reset, a fresh connection to it as the selected one, an
// empty call log (the one the requests write to) and application log.
inline ConnectionInfoPtr selectSharedRclone()
{
    RcloneServer::shared().reset();
    ConnectionInfoPtr connection = rcloneConnection();
    API::setConnectionSource([connection] { return connection; });
    if (APICallLogNotifier* log = API::callLog())
        log->clearLogs();
    Global::logger()->clear();
    return connection;
}

// After each such test: the server's output when the test failed, and a failure when the
// server's password reached the application log.
inline void checkNoPasswordLogged()
{
    RcloneServer::shared().printOutputIfFailed();
    for (const LogEntry& entry : Global::logger()->entries())
        QVERIFY2(!entry.message.contains(RcloneServer::shared().password()), qPrintable(entry.message));
}
