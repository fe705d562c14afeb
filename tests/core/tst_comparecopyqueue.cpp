// The comparison's copy queue against the real rclone: at most four copies at a time on a
// slowed copy, outcomes as rclone reports them, copies that never start, and cancellation.
#include "awaittask.h"
#include "compare/transferitemsnotifier.h"
#include "sharedrclonecore.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// The name is the last segment of the path, so "src/f0.bin" gives "f0.bin" and "dst" stays "dst".
// A size left at 0 is fine for folders, but files need their real byte count because the queue's
// totals are checked against it.
FileItem entry(const QString& remote, const QString& path, bool isDir = false, qint64 size = 0)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.section(u'/', -1);
    item.isDir = isDir;
    item.size = size;
    return item;
}

// The right item is the folder the file goes into, not the target file itself. The source size is
// repeated on the transfer item, and the index gives the position the tests use to tie an item to
// its file.
TransferItem copyToRight(const FileItem& source, const FileItem& destinationFolder, int index)
{
    auto pair = std::make_shared<CompareTransferItem>();
    pair->leftItem = source;
    pair->rightItem = destinationFolder;
    pair->comparisonType = FileComparisonType::copyToRight;
    TransferItem item;
    item.item = pair;
    item.index = index;
    item.size = source.size;
    item.operationType = FileOperationType::copyToRight;
    return item;
}

} // namespace

class TestCompareCopyQueue : public QObject {
    Q_OBJECT
private:
    // One core is started before and ended after each test function, while the rclone server is
    // started once in initTestCase. Settings made on that server, such as the bandwidth limit,
    // therefore outlast a test unless it resets them.
    SharedRcloneCore m_core;

    TransferItemsNotifier& queue() { return m_core.context->compareTransfers(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init() { m_core.start(); }
    void cleanup() { m_core.end(); }

    void receivedBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("received");
        QTest::newRow("below the size") << 50LL << 100LL << 50LL;
        // A bare remainder would turn a completely received file into 0 here, so a count equal to
        // the size has to be kept as it is. Only counts above it are reduced, as 150 of 100
        // becomes 50.
        QTest::newRow("at the size") << 100LL << 100LL << 100LL;
        QTest::newRow("beyond the size: remainder") << 150LL << 100LL << 50LL;
        // A size of 0 or below cannot serve as a divisor; both cases report nothing received.
        QTest::newRow("size 0") << 5LL << 0LL << 0LL;
        QTest::newRow("size unknown") << 5LL << -1LL << 0LL;
    }
    void receivedBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, size);
        QFETCH(qint64, received);
        QCOMPARE(TransferItemsNotifier::receivedBytes(bytes, size), received);
    }

    // Six copies on a slowed rclone: four run at once, the fifth starts only once one of
    // them has been seen finished, and every one ends successful with its bytes.
    void runsAtMostFourCopies()
    {
        auto& rclone = RcloneServer::shared();
        const int count = 6;
        const qint64 size = 256 * 1024;
        for (int i = 0; i < count; ++i)
            rclone.writeFile("left", QStringLiteral("src/f%1.bin").arg(i), QByteArray(size, char('a' + i)));
        QDir().mkpath(rclone.folder("right") + QStringLiteral("/dst"));
        // The limit is in place before anything is queued. Six files of 256 KiB make 1536 KiB,
        // about three seconds at 512 KiB/s, which leaves time to observe four copies running
        // together.
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("512k")}});

        int mostRunning = 0;
        bool laterStartedEarly = false;
        // The counts are taken anew from the whole item list at each change signal, so short-lived
        // states between the polled checks below are seen too.
        connect(&queue(), &TransferItemsNotifier::changed, this, [&] {
            int running = 0;
            int started = 0;
            int completed = 0;
            for (const TransferItemPtr& item : queue().state().items) {
                // A positive jobid marks a copy that rclone has accepted as a job; an item still
                // waiting in the queue has none and is not counted as running.
                running += item->jobid > 0 && !item->isCompleted ? 1 : 0;
                started += item->jobid > 0 ? 1 : 0;
                completed += item->isCompleted ? 1 : 0;
            }
            mostRunning = std::max(mostRunning, running);
            // Five started with none completed would mean the fifth did not wait for a free place.
            // Once one is completed, a fifth start is legitimate.
            if (started > TransferItemsNotifier::kMaxActiveJobs && completed == 0)
                laterStartedEarly = true;
        });
        queue().clearTransferItems();
        // The tasks are kept instead of awaited, so the checks can look at the queue while the
        // copies are under way.
        std::vector<QCoro::Task<void>> adds;
        for (int i = 0; i < count; ++i) {
            adds.push_back(queue().addTransferItem(ViewHandle::alwaysShown(),
                                                   copyToRight(entry("left", QStringLiteral("src/f%1.bin").arg(i), false, size),
                                                               entry("right", "dst", true), i)));
        }
        QTRY_COMPARE(queue().activeJobCount(), TransferItemsNotifier::kMaxActiveJobs);
        // With six items and four places, two must still be waiting. The totals below already
        // cover those two as well, since they count what was added and not what has started.
        QCOMPARE(queue().queuedCount(), count - TransferItemsNotifier::kMaxActiveJobs);
        QCOMPARE(queue().state().totalCount, count);
        QCOMPARE(queue().state().totalSize, count * size);
        QTRY_VERIFY_WITH_TIMEOUT(queue().state().isFinished(), 60000);
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        // Equality checks both directions: the limit was not exceeded, and the queue did use all
        // four places.
        QCOMPARE(mostRunning, TransferItemsNotifier::kMaxActiveJobs);
        QVERIFY(!laterStartedEarly);
        QCOMPARE(queue().state().totalErrorCount, 0);
        QCOMPARE(queue().state().totalReceivedSize, count * size);
        for (int i = 0; i < count; ++i) {
            QVERIFY(queue().state().items.at(i)->isSuccess);
            QCOMPARE(rclone.readFile("right", QStringLiteral("dst/f%1.bin").arg(i)).size(), size);
        }
        QCOMPARE(queue().activeJobCount(), 0);
    }

    // A copy rclone reports as failed and one that never started both end failed, so the
    // batch finishes.
    void failedCopiesFinishTheBatch()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/ok.txt", "ok");
        queue().clearTransferItems();
        // The path ends in "..", which names no file to copy. This item fails before a job exists,
        // and its jobid of 0 below tells it apart from a copy that rclone itself rejected.
        FileItem unusable = entry("left", "src/..", false, 1);
        auto a = queue().addTransferItem(ViewHandle::alwaysShown(), copyToRight(entry("left", "src/ok.txt", false, 2), entry("right", "dst", true), 0));
        // This file is not written on the left, so rclone accepts the job and then reports the
        // failure. The item keeps its positive jobid.
        auto b = queue().addTransferItem(ViewHandle::alwaysShown(), copyToRight(entry("left", "src/missing.txt", false, 7), entry("right", "dst", true), 1));
        auto c = queue().addTransferItem(ViewHandle::alwaysShown(), copyToRight(unusable, entry("right", "dst", true), 2));
        QTRY_VERIFY_WITH_TIMEOUT(queue().state().isFinished(), 30000);
        const QList<TransferItemPtr>& items = queue().state().items;
        QVERIFY(items.at(0)->isSuccess);
        QVERIFY(!items.at(1)->isSuccess);
        QVERIFY(items.at(1)->jobid > 0);
        QVERIFY(!items.at(2)->isSuccess);
        QCOMPARE(items.at(2)->jobid, 0);
        // Both kinds of failure count the same: the rejected job and the copy without a job give
        // 2, and the good copy beside them is not affected.
        QCOMPARE(queue().state().totalErrorCount, 2);
        QCOMPARE(rclone.readFile("right", "dst/ok.txt"), QByteArray("ok"));
    }

    // Six files of 512 KiB at 32 KiB/s would need about 96 seconds, so the cancel arrives while
    // copies are still running. Waiting for four active ones first makes it cover both running and
    // queued items.
    void cancelsEveryCopy()
    {
        auto& rclone = RcloneServer::shared();
        const qint64 size = 512 * 1024;
        for (int i = 0; i < 6; ++i)
            rclone.writeFile("left", QStringLiteral("src/f%1.bin").arg(i), QByteArray(size, 'x'));
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("32k")}});
        queue().clearTransferItems();
        std::vector<QCoro::Task<void>> adds;
        for (int i = 0; i < 6; ++i) {
            adds.push_back(queue().addTransferItem(ViewHandle::alwaysShown(),
                                                   copyToRight(entry("left", QStringLiteral("src/f%1.bin").arg(i), false, size),
                                                               entry("right", "dst", true), i)));
        }
        QTRY_COMPARE(queue().activeJobCount(), TransferItemsNotifier::kMaxActiveJobs);
        // The cancel is awaited because the checks after it look only once and do not retry. The
        // limit is lifted afterwards, so that no copy can speed up and succeed before it is
        // cancelled.
        awaitTask(queue().cancelTransferring());
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        // The two items that were still queued must end in the same state as the four running
        // ones: completed, not successful and marked cancelled.
        for (const TransferItemPtr& item : queue().state().items) {
            QVERIFY(item->isCompleted);
            QVERIFY(!item->isSuccess);
            QVERIFY(item->isCancelled);
        }
        QCOMPARE(queue().activeJobCount(), 0);
        QCOMPARE(queue().queuedCount(), 0);
    }

};

NIMBARA_TEST_GUILESS_MAIN(TestCompareCopyQueue)
#include "tst_comparecopyqueue.moc"
