// The mount operations against the real rclone through FUSE: mounting a saved mount, reading
// through it, its status after each change, the statuses of two connections' rows in a real
// database, the request body a record gives, and the options cache.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "sharedrclonecore.h"
#include "stubhttpserver.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/mount.h"
#include "l10n/applocalizations.h"
#include "mounts/mountcontroller.h"
#include "platform/fusemounts.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "util/orderedjson.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QByteArray readThrough(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Mount savedMount(const QString& key, const QString& remote, const QString& path, const QString& mountPoint,
                 const QString& status)
{
    Mount mount;
    mount.rcloneInfo = key;
    mount.remoteName = remote;
    if (!path.isNull())
        mount.remotePath = path;
    mount.mountPoint = mountPoint;
    mount.mountCmdType = QStringLiteral("mount");
    mount.vfsCacheMode = QStringLiteral("off");
    mount.vfsDirCacheTime = QStringLiteral("1000000000");
    mount.readOnly = qint64(1);
    mount.status = status;
    return mount;
}

// rclone lists a mount of an alias remote under the alias's target; a remote of type "local"
// is listed under its own name, as remotes of other backends are.
QString addLocalRemote()
{
    RcloneServer::shared().call(QStringLiteral("config/create"),
                                QJsonObject{{QStringLiteral("name"), QStringLiteral("disk")},
                                            {QStringLiteral("type"), QStringLiteral("local")},
                                            {QStringLiteral("parameters"), QJsonObject()}});
    return QStringLiteral("disk");
}

QString statusOf(qint64 id)
{
    const std::optional<Mount> mount = awaitTask(Mount::getMount(id));
    return mount ? mount->status.value() : QStringLiteral("<missing>");
}

} // namespace

class TestMountController : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    MountController& mounts() { return m_core.context->mounts(); }

    // Selects `connection` (its os given, so its key is known before the probe answers)
    // and returns its key.
    QString select(ConnectionInfoPtr connection, const QString& os = QStringLiteral("linux"))
    {
        connection->setOsDirect(os);
        m_core.context->connections().setSelectedConnection(connection);
        API::setConnectionSource([connection] { return connection; });
        return m_core.context->connections().selectedConnectionInfo();
    }

    qint64 insert(const Mount& mount)
    {
        const qint64 id = awaitTask(Mount::insert(mount));
        // Mount::insert stores "configured" for a record without status only.
        awaitTask(Mount::updateStatus(id, mount.status.value(),
                                      mount.status.value() == QStringLiteral("error")
                                          ? std::optional<QString>(QStringLiteral("refused"))
                                          : std::nullopt));
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        m_core.start();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
    }

    void cleanup()
    {
        RcloneServer::shared().call(QStringLiteral("mount/unmountall"));
        m_core.end();
        m_dbDir.reset();
    }

    // A saved mount of a local-folder remote is mounted, read through, listed as mounted
    // and unmounted again; each change is followed by one refresh.
    void mountReadAndUnmountASavedMount()
    {
        auto& rclone = RcloneServer::shared();
        const QString key = select(rcloneConnection());
        rclone.writeFile("left", "docs/hello.txt", "hello through the mount");
        QTemporaryDir point;
        QVERIFY(point.isValid());
        const qint64 id = insert(savedMount(key, addLocalRemote(), rclone.folder("left") + "/docs", point.path(),
                                            QStringLiteral("configured")));
        std::optional<Mount> saved = awaitTask(Mount::getMount(id));
        QVERIFY(saved);

        QSignalSpy refreshes(&mounts(), &MountController::refreshDue);
        QVERIFY(awaitTask(mounts().mountRemote(*saved, m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(point.path() + "/hello.txt"), QByteArray("hello through the mount"), 10000);
        // The mount writes its outcome on the row at once.
        QCOMPARE(statusOf(id), QStringLiteral("mounted"));
        QList<Mount> listed = awaitTask(mounts().configuredMounts());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().status.value(), QStringLiteral("mounted"));
        QCOMPARE(statusOf(id), QStringLiteral("mounted"));
        QTRY_COMPARE_WITH_TIMEOUT(refreshes.size(), 1, 5000);

        QVERIFY(awaitTask(mounts().unmountRemote(point.path(), m_view)));
        QVERIFY(!QFile::exists(point.path() + "/hello.txt"));
        listed = awaitTask(mounts().configuredMounts());
        QCOMPARE(listed.first().status.value(), QStringLiteral("unmounted"));
        QCOMPARE(statusOf(id), QStringLiteral("unmounted"));
        QTRY_COMPARE_WITH_TIMEOUT(refreshes.size(), 2, 5000);

        // Mount again and unmount everything at once.
        QVERIFY(awaitTask(mounts().mountRemote(*saved, m_view)));
        QCOMPARE(awaitTask(mounts().configuredMounts()).first().status.value(), QStringLiteral("mounted"));
        QVERIFY(awaitTask(mounts().unmountAllRemotes(m_view)));
        QCOMPARE(awaitTask(mounts().configuredMounts()).first().status.value(), QStringLiteral("unmounted"));
        QTRY_COMPARE_WITH_TIMEOUT(refreshes.size(), 4, 5000);
    }

    // rclone lists the mount of an alias under the folder the alias stands for; the saved
    // mount still reads "mounted".
    void aliasMountReadsMounted()
    {
        auto& rclone = RcloneServer::shared();
        const QString key = select(rcloneConnection());
        rclone.writeFile("left", "pics/a.txt", "through an alias");
        rclone.call(QStringLiteral("config/create"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("pictures")},
                                {QStringLiteral("type"), QStringLiteral("alias")},
                                {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), rclone.folder("left")}}}});
        QVERIFY(awaitTask(m_core.context->remotes().fetchAllRemoteDetails()));
        QTemporaryDir point;
        QVERIFY(point.isValid());
        const qint64 id =
            insert(savedMount(key, QStringLiteral("pictures"), QStringLiteral("/pics"), point.path(), QStringLiteral("configured")));
        const std::optional<Mount> saved = awaitTask(Mount::getMount(id));
        QVERIFY(saved);
        QVERIFY(awaitTask(mounts().mountRemote(*saved, m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(point.path() + "/a.txt"), QByteArray("through an alias"), 10000);
        QCOMPARE(awaitTask(mounts().configuredMounts()).first().status.value(), QStringLiteral("mounted"));
        QCOMPARE(statusOf(id), QStringLiteral("mounted"));
        QVERIFY(awaitTask(mounts().unmountRemote(point.path(), m_view)));
        QCOMPARE(awaitTask(mounts().configuredMounts()).first().status.value(), QStringLiteral("unmounted"));
    }

    // With one real mount of the first connection: the status of every saved row, of both
    // connections, after a refresh; the second connection's rows stay out of the result and
    // keep their status.
    void statusOfEveryRowAfterARefresh()
    {
        auto& rclone = RcloneServer::shared();
        const QString otherKey = QStringLiteral("http://127.0.0.1:9_(windows)");
        const QString key = select(rcloneConnection());
        QTemporaryDir point;
        QTemporaryDir elsewhere;
        QVERIFY(point.isValid() && elsewhere.isValid());
        // Unmounted before the folders go, so that they can be removed.
        auto unmountAll = qScopeGuard([] { RcloneServer::shared().call(QStringLiteral("mount/unmountall")); });
        rclone.writeFile("left", "Photos/p.jpg", "jpeg");
        const QString remote = addLocalRemote();
        const QString photos = rclone.folder("left") + "/Photos";
        const QString other = rclone.folder("left") + "/Other";
        QVERIFY(awaitTask(API::mount(remote + ':' + photos, point.path(), QStringLiteral("mount"),
                                     OrderedJson::object(), OrderedJson::object(), m_view)));

        struct Row {
            const char* name;
            QString key;
            QString path;
            QString mountPoint;
            QString before;
            QString after;   // in the database
            bool listed;     // in the result
        };
        const QList<Row> rows{
            {"listed, was configured", key, photos, point.path(), QStringLiteral("configured"),
             QStringLiteral("mounted"), true},
            {"listed, path without slash, was error", key, photos.mid(1), point.path(),
             QStringLiteral("error"), QStringLiteral("mounted"), true},
            {"not listed, was mounted", key, photos, elsewhere.path(), QStringLiteral("mounted"),
             QStringLiteral("unmounted"), true},
            {"not listed, was configured", key, other, point.path(), QStringLiteral("configured"),
             QStringLiteral("configured"), true},
            {"not listed, was error", key, other, elsewhere.path(), QStringLiteral("error"),
             QStringLiteral("error"), true},
            {"mount point differs in case", key, photos, point.path().toUpper(),
             QStringLiteral("configured"), QStringLiteral("configured"), true},
            // What another connection's server mounts is its own to tell.
            {"other connection, was mounted", otherKey, photos, point.path(), QStringLiteral("mounted"),
             QStringLiteral("mounted"), false},
            {"other connection, was configured", otherKey, photos, point.path(),
             QStringLiteral("configured"), QStringLiteral("configured"), false},
        };
        QList<qint64> ids;
        for (const Row& row : rows)
            ids.append(insert(savedMount(row.key, remote, row.path, row.mountPoint, row.before)));

        const QList<Mount> result = awaitTask(mounts().configuredMounts());
        QList<qint64> resultIds;
        for (const Mount& mount : result)
            resultIds.append(mount.id.value());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows.at(i);
            QVERIFY2(statusOf(ids.at(i)) == row.after, row.name);
            QVERIFY2(resultIds.contains(ids.at(i)) == row.listed, row.name);
            if (row.listed) {
                const Mount& mount = result.at(resultIds.indexOf(ids.at(i)));
                QVERIFY2(mount.status.value() == row.after, row.name);
            }
        }
        // The rows of the selected connection in database order.
        QCOMPARE(resultIds, ids.mid(0, 6));
        // An error that stays keeps its text; a row that became mounted lost it.
        QCOMPARE(awaitTask(Mount::getMount(ids.at(4)))->lastError.value(), QStringLiteral("refused"));
        QVERIFY(awaitTask(Mount::getMount(ids.at(1)))->lastError.value().isEmpty());
    }

    // The embedded connection's mounts are saved under a key that names it, not the port its
    // rclone happens to run on; rows saved under an earlier run's embedded address join them,
    // a user connection's rows on a loopback address do not.
    void embeddedMountsAreKeyedByTheConnection()
    {
        ConnectionController& connections = m_core.context->connections();
        ConnectionInfoPtr nas = connectionTo(QStringLiteral("http://127.0.0.1:9"));
        nas->displayName = QStringLiteral("NAS");
        awaitTask(connections.addConnection(nas));
        ConnectionInfoPtr embedded = rcloneConnection();
        embedded->isInternal = true;
        const QString key = select(embedded);
        QCOMPARE(key, ConnectionController::embeddedConnectionKey());
        QVERIFY(!key.contains(QString::number(RcloneServer::shared().port())));

        const qint64 current = insert(savedMount(key, QStringLiteral("left"), QStringLiteral("/a"), QStringLiteral("/mnt/a"),
                                                 QStringLiteral("configured")));
        const qint64 earlier = insert(savedMount(QStringLiteral("http://127.0.0.1:5582_(linux)"), QStringLiteral("left"),
                                                 QStringLiteral("/b"), QStringLiteral("/mnt/b"), QStringLiteral("configured")));
        const qint64 users = insert(savedMount(QStringLiteral("http://127.0.0.1:9_(linux)"), QStringLiteral("left"),
                                               QStringLiteral("/c"), QStringLiteral("/mnt/c"), QStringLiteral("configured")));
        QList<qint64> listed;
        for (const Mount& mount : awaitTask(mounts().configuredMounts()))
            listed.append(mount.id.value());
        QCOMPARE(listed, (QList<qint64>{current, earlier}));
        QCOMPARE(awaitTask(Mount::getMount(earlier))->rcloneInfo.value(), key);
        QCOMPARE(awaitTask(Mount::getMount(users))->rcloneInfo.value(), QStringLiteral("http://127.0.0.1:9_(linux)"));
        QVERIFY(mounts().belongsToSelected(*awaitTask(Mount::getMount(earlier))));
        QVERIFY(!mounts().belongsToSelected(*awaitTask(Mount::getMount(users))));
    }

    // The embedded rclone killed while it serves a mount: the mount is dead ("Transport
    // endpoint is not connected") until it is unmounted, which the release does; its row reads
    // "unmounted", another connection's row keeps its status.
    void endedEmbeddedRcloneLeavesNoDeadMount()
    {
        RcloneServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        ConnectionInfoPtr embedded = connectionTo(server);
        embedded->isInternal = true;
        const QString key = select(embedded);
        server.writeFile("left", "docs/a.txt", "through the mount");
        server.call(QStringLiteral("config/create"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("disk")},
                                {QStringLiteral("type"), QStringLiteral("local")},
                                {QStringLiteral("parameters"), QJsonObject()}});
        QTemporaryDir point;
        QVERIFY(point.isValid());
        const qint64 id = insert(savedMount(key, QStringLiteral("disk"), server.folder("left") + "/docs", point.path(),
                                            QStringLiteral("configured")));
        const qint64 other = insert(savedMount(QStringLiteral("http://10.0.0.2:5572_(linux)"), QStringLiteral("disk"),
                                               QStringLiteral("/x"), QStringLiteral("/mnt/x"), QStringLiteral("mounted")));
        QVERIFY(awaitTask(mounts().mountRemote(*awaitTask(Mount::getMount(id)), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(point.path() + "/a.txt"), QByteArray("through the mount"), 10000);
        QCOMPARE(awaitTask(mounts().configuredMounts()).first().status.value(), QStringLiteral("mounted"));

        QVERIFY(::kill(pid_t(server.pid()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(fusemounts::isOrphaned(point.path()), 10000);
        QCOMPARE(awaitTask(mounts().releaseEmbeddedMounts()), QStringList());
        QVERIFY(!fusemounts::isMountPoint(point.path()));
        QVERIFY(QDir(point.path()).exists());
        QCOMPARE(statusOf(id), QStringLiteral("unmounted"));
        QCOMPARE(statusOf(other), QStringLiteral("mounted"));
    }

    // A mount list that cannot be had changes no status, of any connection.
    void failedMountListChangesNothing()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/mount/listmounts", StubReply::json("{\"error\":\"boom\"}", 500));
        stub.setReply("/core/version", StubReply::json(R"({"version":"v1.60.1","os":"linux","arch":"amd64"})"));
        const QString key = select(connectionTo(stub.url()));
        const qint64 mounted = insert(savedMount(key, QStringLiteral("left"), QStringLiteral("/a"), QStringLiteral("/mnt/a"),
                                                 QStringLiteral("mounted")));
        const qint64 other = insert(savedMount(QStringLiteral("elsewhere"), QStringLiteral("left"), QStringLiteral("/a"),
                                               QStringLiteral("/mnt/b"), QStringLiteral("mounted")));
        const QList<Mount> result = awaitTask(mounts().configuredMounts());
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().status.value(), QStringLiteral("mounted"));
        QCOMPARE(statusOf(mounted), QStringLiteral("mounted"));
        QCOMPARE(statusOf(other), QStringLiteral("mounted"));
    }

    void listedMountMatchesASavedOne_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<QString>("listedFs");
        QTest::addColumn<QString>("listedPoint");
        QTest::addColumn<bool>("matches");
        const QString point = QStringLiteral("/mnt/g");
        const QString g = QStringLiteral("gdrive");
        QTest::newRow("path without slash") << g << "/Photos" << "gdrive:Photos" << point << true;
        QTest::newRow("path with slash") << g << "/Photos" << "gdrive:/Photos" << point << true;
        QTest::newRow("option group") << g << "/Photos" << "gdrive{a1b2}:/Photos" << point << true;
        QTest::newRow("no path, bare remote") << g << QString() << "gdrive:" << point << true;
        QTest::newRow("no path, root") << g << QString() << "gdrive:/" << point << true;
        QTest::newRow("another path") << g << "/Photos" << "gdrive:/Photos2" << point << false;
        QTest::newRow("another remote") << g << "/Photos" << "drive:/Photos" << point << false;
        QTest::newRow("another mount point") << g << "/Photos" << "gdrive:/Photos" << "/mnt/h" << false;
        QTest::newRow("mount point in capitals") << g << "/Photos" << "gdrive:/Photos" << "/MNT/G" << false;
        QTest::newRow("mount point with backslashes") << g << "/Photos" << "gdrive:/Photos" << "\\mnt\\g" << false;
        // rclone lists an alias's mount under what the alias stands for.
        QTest::newRow("alias of a folder") << "photos" << "/sub" << "/data/sub" << point << true;
        QTest::newRow("alias of a folder, its root") << "photos" << QString() << "/data" << point << true;
        QTest::newRow("alias of a folder, another path") << "photos" << "/sub" << "/data/other" << point << false;
        QTest::newRow("alias with a trailing slash") << "slashed" << "/sub" << "/data/sub" << point << true;
        QTest::newRow("alias of a remote's folder") << "cloud" << "/2024" << "gdrive:Pictures/2024" << point << true;
        QTest::newRow("alias of an alias") << "nested" << "/x" << "/data/sub/x" << point << true;
        QTest::newRow("alias, listed under its own name") << "photos" << "/sub" << "photos:sub" << point << true;
        QTest::newRow("alias, another mount point") << "photos" << "/sub" << "/data/sub" << "/mnt/h" << false;
        QTest::newRow("alias loop") << "loop" << "/a" << "/nowhere" << point << false;
    }
    void listedMountMatchesASavedOne()
    {
        QFETCH(QString, remote);
        QFETCH(QString, remotePath);
        QFETCH(QString, listedFs);
        QFETCH(QString, listedPoint);
        QFETCH(bool, matches);
        const Mount mount = savedMount(QStringLiteral("k"), remote, remotePath, QStringLiteral("/mnt/g"),
                                       QStringLiteral("configured"));
        const QHash<QString, QString> aliases{{"photos", "/data"},
                                              {"slashed", "/data/"},
                                              {"cloud", "gdrive:Pictures"},
                                              {"nested", "photos:sub"},
                                              {"loop", "loop:a"}};
        const MountController::AliasTargets targets = [&aliases](const QString& name) -> std::optional<QString> {
            const auto it = aliases.constFind(name);
            return it == aliases.constEnd() ? std::nullopt : std::optional<QString>(*it);
        };
        QCOMPARE(MountController::matches(mount, MountPoint{listedFs, listedPoint}, targets), matches);
    }

    // The mount request sent for a record: its file system, options in their order, and
    // nothing of what stays in the record only.
    void mountRequestBody_data()
    {
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<QString>("cacheMaxSize");
        QTest::addColumn<bool>("cacheModeSet");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("full record")
            << "/Photos" << "1073741824" << true
            << QByteArray(R"({"fs":"gdrive:/Photos","mountPoint":"/mnt/g","mountType":"mount","mountOpt":{"VolumeName":"vol","NetworkMode":true,"AllowOther":false},"vfsOpt":{"CacheMode":"full","CacheMaxSize":1073741824,"CacheMaxAge":60,"DirCacheTime":5,"ReadOnly":false}})");
        QTest::newRow("no path, size not a number, no cache mode")
            << QString() << "abc" << false
            << QByteArray(R"({"fs":"gdrive:","mountPoint":"/mnt/g","mountType":"mount","mountOpt":{"VolumeName":"vol","NetworkMode":true,"AllowOther":false},"vfsOpt":{"CacheMode":"off","CacheMaxSize":-1,"CacheMaxAge":60,"DirCacheTime":5,"ReadOnly":false}})");
        QTest::newRow("empty size")
            << "/Photos" << "" << true
            << QByteArray(R"({"fs":"gdrive:/Photos","mountPoint":"/mnt/g","mountType":"mount","mountOpt":{"VolumeName":"vol","NetworkMode":true,"AllowOther":false},"vfsOpt":{"CacheMode":"full","CacheMaxSize":-1,"CacheMaxAge":60,"DirCacheTime":5,"ReadOnly":false}})");
    }
    void mountRequestBody()
    {
        QFETCH(QString, remotePath);
        QFETCH(QString, cacheMaxSize);
        QFETCH(bool, cacheModeSet);
        QFETCH(QByteArray, body);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // The host's mount point is an empty folder.
        stub.setReply("/operations/stat",
                      StubReply::json(R"({"item":{"Path":"mnt/g","Name":"g","Size":-1,"MimeType":"inode/directory",)"
                                      R"("ModTime":"2024-01-01T00:00:00Z","IsDir":true}})"));
        stub.setReply("/operations/list", StubReply::json(R"({"list":[]})"));
        select(connectionTo(stub.url()));
        Mount mount;
        mount.remoteName = QStringLiteral("gdrive");
        if (!remotePath.isNull())
            mount.remotePath = remotePath;
        mount.mountPoint = QStringLiteral("/mnt/g");
        mount.mountCmdType = QStringLiteral("mount");
        mount.volumeName = QStringLiteral("vol");
        mount.networkMode = qint64(1);
        mount.allowOther = qint64(0);
        mount.allowNonEmpty = qint64(1);
        if (cacheModeSet)
            mount.vfsCacheMode = QStringLiteral("full");
        mount.vfsCacheMaxSize = cacheMaxSize;
        mount.vfsCacheMaxAge = QStringLiteral("60");
        mount.vfsDirCacheTime = QStringLiteral("5");
        mount.readOnly = qint64(0);
        mount.vfsFilePerms = QStringLiteral("666");
        mount.vfsDirPerms = QStringLiteral("777");
        QVERIFY(awaitTask(mounts().mountRemote(mount, m_view)));
        QByteArray sent;
        for (const RecordedRequest& request : stub.requests()) {
            if (request.path == "/mount/mount")
                sent = request.body;
        }
        QCOMPARE(sent, body);
    }

    // On a Windows host WinFsp makes the mount point itself: a free drive letter or a folder
    // that does not exist yet is mounted as saved, with nothing made first; a letter in use or
    // a folder that exists is refused with the reason, which the row keeps. The start-up
    // auto-mount goes the same way.
    void mountOnAWindowsHost_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QByteArray>("listed");     // mount/listmounts
        QTest::addColumn<bool>("diskUsage");        // core/du answers (Debian's rclone has none)
        QTest::addColumn<bool>("exists");           // operations/stat finds something there
        QTest::addColumn<bool>("autoMount");
        QTest::addColumn<QString>("refusal");
        const QByteArray none = R"({"mountPoints":[]})";
        QTest::newRow("a free drive letter") << "X:" << none << false << false << false << "";
        QTest::newRow("a free drive letter, at start") << "X:" << none << false << false << true << "";
        const QByteArray lowerCaseX = "{\"mountPoints\":[{\"Fs\":\"gd:\",\"MountPoint\":\"x:\\\\\"}]}";
        QTest::newRow("a letter rclone mounted") << "X:" << lowerCaseX << false << false << false << "drive";
        QTest::newRow("a drive of the host") << "X:" << none << true << false << false << "drive";
        QTest::newRow("a folder that does not exist") << "C:\\mnt\\x" << none << false << false << false << "";
        QTest::newRow("a folder that exists") << "C:/Users/ann/Cloud" << none << false << true << false << "exists";
        QTest::newRow("a folder that exists, at start") << "C:/Users/ann/Cloud" << none << false << true << true << "exists";
    }
    void mountOnAWindowsHost()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QByteArray, listed);
        QFETCH(bool, diskUsage);
        QFETCH(bool, exists);
        QFETCH(bool, autoMount);
        QFETCH(QString, refusal);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/core/version", StubReply::json(R"({"version":"v1.66.0","os":"windows","arch":"amd64"})"));
        stub.setReply("/mount/listmounts", StubReply::json(listed));
        stub.setReply("/core/du",
                      diskUsage ? StubReply::json(R"({"dir":"X:","info":{"Available":1,"Free":1,"Total":2}})")
                                : StubReply::json("{\"error\":\"couldn't find method core/du\",\"status\":404}", 404));
        stub.setReply("/operations/stat",
                      StubReply::json(exists ? R"({"item":{"Path":"Users/ann/Cloud","Name":"Cloud","Size":-1,)"
                                               R"("MimeType":"inode/directory","ModTime":"2024-01-01T00:00:00Z","IsDir":true}})"
                                             : R"({"item":null})"));
        const QString key = select(connectionTo(stub.url()), QStringLiteral("windows"));
        Mount mount = savedMount(key, QStringLiteral("gd"), QStringLiteral("/Photos"), mountPoint, QStringLiteral("configured"));
        mount.autoMount = qint64(1);
        const qint64 id = insert(mount);
        mount = awaitTask(Mount::getMount(id)).value();

        const auto failure = std::make_shared<QString>();
        QSignalSpy autoMountFailures(&mounts(), &MountController::autoMountFailed);
        if (autoMount) {
            awaitTask(mounts().autoMount(0, m_view));
            if (!autoMountFailures.isEmpty())
                *failure = autoMountFailures.first().at(1).toString();
        } else {
            QCOMPARE(awaitTask(mounts().mountRemote(mount, m_view, failure)), refusal.isEmpty());
        }
        QByteArray sent;
        for (const RecordedRequest& request : stub.requests()) {
            QVERIFY2(request.path != "/operations/mkdir", "a folder was made on the Windows host");
            if (request.path == "/mount/mount")
                sent = request.body;
            // Asked from the drive's root, the form rclone on Windows takes.
            if (request.path == "/operations/stat")
                QCOMPARE(request.body, QByteArray(R"({"fs":"C:/","remote":")"
                                                  + mountPoint.mid(3).replace(u'\\', u'/').toUtf8()
                                                  + R"(","opt":{},"_group":"nimbara/look"})"));
        }
        const Mount row = awaitTask(Mount::getMount(id)).value();
        if (refusal.isEmpty()) {
            QCOMPARE(QJsonDocument::fromJson(sent).object().value("mountPoint").toString(), mountPoint);
            QCOMPARE(row.status.value(), QStringLiteral("mounted"));
            QCOMPARE(*failure, QString());
            return;
        }
        const QString reason = refusal == QLatin1String("drive")
                                   ? AppLocalizations::of().driveLetterInUse(QStringLiteral("X:"))
                                   : AppLocalizations::of().mountPointExistsOnWindows(mountPoint);
        QVERIFY2(sent.isEmpty(), sent.constData());
        QCOMPARE(*failure, reason);
        QCOMPARE(row.status.value(), QStringLiteral("error"));
        QCOMPARE(row.lastError.value(), reason);
    }

    // A job on another rclone host: its own saved mounts count, found through its remotes,
    // compared by the host's rules (on Windows "\" as "/" and without case), mounted as that
    // host's rclone lists them.
    void placesOnAWindowsHost_data()
    {
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QString>("unmounted");
        QTest::newRow("inside, other spelling") << QStringList{"c:/data/m/sub", "gd:x"} << "C:\\Data\\M";
        QTest::newRow("holding it") << QStringList{"gd:x", "C:/Data"} << "C:\\Data\\M";
        QTest::newRow("an alias of it") << QStringList{"al:sub"} << "C:\\Data\\M";
        QTest::newRow("a drive mount that is there") << QStringList{"X:/photos"} << "";
        QTest::newRow("elsewhere") << QStringList{"D:/other", "C:/Data/Mine"} << "";
    }
    void placesOnAWindowsHost()
    {
        QFETCH(QStringList, places);
        QFETCH(QString, unmounted);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/core/version", StubReply::json(R"({"version":"v1.66.0","os":"windows","arch":"amd64"})"));
        stub.setReply("/mount/listmounts",
                      StubReply::json("{\"mountPoints\":[{\"Fs\":\"gd:\",\"MountPoint\":\"x:\\\\\"}]}"));
        stub.setReply("/config/get", StubReply::json("{\"type\":\"alias\",\"remote\":\"c:\\\\data\\\\m\"}"));
        const QString key = select(connectionTo(stub.url()), QStringLiteral("windows"));
        insert(savedMount(key, QStringLiteral("gd"), QStringLiteral("/a"), QStringLiteral("X:"), QStringLiteral("mounted")));
        insert(savedMount(key, QStringLiteral("gd"), QStringLiteral("/b"), QStringLiteral("C:\\Data\\M"),
                          QStringLiteral("configured")));
        // Another host's row at the same place says nothing about this one.
        insert(savedMount(QStringLiteral("http://10.0.0.3:5572_(windows)"), QStringLiteral("gd"), QStringLiteral("/c"),
                          QStringLiteral("D:\\other"), QStringLiteral("configured")));
        QCOMPARE(awaitTask(mounts().unmountedMountPointOf(places)).value_or(QString()), unmounted);
    }

    // A record without remote, mount point or mount type, and an empty mount point to
    // unmount: nothing is sent and nothing refreshes.
    void incompleteRequestsSendNothing()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        select(connectionTo(stub.url()));
        stub.clearRequests();
        QSignalSpy refreshes(&mounts(), &MountController::refreshDue);
        Mount mount = savedMount(QStringLiteral("k"), QStringLiteral("left"), QStringLiteral("/a"), QStringLiteral("/mnt/a"),
                                 QStringLiteral("configured"));
        mount.mountCmdType = QString();
        QVERIFY(!awaitTask(mounts().mountRemote(mount, m_view)));
        mount.mountCmdType = QStringLiteral("mount");
        mount.remoteName = QString();
        QVERIFY(!awaitTask(mounts().mountRemote(mount, m_view)));
        QVERIFY(!awaitTask(mounts().unmountRemote(QString(), m_view)));
        QTest::qWait(50);
        QCOMPARE(refreshes.size(), 0);
        for (const RecordedRequest& request : stub.requests())
            QVERIFY2(!request.path.startsWith("/mount/"), request.path.constData());
    }

    // The options of the first answering server stay when a later fetch gets nothing.
    void optionsCacheKeepsTheLastGoodValue()
    {
        QVERIFY(!mounts().mountOptions());
        select(rcloneConnection());
        awaitTask(mounts().init());
        QVERIFY(mounts().mountOptions());
        QVERIFY(mounts().mountOptions()->mountTypes.contains(QStringLiteral("mount")));
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/options/get", StubReply::json("{}", 500));
        select(connectionTo(stub.url()));
        awaitTask(mounts().init());
        QVERIFY(mounts().mountOptions());
        QVERIFY(mounts().mountOptions()->mountTypes.contains(QStringLiteral("mount")));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestMountController)
#include "tst_mountcontroller.moc"
