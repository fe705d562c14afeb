/*
 * Checks the Global helpers: window-dependent settings keys, random ids, the per-run temporary
 * folder, and the cutting of JSON objects out of mixed text. The temporary folder is process-wide
 * state that Global remembers, so cleanup() drops it after each test and data row. The folder
 * tests depend on that, since tempFolder() picks a place only when no folder exists yet. One of
 * them also changes environment variables, which must be set before that call and restored after
 * it.
 */
#include "logsearch.h"

#include "util/global.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestGlobal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In tempFolderIsPrivate() the enclosing QTemporaryDir is deleted before this runs, so removal
    // must also cope with a folder that is already gone, and with none having been made.
    void cleanup() { Global::removeTempFolder(); }

    void derivedKeys_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<QString>("connectionKey");
        QTest::addColumn<QString>("tabsKey1");
        QTest::newRow("main") << 0 << "selectedConnection" << "tabs_1";
        QTest::newRow("secondary 3") << 3 << "selectedConnection_0" << "tabs_1_0";
        // Windows 1 and 3 get the same keys: the suffix tells secondary windows from the main one,
        // not from each other.
        QTest::newRow("secondary 1") << 1 << "selectedConnection_0" << "tabs_1_0";
    }
    void derivedKeys()
    {
        QFETCH(int, windowId);
        QTEST(Global::selectedConnectionKey(windowId), "connectionKey");
        QTEST(Global::panelTabsKey(1, windowId), "tabsKey1");
    }

    void sessionIdIsStableForTheRun()
    {
        const QString first = Global::sessionId();
        QCOMPARE(first.size(), 8);
        QCOMPARE(Global::sessionId(), first);
    }

    void authKeyIsLettersAndDigits()
    {
        const QString key = Global::randomKey();
        QCOMPARE(key.size(), 32);
        // isLetterOrNumber() also accepts letters outside ASCII, so the code point is limited
        // separately.
        for (QChar c : key)
            QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(key));
        QVERIFY(Global::randomKey() != Global::randomKey());
    }

    void tempFolderCreatedOnceAndRemoved()
    {
        QVERIFY(!Global::tempFolderCreated());
        const QString folder = Global::tempFolder();
        QVERIFY(QDir(folder).exists());
        QVERIFY(QDir(folder).dirName().startsWith(QStringLiteral("nimbara")));
        QCOMPARE(Global::tempFolder(), folder);
        // With a file inside, the folder can only go if removal is recursive.
        QFile file(folder + QStringLiteral("/inner.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Global::removeTempFolder();
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!Global::tempFolderCreated());
    }

    // The per-run temporary folder is the owner's only and never in the system's shared
    // folder: in the user's runtime folder when it is theirs alone, else in their cache.
    void tempFolderIsPrivate_data()
    {
        QTest::addColumn<QString>("runtime");  // "private", "shared", "missing" or "unset"
        QTest::addColumn<bool>("cacheUsable");
        QTest::addColumn<QString>("expected");  // the folder it is made in: "runtime", "cache" or none
        QTest::newRow("private runtime folder") << "private" << true << "runtime";
        QTest::newRow("runtime folder others may enter") << "shared" << true << "cache";
        QTest::newRow("runtime folder missing") << "missing" << true << "cache";
        QTest::newRow("no runtime folder") << "unset" << true << "cache";
        QTest::newRow("neither can be used") << "unset" << false << "";
    }
    void tempFolderIsPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, cacheUsable);
        QFETCH(QString, expected);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString runtimeFolder = base.path() + "/runtime";
        // Nothing can be created under /proc, not even by root, so this cache is unusable whoever
        // runs the test. The usable cache folder is not created here either; tempFolder() has to
        // make it.
        const QString cacheFolder = cacheUsable ? base.path() + "/cache" : QStringLiteral("/proc/nimbara-no-cache");
        if (runtime == "private" || runtime == "shared") {
            QVERIFY(QDir().mkpath(runtimeFolder));
            // The mode is set explicitly because the one mkpath() leaves depends on the umask.
            // With 0755 others may enter, which rules the folder out.
            QVERIFY(::chmod(QFile::encodeName(runtimeFolder).constData(), runtime == "private" ? 0700 : 0755) == 0);
        }
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        if (runtime == "unset")
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtimeFolder.toUtf8());
        qputenv("XDG_CACHE_HOME", cacheFolder.toUtf8());
        // Emptied so that the message looked for below can only come from this call.
        Global::logger()->clear();
        const QString folder = Global::tempFolder();
        // Restored before any check, because a failing check returns at once and would leave the
        // changed values to later tests.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
        // qgetenv() returns an empty value for an unset variable too, so writing it back would
        // leave the variable set but empty.
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        if (savedCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");

        if (expected.isEmpty()) {
            QVERIFY2(folder.isEmpty(), qPrintable(folder));
            QVERIFY(!Global::tempFolderCreated());
            QVERIFY(logContains(QStringLiteral("Failed to create the temporary folder")));
            return;
        }
        QCOMPARE(QFileInfo(folder).absolutePath(), expected == "runtime" ? runtimeFolder : cacheFolder);
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("nimbara-")));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: all for the owner, none
        // for others.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    void extractJsonStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no objects") << "plain text" << QStringList{};
        QTest::newRow("two with text around and nesting")
            << R"(log {"a":1} middle {"b":{"c":2}} tail)" << QStringList{R"({"a":1})", R"({"b":{"c":2}})"};
        // The brace inside the string must not close the object, or the first result would end at
        // "bad }".
        QTest::newRow("closing brace in a string")
            << "{\"error\":\"bad } brace\",\"status\":500}{\"x\":1}"
            << QStringList{"{\"error\":\"bad } brace\",\"status\":500}", "{\"x\":1}"};
        // The escaped quote does not end the string. If it did, the brace after it would count as
        // a second level and the object would not close where it should.
        QTest::newRow("opening brace and escaped quote in a string")
            << "{\"msg\":\"say \\\"{hi\\\"\"} {\"n\":2}"
            << QStringList{"{\"msg\":\"say \\\"{hi\\\"\"}", "{\"n\":2}"};
        // A closing brace outside an object must not lower the depth: from -1, the next opening
        // brace would only reach 0 and its object would be missed.
        QTest::newRow("stray closing brace before an object") << R"(oops } {"a":1})" << QStringList{R"({"a":1})"};
        QTest::newRow("quote outside objects") << R"(it's "quoted" {"a":"b"})" << QStringList{R"({"a":"b"})"};
        // An object that never closes is left out, while the complete one before it is kept.
        QTest::newRow("unterminated") << R"({"a":1} {"b":)" << QStringList{R"({"a":1})"};
    }
    void extractJsonStrings()
    {
        QFETCH(QString, text);
        // The leading :: is needed because this slot has the same name and hides the function
        // under test.
        QTEST(::extractJsonStrings(text), "expected");
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestGlobal)
#include "tst_global.moc"
