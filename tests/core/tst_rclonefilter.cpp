// Glob conversion, its errors and the verdicts of rule lists.
#include "compare/rclonefilter.h"
#include "testmain.h"

#include <QTest>

// Each slot ending in _data fills a table, and Qt Test runs the slot named without that ending
// once per row. QFETCH looks a column up by name and type, so both slots of a pair must change
// together.
class TestRcloneFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void convertsGlobs_data()
    {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("expression");
        QTest::newRow("extension") << "*.iso" << "(^|/)[^/]*\\.iso$";
        QTest::newRow("anchored files") << "/.git/*" << "^/\\.git/[^/]*$";
        // The slash at the end stands for everything below the folder: the expression ends in .*
        // as if ** had followed.
        QTest::newRow("anchored folder") << "/.git/" << "^/\\.git/.*$";
        QTest::newRow("folder anywhere") << ".git/" << "(^|/)\\.git/.*$";
        // Inside braces a comma becomes |; outside them, as in the row for a,b below, it stays a
        // comma.
        QTest::newRow("alternatives") << "*.{jpg,png}" << "(^|/)[^/]*\\.(jpg|png)$";
        QTest::newRow("one character") << "file?.txt" << "(^|/)file[^/]\\.txt$";
        QTest::newRow("raw section") << "{{\\d+}}.log" << "(^|/)(\\d+)\\.log$";
        QTest::newRow("raw section narrows earlier **") << "**/{{.*}}" << "(^|/)[^/]*/([^/]*)$";
        // Of the three closing braces the last two end the raw section, which leaves a} as its
        // expression.
        QTest::newRow("brace after raw section") << "{{a}}}" << "(^|/)(a})$";
        QTest::newRow("only a slash") << "/" << "^/$";
        QTest::newRow("empty") << "" << "(^|/)$";
        QTest::newRow("bracket class kept") << "[a-c]*.txt" << "(^|/)[a-c][^/]*\\.txt$";
        QTest::newRow("special characters escaped") << "a+b(c)|^$-" << "(^|/)a\\+b\\(c\\)\\|\\^\\$\\-$";
        QTest::newRow("comma outside braces") << "a,b" << "(^|/)a,b$";
        QTest::newRow("escaped star") << "a\\*" << "(^|/)a\\*$";
        QTest::newRow("two stars") << "a/**" << "(^|/)a/.*$";
    }
    void convertsGlobs()
    {
        QFETCH(QString, glob);
        QFETCH(QString, expression);
        QCOMPARE(RcloneFilter::globToRegExp(glob).pattern(), expression);
    }

    void refusesBadGlobs_data()
    {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("message");
        QTest::newRow("three stars") << "***.txt" << "Too many stars in glob: ***.txt";
        QTest::newRow("open bracket") << "/a[b" << "Mismatched '[' and ']' in glob a[b";
        QTest::newRow("close bracket") << "a]b" << "Mismatched ']' in glob a]b";
        QTest::newRow("nested braces") << "{a,{b}}" << "Can't nest '{' '}' in glob {a,{b}}";
        QTest::newRow("close brace") << "a}" << "Mismatched '{' and '}' in glob a}";
        QTest::newRow("open brace") << "{a" << "Mismatched '{' and '}' in glob {a";
        QTest::newRow("open raw section") << "{{a" << "Mismatched '{{' and '}}' in glob {{a";
        QTest::newRow("stars before a folder slash") << "dir***/" << "Too many stars in glob: dir***/**";
        // The NUL goes in as a QChar because a plain C string would end at it. The bad bracket
        // stands behind it, so the expected error needs a reader that goes on past the NUL.
        const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b]");
        QTest::newRow("a NUL inside the pattern") << withNul << QStringLiteral("Mismatched ']' in glob ") + withNul;
    }
    void refusesBadGlobs()
    {
        QFETCH(QString, glob);
        QFETCH(QString, message);
        try {
            RcloneFilter::globToRegExp(glob);
            // Without this a glob wrongly accepted would leave the try block quietly and the row
            // would pass.
            QFAIL("no error");
        } catch (const GlobFormatError& error) {
            QCOMPARE(error.message(), message);
        }
    }

    void refusesExpressionsThatDoNotCompile()
    {
        try {
            RcloneFilter::globToRegExp(QStringLiteral("{{(}}"));
            QFAIL("no error");
        } catch (const GlobFormatError& error) {
            // The raw ( lands in a group of its own as ((), which lacks a closing partner. The
            // comparison stops at the colon and leaves the text after it open.
            QVERIFY2(error.message().startsWith(QStringLiteral("Bad glob pattern '{{(}}' (regexp '(^|/)(()$'): ")),
                     qPrintable(error.message()));
        }
    }

    void parsesRuleLines()
    {
        RcloneFilter filter;
        // Seven lines make four rules: the empty, the blank and the # line give none. Blanks
        // around a line and after its sign are dropped, a line without a sign is an include, and a
        // bare - is an exclude with an empty glob.
        filter.addRules({"", "   ", "# note", "-", " - *.tmp ", "+keep.txt", "*.log"});
        QCOMPARE(filter.rules().size(), 4);
        QCOMPARE(filter.rules().at(0).toString(), QStringLiteral("- "));
        QCOMPARE(filter.rules().at(0).regex.pattern(), QStringLiteral("(^|/)$"));
        QCOMPARE(filter.rules().at(1).toString(), QStringLiteral("- *.tmp"));
        QCOMPARE(filter.rules().at(2).toString(), QStringLiteral("+ keep.txt"));
        QCOMPARE(filter.rules().at(3).toString(), QStringLiteral("+ *.log"));
        QVERIFY(filter.hasIncludeRules());

        // The first failing line ends the list; the lines before it stay.
        RcloneFilter partial;
        QVERIFY_THROWS_EXCEPTION(GlobFormatError, partial.addRules({"- *.a", "- a]", "- *.b"}));
        QCOMPARE(partial.rules().size(), 1);
        partial.clearRules();
        QVERIFY(partial.rules().isEmpty());
        QVERIFY(!partial.hasIncludeRules());
    }

    void relativePaths_data()
    {
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("relative");
        QTest::newRow("below the base") << "docs/a/b.txt" << "docs" << "/a/b.txt";
        QTest::newRow("the base itself") << "docs" << "docs" << "/";
        // A path outside the base isn't an error: it is kept whole and gets a slash in front.
        QTest::newRow("elsewhere") << "other/b.txt" << "docs" << "/other/b.txt";
        QTest::newRow("not a whole segment") << "docsX/b.txt" << "docs" << "/docsX/b.txt";
        QTest::newRow("base with a trailing slash") << "docs/b.txt" << "docs/" << "/b.txt";
        QTest::newRow("root base") << "a/b.txt" << "" << "/a/b.txt";
        // The double slash, the . and the pair c/.. go first, leaving docs/a/b.txt; then the base
        // is cut off.
        QTest::newRow("normalised") << "docs//a/./c/../b.txt" << "docs" << "/a/b.txt";
        QTest::newRow("backslashes") << "a\\b.txt" << "" << "/a/b.txt";
    }
    void relativePaths()
    {
        QFETCH(QString, fullPath);
        QFETCH(QString, basePath);
        QFETCH(QString, relative);
        QCOMPARE(RcloneFilter::relativePath(fullPath, basePath), relative);
    }

    void verdicts_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<bool>("excluded");
        const QString base = QStringLiteral("root");
        QTest::newRow("no rules") << QStringList() << "root/a.txt" << false << false;
        QTest::newRow("excluded extension") << QStringList{"- *.txt"} << "root/d/a.txt" << false << true;
        QTest::newRow("other extension") << QStringList{"- *.txt"} << "root/d/a.bin" << false << false;
        QTest::newRow("last match decides: include") << QStringList{"- *.txt", "+ keep.txt"} << "root/keep.txt" << false << false;
        QTest::newRow("last match decides: exclude") << QStringList{"+ keep.txt", "- *.txt"} << "root/keep.txt" << false << true;
        // One include rule turns the default round: a file that matches no rule is now excluded,
        // where a list of excludes alone would keep it.
        QTest::newRow("include rule excludes the rest") << QStringList{"*.tmp"} << "root/a.txt" << false << true;
        QTest::newRow("include rule keeps its own") << QStringList{"*.tmp"} << "root/a.tmp" << false << false;
        // The rule does match /d, but the folder flag decides before it.
        QTest::newRow("folders are never excluded") << QStringList{"- d"} << "root/d" << true << false;
        QTest::newRow("anchored at the base") << QStringList{"- /a.txt"} << "root/a.txt" << false << true;
        QTest::newRow("anchored, deeper file kept") << QStringList{"- /a.txt"} << "root/d/a.txt" << false << false;
        QTest::newRow("folder rule") << QStringList{"- .git/"} << "root/x/.git/config" << false << true;
        // The empty glob becomes (^|/)$, which needs a path that is empty or ends in a slash; /a
        // is neither.
        QTest::newRow("empty pattern matches no file") << QStringList{"-"} << "root/a" << false << false;
        QTest::newRow("case matters") << QStringList{"- *.TXT"} << "root/a.txt" << false << false;
        // Relative to itself the base is /, which ^/$ matches. The row passes it as no directory,
        // since a folder would be kept.
        QTest::newRow("the base itself") << QStringList{"- /"} << "root" << false << true;
        Q_UNUSED(base);
    }
    void verdicts()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, fullPath);
        QFETCH(bool, isDirectory);
        QFETCH(bool, excluded);
        RcloneFilter filter;
        filter.addRules(rules);
        QCOMPARE(filter.shouldExclude(fullPath, QStringLiteral("root"), isDirectory), excluded);
    }

    // A raw expression that runs away counts as not matching, once reported, then is skipped.
    void runawayExpressionIsDropped()
    {
        RcloneFilter filter;
        filter.addRules({"- *.log", "- {{(a+)+}}"});
        // The b at the end makes every way of sharing out the 40 letters between the nested +
        // signs fail, and their number doubles with each further a, so the engine gives up before
        // it has an answer.
        const QString runaway = QStringLiteral("root/") + QString(40, u'a') + u'b';
        QVERIFY(!filter.shouldExclude(runaway, QStringLiteral("root"), false));
        QCOMPARE(filter.takeDroppedPatterns(), QStringList{QStringLiteral("{{(a+)+}}")});
        QVERIFY(filter.takeDroppedPatterns().isEmpty());
        // Dropped: even a path it would match is no longer excluded by it.
        QVERIFY(!filter.shouldExclude(QStringLiteral("root/aaa"), QStringLiteral("root"), false));
        // Dropping one rule leaves the others of the list at work.
        QVERIFY(filter.shouldExclude(QStringLiteral("root/x.log"), QStringLiteral("root"), false));
        QVERIFY(filter.takeDroppedPatterns().isEmpty());
    }
};

// A class with Q_OBJECT that is defined in a .cpp file needs its generated .moc included there,
// after the class.
NIMBARA_TEST_GUILESS_MAIN(TestRcloneFilter)
#include "tst_rclonefilter.moc"
