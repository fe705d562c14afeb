// The core context ends while its services' coroutines wait for rclone (the app quits during
// a restart's auto-mount pass, a mount, a new remote): once rclone answers, each ends without
// touching what the context held (its services, its database worker, its folder listing) and
// sends nothing more.
#include "awaittask.h"
#include "stubservercore.h"
#include "testmain.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/mount.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountform.h"
#include "remotes/remotecontroller.h"
#include "util/exceptiontext.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A task of the context's services that waits for rclone.
using Start = std::function<QCoro::Task<void>(CoreContext&)>;

QCoro::Task<void> autoMountPass(CoreContext& context)
{
    auto pass = context.mounts().autoMount(0, ViewHandle::alwaysShown());
    co_await std::move(pass);
}

QCoro::Task<void> savedMountsStatus(CoreContext& context)
{
    auto reading = context.mounts().configuredMounts();
    co_await std::move(reading);
}

QCoro::Task<void> unmountAll(CoreContext& context)
{
    auto unmounting = context.mounts().unmountAllRemotes(ViewHandle::alwaysShown(), nullptr);
    co_await std::move(unmounting);
}

QCoro::Task<void> mountPointCheck(CoreContext& context)
{
    auto checking = mountform::prepareMountPoint(false, QStringLiteral("/held/point"), &context.folderListing(),
                                                 ViewHandle::alwaysShown());
    co_await std::move(checking);
}

QCoro::Task<void> newRemote(CoreContext& context)
{
    ProviderItem memory;
    memory.name = QStringLiteral("memory");
    auto creating = context.remoteController().createRemote(QStringLiteral("m"), memory);
    co_await std::move(creating);
}

} // namespace

Q_DECLARE_METATYPE(Start)

class TestContextEnd : public QObject {
    Q_OBJECT

private:
    StubServerCore m_core;
    QTemporaryDir m_databaseFolder;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_core.start());
        Preferences::store().setValue(Database::folderSettingKey(), m_databaseFolder.path());
        // The stub is the selected connection, and a mount saved for it mounts at start.
        m_core.context->connections().setSelectedConnection(m_core.connection);
        Mount saved;
        saved.rcloneInfo = m_core.context->connections().selectedConnectionInfo();
        saved.remoteName = QStringLiteral("left");
        saved.remotePath = QStringLiteral("/");
        saved.mountPoint = QStringLiteral("/held/point");
        saved.mountCmdType = QStringLiteral("mount");
        saved.status = QStringLiteral("mounted");
        saved.autoMount = 1;
        QVERIFY(awaitTask(Mount::insert(saved)) > 0);
    }

    void cleanup() { m_core.end(); }

    void coroutinesEndWithTheirContext_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QByteArray>("held");       // the request it waits for when the context ends
        QTest::addColumn<QByteArray>("heldReply");
        QTest::addColumn<QByteArray>("notAfter");   // what it would send next (none: it only writes)
        const QByteArray noMounts = R"({"mountPoints":[]})";
        QTest::newRow("a restart's auto-mount pass")
            << Start(autoMountPass) << QByteArray("/mount/listmounts") << noMounts << QByteArray("/mount/mount");
        QTest::newRow("saved mounts' status") << Start(savedMountsStatus) << QByteArray("/mount/listmounts") << noMounts
                                              << QByteArray();
        QTest::newRow("unmount all") << Start(unmountAll) << QByteArray("/mount/listmounts") << noMounts
                                     << QByteArray("/mount/unmountall");
        // The folder is there: what is in it is the context's listing's to tell.
        QTest::newRow("mount point check")
            << Start(mountPointCheck) << QByteArray("/operations/stat")
            << QByteArray(R"({"item":{"Path":"held/point","Name":"point","Size":-1,"MimeType":"inode/directory",)"
                          R"("ModTime":"2024-01-01T00:00:00Z","IsDir":true}})")
            << QByteArray("/operations/list");
        QTest::newRow("new remote") << Start(newRemote) << QByteArray("/config/create") << QByteArray("{}")
                                    << QByteArray("/config/listremotes");
    }

    void coroutinesEndWithTheirContext()
    {
        QFETCH(Start, start);
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, heldReply);
        QFETCH(QByteArray, notAfter);
        StubHttpServer& stub = *m_core.stub;
        StubReply answer = StubReply::json(heldReply);
        answer.delayMs = 100;
        stub.setReply(held, answer);
        auto task = awaittask::capture(start(*m_core.context));
        auto asked = [&stub](const QByteArray& path) {
            const QList<RecordedRequest> requests = stub.requests();
            return std::any_of(requests.cbegin(), requests.cend(),
                               [&path](const RecordedRequest& request) { return request.path == path; });
        };
        QVERIFY(QTest::qWaitFor([&] { return asked(held); }, 10000));
        QVERIFY(!task.isReady());
        // Ended before rclone answers: nothing of it may be touched from here on.
        m_core.context.reset();
        QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
        const awaittask::Outcome<void> outcome = QCoro::waitFor(std::move(task));
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? exceptionText(outcome.error) : QString()));
        QVERIFY(notAfter.isEmpty() || !asked(notAfter));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestContextEnd)
#include "tst_contextend.moc"
