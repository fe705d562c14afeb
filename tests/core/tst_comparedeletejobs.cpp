// The comparison's delete jobs against the real rclone: one row's side deleted and followed
// to its end, rclone's own verdict, and a delete that never starts.
#include "awaittask.h"
#include "compare/comparedeleteitemnotifier.h"
#include "sharedrclonecore.h"
#include "testmain.h"

#include <QTest>

namespace {

FileItem entry(const QString& remote, const QString& path, bool isDir = false)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.section(u'/', -1);
    item.isDir = isDir;
    return item;
}

} // namespace

class TestCompareDeleteJobs : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;

    CompareDeleteItemNotifier& deletes() { return m_core.context->compareDeletes(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init() { m_core.start(); }
    void cleanup() { m_core.end(); }

    // Deleting the left side of a row named "*.txt" deletes that file only.
    void deletesOneSideOfARow()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "del/*.txt", "star");
        rclone.writeFile("left", "del/a.txt", "a");
        rclone.writeFile("left", "del/b.txt", "b");
        awaitTask(deletes().addTransferItem(ViewHandle::alwaysShown(), {entry("left", "del/*.txt")}, 3, true));
        QVERIFY(deletes().state().isLoading);
        QTRY_VERIFY_WITH_TIMEOUT(!deletes().state().isLoading, 20000);
        QCOMPARE(deletes().state().completed, (QList<CompareDeleteOutcome>{{3, true, true}}));
        QVERIFY(!rclone.exists("left", "del/*.txt"));
        QVERIFY(rclone.exists("left", "del/a.txt"));
        QVERIFY(rclone.exists("left", "del/b.txt"));
        QVERIFY(!deletes().isPolling());
        deletes().clearIndex(3);
        QVERIFY(deletes().state().completed.isEmpty());
    }

    // A delete rclone reports as failed, and one that never started, are reported failed:
    // their side stays in the row and the window is not left waiting.
    void failedDeletesAreReported()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("right", "del/keep.txt", "k");
        awaitTask(deletes().addTransferItem(ViewHandle::alwaysShown(), {}, 1, false));
        QCOMPARE(deletes().state().completed, (QList<CompareDeleteOutcome>{{1, false, false}}));
        QVERIFY(!deletes().state().isLoading);
        awaitTask(deletes().addTransferItem(ViewHandle::alwaysShown(), {entry("right", "del/nothere", true)}, 2, false));
        QTRY_VERIFY_WITH_TIMEOUT(!deletes().state().isLoading, 20000);
        QCOMPARE(deletes().state().completed,
                 (QList<CompareDeleteOutcome>{{1, false, false}, {2, false, false}}));
        QVERIFY(rclone.exists("right", "del/keep.txt"));
        deletes().clearIndex(1);
        deletes().clearIndex(2);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestCompareDeleteJobs)
#include "tst_comparedeletejobs.moc"
