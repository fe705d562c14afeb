/*
 * Checks the tree of file patterns that can be ticked for exclusion: its built-in groups, copying,
 * ticking and the user's own patterns. A tree is a list of root groups with patterns as children,
 * and a node is addressed by a path of indexes such as {4, 0}. Toggling edits the tree in place,
 * brings the group's tick and mixed state in line with its patterns and reports whether the path
 * exists. The ticks are then read back as a flat list of pattern labels. Each test takes its own
 * tree from defaultTreeWithOthers, so edits in one do not reach the next.
 */
#include "jobs/filtertree.h"
#include "testmain.h"

#include <QSet>
#include <QTest>

using Path = QList<int>;

class TestFilterTree : public QObject {
    Q_OBJECT

private:
    // Searches the root groups and not their patterns. Callers use the result directly as an
    // index, so the label has to be one of the roots; -1 means it is not.
    static int indexOf(const QList<FilterTreeNode>& roots, const QString& label)
    {
        for (int i = 0; i < roots.size(); ++i) {
            if (roots[i].label == label)
                return i;
        }
        return -1;
    }

private Q_SLOTS:
    void defaultTableHoldsSixGroupsOfDistinctPatterns()
    {
        const QList<FilterTreeNode>& groups = filtertree::defaultFilters();
        QStringList labels;
        QSet<QString> patterns;
        int count = 0;
        for (const FilterTreeNode& group : groups) {
            labels.append(group.label);
            QVERIFY(!group.isRemovable);
            QVERIFY(!group.isIndeterminate);
            for (const FilterTreeNode& pattern : group.children) {
                QVERIFY2(pattern.label.startsWith(QLatin1String("*.")), qPrintable(pattern.label));
                // Every pattern starts with the tick of its group, which is why no built-in group
                // may start out mixed.
                QCOMPARE(pattern.isChecked, group.isChecked);
                QVERIFY(pattern.children.isEmpty());
                patterns.insert(pattern.label);
                ++count;
            }
        }
        QCOMPARE(labels, (QStringList{"Music", "Video", "Image", "Document", "Google Docs", "Box Docs"}));
        QCOMPARE(count, 187);
        // The set has as many entries as were counted, so no pattern occurs twice, neither inside
        // a group nor across two.
        QCOMPARE(patterns.size(), 187);
        // These four groups hold 33 + 52 + 72 + 20 = 177 patterns; the other 10 of the 187 belong
        // to "Google Docs" (8) and "Box Docs" (2).
        QCOMPARE(groups[0].children.size(), 33);
        QCOMPARE(groups[1].children.size(), 52);
        QCOMPARE(groups[2].children.size(), 72);
        QCOMPARE(groups[3].children.size(), 20);

        const QList<FilterTreeNode> tree = filtertree::defaultTreeWithOthers();
        QCOMPARE(tree.size(), 7);
        QCOMPARE(tree.last().label, QStringLiteral("Others"));
        QVERIFY(!tree.last().isChecked && !tree.last().isRemovable && tree.last().children.isEmpty());
        // Just pattern labels are returned: the ticked groups "Google Docs" and "Box Docs" do not
        // appear themselves.
        QCOMPARE(filtertree::checkedPatterns(tree),
                 (QStringList{"*.gdoc", "*.gdraw", "*.gjam", "*.gform", "*.gscript", "*.gsheet", "*.gslides",
                              "*.gtable", "*.boxnote", "*.webdoc"}));
    }

    void deepCopySharesNothingAndDropsIndeterminate()
    {
        QList<FilterTreeNode> tree = filtertree::defaultTreeWithOthers();
        const int docs = indexOf(tree, "Google Docs");
        // Unticking one of eight patterns makes the group mixed, so the copy below has a flag to
        // drop.
        QVERIFY(filtertree::toggle(tree, {docs, 0}));
        QVERIFY(tree[docs].isIndeterminate);

        FilterTreeNode copy = tree[docs].deepCopy();
        QVERIFY(!copy.isIndeterminate);
        copy.children[1].isChecked = false;
        copy.children.append(FilterTreeNode{});
        QVERIFY(tree[docs].children[1].isChecked);
        QCOMPARE(tree[docs].children.size(), 8);
        // The built-in table is never touched by a view's edits.
        QVERIFY(filtertree::defaultFilters()[4].children[0].isChecked);

        // The copy lost its mixed flag but kept the children's ticks. With children 0 and 1 off
        // and 2 to 7 on, the recompute finds the group mixed again.
        QList<FilterTreeNode> roots{copy};
        filtertree::updateIndeterminateState(roots);
        QVERIFY(roots[0].isIndeterminate);
    }

    void toggleRules()
    {
        QList<FilterTreeNode> tree = filtertree::defaultTreeWithOthers();
        const int docs = indexOf(tree, "Google Docs");
        const int music = indexOf(tree, "Music");
        const int others = indexOf(tree, "Others");

        // One pattern of a ticked group off: the group is unticked and mixed; back on: ticked.
        filtertree::toggle(tree, {docs, 3});
        QVERIFY(!tree[docs].isChecked);
        QVERIFY(tree[docs].isIndeterminate);
        filtertree::toggle(tree, {docs, 3});
        QVERIFY(tree[docs].isChecked);
        QVERIFY(!tree[docs].isIndeterminate);

        // A tap on a mixed group ticks it and all its patterns; another clears them all.
        filtertree::toggle(tree, {music, 5});
        QVERIFY(tree[music].isIndeterminate);
        // A path of one index addresses the group itself, not a pattern in it.
        filtertree::toggle(tree, {music});
        QVERIFY(tree[music].isChecked && !tree[music].isIndeterminate);
        for (const FilterTreeNode& pattern : tree[music].children)
            QVERIFY(pattern.isChecked);
        filtertree::toggle(tree, {music});
        for (const FilterTreeNode& pattern : tree[music].children)
            QVERIFY(!pattern.isChecked);
        QVERIFY(!tree[music].isChecked && !tree[music].isIndeterminate);

        // The empty "Others" group keeps its own tick through the recompute.
        filtertree::toggle(tree, {others});
        QVERIFY(tree[others].isChecked);
        // Other groups take their tick from their children; with no children there is nothing to
        // derive it from, so the recompute must leave it alone.
        filtertree::updateIndeterminateState(tree);
        QVERIFY(tree[others].isChecked);
        QVERIFY(!filtertree::checkedPatterns(tree).contains("Others"));

        // Paths that lead nowhere return false: a root past the end, index 8 where the eight
        // patterns run from 0 to 7, and an empty path.
        QVERIFY(!filtertree::toggle(tree, {99}));
        QVERIFY(!filtertree::toggle(tree, {docs, 8}));
        QVERIFY(!filtertree::toggle(tree, {}));
    }

    void userPatternsUnderOthers()
    {
        QList<FilterTreeNode> tree = filtertree::defaultTreeWithOthers();
        // A reference into the tree, so patterns added through it are part of the tree toggled
        // below.
        FilterTreeNode& others = tree.last();
        QVERIFY(filtertree::addUserPattern(others, "*.iso"));
        QVERIFY(!filtertree::addUserPattern(others, "*.iso"));
        // Surrounding blanks are trimmed before the comparison, so this counts as "*.iso" again.
        QVERIFY(!filtertree::addUserPattern(others, "  *.iso\t"));
        // A built-in pattern typed again is the user's own, separate node.
        QVERIFY(filtertree::addUserPattern(others, "*.mp3"));
        // A blank text is no pattern.
        QVERIFY(!filtertree::addUserPattern(others, ""));
        QVERIFY(!filtertree::addUserPattern(others, " \t "));
        QCOMPARE(others.children.size(), 2);
        QCOMPARE(others.children[1].label, QStringLiteral("*.mp3"));
        for (const FilterTreeNode& node : others.children)
            QVERIFY(node.isRemovable && !node.isChecked);

        // Path {6, 1} is the second pattern under "Others". The cast is needed because braces do
        // not allow size() to be narrowed to int.
        filtertree::toggle(tree, {int(tree.size()) - 1, 1});
        QVERIFY(tree.last().isIndeterminate);
        // The list follows tree order, so a ticked pattern of the last group comes after the ten
        // that are ticked by default.
        QVERIFY(filtertree::checkedPatterns(tree).endsWith("*.mp3"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestFilterTree)
#include "tst_filtertree.moc"
