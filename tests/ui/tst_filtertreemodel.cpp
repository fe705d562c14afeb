// The exclusion pattern tree as the job dialog shows it: the item model's boxes after taps
// (group states as a table), the user's patterns under "Others" (add, refuse, remove), the
// stored ticks put back into the tree, and the view's mouse and key handling.
#include "jobs/filtertreemodel.h"
#include "jobs/filtertreeview.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Path = QList<int>;

// Group rows of the default tree with "Others".
constexpr int kMusic = 0;
constexpr int kGoogleDocs = 4;
constexpr int kOthers = 6;

QModelIndex at(const FilterTreeModel& model, const Path& path)
{
    QModelIndex index = model.index(path.at(0), 0);
    if (path.size() > 1)
        index = model.index(path.at(1), 0, index);
    return index;
}

Qt::CheckState box(const FilterTreeModel& model, const Path& path)
{
    return at(model, path).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

} // namespace

Q_DECLARE_METATYPE(Path)

class TestFilterTreeModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultTreeShowsTheTableTicks()
    {
        FilterTreeModel model;
        model.setTree(filtertree::defaultTreeWithOthers());
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.index(kOthers, 0).data().toString(), QStringLiteral("Others"));
        QCOMPARE(model.rowCount(model.index(kOthers, 0)), 0);
        QCOMPARE(box(model, {kMusic}), Qt::Unchecked);
        QCOMPARE(box(model, {kGoogleDocs}), Qt::Checked);
        QCOMPARE(box(model, {kGoogleDocs, 3}), Qt::Checked);
        QCOMPARE(box(model, {kOthers}), Qt::Unchecked);
        QCOMPARE(model.checkedPatterns().size(), 10);
        QCOMPARE(at(model, {kMusic, 21}).data().toString(), QStringLiteral("*.mp3"));
        QCOMPARE(at(model, {kMusic, 21}).data(Qt::ToolTipRole).toString(), QStringLiteral("*.mp3"));
    }

    // Taps in order, then the boxes of a group and two of its patterns.
    void tapsAndGroupStates_data()
    {
        QTest::addColumn<QList<Path>>("taps");
        QTest::addColumn<Qt::CheckState>("group");
        QTest::addColumn<Qt::CheckState>("first");
        QTest::addColumn<Qt::CheckState>("second");
        QTest::addColumn<int>("checked"); // ticked patterns in the whole tree

        const Path music{kMusic};
        const Path docs{kGoogleDocs};
        QTest::newRow("group ticks all its patterns")
            << QList<Path>{music} << Qt::Checked << Qt::Checked << Qt::Checked << 43;
        QTest::newRow("one pattern off makes the group mixed")
            << QList<Path>{music, {kMusic, 0}} << Qt::PartiallyChecked << Qt::Unchecked << Qt::Checked << 42;
        QTest::newRow("tapping a mixed group ticks everything")
            << QList<Path>{music, {kMusic, 0}, music} << Qt::Checked << Qt::Checked << Qt::Checked << 43;
        QTest::newRow("one pattern on makes an empty group mixed")
            << QList<Path>{{kMusic, 1}} << Qt::PartiallyChecked << Qt::Unchecked << Qt::Checked << 11;
        QTest::newRow("a ticked group tapped clears all")
            << QList<Path>{docs} << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked << 2;
        QTest::newRow("last pattern off leaves the group empty")
            << QList<Path>{{kGoogleDocs, 0}, {kGoogleDocs, 1}, {kGoogleDocs, 2}, {kGoogleDocs, 3}, {kGoogleDocs, 4},
                           {kGoogleDocs, 5}, {kGoogleDocs, 6}, {kGoogleDocs, 7}}
            << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked << 2;
        QTest::newRow("the pattern on again ticks the group")
            << QList<Path>{{kGoogleDocs, 1}, {kGoogleDocs, 1}} << Qt::Checked << Qt::Checked << Qt::Checked << 10;
    }

    void tapsAndGroupStates()
    {
        QFETCH(QList<Path>, taps);
        QFETCH(Qt::CheckState, group);
        QFETCH(Qt::CheckState, first);
        QFETCH(Qt::CheckState, second);
        QFETCH(int, checked);

        FilterTreeModel model;
        model.setTree(filtertree::defaultTreeWithOthers());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (const Path& tap : taps)
            QVERIFY(model.toggle(at(model, tap)));
        QVERIFY(!changed.isEmpty());
        const int row = taps.first().first();
        QCOMPARE(box(model, {row}), group);
        QCOMPARE(box(model, {row, 0}), first);
        QCOMPARE(box(model, {row, 1}), second);
        QCOMPARE(model.checkedPatterns().size(), checked);
    }

    // What a view asks through setData: a tap's result goes through the toggle rule; asking for
    // the state shown changes nothing.
    void setDataFollowsTheToggleRule()
    {
        FilterTreeModel model;
        model.setTree(filtertree::defaultTreeWithOthers());
        QVERIFY(model.toggle(at(model, {kMusic, 0})));
        QCOMPARE(box(model, {kMusic}), Qt::PartiallyChecked);
        QVERIFY(!model.setData(at(model, {kMusic}), Qt::PartiallyChecked, Qt::CheckStateRole));
        QVERIFY(model.setData(at(model, {kMusic}), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(box(model, {kMusic}), Qt::Checked);
        QCOMPARE(box(model, {kMusic, 32}), Qt::Checked);
        QVERIFY(!model.setData(at(model, {kMusic}), QStringLiteral("x"), Qt::DisplayRole));
    }

    void userPatternsUnderOthers()
    {
        FilterTreeModel model;
        model.setTree(filtertree::defaultTreeWithOthers());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QVERIFY(model.addUserPattern(QStringLiteral("*.iso")));
        QVERIFY(!model.addUserPattern(QStringLiteral("  *.iso ")));
        // Equal to a built-in pattern: a separate node of the user's.
        QVERIFY(model.addUserPattern(QStringLiteral("*.mp3")));
        // A blank text adds nothing, and no row.
        QVERIFY(!model.addUserPattern(QString()));
        QVERIFY(!model.addUserPattern(QStringLiteral("   ")));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.userPatterns(), (QStringList{QStringLiteral("*.iso"), QStringLiteral("*.mp3")}));
        const QModelIndex iso = at(model, {kOthers, 0});
        QCOMPARE(box(model, {kOthers, 0}), Qt::Unchecked);
        QVERIFY(iso.data(FilterTreeModel::RemovableRole).toBool());
        QVERIFY(!iso.siblingAtColumn(FilterTreeModel::RemoveColumn).data(Qt::DecorationRole).isNull());
        QVERIFY(at(model, {kMusic, 0}).siblingAtColumn(FilterTreeModel::RemoveColumn).data(Qt::DecorationRole).isNull());

        // Built-in nodes stay; a user's pattern goes, the group states are left as they were.
        QVERIFY(!model.removeUserPattern(at(model, {kMusic, 0})));
        QVERIFY(!model.removeUserPattern(at(model, {kOthers})));
        QVERIFY(model.toggle(at(model, {kOthers, 1})));
        QCOMPARE(box(model, {kOthers}), Qt::PartiallyChecked);
        QVERIFY(model.removeUserPattern(at(model, {kOthers, 0})));
        QCOMPARE(model.userPatterns(), QStringList{QStringLiteral("*.mp3")});
        QCOMPARE(box(model, {kOthers}), Qt::PartiallyChecked);

        // The empty "Others" group ticks alone and excludes nothing.
        FilterTreeModel empty;
        empty.setTree(filtertree::defaultTreeWithOthers());
        const QStringList before = empty.checkedPatterns();
        QVERIFY(empty.toggle(at(empty, {kOthers})));
        QCOMPARE(box(empty, {kOthers}), Qt::Checked);
        QCOMPARE(empty.checkedPatterns(), before);
    }

    // A job's stored ticks come back wherever their label stands, in every group holding it.
    void storedTicksRoundTrip()
    {
        FilterTreeModel saved;
        saved.setTree(filtertree::defaultTreeWithOthers());
        saved.addUserPattern(QStringLiteral("*.mp3"));
        saved.addUserPattern(QStringLiteral("*.iso"));
        QVERIFY(saved.toggle(at(saved, {kOthers, 0}))); // the user's "*.mp3"
        QVERIFY(saved.toggle(at(saved, {kGoogleDocs})));  // all Google Docs off
        const QStringList enabled = saved.checkedPatterns();
        QCOMPARE(enabled, (QStringList{QStringLiteral("*.boxnote"), QStringLiteral("*.webdoc"), QStringLiteral("*.mp3")}));

        FilterTreeModel loaded;
        loaded.setTree(filtertree::defaultTreeWithOthers());
        for (const QString& pattern : saved.userPatterns())
            loaded.addUserPattern(pattern);
        loaded.checkEnabledPatterns(enabled);
        QCOMPARE(box(loaded, {kMusic, 21}), Qt::Checked); // the built-in "*.mp3" too
        QCOMPARE(box(loaded, {kMusic}), Qt::PartiallyChecked);
        QCOMPARE(box(loaded, {kOthers, 0}), Qt::Checked);
        QCOMPARE(box(loaded, {kOthers, 1}), Qt::Unchecked);
        QCOMPARE(box(loaded, {kOthers}), Qt::PartiallyChecked);
        QCOMPARE(box(loaded, {kGoogleDocs}), Qt::Unchecked);
        QCOMPARE(loaded.checkedPatterns(),
                 (QStringList{QStringLiteral("*.mp3"), QStringLiteral("*.boxnote"), QStringLiteral("*.webdoc"),
                              QStringLiteral("*.mp3")}));

        // Nothing stored: every box empty.
        loaded.checkEnabledPatterns({});
        QVERIFY(loaded.checkedPatterns().isEmpty());
        QCOMPARE(box(loaded, {kGoogleDocs}), Qt::Unchecked);
    }

    void viewTicksAndRemoves()
    {
        FilterTreeModel model;
        model.setTree(filtertree::defaultTreeWithOthers());
        model.addUserPattern(QStringLiteral("*.iso"));
        FilterTreeView view(&model);
        view.resize(400, 260);
        view.expand(model.index(kOthers, 0));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy removed(&view, &FilterTreeView::patternRemoved);

        // Space ticks the current row.
        view.setCurrentIndex(at(model, {kMusic}));
        QTest::keyClick(view.viewport(), Qt::Key_Space);
        QTRY_COMPARE(box(model, {kMusic}), Qt::Checked);
        // Delete leaves a built-in node alone and removes a user's pattern.
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(removed.size(), 0);
        view.setCurrentIndex(at(model, {kOthers, 0}));
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(removed.size(), 1);
        QVERIFY(model.userPatterns().isEmpty());

        // A click on the remove button of a pattern added later.
        model.addUserPattern(QStringLiteral("*.tmp"));
        view.expand(model.index(kOthers, 0));
        const QRect button = view.visualRect(at(model, {kOthers, 0}).siblingAtColumn(FilterTreeModel::RemoveColumn));
        QVERIFY(button.isValid());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(removed.size(), 2);
        QVERIFY(model.userPatterns().isEmpty());
    }
};

NIMBARA_TEST_MAIN(TestFilterTreeModel)
#include "tst_filtertreemodel.moc"
