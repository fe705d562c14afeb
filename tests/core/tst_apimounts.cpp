// The mount requests against the real rclone through FUSE: mount types, mounting a
// local-folder remote, the mount list, reading through the mount, unmounting one and all.
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "sharedrclonecore.h"
#include "rcloneserver.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QByteArray readThrough(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether this machine can mount at all; where it can, every failure below is a failure.
bool fuseAvailable()
{
    return QFile::exists(QStringLiteral("/dev/fuse"))
           && !QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty();
}

OrderedJson vfsOptions()
{
    OrderedJson opt = OrderedJson::object();
    opt["CacheMode"] = "off";
    opt["DirCacheTime"] = 1000000000LL;  // 1 s, so a file written beside the mount shows soon
    opt["ReadOnly"] = true;
    return opt;
}

} // namespace

class TestApiMounts : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    QList<MountPoint> mounts() { return run(API::fetchMountList()); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        m_core.start();
    }

    void cleanup()
    {
        RcloneServer::shared().call(QStringLiteral("mount/unmountall"));
        m_core.end();
    }

    void mountTypesAreListed()
    {
        const QJsonArray types = run(API::fetchMountTypes()).value(QStringLiteral("mountTypes")).toArray();
        QVERIFY(types.contains(QStringLiteral("mount")));
    }

    void mountReadListAndUnmount()
    {
        if (!fuseAvailable())
            QSKIP("no FUSE here: /dev/fuse or fusermount3 is missing");
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/hello.txt", "hello through fuse");
        // The mount points lie a folder below the temporary folder, out of the way of programs
        // that look into the folders of /tmp (the explorers of other tests list it): a mount
        // point one of them has open when the unmount comes makes the unmount fail as busy.
        QTemporaryDir place;
        QVERIFY(place.isValid() && QDir(place.path()).mkpath(QStringLiteral("first")) &&
                QDir(place.path()).mkpath(QStringLiteral("second")));
        const QString first = place.filePath(QStringLiteral("first"));
        const QString second = place.filePath(QStringLiteral("second"));

        QVERIFY(run(API::mount(QStringLiteral("left:"), first, QStringLiteral("mount"), OrderedJson::object(), vfsOptions(), m_view)));
        QVERIFY(run(API::mount(QStringLiteral("right:"), second, QStringLiteral("mount"), OrderedJson::object(), vfsOptions(), m_view)));
        QCOMPARE(m_core.callLog().first().name, QStringLiteral("Mount"));
        QCOMPARE(m_core.callLog().first().status, OperationStatus::success);

        const QList<MountPoint> listed = mounts();
        QCOMPARE(listed.size(), 2);
        QStringList points;
        for (const MountPoint& mount : listed)
            points.append(mount.mountPoint);
        points.sort();
        QStringList expected{first, second};
        expected.sort();
        QCOMPARE(points, expected);

        QTRY_COMPARE_WITH_TIMEOUT(readThrough(first + "/docs/hello.txt"), QByteArray("hello through fuse"), 10000);
        rclone.writeFile("right", "r.txt", "right side");
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(second + "/r.txt"), QByteArray("right side"), 10000);

        QVERIFY(run(API::unmount(first, m_view)));
        QCOMPARE(m_core.callLog().first().name, QStringLiteral("Unmount"));
        QCOMPARE(mounts().size(), 1);
        QVERIFY(!QFile::exists(first + "/docs/hello.txt"));

        QVERIFY(run(API::unmountAllActiveMounts(m_view)));
        QCOMPARE(mounts(), QList<MountPoint>());
        QVERIFY(!QFile::exists(second + "/r.txt"));
    }

    void refusedMountsAndUnmounts()
    {
        // A mount point rclone cannot use, and a mount point that holds no mount.
        QVERIFY(!run(API::mount(QStringLiteral("left:"), QStringLiteral("/nonexistent/nimbara/mount"), QStringLiteral("mount"),
                                OrderedJson::object(), OrderedJson::object(), m_view)));
        QVERIFY(!run(API::unmount(QStringLiteral("/nonexistent/nimbara/mount"), m_view)));
        const QList<APICallLog> log = m_core.callLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).message, QStringLiteral("500"));
        QCOMPARE(log.at(1).message, QStringLiteral("Status Code: 500"));
        QCOMPARE(log.at(1).name, QStringLiteral("Mount"));
        bool bodyLine = false;
        for (const LogEntry& entry : Global::logger()->entries())
            bodyLine = bodyLine || entry.message.startsWith(QStringLiteral("body: {\"error\":"));
        QVERIFY(bodyLine);
        // Nothing mounted: unmounting all still succeeds.
        QVERIFY(run(API::unmountAllActiveMounts(m_view)));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestApiMounts)
#include "tst_apimounts.moc"
