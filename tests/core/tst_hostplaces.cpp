// The folders of the rclone host a job's place reaches: remotes followed through their
// options to the local folders at their end, the way rclone's backends reach them; folders
// compared per host; symlinks followed as the kernel follows them.
#include "awaittask.h"
#include "mounts/hostplaces.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace hostplaces;

namespace {

// The options rclone's config/get gives for each remote of the table below.
QJsonObject configOf(const QString& name)
{
    auto remote = [](const char* type, const QString& target = {}) {
        QJsonObject options{{"type", QLatin1String(type)}};
        if (!target.isEmpty())
            options.insert(QStringLiteral("remote"), target);
        return options;
    };
    static const QHash<QString, QJsonObject> configs{
        {"loc", remote("local")},
        {"al", remote("alias", "/data/M")},
        {"al2", remote("alias", "al:sub")},
        {"alloc", remote("alias", "loc:")},
        {"cr", remote("crypt", "/data/M")},
        {"crplain", QJsonObject{{"type", "crypt"}, {"remote", "/data/M"}, {"filename_encryption", "off"}}},
        {"crdirs", QJsonObject{{"type", "crypt"}, {"remote", "/data/M"}, {"directory_name_encryption", "false"}}},
        {"ch", remote("chunker", "al:")},
        {"hs", remote("hasher", "/data/M")},
        {"cp", remote("compress", "/data/M/")},
        {"un", QJsonObject{{"type", "union"}, {"upstreams", "/data/M:ro \"/data/with space\" al:sub gd:x"}}},
        {"co", QJsonObject{{"type", "combine"}, {"upstreams", "one=/data/one \"two=/data/t w o\" deep/er=al:"}}},
        {"gd", remote("drive")},
        {"loop", remote("alias", "loop:x")},
        {"rel", remote("alias", "relative/dir")},
        {"alwin", remote("alias", "C:\\Data")},
        {"alenv", remote("alias", "enval:sub")},
        {"alnone", remote("alias")},
    };
    return configs.value(name);
}

// What rclone's operations/fsinfo says of places whose remotes only its environment defines
// (config/get knows nothing of them): a local folder, or a remote wrapped around another
// place. rclone cannot make "broken".
std::optional<QJsonObject> fsInfoReply(const QString& fs)
{
    auto reply = [](const QString& root, bool isLocal, bool wrapFs) {
        return QJsonObject{{"Root", root},
                           {"Features", QJsonObject{{"IsLocal", isLocal}, {"WrapFs", wrapFs}, {"About", true}}}};
    };
    static const QHash<QString, QJsonObject> replies{
        {"envloc:/data/M/x", reply("/data/M/x", true, false)},
        {"enval:sub", reply("/data/M/sub", true, false)},
        {"enval,remote=/data/M:y", reply("/data/M/y", true, false)},
        {"envcr:x", reply("x", false, true)},
        {"envha:x", reply("x", true, true)},
        {"envs3:bucket", reply("bucket", false, false)},
    };
    if (!replies.contains(fs))
        return std::nullopt;
    return replies.value(fs);
}

QCoro::Task<std::optional<QJsonObject>> fsInfo(QString fs)
{
    co_return fsInfoReply(fs);
}


QCoro::Task<QJsonObject> remoteConfig(QString name)
{
    co_return configOf(name);
}

// rclone's working folder is "/cwd"; it cannot tell where "unplaced" lies.
QCoro::Task<std::optional<QString>> localRoot(QString path)
{
    if (path.startsWith(QLatin1String("unplaced")))
        co_return std::nullopt;
    co_return QDir::cleanPath(QStringLiteral("/cwd/") + path);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestHostPlaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foldersOfAPlace_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("folders");
        // Every part of the place was followed (false: what it reaches is not known).
        QTest::addColumn<bool>("followed");
        QTest::newRow("local path") << "/data/M/x" << false << QStringList{"/data/M/x"} << true;
        QTest::newRow("local path, cleaned") << "/data/./M/../M/" << false << QStringList{"/data/M"} << true;
        QTest::newRow("relative path, from rclone's folder") << "relative/p" << false << QStringList{"/cwd/relative/p"} << true;
        QTest::newRow("colon after a separator is a path") << "./a:b" << false << QStringList{"/cwd/a:b"} << true;
        QTest::newRow("local-type remote") << "loc:/data/M" << false << QStringList{"/data/M"} << true;
        QTest::newRow("local backend on the spot") << ":local:/data/M" << false << QStringList{"/data/M"} << true;
        QTest::newRow("alias") << "al:sub" << false << QStringList{"/data/M/sub"} << true;
        QTest::newRow("alias of an alias") << "al2:" << false << QStringList{"/data/M/sub"} << true;
        QTest::newRow("alias of a local remote's root") << "alloc:x" << false << QStringList{"/x"} << true;
        QTest::newRow("alias with a relative target") << "rel:p" << false << QStringList{"/cwd/relative/dir/p"} << true;
        QTest::newRow("alias, target given in the place") << "al,remote=/other:y" << false << QStringList{"/other/y"} << true;
        QTest::newRow("alias, quoted target") << "al,remote='/a:b,c':y" << false << QStringList{"/a:b,c/y"} << true;
        QTest::newRow("alias on the spot") << ":alias,remote=/data/M:z" << false << QStringList{"/data/M/z"} << true;
        // Encrypted folder names: the crypt's whole remote stands for the folder.
        QTest::newRow("crypt") << "cr:secret/dir" << false << QStringList{"/data/M"} << true;
        QTest::newRow("crypt, names not encrypted") << "crplain:dir" << false << QStringList{"/data/M/dir"} << true;
        QTest::newRow("crypt, folder names not encrypted") << "crdirs:dir" << false << QStringList{"/data/M/dir"} << true;
        QTest::newRow("chunker over an alias") << "ch:a" << false << QStringList{"/data/M/a"} << true;
        QTest::newRow("hasher") << "hs:" << false << QStringList{"/data/M"} << true;
        QTest::newRow("compress") << "cp:a/b" << false << QStringList{"/data/M/a/b"} << true;
        QTest::newRow("union: every upstream, policies and quotes read")
            << "un:p" << false << QStringList{"/data/M/p", "/data/with space/p", "/data/M/sub/p"} << true;
        QTest::newRow("combine root: every upstream")
            << "co:" << false << QStringList{"/data/one", "/data/t w o", "/data/M"} << true;
        QTest::newRow("combine, inside an upstream") << "co:two/x" << false << QStringList{"/data/t w o/x"} << true;
        QTest::newRow("combine, inside a nested upstream") << "co:deep/er/y" << false << QStringList{"/data/M/y"} << true;
        QTest::newRow("combine, above a nested upstream") << "co:deep" << false << QStringList{"/data/M"} << true;
        QTest::newRow("combine, no such upstream") << "co:three" << false << QStringList{} << true;
        QTest::newRow("cloud remote") << "gd:x" << false << QStringList{} << true;
        QTest::newRow("unknown remote") << "nothere:x" << false << QStringList{} << false;
        QTest::newRow("alias loop ends") << "loop:" << false << QStringList{} << false;
        QTest::newRow("windows: drive path") << "C:\\Data\\M" << true << QStringList{"c:/data/m"} << true;
        QTest::newRow("windows: drive root") << "X:" << true << QStringList{"x:"} << true;
        QTest::newRow("windows: path on a drive's root") << "D:data/x" << true << QStringList{"d:/data/x"} << true;
        QTest::newRow("windows: long path prefix") << "\\\\?\\C:\\x" << true << QStringList{"c:/x"} << true;
        QTest::newRow("windows: local-type remote") << "loc:D:\\x" << true << QStringList{"d:/x"} << true;
        QTest::newRow("windows: alias of a folder") << "alwin:M\\sub" << true << QStringList{"c:/data/m/sub"} << true;
        QTest::newRow("windows: dot-dots stop at the drive's root")
            << "C:\\a\\..\\..\\b" << true << QStringList{"c:/b"} << true;
        // A one-letter remote name is a remote everywhere else.
        QTest::newRow("not windows: one-letter remote") << "X:" << false << QStringList{} << false;
        // Remotes that only rclone's environment defines: rclone says what they are.
        QTest::newRow("environment: local remote") << "envloc:/data/M/x" << false << QStringList{"/data/M/x"} << true;
        QTest::newRow("environment: alias") << "enval:sub" << false << QStringList{"/data/M/sub"} << true;
        QTest::newRow("environment: alias, target given in the place")
            << "enval,remote=/data/M:y" << false << QStringList{"/data/M/y"} << true;
        QTest::newRow("alias of an environment alias") << "alenv:" << false << QStringList{"/data/M/sub"} << true;
        QTest::newRow("environment: crypt") << "envcr:x" << false << QStringList{} << false;
        QTest::newRow("environment: hasher") << "envha:x" << false << QStringList{} << false;
        QTest::newRow("environment: cloud remote") << "envs3:bucket" << false << QStringList{} << false;
        QTest::newRow("rclone cannot make it") << "broken:x" << false << QStringList{} << false;
        QTest::newRow("alias without a target") << "alnone:x" << false << QStringList{} << false;
        QTest::newRow("relative path rclone cannot place") << "unplaced/p" << false << QStringList{} << false;
    }
    void foldersOfAPlace()
    {
        QFETCH(QString, fs);
        QFETCH(bool, windows);
        QFETCH(QStringList, folders);
        QFETCH(bool, followed);
        const Host host{.windows = windows, .thisMachine = false};
        const Sources sources{remoteConfig, localRoot, fsInfo};
        const auto unresolved = std::make_shared<QString>();
        QCOMPARE(sorted(awaitTask(foldersOf(fs, host, sources, unresolved))), sorted(folders));
        QVERIFY2(unresolved->isEmpty() == followed, qPrintable(*unresolved));
    }

    // The comparison of a reached folder with a mount point, both as the host writes them.
    void withinAMountPoint_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the mount point") << "/data/M" << "/data/M/" << false << true;
        QTest::newRow("below it") << "/data/M/x/y" << "/data/M" << false << true;
        QTest::newRow("a name that starts alike") << "/data/MM" << "/data/M" << false << false;
        QTest::newRow("its parent") << "/data" << "/data/M" << false << false;
        QTest::newRow("the root holds everything") << "/data" << "/" << false << true;
        QTest::newRow("case counts on Linux") << "/data/m" << "/data/M" << false << false;
        QTest::newRow("windows: separators and case") << "c:/data/m/x" << "C:\\Data\\M" << true << true;
        QTest::newRow("windows: drive letter mount") << "x:/a" << "X:" << true << true;
        QTest::newRow("windows: drive root with separator") << "x:" << "x:\\" << true << true;
        QTest::newRow("windows: another drive") << "y:/a" << "X:" << true << false;
        QTest::newRow("windows: network share") << "\\\\Server\\share\\x" << "\\\\?\\UNC\\server\\Share" << true << true;
        QTest::newRow("windows: another share") << "//server/other" << "//server/share" << true << false;
    }
    void withinAMountPoint()
    {
        QFETCH(QString, folder);
        QFETCH(QString, mountPoint);
        QFETCH(bool, windows);
        QFETCH(bool, inside);
        const Host host{.windows = windows, .thisMachine = false};
        QCOMPARE(within(comparable(folder, host), comparable(mountPoint, host)), inside);
    }

    // Symlinks followed as the kernel follows them (its realpath is the reference where the
    // target exists), also a link that points nowhere; ".." is taken from the text first, as
    // rclone cleans its paths.
    void followLinksAsTheKernel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // relative to the folder, "" for the kernel's answer
        QTest::newRow("no link") << "real/M" << "";
        QTest::newRow("relative link") << "lnk" << "";
        QTest::newRow("absolute link") << "abs/M" << "";
        QTest::newRow("link to a link") << "chain" << "";
        QTest::newRow("link going up") << "up/M" << "";
        QTest::newRow("inside a linked folder") << "lnk/inner" << "";
        QTest::newRow("missing below a link") << "lnk/new/child" << "real/M/new/child";
        QTest::newRow("link that points nowhere") << "dangling/x" << "real/missing/deeper/x";
        QTest::newRow("dot-dot after a link is textual") << "lnk/../x" << "x";
    }
    void followLinksAsTheKernel()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(base + "/real/M/inner"));
        QVERIFY(QFile::link("real/M", base + "/lnk"));
        QVERIFY(QFile::link(base + "/real", base + "/abs"));
        QVERIFY(QFile::link("lnk", base + "/chain"));
        QVERIFY(QFile::link("../" + QFileInfo(base).fileName() + "/real", base + "/up"));
        QVERIFY(QFile::link("real/missing/deeper", base + "/dangling"));
        const QString wanted = expected.isEmpty() ? QFileInfo(base + '/' + path).canonicalFilePath() : base + '/' + expected;
        QVERIFY(!wanted.isEmpty());
        QCOMPARE(followLinks(base + '/' + path), wanted);
        QCOMPARE(comparable(base + '/' + path, Host{.windows = false, .thisMachine = true}), wanted);
    }

    // A loop of links ends (the kernel gives up as well) instead of hanging.
    void linkLoopEnds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::link(dir.path() + "/b", dir.path() + "/a"));
        QVERIFY(QFile::link(dir.path() + "/a", dir.path() + "/b"));
        QVERIFY(!followLinks(dir.path() + "/a/x").isEmpty());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestHostPlaces)
#include "tst_hostplaces.moc"
