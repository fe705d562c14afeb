// The folders of the rclone host a job's place reaches: remotes as rclone makes them,
// followed through their options to the local folders at their end, the way rclone's
// backends reach them, and not followed where rclone's environment changes those options;
// folders compared per host; symlinks followed as the kernel follows them.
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
        {"ovral", remote("alias", "/elsewhere")},
        {"ovrtype", remote("drive")},
        {"ovrcr", remote("crypt", "/elsewhere")},
    };
    return configs.value(name);
}

QJsonObject fsInfoOf(const QString& name, const QString& root, bool isLocal, bool wrapFs)
{
    return QJsonObject{{"Name", name},
                       {"Root", root},
                       {"Features", QJsonObject{{"IsLocal", isLocal}, {"WrapFs", wrapFs}, {"About", true}}}};
}

// What rclone's operations/fsinfo says of places that its environment decides: remotes only
// the environment defines, and remotes of the config file whose options or type it
// overrides ("{...}" marks a remote built with options beyond its config file); and of a
// place whose quoted option the reading below does not take apart. rclone cannot make
// "broken".
std::optional<QJsonObject> environmentReply(const QString& fs)
{
    static const QHash<QString, QJsonObject> replies{
        {"envloc:/data/M/x", fsInfoOf("envloc", "/data/M/x", true, false)},
        {"enval:sub", fsInfoOf("local", "/data/M/sub", true, false)},
        {"enval,remote=/data/M:y", fsInfoOf("local", "/data/M/y", true, false)},
        {"al,remote='/a:b,c':y", fsInfoOf("local", "/a:b,c/y", true, false)},
        {"envcr:x", fsInfoOf("envcr{Xk3a1}", "x", false, true)},
        {"envha:x", fsInfoOf("envha{9qLw2}", "x", true, true)},
        {"envs3:bucket", fsInfoOf("envs3", "bucket", false, false)},
        // The config file says /elsewhere, drive and /elsewhere.
        {"ovral:x", fsInfoOf("local", "/data/M/x", true, false)},
        {"ovrtype:/data/M", fsInfoOf("ovrtype", "/data/M", true, false)},
        {"ovrcr:x", fsInfoOf("ovrcr{Pq0Zr}", "x", false, true)},
        {"ovrcr,password=p:x", fsInfoOf("ovrcr{Tz8Kc}", "x", false, true)},
        {"ovrcr:", fsInfoOf("ovrcr{Pq0Zr}", "", false, true)},
    };
    if (!replies.contains(fs))
        return std::nullopt;
    return replies.value(fs);
}

// What rclone's operations/fsinfo says of a place as rclone builds it from the config above
// and the place's own options: aliases followed to their end, the local backend's root made
// absolute in its working folder "/cwd", any other remote with its name (marked when the
// place gave it options) and its path.
std::optional<QJsonObject> fsInfoReply(const QString& fs, bool windows, int depth = 0)
{
    if (std::optional<QJsonObject> decided = environmentReply(fs))
        return decided;
    if (depth > 8)
        return std::nullopt;  // rclone gives up on an alias loop
    const qsizetype colon = fs.indexOf(u':', fs.startsWith(u':') ? 1 : 0);
    if (colon < 0 || (windows && colon == 1))
        return fsInfoOf("local", QDir::cleanPath(fs.startsWith(u'/') || windows ? fs : "/cwd/" + fs), true, false);
    const QString head = fs.left(colon);
    const QString path = fs.mid(colon + 1);
    const qsizetype comma = head.indexOf(u',');
    const QString name = head.left(comma);
    QJsonObject options = name.startsWith(u':') ? QJsonObject{{"type", name.mid(1)}} : configOf(name);
    if (comma > 0) {
        for (const QString& pair : head.mid(comma + 1).split(u',')) {
            const qsizetype equals = pair.indexOf(u'=');
            options.insert(pair.left(equals), pair.mid(equals + 1));
        }
    }
    const QString type = options.value("type").toString();
    const QString remote = options.value("remote").toString();
    if (type == QLatin1String("local"))
        return fsInfoOf(name, QDir::cleanPath(path.startsWith(u'/') || windows ? path : "/cwd/" + path), true, false);
    if (type == QLatin1String("alias")) {
        if (remote.isEmpty())
            return std::nullopt;
        // Joined as Go's path.Join joins them.
        return fsInfoReply(path.isEmpty() ? remote : QDir::cleanPath(remote + u'/' + path), windows, depth + 1);
    }
    if (type.isEmpty())
        return std::nullopt;
    const bool wraps = !QStringList{"union", "combine", "drive"}.contains(type);
    return fsInfoOf(comma > 0 ? name + "{m4rk}" : name, QDir::cleanPath("/" + path).mid(1), type == QLatin1String("hasher"),
                    wraps);
}

bool s_windows = false;

QCoro::Task<std::optional<QJsonObject>> fsInfo(QString fs)
{
    co_return fsInfoReply(fs, s_windows);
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
        // Remotes of the config file that rclone's environment overrides: what rclone makes of
        // them counts.
        QTest::newRow("environment overrides an alias's target") << "ovral:x" << false << QStringList{"/data/M/x"} << true;
        QTest::newRow("environment makes a remote local") << "ovrtype:/data/M" << false << QStringList{"/data/M"} << true;
        QTest::newRow("environment overrides a crypt's options") << "ovrcr:x" << false << QStringList{} << false;
        QTest::newRow("environment overrides a crypt given options in the place")
            << "ovrcr,password=p:x" << false << QStringList{} << false;
        QTest::newRow("crypt given options in the place, none from the environment")
            << "cr,password=p:x" << false << QStringList{"/data/M"} << true;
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
        s_windows = windows;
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
