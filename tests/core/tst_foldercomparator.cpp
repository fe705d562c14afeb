// The folder comparator against the real rclone: two local-folder remotes holding a
// three-level tree with a file/folder clash, names that differ in case and a pair of files
// of equal size and different content.
#include "awaittask.h"
#include "compare/compareitem.h"
#include "compare/foldercomparator.h"
#include "rclone/folderlisting.h"
#include "sharedrclonecore.h"
#include "testmain.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Gives readable text for the expected batches. The switch has no default, which lets a compiler
// warn about an enumerator it does not handle; the return after it covers values outside the enum.
QString typeName(FileComparisonType type)
{
    switch (type) {
    case FileComparisonType::copyToRight:
        return QStringLiteral("copyToRight");
    case FileComparisonType::none:
        return QStringLiteral("none");
    case FileComparisonType::copyToLeft:
        return QStringLiteral("copyToLeft");
    case FileComparisonType::equal:
        return QStringLiteral("equal");
    case FileComparisonType::notEqual:
        return QStringLiteral("notEqual");
    }
    return {};
}

// "<type> <left name>|<right name>", "-" for a missing side.
QString rowText(const CompareItem& row)
{
    // A left file a.txt without a partner reads "copyToRight a.txt|-", and a folder present on
    // both sides reads "none sub|sub".
    return typeName(row.type) + u' ' + (row.left ? row.left->name : QStringLiteral("-")) + u'|'
        + (row.right ? row.right->name : QStringLiteral("-"));
}

using Batches = QList<QStringList>;

// Pulls every batch; `onBatch` may act between batches.
QCoro::Task<Batches> collect(FolderComparator* comparator, std::optional<QString> left, std::optional<QString> right,
                             std::optional<QString> hash, std::function<void(int)> onBatch = {})
{
    // The names and the hook are taken by value because a coroutine copies such parameters into
    // its frame, while references to a caller's temporaries would dangle after the first
    // suspension. The comparator is a plain pointer and has to outlive the task.
    Batches batches;
    auto stream = comparator->compareFolders(left, right, hash);
    // Getting the first batch and each next one may suspend, and a range-for cannot await, so the
    // loop is written out with the iterator.
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        QStringList rows;
        for (const CompareItemPtr& row : *it)
            rows << rowText(*row);
        // Appended before the hook runs, so onBatch sees a count that starts at 1 and acts before
        // the next batch is asked for.
        batches << rows;
        if (onBatch)
            onBatch(int(batches.size()));
    }
    co_return batches;
}

// Lays out one case per entry below "cmp" on both remotes. The expected batches of the walking
// tests depend on these names and sizes, so a file added here changes them.
void writeTree()
{
    auto& rclone = RcloneServer::shared();
    rclone.writeFile("left", "cmp/a.txt", "hello");
    // Both files have five bytes but different content: equal when sizes alone are compared, not
    // equal once a hash is asked for.
    rclone.writeFile("left", "cmp/same.txt", "abcde");
    rclone.writeFile("right", "cmp/same.txt", "vwxyz");
    rclone.writeFile("left", "cmp/diff.txt", "12");
    rclone.writeFile("right", "cmp/diff.txt", "123");
    // Names are matched with their case, so this pair ends up as two one-sided rows instead of one
    // equal row.
    rclone.writeFile("left", "cmp/Case.txt", "c");
    rclone.writeFile("right", "cmp/case.txt", "c");
    // A file on the left and a folder on the right under one name. They are not paired: the file
    // becomes a left-only row and the folder a right-only one.
    rclone.writeFile("left", "cmp/clash", "x");
    rclone.writeFile("right", "cmp/clash/inner.txt", "i");
    rclone.writeFile("left", "cmp/sub/b.txt", "b");
    rclone.writeFile("right", "cmp/sub/b.txt", "b");
    rclone.writeFile("left", "cmp/sub/deep/c.txt", "c");
    // Exists on the right without files, so "sub/deep" is a folder row with both sides while its
    // c.txt is left-only.
    QDir().mkpath(rclone.folder("right") + QStringLiteral("/cmp/sub/deep"));
    rclone.writeFile("left", "cmp/only/x.txt", "x");
    // An empty folder on both sides still gets its own row, but no batch of files after it.
    QDir().mkpath(rclone.folder("left") + QStringLiteral("/cmp/empty"));
    QDir().mkpath(rclone.folder("right") + QStringLiteral("/cmp/empty"));
}

} // namespace

// One rclone server serves the whole class, while m_core is started and ended around every test
// and every data row, as Qt Test calls init and cleanup for each row. The tests count on finding
// both remotes empty when they begin.
class TestFolderComparator : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;

    // Needs the context that init creates, so it may be called just inside a test. The object is
    // constructed directly in the caller's variable, without a copy or move.
    FolderComparator comparator()
    {
        return FolderComparator(m_core.context->folderListing(), QStringLiteral("left"), QStringLiteral("cmp"),
                                QStringLiteral("right"), QStringLiteral("cmp"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When a check fails in initTestCase, Qt Test runs none of the test functions, so a server
        // that does not start gives one clear error.
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init() { m_core.start(); }
    void cleanup() { m_core.end(); }

    void classifiesRows_data()
    {
        QTest::addColumn<QString>("leftName");
        QTest::addColumn<qint64>("leftSize");
        QTest::addColumn<QString>("leftHash");
        QTest::addColumn<QString>("rightName");
        QTest::addColumn<qint64>("rightSize");
        QTest::addColumn<QString>("rightHash");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<int>("type");
        // A null text stands for a missing side when used as a name, and for a missing hash when
        // used as a hash.
        const QString none;
        // A side without a name is never built, so its size of 0 plays no part in the result.
        QTest::newRow("left only") << "a" << 1LL << none << none << 0LL << none << false << int(FileComparisonType::copyToRight);
        QTest::newRow("right only") << none << 0LL << none << "a" << 1LL << none << false << int(FileComparisonType::copyToLeft);
        QTest::newRow("same size, no hashes") << "a" << 5LL << none << "a" << 5LL << none << false << int(FileComparisonType::equal);
        QTest::newRow("other size") << "a" << 5LL << none << "a" << 6LL << none << false << int(FileComparisonType::notEqual);
        QTest::newRow("same size, same hash") << "a" << 5LL << "h1" << "a" << 5LL << "h1" << false << int(FileComparisonType::equal);
        QTest::newRow("same size, other hash") << "a" << 5LL << "h1" << "a" << 5LL << "h2" << false << int(FileComparisonType::notEqual);
        // A hash on one side alone counts as a difference although the sizes agree; sizes decide
        // by themselves when neither side has a hash, as in the third row.
        QTest::newRow("one hash missing") << "a" << 5LL << "h1" << "a" << 5LL << none << false << int(FileComparisonType::notEqual);
        // The same size does not help when the names differ, even if just in case.
        QTest::newRow("other name") << "a" << 5LL << none << "A" << 5LL << none << false << int(FileComparisonType::notEqual);
        // Folder rows are not judged by size or presence: the type is none whether the folder
        // exists on both sides or, as in the next row, on one.
        QTest::newRow("folder row") << "d" << -1LL << none << "d" << -1LL << none << true << int(FileComparisonType::none);
        QTest::newRow("left folder only") << "d" << -1LL << none << none << 0LL << none << true << int(FileComparisonType::none);
    }
    void classifiesRows()
    {
        QFETCH(QString, leftName);
        QFETCH(qint64, leftSize);
        QFETCH(QString, leftHash);
        QFETCH(QString, rightName);
        QFETCH(qint64, rightSize);
        QFETCH(QString, rightHash);
        QFETCH(bool, isDir);
        QFETCH(int, type);
        // The return type is spelled out because the two returns, nullopt and an item, would
        // otherwise not deduce to one type.
        const auto side = [isDir](const QString& name, qint64 size, const QString& hash) -> std::optional<CompactFileItem> {
            if (name.isEmpty())
                return std::nullopt;
            CompactFileItem item;
            item.name = name;
            item.Size = size;
            item.isDir = isDir;
            // The hash is left unset instead of being set to an empty text, since having no hash
            // is a case of its own in the comparison.
            if (!hash.isEmpty())
                item.hash = hash;
            return item;
        };
        // The row classifies itself while it is constructed; no further call is made before its
        // type is read.
        const CompareItem row(side(leftName, leftSize, leftHash), side(rightName, rightSize, rightHash), isDir);
        QCOMPARE(int(row.type), type);
        QVERIFY(row.visible);
        QVERIFY(!row.error);
    }

    // The exact batches, depth first: each folder's file rows (left-driven, then right-only),
    // then each sub-folder's row followed by everything below it.
    void walksBothTreesLevelByLevel_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("sameTxt");
        // The empty hash name is turned into nullopt below, which asks for a comparison by size
        // alone.
        QTest::newRow("sizes only") << QString() << "equal";
        QTest::newRow("crc32") << "crc32" << "notEqual";
    }
    void walksBothTreesLevelByLevel()
    {
        QFETCH(QString, hash);
        QFETCH(QString, sameTxt);
        writeTree();
        FolderComparator walker = comparator();
        const Batches batches = awaitTask(collect(&walker, QStringLiteral("cmp"), QStringLiteral("cmp"),
                                                  hash.isEmpty() ? std::nullopt : std::optional<QString>(hash)));
        // Ten batches. Right-only entries follow those driven by the left on both levels: case.txt
        // closes the first batch, and the folder clash comes after sub. Folder rows show the path
        // below the compared folder, hence "sub/deep" and not "deep". Levels without files, such
        // as "empty", add no batch after their row.
        const Batches expected{
            {"copyToRight Case.txt|-", "copyToRight a.txt|-", "copyToRight clash|-", "notEqual diff.txt|diff.txt",
             sameTxt + " same.txt|same.txt", "copyToLeft -|case.txt"},
            {"none empty|empty"},
            {"none only|-"},
            {"copyToRight x.txt|-"},
            {"none sub|sub"},
            {"equal b.txt|b.txt"},
            {"none sub/deep|sub/deep"},
            {"copyToRight c.txt|-"},
            {"none -|clash"},
            {"copyToLeft -|inner.txt"},
        };
        QCOMPARE(batches, expected);
        // Listings that succeed leave no entry in the call log.
        QVERIFY(m_core.callLog().isEmpty());
    }

    void listsOneFolder()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "cmp/a.txt", "hello");
        rclone.writeFile("left", "cmp/d/b.txt", "b");
        FolderComparator walker = comparator();
        const QList<CompactFileItem> entries =
            awaitTask(walker.fetchFileList(QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("md5")));
        QCOMPARE(entries.size(), 2);
        const CompactFileItem& file = entries.at(0);
        QCOMPARE(file.name, QStringLiteral("a.txt"));
        // The path doubles as the ID here, because the local backend supplies none.
        QCOMPARE(file.id, QStringLiteral("cmp/a.txt"));
        QCOMPARE(file.path, QStringLiteral("cmp/a.txt"));
        QCOMPARE(file.parentPath, QStringLiteral("cmp"));
        QCOMPARE(file.Size, 5);
        QVERIFY(!file.isDir);
        QVERIFY(!file.modTime.isEmpty());
        // The MD5 of the five bytes written to a.txt above.
        QCOMPARE(file.hash, std::optional<QString>(QStringLiteral("5d41402abc4b2a76b9719d911017c592")));
        QVERIFY(entries.at(1).isDir);
        QVERIFY(!entries.at(1).hash);
        // Stopped: nothing is asked for.
        walker.stop();
        // After stop() the result is an empty list and not an error, so an empty result says
        // nothing about the folder unless the comparator is known to be running.
        QVERIFY(awaitTask(walker.fetchFileList(QStringLiteral("left"), QStringLiteral("cmp"), std::nullopt)).isEmpty());
    }

    // Remote roots: folder rows carry the listed paths without a leading "/"; two empty
    // trees give no batch at all.
    void comparesRemoteRoots()
    {
        auto& rclone = RcloneServer::shared();
        FolderComparator walker(m_core.context->folderListing(), QStringLiteral("left"), QString(),
                                QStringLiteral("right"), QString());
        // An empty text names the root of the remote, a folder that exists. That is different from
        // nullopt, used further down for a side that does not have the folder.
        QVERIFY(awaitTask(collect(&walker, QString(), QString(), std::nullopt)).isEmpty());
        rclone.writeFile("left", "top/a.txt", "a");
        const Batches batches = awaitTask(collect(&walker, QString(), QString(), std::nullopt));
        QCOMPARE(batches, Batches({{"none top|-"}, {"copyToRight a.txt|-"}}));
        // A side without the folder counts as empty without a request.
        const Batches oneSided = awaitTask(collect(&walker, QStringLiteral("top"), std::nullopt, std::nullopt));
        // The folder the walk starts from gets no row of its own; its files come first.
        QCOMPARE(oneSided, Batches({{"copyToRight a.txt|-"}}));
    }

    // Stopped while the next level's listing is in flight: the listing completes and
    // nothing more is delivered.
    void stopsMidWalk()
    {
        writeTree();
        FolderComparator walker = comparator();
        const Batches batches = awaitTask(collect(&walker, QStringLiteral("cmp"), QStringLiteral("cmp"), std::nullopt,
                                                  [&walker](int count) {
                                                      // The second batch is the row of "empty"; asking for
                                                      // the next one lists that folder. The zero timer
                                                      // fires from the event loop, after the hook has
                                                      // returned and the walk has gone on to that request.
                                                      // Calling stop() right here would act before the
                                                      // request is made.
                                                      if (count == 2)
                                                          QTimer::singleShot(0, [&walker] { walker.stop(); });
                                                  }));
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches.at(1), QStringList{"none empty|empty"});
        QVERIFY(walker.isStopped());
        // Reset, the same comparator walks again.
        walker.reset();
        // Ten batches as in the full walk: the reset walk starts from the beginning and does not
        // resume after the second batch.
        QCOMPARE(awaitTask(collect(&walker, QStringLiteral("cmp"), QStringLiteral("cmp"), std::nullopt)).size(), 10);
    }

    // A folder removed between two levels stops the stream with an error naming it; it is
    // never taken for an empty folder.
    void failedListingEndsTheStream()
    {
        writeTree();
        FolderComparator walker = comparator();
        QString error;
        QString folder;
        // Filled by the hook because the batches gathered inside collect are lost when the
        // exception leaves it.
        Batches received;
        try {
            awaitTask(collect(&walker, QStringLiteral("cmp"), QStringLiteral("cmp"), std::nullopt, [&](int count) {
                received.append(QStringList());
                // After the first batch "cmp" has already been listed, so the walk still delivers
                // the row of "empty" and fails when it lists the folder that is now gone from the
                // left.
                if (count == 1)
                    QDir(RcloneServer::shared().folder("left") + QStringLiteral("/cmp/empty")).removeRecursively();
            }));
        } catch (const CompareListingError& failure) {
            error = failure.reason();
            folder = failure.folder();
        }
        // The error names the folder as remote, colon and full path, so the user can tell which
        // side failed.
        QCOMPARE(folder, QStringLiteral("left:cmp/empty"));
        QVERIFY2(error.contains(QStringLiteral("directory not found")), qPrintable(error));
        QCOMPARE(received.size(), 2);  // the root's files and the folder's own row
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestFolderComparator)
#include "tst_foldercomparator.moc"
