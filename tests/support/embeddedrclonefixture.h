#pragma once

// What the tests of the embedded rclone share: a fresh preference file, encrypted store,
// folder with an rclone config and port range per test, managers that start from that range,
// and the processes they started, checked to have ended and to have logged no credential.
// Also the command line, environment and state of a process as /proc shows them.

#include "awaittask.h"
#include "freeports.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "rclone/api.h"
#include "rclone/httpclient.h"
#include "settings/securesharedpreferences.h"
#include "util/applog.h"
#include "util/global.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace embeddedtest {

inline ConnectionServices quietServices()
{
    ConnectionServices services;
    services.logUsageEvent = [](QString, UsageParameters) {};
    return services;
}

// The command line of a running process, one entry per argument.
inline QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& piece : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(piece));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Running and not a zombie.
inline bool isAlive(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

// The environment of a running process, one "NAME=value" entry each.
inline QStringList environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QByteArray& piece : file.readAll().split('\0')) {
        if (!piece.isEmpty())
            entries.append(QString::fromUtf8(piece));
    }
    return entries;
}

// A shell script `name` in `folder`, runnable by this user only.
inline QString writeScript(const QString& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace embeddedtest

// The members and steps of a test class of the embedded rclone: its init() calls setUp()
// and its cleanup() tearDown().
class EmbeddedRcloneFixture {
protected:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
    int m_base = 0;
    std::vector<std::unique_ptr<ConnectionController>> m_controllers;
    std::vector<std::unique_ptr<EmbeddedRcloneManager>> m_managers;
    QList<qint64> m_pids;

    ConnectionController* newController()
    {
        m_controllers.push_back(std::make_unique<ConnectionController>(*m_secure, 0, embeddedtest::quietServices()));
        return m_controllers.back().get();
    }

    EmbeddedRcloneManager* newManager(ConnectionController* controller, EmbeddedRcloneOptions options = {})
    {
        options.startingPort = m_base;
        options.applicationDir = m_dir->path();
        options.logUsageEvent = [](QString) {};
        m_managers.push_back(std::make_unique<EmbeddedRcloneManager>(controller, nullptr, options));
        return m_managers.back().get();
    }

    // Sends one remote-control call to the manager's server with its credential; the status.
    static int rc(EmbeddedRcloneManager* manager, const char* path, const QJsonObject& parameters)
    {
        return rcReply(manager, path, parameters).statusCode;
    }

    // Starts `path` as a job of the manager's server ("_async"); its job id, 0 when refused.
    static qint64 rcJob(EmbeddedRcloneManager* manager, const char* path, QJsonObject parameters)
    {
        parameters.insert(QStringLiteral("_async"), true);
        const HttpResponse response = rcReply(manager, path, parameters);
        return qint64(QJsonDocument::fromJson(response.body).object().value(QStringLiteral("jobid")).toDouble());
    }

    static HttpResponse rcReply(EmbeddedRcloneManager* manager, const char* path, const QJsonObject& parameters)
    {
        const QByteArray credential = (manager->rcUserName() + u':' + manager->rcPassword()).toUtf8().toBase64();
        HttpClient client(false, nullptr);
        const HttpResponse response = awaitTask(client.send(
            QByteArrayLiteral("POST"), QStringLiteral("http://127.0.0.1:%1/").arg(manager->port()) + QLatin1String(path),
            {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
             {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
            QJsonDocument(parameters).toJson(QJsonDocument::Compact), std::chrono::milliseconds(10000)));
        if (response.statusCode != 200)
            qWarning() << path << response.statusCode << response.body;
        return response;
    }

    RcloneStartResponse startDefault(EmbeddedRcloneManager* manager, const QString& flags = QStringLiteral("--s3-directory-markers"))
    {
        const RcloneStartResponse response = awaitTask(manager->start(m_config, flags, QString(), QString()));
        if (manager->processId() > 0)
            m_pids.append(manager->processId());
        return response;
    }

    void setUp()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_secure = std::make_unique<SecureSharedPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_config = m_dir->filePath(QStringLiteral("rclone.conf"));
        QFile config(m_config);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[left]\ntype = alias\nremote = /tmp\n");
        config.close();
        m_base = freshPortRange();
        Global::logger()->clear();
    }

    void tearDown()
    {
        QStringList credentials;
        for (const auto& manager : m_managers) {
            credentials << manager->rcPassword();
            awaitTask(manager->kill());
        }
        // Nothing this test started is left running, and no credential reached the log.
        for (qint64 pid : std::as_const(m_pids))
            QTRY_VERIFY2_WITH_TIMEOUT(!embeddedtest::isAlive(pid), qPrintable(QString::number(pid)), 10000);
        for (const QString& secret : std::as_const(credentials)) {
            if (secret.isEmpty())
                continue;
            for (const LogEntry& entry : Global::logger()->entries())
                QVERIFY2(!entry.message.contains(secret), qPrintable(entry.message));
            QVERIFY(!m_prefs->rawContent().contains(secret.toUtf8()));
        }
        m_managers.clear();
        m_controllers.clear();
        m_pids.clear();
        API::setConnectionSource({});
        m_secure.reset();
        m_dir.reset();
        m_prefs.reset();
    }
};
