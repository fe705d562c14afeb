// Saved mounts and the jobs that work in their folders, against the real rclone through FUSE
// and a real database: a job that reaches a saved mount point that is not mounted, by any
// route rclone takes, does not run (nor its dry run); every mount goes through the same mount
// point checks and leaves its outcome on its row; a failed auto-mount is reported; a busy
// unmount, alone or within "unmount all", is tried again for a moment.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "jobs/alertnotifier.h"
#include "jobs/jobdryrun.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "l10n/applocalizations.h"
#include "mounts/mountcontroller.h"
#include "platform/fusemounts.h"
#include "rclone/api.h"
#include "util/remotepath.h"
#include "testmain.h"
#include "util/applog.h"
#include "util/global.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPair>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <list>
#include <memory>

namespace {

QByteArray readThrough(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeLocal(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The runs of a job once none is "running" any more (at least `count` of them).
QList<History> finishedRuns(qint64 jobId, int count)
{
    QList<History> runs;
    auto finished = [&] {
        runs = awaitTask(History::getHistoryOfJob(jobId));
        if (runs.size() < count)
            return false;
        return std::none_of(runs.cbegin(), runs.cend(),
                            [](const History& run) { return run.status.value() == QLatin1String("running"); });
    };
    for (int i = 0; i < 300 && !finished(); ++i)
        QTest::qWait(50);
    return runs;
}

// A claim or a mount check that lets the run go.
QCoro::Task<std::optional<QString>> letThrough()
{
    co_return std::nullopt;
}

} // namespace

class TestJobsOnMounts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreContext> m_core;
    // The embedded rclone of the test (several when it is killed and started again).
    std::list<RcloneServer> m_servers;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    MountController& mounts() { return m_core->mounts(); }

    // Starts an rclone that the core takes for its embedded one, with the remote "disk" of
    // type local; returns its connection key.
    QString startEmbedded()
    {
        RcloneServer& server = m_servers.emplace_back();
        QString error;
        if (!server.start(&error))
            qFatal("rclone did not start: %s", qPrintable(error));
        server.call(QStringLiteral("config/create"),
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("disk")},
                                {QStringLiteral("type"), QStringLiteral("local")},
                                {QStringLiteral("parameters"), QJsonObject()}});
        ConnectionInfoPtr connection = connectionTo(server);
        connection->isInternal = true;
        connection->setOsDirect(QStringLiteral("linux"));
        m_core->connections().setSelectedConnection(connection);
        API::setConnectionSource([connection] { return connection; });
        return m_core->connections().selectedConnectionInfo();
    }

    RcloneServer& server() { return m_servers.back(); }

    // Unmounts what the live rclone mounted, before the test's folders are removed.
    auto unmountAtEnd()
    {
        return qScopeGuard([this] {
            if (!m_servers.empty())
                m_servers.back().call(QStringLiteral("mount/unmountall"));
        });
    }

    // A row as the mount dialog saves it on a Linux host (which allows a non-empty folder:
    // the application's own checks, not rclone's, keep a folder with files from a mount).
    qint64 saveMount(const QString& key, const QString& remotePath, const QString& mountPoint, bool autoMount = false)
    {
        Mount mount;
        mount.rcloneInfo = key;
        mount.remoteName = QStringLiteral("disk");
        mount.remotePath = remotePath;
        mount.mountPoint = mountPoint;
        mount.mountCmdType = QStringLiteral("mount");
        mount.allowNonEmpty = qint64(1);
        mount.vfsCacheMode = QStringLiteral("off");
        mount.vfsDirCacheTime = QStringLiteral("1000000000");
        mount.autoMount = qint64(autoMount ? 1 : 0);
        return awaitTask(Mount::insert(mount));
    }

    void createRemote(const QString& name, const QString& type, const QJsonObject& parameters)
    {
        server().call(QStringLiteral("config/create"),
                      QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("type"), type},
                                  {QStringLiteral("parameters"), parameters},
                                  {QStringLiteral("opt"), QJsonObject{{QStringLiteral("obscure"), true}}}});
    }

    // A saved one-way sync from `srcRemote`:`srcPath` to `dstRemote`:`dstPath` ("/" for a
    // folder of this machine).
    Job saveSync(const QString& srcRemote, const QString& srcPath, const QString& dstRemote, const QString& dstPath)
    {
        return storedJob(QStringLiteral("Sync"), JobRunner::kTypeSync, srcRemote, srcPath, dstRemote, dstPath);
    }

    // The dry run's end: none when it finished, else why it failed.
    std::optional<QString> dryRunFailure(const Job& job)
    {
        JobDryRun dryRun(job, {}, m_view, m_core->usage(), m_core->remotes(), m_core->jobRunner().unmountedMountCheck());
        std::optional<QString> failure;
        bool ended = false;
        connect(&dryRun, &JobDryRun::finished, this, [&ended] { ended = true; });
        connect(&dryRun, &JobDryRun::failed, this, [&](const DryRunFailure& failed) {
            failure = failed.errorText.value_or(failed.messages.join(u'\n'));
            ended = true;
        });
        dryRun.start();
        if (!QTest::qWaitFor([&ended] { return ended; }, 30000))
            return QStringLiteral("the dry run did not end");
        return failure;
    }

    Mount row(qint64 id) { return awaitTask(Mount::getMount(id)).value_or(Mount()); }

private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_core = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    }

    void cleanup()
    {
        for (RcloneServer& server : m_servers) {
            if (server.pid() > 0)
                server.call(QStringLiteral("mount/unmountall"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_core->jobStatus().activeCount() == 0, 15000);
        m_core.reset();
        m_servers.clear();
        m_dir.reset();
        m_prefs.reset();
    }

    // A saved sync from a mount point to D: one good run; rclone is killed, its mount is
    // released and a new rclone answers. The next scheduled run finds the mount point empty:
    // it must not run, its history says why, and D keeps every file.
    void syncFromAMountPointAfterRcloneWasKilled()
    {
        QString key = startEmbedded();
        server().writeFile("left", "data/a.txt", "first");
        server().writeFile("left", "data/sub/b.txt", "second");
        QTemporaryDir places;
        QVERIFY(places.isValid());
        const auto unmount = unmountAtEnd();
        const QString mountPoint = places.path() + "/M";
        const QString destination = places.path() + "/D";
        QVERIFY(QDir().mkpath(mountPoint) && QDir().mkpath(destination));
        const qint64 mountId = saveMount(key, server().folder("left") + "/data", mountPoint, true);
        QVERIFY(awaitTask(mounts().mountRemote(row(mountId), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/a.txt"), QByteArray("first"), 10000);

        const Job job = saveSync(QStringLiteral("/"), mountPoint, QStringLiteral("/"), destination);
        QVERIFY(m_core->jobRunner().runJob(job, m_view, {true, false}));
        QCOMPARE(finishedRuns(job.id.value(), 1).first().status.value(), QStringLiteral("completed"));
        QCOMPARE(filesIn(destination), QStringList{"a.txt"});
        QCOMPARE(readThrough(destination + "/sub/b.txt"), QByteArray("second"));
        QTRY_VERIFY_WITH_TIMEOUT(m_core->jobStatus().activeCount() == 0, 15000);

        QVERIFY(::kill(pid_t(server().pid()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(fusemounts::isOrphaned(mountPoint), 10000);
        QCOMPARE(awaitTask(mounts().releaseEmbeddedMounts()), QStringList());
        QVERIFY(QDir(mountPoint).isEmpty());
        key = startEmbedded();

        QVERIFY(m_core->jobRunner().runJob(job, m_view, {true, false}));
        const QList<History> runs = finishedRuns(job.id.value(), 2);
        QCOMPARE(runs.size(), 2);
        const auto last = std::max_element(runs.cbegin(), runs.cend(), [](const History& a, const History& b) {
            return a.id.value() < b.id.value();
        });
        QCOMPARE(last->status.value(), QStringLiteral("error"));
        QVERIFY2(last->failureDetails.value().contains(AppLocalizations::of().mountPointNotMounted(mountPoint)),
                 qPrintable(last->failureDetails.value()));
        QVERIFY(m_core->alerts().state().message.contains(mountPoint));
        QCOMPARE(filesIn(destination), QStringList{"a.txt"});
        QCOMPARE(readThrough(destination + "/sub/b.txt"), QByteArray("second"));

        // Mounted again, the job runs as before.
        QVERIFY(awaitTask(mounts().mountRemote(row(mountId), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/a.txt"), QByteArray("first"), 10000);
        QVERIFY(m_core->jobRunner().runJob(job, m_view, {true, false}));
        const QList<History> after = finishedRuns(job.id.value(), 3);
        QCOMPARE(std::count_if(after.cbegin(), after.cend(),
                               [](const History& run) { return run.status.value() == QLatin1String("completed"); }),
                 2);
    }

    // A sync that reaches a saved mount point that is not mounted (an auto-mount whose mount
    // failed) by another route than its path: it must not run, its dry run neither, both say
    // why, and the destination keeps every file. A place beside the mount point, and a mount
    // that is there, let the sync run.
    void syncReachingAnUnmountedMountPoint_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a symlink to the mount point") << "symlink" << true;
        QTest::newRow("a mount saved through a symlink") << "savedThroughSymlink" << true;
        QTest::newRow("a local-type remote") << "localRemote" << true;
        QTest::newRow("an alias") << "alias" << true;
        QTest::newRow("an alias of an alias") << "aliasOfAlias" << true;
        QTest::newRow("a crypt over the mount point") << "crypt" << true;
        QTest::newRow("a chunker over the mount point") << "chunker" << true;
        QTest::newRow("a union with the mount point as an upstream") << "union" << true;
        QTest::newRow("a parent of the mount point") << "parent" << true;
        QTest::newRow("a destination through an alias") << "destination" << true;
        QTest::newRow("a mount saved for another connection here") << "otherConnection" << true;
        QTest::newRow("an alias defined in rclone's environment") << "envAlias" << true;
        QTest::newRow("a local remote defined in rclone's environment") << "envLocal" << true;
        QTest::newRow("a mount point saved relative to rclone's folder") << "relativeMountPoint" << true;
        // Remotes of the config file that rclone's environment changes: config/get shows the file.
        QTest::newRow("an alias whose target rclone's environment overrides") << "overriddenRemote" << true;
        QTest::newRow("a remote whose type rclone's environment overrides") << "overriddenType" << true;
        // Where these lead is not known: the guard fails closed while the mount point is down.
        QTest::newRow("a crypt defined in rclone's environment") << "envCrypt" << true;
        QTest::newRow("a remote rclone cannot make") << "unknownBackend" << true;
        QTest::newRow("a folder whose name starts like it") << "sibling" << false;
        QTest::newRow("a symlink to it, mounted") << "mountedSymlink" << false;
        QTest::newRow("a remote not followed, every saved mount mounted") << "envCryptMounted" << false;
    }
    void syncReachingAnUnmountedMountPoint()
    {
        QFETCH(QString, route);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path();
        // Remotes that only rclone's environment defines: config/get knows nothing of them.
        QList<QPair<QByteArray, QByteArray>> environment;
        if (route == QLatin1String("envAlias"))
            environment = {{"RCLONE_CONFIG_ENVAL_TYPE", "alias"}, {"RCLONE_CONFIG_ENVAL_REMOTE", QFile::encodeName(base + "/M")}};
        else if (route == QLatin1String("envLocal"))
            environment = {{"RCLONE_CONFIG_ENVLOC_TYPE", "local"}};
        else if (route == QLatin1String("envCrypt") || route == QLatin1String("envCryptMounted"))
            environment = {{"RCLONE_CONFIG_ENVCR_TYPE", "crypt"},
                           {"RCLONE_CONFIG_ENVCR_REMOTE", QFile::encodeName(base + "/C")},
                           // "not a secret", obscured as rclone keeps it
                           {"RCLONE_CONFIG_ENVCR_PASSWORD", "OEkURn2DWasaU-i6mi5hZ2ca1GdA2bSA5lShTw"}};
        else if (route == QLatin1String("unknownBackend"))
            environment = {{"RCLONE_CONFIG_ENVBAD_TYPE", "nosuchbackend"}};
        else if (route == QLatin1String("overriddenRemote"))
            environment = {{"RCLONE_CONFIG_SHADOW_REMOTE", QFile::encodeName(base + "/M")}};
        else if (route == QLatin1String("overriddenType"))
            environment = {{"RCLONE_CONFIG_CLOUDY_TYPE", "local"}};
        for (const auto& [name, value] : std::as_const(environment))
            qputenv(name.constData(), value);
        const QString key = startEmbedded();
        for (const auto& [name, value] : std::as_const(environment))
            qunsetenv(name.constData());
        server().writeFile("left", "docs/hello.txt", "hello");
        const auto unmount = unmountAtEnd();
        // M: a saved auto-mount whose mount failed; D: the destination, with three files.
        const QString m = base + "/M";
        const QString d = base + "/D";
        QVERIFY(QDir().mkpath(m));
        const QStringList kept{"m/1.txt", "m/2.txt", "m/3.txt"};
        for (const QString& file : kept)
            writeLocal(d + '/' + file, file.toUtf8());
        QString saved = m;
        QString srcRemote = QStringLiteral("/");
        QString srcPath = m;
        QString dstRemote = QStringLiteral("/");
        QString dstPath = d;
        QStringList expected;  // what D holds after a sync that ran
        if (route == QLatin1String("symlink") || route == QLatin1String("mountedSymlink")) {
            QVERIFY(QFile::link(m, base + "/lnk"));
            srcPath = base + "/lnk";
        } else if (route == QLatin1String("savedThroughSymlink")) {
            QVERIFY(QFile::link(m, base + "/lnkm"));
            saved = base + "/lnkm";
        } else if (route == QLatin1String("localRemote")) {
            createRemote("loc", "local", QJsonObject());
            srcRemote = QStringLiteral("loc");
        } else if (route == QLatin1String("alias") || route == QLatin1String("destination")) {
            createRemote("al", "alias", QJsonObject{{"remote", m}});
            if (route == QLatin1String("alias")) {
                srcRemote = QStringLiteral("al");
                srcPath.clear();
            } else {
                // A sync into the empty folder: the remote would get every file at the next mount.
                writeLocal(base + "/S/new.txt", "new");
                srcPath = base + "/S";
                dstRemote = QStringLiteral("al");
                dstPath.clear();
            }
        } else if (route == QLatin1String("aliasOfAlias")) {
            createRemote("al", "alias", QJsonObject{{"remote", base}});
            createRemote("al2", "alias", QJsonObject{{"remote", "al:M"}});
            srcRemote = QStringLiteral("al2");
            srcPath.clear();
        } else if (route == QLatin1String("crypt")) {
            createRemote("cr", "crypt", QJsonObject{{"remote", m}, {"password", "not a secret"}});
            srcRemote = QStringLiteral("cr");
            srcPath.clear();
        } else if (route == QLatin1String("chunker")) {
            createRemote("ch", "chunker", QJsonObject{{"remote", m}});
            srcRemote = QStringLiteral("ch");
            srcPath.clear();
        } else if (route == QLatin1String("union")) {
            QVERIFY(QDir().mkpath(base + "/other"));
            createRemote("un", "union", QJsonObject{{"upstreams", QString(m + ' ' + base + "/other")}});
            srcRemote = QStringLiteral("un");
            srcPath.clear();
        } else if (route == QLatin1String("overriddenRemote")) {
            // The file names a folder beside it; the environment names the mount point.
            QVERIFY(QDir().mkpath(base + "/elsewhere"));
            createRemote("shadow", "alias", QJsonObject{{"remote", QString(base + "/elsewhere")}});
            srcRemote = QStringLiteral("shadow");
            srcPath.clear();
        } else if (route == QLatin1String("overriddenType")) {
            // The file says it holds files in memory; the environment makes it the local disk.
            createRemote("cloudy", "memory", QJsonObject());
            srcRemote = QStringLiteral("cloudy");
        } else if (route == QLatin1String("envAlias")) {
            srcRemote = QStringLiteral("enval");
            srcPath.clear();
        } else if (route == QLatin1String("envLocal")) {
            srcRemote = QStringLiteral("envloc");
        } else if (route == QLatin1String("relativeMountPoint")) {
            // rclone mounts a relative folder in its working folder.
            saved = QDir(server().root()).relativeFilePath(m);
        } else if (route == QLatin1String("envCrypt") || route == QLatin1String("envCryptMounted")) {
            QVERIFY(QDir().mkpath(base + "/C"));
            srcRemote = QStringLiteral("envcr");
            srcPath.clear();
            expected = QStringList{};
        } else if (route == QLatin1String("unknownBackend")) {
            srcRemote = QStringLiteral("envbad");
            srcPath.clear();
        } else if (route == QLatin1String("parent") || route == QLatin1String("sibling")) {
            saved = base + "/par/m";
            QVERIFY(QDir().mkpath(saved));
            writeLocal(base + "/par/mm/keep.txt", "keep");
            srcPath = base + (route == QLatin1String("parent") ? "/par" : "/par/mm");
            expected = QStringList{"keep.txt"};
        }
        // A user's connection to an rclone of this machine saved the other one.
        const QString owner = route == QLatin1String("otherConnection") ? QStringLiteral("http://localhost:5572_(linux)") : key;
        const qint64 mountId = saveMount(owner, server().folder("left") + "/docs", saved, true);
        if (route == QLatin1String("mountedSymlink") || route == QLatin1String("envCryptMounted")) {
            const auto failure = std::make_shared<QString>();
            QVERIFY2(awaitTask(mounts().mountRemote(row(mountId), m_view, failure)), qPrintable(*failure));
            QTRY_COMPARE_WITH_TIMEOUT(readThrough(m + "/hello.txt"), QByteArray("hello"), 10000);
            if (route == QLatin1String("mountedSymlink"))
                expected = QStringList{"hello.txt"};
        }
        const Job job = saveSync(srcRemote, srcPath, dstRemote, dstPath);
        const bool followed = route != QLatin1String("envCrypt") && route != QLatin1String("unknownBackend");
        const QString reason =
            followed ? AppLocalizations::of().mountPointNotMounted(saved)
                     : AppLocalizations::of().mountGuardCannotResolve(remotepath::makeFsString(srcRemote, srcPath).text, saved);

        // The preview asks first, as the user would.
        const std::optional<QString> dryRun = dryRunFailure(job);
        QCOMPARE(dryRun, refused ? std::optional<QString>(reason) : std::nullopt);

        QVERIFY(m_core->jobRunner().runJob(job, m_view, {true, false}));
        const QList<History> runs = finishedRuns(job.id.value(), 1);
        QCOMPARE(runs.size(), 1);
        if (!refused) {
            QCOMPARE(runs.first().status.value(), QStringLiteral("completed"));
            QDirIterator files(d, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (files.hasNext())
                found.append(QDir(d).relativeFilePath(files.next()));
            QCOMPARE(found, expected);
            return;
        }
        QCOMPARE(runs.first().status.value(), QStringLiteral("error"));
        QVERIFY2(runs.first().failureDetails.value().contains(reason), qPrintable(runs.first().failureDetails.value()));
        QVERIFY(m_core->alerts().state().message.contains(reason));
        for (const QString& file : kept)
            QCOMPARE(readThrough(d + '/' + file), file.toUtf8());
        // Nothing was written into the empty mount point either.
        QVERIFY(QDir(m).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // A mount point saved relative to its rclone's working folder (as mount points were once
    // saved), for another connection of this machine: that rclone places it while it answers,
    // so a run that does not reach it goes and one that reaches it does not; once that rclone
    // no longer answers, the mount point cannot be placed, and a run is refused with a reason
    // that names it.
    void relativeMountPointOfAnotherConnection()
    {
        startEmbedded();
        RcloneServer other;
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));
        const ConnectionInfoPtr connection = connectionTo(other);
        connection->displayName = QStringLiteral("Other");
        connection->setOsDirect(QStringLiteral("linux"));
        awaitTask(m_core->connections().addConnection(connection));
        const QString relative = QStringLiteral("rel/M");
        QVERIFY(QDir().mkpath(other.root() + "/rel/M"));
        saveMount(connection->remoteAddress + QStringLiteral("_(linux)"), other.folder("left"), relative, true);

        QTemporaryDir places;
        QVERIFY(places.isValid());
        writeLocal(places.path() + "/S/a.txt", "a");
        const QString d = places.path() + "/D";
        QVERIFY(QDir().mkpath(d));
        const Job beside = saveSync(QStringLiteral("/"), places.path() + "/S", QStringLiteral("/"), d);
        const Job reaching = saveSync(QStringLiteral("/"), other.root() + "/rel/M", QStringLiteral("/"), d);
        QCOMPARE(dryRunFailure(beside), std::nullopt);
        QCOMPARE(dryRunFailure(reaching), std::optional<QString>(AppLocalizations::of().mountPointNotMounted(relative)));

        other.stop();
        QCOMPARE(dryRunFailure(beside), std::optional<QString>(AppLocalizations::of().mountPointNotPlaced(relative)));
    }

    // Every mount, whichever way it is asked for, goes through the mount point checks; the
    // row says what came of it, with the reason of a refusal.
    void mountPointChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("mounted");

        QTest::newRow("an empty folder") << "empty" << true;
        QTest::newRow("a missing folder is made first") << "missing" << true;
        QTest::newRow("a folder with a file in it") << "notEmpty" << false;
        QTest::newRow("a regular file") << "file" << false;
    }

    void mountPointChecks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, mounted);
        const QString key = startEmbedded();
        server().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const auto unmount = unmountAtEnd();
        const QString mountPoint = base.path() + "/point";
        if (kind == QLatin1String("empty"))
            QVERIFY(QDir().mkpath(mountPoint));
        else if (kind == QLatin1String("notEmpty"))
            writeLocal(mountPoint + "/mine.txt", "keep me");
        else if (kind == QLatin1String("file"))
            writeLocal(mountPoint, "a file");
        const qint64 id = saveMount(key, server().folder("left") + "/docs", mountPoint);

        QCOMPARE(awaitTask(mounts().mountRemote(row(id), m_view)), mounted);
        const Mount saved = row(id);
        if (mounted) {
            QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/hello.txt"), QByteArray("hello"), 10000);
            QCOMPARE(saved.status.value(), QStringLiteral("mounted"));
            return;
        }
        const QString reason = kind == QLatin1String("file") ? AppLocalizations::of().mountPointIsAFile(mountPoint)
                                                             : AppLocalizations::of().mountPointNotEmpty(mountPoint);
        QCOMPARE(saved.status.value(), QStringLiteral("error"));
        QCOMPARE(saved.lastError.value(), reason);
        QVERIFY(!fusemounts::isMountPoint(mountPoint));
        if (kind == QLatin1String("notEmpty"))
            QCOMPARE(readThrough(mountPoint + "/mine.txt"), QByteArray("keep me"));
    }

    // The start-up auto-mount: a saved auto-mount that cannot be mounted is reported with its
    // reason and recorded on its row; the others are mounted.
    void failedAutoMountIsReported()
    {
        const QString key = startEmbedded();
        server().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const auto unmount = unmountAtEnd();
        const QString good = base.path() + "/good";
        const QString full = base.path() + "/full";
        writeLocal(full + "/mine.txt", "keep me");
        const qint64 goodId = saveMount(key, server().folder("left") + "/docs", good, true);
        const qint64 fullId = saveMount(key, server().folder("left") + "/docs", full, true);
        saveMount(key, server().folder("left") + "/docs", base.path() + "/manual", false);
        // Saved for another rclone host: never mounted on this one.
        saveMount(QStringLiteral("http://10.0.0.2:5572_(linux)"), server().folder("left") + "/docs",
                  base.path() + "/elsewhere", true);

        QSignalSpy failures(&mounts(), &MountController::autoMountFailed);
        awaitTask(mounts().autoMount(0, m_view));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().at(0).toString(), full);
        QCOMPARE(failures.first().at(1).toString(), AppLocalizations::of().mountPointNotEmpty(full));
        QCOMPARE(row(fullId).status.value(), QStringLiteral("error"));
        QCOMPARE(row(goodId).status.value(), QStringLiteral("mounted"));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(good + "/hello.txt"), QByteArray("hello"), 10000);
        QVERIFY(!QFileInfo::exists(base.path() + "/manual"));
        QVERIFY(!QFileInfo::exists(base.path() + "/elsewhere"));
        // A second pass leaves the mounted one alone.
        awaitTask(mounts().autoMount(0, m_view));
        QCOMPARE(failures.size(), 2);
    }

    // A file closed a moment after the unmount was asked for: the unmount is tried again and
    // succeeds. A file that stays open: the unmount fails, and says the folder is in use.
    void busyUnmountIsRetried()
    {
        const QString key = startEmbedded();
        server().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const auto unmount = unmountAtEnd();
        const QString mountPoint = base.path() + "/point";
        QVERIFY(QDir().mkpath(mountPoint));
        const qint64 id = saveMount(key, server().folder("left") + "/docs", mountPoint);
        QVERIFY(awaitTask(mounts().mountRemote(row(id), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/hello.txt"), QByteArray("hello"), 10000);

        auto open = std::make_unique<QFile>(mountPoint + "/hello.txt");
        QVERIFY(open->open(QIODevice::ReadOnly));
        QTimer::singleShot(400, [&open] { open.reset(); });
        QVERIFY(awaitTask(mounts().unmountRemote(mountPoint, m_view)));
        QVERIFY(!fusemounts::isMountPoint(mountPoint));

        // Another folder: rclone forgets a mount made again at once at the folder it has just
        // unmounted (its watch over the earlier mount ends after the new mount is listed).
        const QString heldPoint = base.path() + "/held";
        QVERIFY(QDir().mkpath(heldPoint));
        const qint64 heldId = saveMount(key, server().folder("left") + "/docs", heldPoint);
        QVERIFY(awaitTask(mounts().mountRemote(row(heldId), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(heldPoint + "/hello.txt"), QByteArray("hello"), 10000);
        QFile held(heldPoint + "/hello.txt");
        QVERIFY(held.open(QIODevice::ReadOnly));
        const auto failure = std::make_shared<QString>();
        QVERIFY(!awaitTask(mounts().unmountRemote(heldPoint, m_view, failure)));
        QCOMPARE(*failure, AppLocalizations::of().mountPointInUse(heldPoint));
        QVERIFY(fusemounts::isMountPoint(heldPoint));
        held.close();
        QVERIFY(awaitTask(mounts().unmountRemote(heldPoint, m_view)));
    }

    // "Unmount all": rclone stops at the first folder in use; each folder still mounted is
    // tried again for a moment like a single unmount, and one that stays in use is named.
    void unmountAllRetriesABusyFolder()
    {
        const QString key = startEmbedded();
        server().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const auto unmount = unmountAtEnd();
        // Each round mounts folders of its own: rclone forgets a mount made again at once at a
        // folder it has just unmounted.
        auto mountTwo = [&](const QStringList& points) {
            for (const QString& point : points) {
                QVERIFY(QDir().mkpath(point));
                QVERIFY(awaitTask(mounts().mountRemote(row(saveMount(key, server().folder("left") + "/docs", point)), m_view)));
            }
            for (const QString& point : points)
                QTRY_COMPARE_WITH_TIMEOUT(readThrough(point + "/hello.txt"), QByteArray("hello"), 10000);
        };

        const QStringList released{base.path() + "/one", base.path() + "/two"};
        mountTwo(released);
        if (QTest::currentTestFailed())
            return;
        auto open = std::make_unique<QFile>(released.first() + "/hello.txt");
        QVERIFY(open->open(QIODevice::ReadOnly));
        QTimer::singleShot(400, [&open] { open.reset(); });
        QVERIFY(awaitTask(mounts().unmountAllRemotes(m_view)));
        for (const QString& point : released)
            QVERIFY2(!fusemounts::isMountPoint(point), qPrintable(point));

        const QStringList points{base.path() + "/three", base.path() + "/four"};
        mountTwo(points);
        if (QTest::currentTestFailed())
            return;
        QFile held(points.first() + "/hello.txt");
        QVERIFY(held.open(QIODevice::ReadOnly));
        const auto failure = std::make_shared<QString>();
        QVERIFY(!awaitTask(mounts().unmountAllRemotes(m_view, failure)));
        QCOMPARE(*failure, AppLocalizations::of().mountPointInUse(points.first()));
        QVERIFY(fusemounts::isMountPoint(points.first()));
        QVERIFY(!fusemounts::isMountPoint(points.last()));
        held.close();
        QVERIFY(awaitTask(mounts().unmountAllRemotes(m_view)));
        QVERIFY(!fusemounts::isMountPoint(points.first()));
    }

    // A bidirectional sync that fails within seconds is run once more to learn why. That run
    // writes like the first: it is claimed, and released, as every run is, and passes the
    // mount guard. Here the first run was let through while its mount point was still
    // mounted; by the second it is not, and the second is refused with the reason.
    void bisyncRunAgainIsClaimedAndGuarded()
    {
        const QString key = startEmbedded();
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString one = base.path() + "/one";
        const QString two = base.path() + "/two";
        writeLocal(one + "/a.txt", "a");
        QVERIFY(QDir().mkpath(two));
        saveMount(key, server().folder("left") + "/docs", one);

        JobRunner& runner = m_core->jobRunner();
        const auto checks = std::make_shared<int>(0);
        runner.setUnmountedMountCheck([checks, guard = runner.unmountedMountCheck()](QStringList places) {
            return ++*checks == 1 ? letThrough() : guard(std::move(places));
        });
        const auto claimed = std::make_shared<QList<quint64>>();
        const auto released = std::make_shared<QList<quint64>>();
        JobRunner::OtherWindowRuns otherWindows;
        otherWindows.claim = [claimed](quint64 run, JobRunner::RunPlaces) {
            claimed->append(run);
            return letThrough();
        };
        otherWindows.ended = [released](quint64 run) { released->append(run); };
        runner.setOtherWindowRuns(otherWindows);
        Global::logger()->clear();

        // Without resync rclone refuses a first bisync at once.
        const Job job = storedJob(QStringLiteral("Both"), JobRunner::kTypeBisync, QStringLiteral("/"), one,
                                  QStringLiteral("/"), two);
        QVERIFY(runner.runJob(job, m_view));
        QTRY_COMPARE_WITH_TIMEOUT(released->size(), 2, 20000);
        QCOMPARE(*claimed, *released);
        QCOMPARE(*checks, 2);
        const QString reason = AppLocalizations::of().mountPointNotMounted(one);
        const QList<LogEntry> log = Global::logger()->entries();
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [&reason](const LogEntry& entry) {
            return entry.level == LogLevel::Warning && entry.message.contains(reason);
        }));
        QCOMPARE(finishedRuns(job.id.value(), 1).size(), 1);
    }

    // On this machine a folder is unmounted when the kernel no longer holds it. A mount the
    // selected rclone does not list (as after a mount made again at once where one was just
    // unmounted; here one that another rclone serves) at a saved mount point of the connection
    // fails "Unmount all", which names the folder; once the kernel lets it go, it succeeds.
    void unmountAllAsksTheKernel()
    {
        const QString key = startEmbedded();
        server().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const auto unmount = unmountAtEnd();
        const QString served = base.path() + "/served";
        const QString unlisted = base.path() + "/unlisted";
        for (const QString& point : {served, unlisted})
            QVERIFY(QDir().mkpath(point));
        const qint64 servedId = saveMount(key, server().folder("left") + "/docs", served);
        saveMount(key, server().folder("left") + "/docs", unlisted);
        QVERIFY(awaitTask(mounts().mountRemote(row(servedId), m_view)));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(served + "/hello.txt"), QByteArray("hello"), 10000);

        RcloneServer other;
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));
        const auto otherUnmount = qScopeGuard([&other] { other.call(QStringLiteral("mount/unmountall")); });
        other.writeFile("left", "docs/hello.txt", "hello");
        const QString otherDocs = other.folder("left") + "/docs";
        other.call(QStringLiteral("mount/mount"), {{QStringLiteral("fs"), otherDocs},
                                                   {QStringLiteral("mountPoint"), unlisted},
                                                   {QStringLiteral("mountType"), QStringLiteral("mount")}});
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(unlisted + "/hello.txt"), QByteArray("hello"), 10000);

        const auto failure = std::make_shared<QString>();
        QVERIFY(!awaitTask(mounts().unmountAllRemotes(m_view, failure)));
        QCOMPARE(*failure, AppLocalizations::of().mountPointStillMounted(unlisted));
        QVERIFY(!fusemounts::isMountPoint(served));
        QVERIFY(fusemounts::isMountPoint(unlisted));

        other.call(QStringLiteral("mount/unmountall"));
        QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isMountPoint(unlisted), 10000);
        QVERIFY(awaitTask(mounts().unmountAllRemotes(m_view)));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobsOnMounts)
#include "tst_jobsonmounts.moc"
