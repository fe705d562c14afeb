// Every worked example of the remote path helpers, as tables.
#include "util/remotepath.h"
#include "testmain.h"

#include <QTest>

using namespace remotepath;

// Checks the path helpers purely by comparing text: each test has a twin slot ending in _data that
// fills a table, and Qt Test runs the test once per row. Column names and types in addColumn must
// match the QFETCH lines of the twin, or the run aborts. The platform is passed in as a flag where
// it matters, so both outcomes are checked on whatever system runs the tests. The rows do not
// depend on each other, so their order is free.
class TestRemotePath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A drive counts as local only with its slash: "D:/" is accepted, while "D:" is treated like a
    // remote name.
    void localFs_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("local");
        QTest::newRow("/") << "/" << true;
        QTest::newRow("D:/") << "D:/" << true;
        QTest::newRow("D:") << "D:" << false;
        QTest::newRow("gdrive") << "gdrive" << false;
        QTest::newRow("x:/ any letter") << "x:/" << true;
    }
    void localFs()
    {
        QFETCH(QString, fs);
        QFETCH(bool, local);
        QCOMPARE(isLocalFs(fs), local);
        // This does not depend on the row; a missing file system must never pass for a local one.
        QCOMPARE(isLocalFs(std::nullopt), false);
    }

    // The windows flag decides how a local root is joined: "D:/" and "data/x" give "D:data/x" with
    // it, while "D:/" and "data" give the plain "D:/data" without it. The local flag follows from
    // fs and is the same in both cases.
    void fsString_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("local");
        QTest::newRow("remote") << "gdrive" << "docs/a" << false << "gdrive:docs/a" << false;
        // The joining colon is added without a look at fs, so a caller must pass the bare name:
        // "gdrive:" and "docs" become "gdrive::docs".
        QTest::newRow("colon doubles") << "gdrive:" << "docs" << false << "gdrive::docs" << false;
        QTest::newRow("drive, W") << "D:/" << "data/x" << true << "D:data/x" << true;
        QTest::newRow("root, W") << "/" << "home/x" << true << "/:home/x" << true;
        // Both parts bring a slash here, yet the result has one and not "//home/x".
        QTest::newRow("root") << "/" << "/home/x" << false << "/home/x" << true;
        QTest::newRow("drive") << "D:/" << "data" << false << "D:/data" << true;
    }
    void fsString()
    {
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, text);
        QFETCH(bool, local);
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the comma inside the braces.
        QCOMPARE(makeFsString(fs, path, windows), (FsString{text, local}));
    }

    // The split is made at the last colon, then one leading slash is taken off the path.
    // "D:/:Users/me" therefore keeps "D:/" as its file system, and "a:b:c" gives "a:b" and "c".
    void fsAndPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::newRow("remote") << "gdrive:docs/a" << "gdrive" << "docs/a";
        QTest::newRow("leading slash") << "gdrive:/docs" << "gdrive" << "docs";
        QTest::newRow("drive") << "D:/:Users/me" << "D:/" << "Users/me";
        QTest::newRow("root") << "/:home/x" << "/" << "home/x";
        QTest::newRow("last colon") << "a:b:c" << "a:b" << "c";
        // Without a colon the whole text serves as both parts.
        QTest::newRow("plain") << "plainname" << "plainname" << "plainname";
        // No colon again, but the slash comes off the path part and stays on the file system.
        QTest::newRow("absolute") << "/abs/path" << "/abs/path" << "abs/path";
    }
    void fsAndPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QCOMPARE(getFsAndPath(text), (FsAndPath{fs, path}));
    }

    void parentPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("a/b/c") << "a/b/c" << "a/b";
        // The trailing slash does not count as a level of its own: "a/b/" is read as "a/b", whose
        // parent is "a".
        QTest::newRow("a/b/") << "a/b/" << "a";
        QTest::newRow("a") << "a" << "";
        QTest::newRow("/a") << "/a" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("/") << "/" << "";
        // Both slashes go, so the parent is "a" and not "a/".
        QTest::newRow("a//b") << "a//b" << "a";
    }
    void parentPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(getParentPath(path), parent);
    }

    // With the windows flag a drive inside the path takes the place of the given fs; without it
    // "D:/data/x" is an ordinary path below "/".
    void fsPath_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("outFs");
        QTest::addColumn<QString>("outPath");
        QTest::newRow("drive path, W") << "/" << "D:/data/x" << true << "D:/" << "data/x";
        QTest::newRow("drive path") << "/" << "D:/data/x" << false << "/" << "D:/data/x";
        QTest::newRow("root") << "/" << "/home/x" << false << "/" << "home/x";
        QTest::newRow("remote") << "gdrive" << "/docs" << false << "gdrive:" << "docs";
        // Unlike makeFsString, a colon that is already there is not doubled.
        QTest::newRow("remote with colon") << "gdrive:" << "docs" << false << "gdrive:" << "docs";
    }
    void fsPath()
    {
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, outFs);
        QFETCH(QString, outPath);
        QCOMPARE(getFsPath(fs, path, windows), (FsAndPath{outFs, outPath}));
    }

    // One table serves several helpers, picked by the name in the first column. Column b is read
    // by removePrefix alone.
    void textHelpers_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("result");
        // The prefix is the part after the colon: "backup" is cut from "backup/2024/a", then the
        // slash left in front goes too, giving "2024/a".
        QTest::newRow("prefix") << "removePrefix" << "gdrive:backup" << "backup/2024/a" << "2024/a";
        QTest::newRow("prefix root") << "removePrefix" << "gdrive:" << "/x/y" << "x/y";
        QTest::newRow("prefix other") << "removePrefix" << "gdrive:other" << "backup/a" << "backup/a";
        // The comparison is by characters and not by folder names, so "backup" is also cut from
        // "backup2/x".
        QTest::newRow("prefix is text") << "removePrefix" << "gdrive:backup" << "backup2/x" << "2/x";
        QTest::newRow("colon") << "deleteColonInString" << "gdrive:" << "" << "gdrive";
        QTest::newRow("colon empty") << "deleteColonInString" << "" << "" << "";
        QTest::newRow("trailing") << "removeTrailingSlash" << "a/b/" << "" << "a/b";
        // One call removes one slash, so a doubled one leaves "a/b/".
        QTest::newRow("trailing twice") << "removeTrailingSlash" << "a/b//" << "" << "a/b/";
        QTest::newRow("trailing empty") << "removeTrailingSlash" << "" << "" << "";
        QTest::newRow("leading") << "removeLeadingSlash" << "//a" << "" << "/a";
        QTest::newRow("leading empty") << "removeLeadingSlash" << "" << "" << "";
        QTest::newRow("add") << "addLeadingSlash" << "a" << "" << "/a";
        QTest::newRow("add kept") << "addLeadingSlash" << "/a" << "" << "/a";
        QTest::newRow("posix") << "convertToPosixPath" << "C:\\Users\\me" << "" << "C:/Users/me";
    }
    void textHelpers()
    {
        QFETCH(QString, helper);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, result);
        QString actual;
        // A name that matches no branch ends up in convertToPosixPath, so a new helper needs its
        // own branch before its rows mean anything.
        if (helper == QLatin1String("removePrefix"))
            actual = removePrefix(a, b);
        else if (helper == QLatin1String("deleteColonInString"))
            actual = deleteColonInString(a);
        else if (helper == QLatin1String("removeTrailingSlash"))
            actual = removeTrailingSlash(a);
        else if (helper == QLatin1String("removeLeadingSlash"))
            actual = removeLeadingSlash(a);
        else if (helper == QLatin1String("addLeadingSlash"))
            actual = addLeadingSlash(a);
        else
            actual = convertToPosixPath(a);
        QCOMPARE(actual, result);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included below
// it; without that the meta-object code is missing at link time.
NIMBARA_TEST_GUILESS_MAIN(TestRemotePath)
#include "tst_remotepath.moc"
