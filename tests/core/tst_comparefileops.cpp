// The rules of the comparison window's copies and deletes without the window: where a copy
// goes (whichever root is empty), the status line's speed, time and batch texts, what a
// finished copy or delete does to its row, and the selection and folder rules of the shown
// rows.
#include "compare/comparedisplay.h"
#include "compare/comparefileops.h"
#include "testmain.h"

#include <QTest>

namespace {

// The parent path is left unset here, so a test that finds one in a row knows that the code under
// test filled it in.
CompactFileItem file(const QString& path, qint64 size)
{
    CompactFileItem entry;
    entry.name = path.section(u'/', -1);
    entry.path = path;
    entry.id = path;
    entry.Size = size;
    return entry;
}

// The completed count includes the failed items: five complete with two errors means three were
// copied.
TransferItemsInfo batch(qint64 total, qint64 complete, qint64 errors, qint64 size = 0, qint64 received = 0)
{
    TransferItemsInfo info;
    info.totalCount = total;
    info.totalCompleteCount = complete;
    info.totalErrorCount = errors;
    info.totalSize = size;
    info.totalReceivedSize = received;
    return info;
}

} // namespace

// These rules are plain functions on values, so no rclone server or core is started and each row
// can be checked by itself.
class TestCompareFileOps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destinationFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sourceRoot");
        QTest::addColumn<QString>("targetRoot");
        QTest::addColumn<QString>("folder");

        // Only the root is swapped; "/a" at the start of "/abc" stays.
        QTest::newRow("both roots") << "L/abc/a" << "L" << "R" << "/R/abc";
        QTest::newRow("file in the root") << "L/a" << "L" << "R" << "/R";
        QTest::newRow("empty source root") << "abc/a" << "" << "R" << "/R/abc";
        QTest::newRow("empty target root") << "L/abc/a" << "L" << "" << "/abc";
        // With no target root and no folder left over, the result is a single slash and not an
        // empty string.
        QTest::newRow("empty target root, file in the root") << "L/a" << "L" << "" << "/";
        QTest::newRow("both roots empty") << "abc/a" << "" << "" << "/abc";
        // Slashes around the roots are ignored: removing L from the path leaves x/y/a, dropping
        // the file name leaves x/y, and that is joined to R/sub with one leading slash.
        QTest::newRow("slashes around the roots") << "/L/x/y/a" << "/L/" << "R/sub/" << "/R/sub/x/y";
        QTest::newRow("root is a prefix of a folder name") << "L/Lx/a" << "L" << "R" << "/R/Lx";
    }

    void destinationFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, sourceRoot);
        QFETCH(QString, targetRoot);
        QFETCH(QString, folder);
        QCOMPARE(comparefileops::destinationFolderPath(path, sourceRoot, targetRoot), folder);
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        using namespace comparefileops;
        // The unit changes at 1024, not at 1000, so 1023 is still shown in bytes with two
        // decimals.
        QTest::newRow("speed below a kB") << displaySpeed(1023) << "1023.00 B/s";
        QTest::newRow("speed of a kB") << displaySpeed(1024) << "1.00 kB/s";
        QTest::newRow("speed in MB") << displaySpeed(1.5 * 1048576) << "1.50 MB/s";
        // The arguments are total, received and speed. 990 bytes remain here, but a speed of 0
        // must not be divided by and gives zero time.
        QTest::newRow("no speed") << getRemainingTime(1000, 10, 0) << "00:00:00";
        // 3725 seconds are 3600 + 120 + 5, hence one hour, two minutes and five seconds.
        QTest::newRow("hours") << getRemainingTime(3725, 0, 1) << "01:02:05";
        // The remainder would be -10, which must not appear as a negative time.
        QTest::newRow("more received than total") << getRemainingTime(10, 20, 5) << "00:00:00";
        QTest::newRow("all copied") << batchStatusText(batch(5, 5, 0), false) << "5/5 copied.";
        QTest::newRow("with errors") << batchStatusText(batch(5, 5, 2), false) << "3/5, 2 errors.";
        QTest::newRow("after a cancel") << batchStatusText(batch(5, 5, 2), true) << "3/5, 2 Cancel.";
        // The first number is the item being worked on, not the number finished: two are complete,
        // so the third is being copied.
        QTest::newRow("copying") << batchStatusText(batch(5, 2, 0), false) << "Copying 3/5 items..";
        QTest::newRow("preparing") << progressText(batch(5, 0, 0, 100, 0), 2) << "Preparing copy..";
        // 1274020 of 2831155 bytes is 45 percent. Divided by 1048576 they are about 1.2 and 2.7,
        // shown with one decimal.
        QTest::newRow("progress") << progressText(batch(5, 1, 0, 2831155, 1274020), 0) << "45%(1.2 MB/2.7 MB) Completed.";
    }

    void statusTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void deletedSideChangesTheRow_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("deleteLeft");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("typeAfter");

        QTest::newRow("left only, left deleted") << true << false << true << true << 0;
        // Deleting a side the row does not have changes nothing: the row stays and is still a
        // candidate for copying to the right.
        QTest::newRow("left only, right deleted") << true << false << false << false << int(FileComparisonType::copyToRight);
        QTest::newRow("right only, right deleted") << false << true << false << true << 0;
        // Only the right file remains, so the row now offers a copy to the left, the direction
        // that would restore the missing side.
        QTest::newRow("both, left deleted") << true << true << true << false << int(FileComparisonType::copyToLeft);
        QTest::newRow("both, right deleted") << true << true << false << false << int(FileComparisonType::copyToRight);
    }

    void deletedSideChangesTheRow()
    {
        QFETCH(bool, left);
        QFETCH(bool, right);
        QFETCH(bool, deleteLeft);
        QFETCH(bool, removed);
        QFETCH(int, typeAfter);
        CompareItem row(left ? std::optional(file("L/a", 3)) : std::nullopt,
                        right ? std::optional(file("R/a", 3)) : std::nullopt);
        // The return value tells the caller to drop the row, which happens once neither side is
        // left. The type is compared only for rows that stay, so the 0 in the removed cases is
        // just a filler.
        QCOMPARE(comparefileops::applyDeletedSide(row, deleteLeft), removed);
        if (!removed)
            QCOMPARE(int(row.type), typeAfter);
    }

    void finishedCopyBecomesTheOtherSide()
    {
        // The sizes 4 and 9 differ, so the constructor already classes the row as not equal. They
        // also show later which side a size came from.
        CompareItem row(file("L/abc/a", 4), file("R/abc/a", 9));
        QCOMPARE(row.type, FileComparisonType::notEqual);
        auto pair = std::make_shared<CompareTransferItem>();
        pair->leftItem = comparefileops::makeFileItemFromCompactItem(*row.left, QStringLiteral("left"));
        // As in the queue, the right item holds only the destination folder. The file name has to
        // come from the left item.
        pair->rightItem.setPath(QStringLiteral("/R/abc"));
        TransferItem item;
        item.item = pair;
        item.operationType = FileOperationType::copyToRight;

        item.isCompleted = true;
        item.isSuccess = false;
        // The same failed item is applied twice, first as cancelled and then as a real failure.
        // The cancelled call comes first because the row must still be unmarked after it.
        comparefileops::applyCopyOutcome(row, item, true);
        QVERIFY(!row.error);  // cancelled: no mark
        comparefileops::applyCopyOutcome(row, item, false);
        QVERIFY(row.error);
        // A failed copy leaves the old right side in place, with its size of 9.
        QCOMPARE(row.right->Size, 9);

        item.isSuccess = true;
        // Success has to clear the mark left by the failure above and give the right side the size
        // of the left one, 4 instead of 9.
        comparefileops::applyCopyOutcome(row, item, false);
        QCOMPARE(row.type, FileComparisonType::equal);
        QVERIFY(!row.error);
        QCOMPARE(row.right->Size, 4);
        // The folder was given as "/R/abc", yet the row's paths carry no leading slash, matching
        // the form the row had before the copy.
        QCOMPARE(row.right->path, QStringLiteral("R/abc/a"));
        QCOMPARE(row.right->parentPath, QStringLiteral("R/abc"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestCompareFileOps)
#include "tst_comparefileops.moc"
