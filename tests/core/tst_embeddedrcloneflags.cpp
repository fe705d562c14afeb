// The global flags of the embedded rclone with the real rclone: their values off its command
// line and as rclone reads them, the fallbacks when rclone refuses them, and rclone's list of
// flags, read once per executable and with a bound.
#include "embeddedrclonefixture.h"
#include "logsearch.h"
#include "peakmemory.h"
#include "testmain.h"

#include "connections/rclonelaunchflags.h"
#include "settings/preferences.h"

#include <QDir>
#include <QJsonValue>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

using namespace embeddedtest;

// Whether any process of this machine has `text` on its command line, as any local user sees it.
bool anyCommandLineContains(const QByteArray& text)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestEmbeddedRcloneFlags : public QObject, protected EmbeddedRcloneFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void rejectedFlagsFallBack_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown flag") << QStringLiteral("--bogus-flag") << QStringList()
                                      << QStringLiteral("Rclone has been restarted without global flags.\n\n"
                                                        "Please check if there are any invalid global flags specified.");
        QTest::newRow("markers among others") << QStringLiteral("--fast-list; '--s3-directory-markers'")
                                              << QStringList{"--fast-list"}
                                              << QStringLiteral("rclone has been started successfully");
    }

    void rejectedFlagsFallBack()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, kept);
        QFETCH(QString, message);
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response = startDefault(manager, flags);
        QVERIFY(response.success);
        QCOMPARE(response.message, message);
        QCOMPARE(commandLineOf(manager->processId()).mid(4), kept);
    }

    // Debian's rclone ends at once over --s3-directory-markers: the next start of the same
    // executable leaves the flag out and needs one try; another executable tries it again.
    void refusedMarkersAreRememberedPerExecutable()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY(!rclone.isEmpty());
        const QByteArray body = "echo \"$*\" >> \"$0.calls\"\nexec " + rclone.toUtf8() + " \"$@\"\n";
        const QString wrapper = writeScript(m_dir->path(), QStringLiteral("rclone-wrapper"), body);
        auto startAndCount = [&](const QString& executable) {
            QFile::remove(executable + QStringLiteral(".calls"));
            EmbeddedRcloneManager* manager = newManager(newController());
            const RcloneStartResponse response =
                awaitTask(manager->start(m_config, QStringLiteral("--fast-list;--s3-directory-markers"), QString(), executable));
            m_pids.append(manager->processId());
            QFile calls(executable + QStringLiteral(".calls"));
            calls.open(QIODevice::ReadOnly);
            // The starts of the server; a look at rclone's list of flags is no start.
            QList<QByteArray> lines = calls.readAll().trimmed().split('\n');
            lines.removeIf([](const QByteArray& line) { return !line.startsWith("rcd"); });
            const bool flagged = commandLineOf(manager->processId()).contains(QStringLiteral("--fast-list"));
            awaitTask(manager->kill());
            return std::tuple<bool, qsizetype, bool>(response.success, lines.size(), flagged);
        };
        QCOMPARE(startAndCount(wrapper), std::make_tuple(true, qsizetype(2), true));
        QCOMPARE(startAndCount(wrapper), std::make_tuple(true, qsizetype(1), true));
        // An updated executable (another size) is asked with the flag again.
        const QString updated = writeScript(m_dir->path(), QStringLiteral("rclone-wrapper"), body + "# updated\n");
        QCOMPARE(startAndCount(updated), std::make_tuple(true, qsizetype(2), true));
        QCOMPARE(startAndCount(updated), std::make_tuple(true, qsizetype(1), true));
        // A wrapper that runs rclone as its child (no exec): the listener is held by a process
        // the started one started, and counts as ours.
        const QString parent = writeScript(m_dir->path(), QStringLiteral("rclone-parent"),
                                           "echo \"$*\" >> \"$0.calls\"\n" + rclone.toUtf8()
                                               + " \"$@\" &\nchild=$!\ntrap 'kill $child' TERM\nwait $child\nwait $child\n");
        QCOMPARE(startAndCount(parent), std::make_tuple(true, qsizetype(2), true));
    }

    // rclone's list of flags is read once per executable, also across runs of the application
    // (each manager here is a new run); an updated executable, or a stored list that cannot be
    // read, is asked again. The kinds kept are the ones used: "-vv" stays after the switch.
    void flagKindsAreReadOncePerExecutable()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        const QByteArray body = "[ \"$1\" = help ] && echo \"$*\" >> \"$0.help\"\nexec " + rclone.toUtf8() + " \"$@\"\n";
        const QString wrapper = writeScript(m_dir->path(), QStringLiteral("rclone-counting"), body);
        auto startAndCount = [&] {
            EmbeddedRcloneManager* manager = newManager(newController());
            const RcloneStartResponse response =
                awaitTask(manager->start(m_config, QStringLiteral("--fast-list -vv --transfers 5"), QString(), wrapper));
            m_pids.append(manager->processId());
            const QStringList commandLine = commandLineOf(manager->processId());
            const bool read = response.success && commandLine.mid(4) == QStringList({"--fast-list", "-vv"})
                              && environmentOf(manager->processId()).contains(QStringLiteral("RCLONE_TRANSFERS=5"));
            awaitTask(manager->kill());
            QFile help(wrapper + QStringLiteral(".help"));
            help.open(QIODevice::ReadOnly);
            QList<QByteArray> runs = help.readAll().split('\n');
            runs.removeAll(QByteArray());
            return std::make_pair(read, runs.size());
        };
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(1)));
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(1)));
        Preferences::store().setValue(QStringLiteral("embeddedRclone.flagKinds"), QStringLiteral("[broken"));
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(2)));
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(2)));
        writeScript(m_dir->path(), QStringLiteral("rclone-counting"), body + "# updated\n");
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(3)));
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(3)));
    }

    // A `help flags` that writes far more than any list of flags is ended and left out: the
    // start goes on without the kinds, and the output never filled this process's memory.
    void endlessHelpIsLeftOut()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        const QString wrapper = writeScript(
            m_dir->path(), QStringLiteral("rclone-endless-help"),
            "[ \"$1\" = help ] && exec head -c 104857600 /dev/zero\nexec " + rclone.toUtf8() + " \"$@\"\n");
        EmbeddedRcloneManager* manager = newManager(newController());
        QVERIFY(peakmemory::reset());
        const qint64 before = peakmemory::resident();
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QStringLiteral("--transfers 6"), QString(), wrapper));
        const qint64 grown = peakmemory::peak() - before;
        m_pids.append(manager->processId());
        QVERIFY2(response.success, qPrintable(response.message));
        QVERIFY(environmentOf(manager->processId()).contains(QStringLiteral("RCLONE_TRANSFERS=6")));
        QVERIFY2(grown < qint64(32) * 1024 * 1024, qPrintable(QString::number(grown)));
        QVERIFY(logContains(QStringLiteral("Cannot read rclone's list of flags (Output too large: more than")));
        QVERIFY(Preferences::store().value(QStringLiteral("embeddedRclone.flagKinds")).toString().isEmpty());
    }

    // Values of global flags reach rclone through its environment, never its command line,
    // which every local user can read; flags without a value stay on the command line. A flag
    // given more than once reaches rclone as it reads it from its command line, or, where its
    // environment cannot carry that, the start is refused with the reason.
    void globalFlagValuesStayOffTheCommandLine_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("secrets");      // on no command line and in no log
        QTest::addColumn<QStringList>("environment");  // of the started rclone; empty: none started
        QTest::addColumn<QStringList>("flagArguments");  // after "rcd --config <file>"
        QTest::addColumn<QVariantMap>("options");      // "block/Option" to the value options/get gives
        QTest::addColumn<QString>("refusal");
        // rclone reads "-Wq7secret" after --sftp-pass as its value, and so does the manager.
        QTest::newRow("values of every kind")
            << QStringLiteral("--webdav-pass=flag-s3cret --transfers 7;--fast-list --sftp-pass -Wq7secret -vv")
            << QStringList{"flag-s3cret", "Wq7secret"}
            << QStringList{"RCLONE_WEBDAV_PASS=flag-s3cret", "RCLONE_SFTP_PASS=-Wq7secret", "RCLONE_TRANSFERS=7"}
            << QStringList{"--fast-list", "-vv"} << QVariantMap{{"main/Transfers", 7}} << QString();
        QTest::newRow("repeated flag of one value: its last value")
            << QStringLiteral("--transfers 3 --webdav-pass=REPs3cretA7 --transfers=9 --webdav-pass REPs3cretB7")
            << QStringList{"REPs3cretA7", "REPs3cretB7"}
            << QStringList{"RCLONE_TRANSFERS=9", "RCLONE_WEBDAV_PASS=REPs3cretB7"} << QStringList()
            << QVariantMap{{"main/Transfers", 9}} << QString();
        QTest::newRow("one value of a gathering flag")
            << QStringLiteral("-v --exclude *.q7bak") << QStringList{"*.q7bak"} << QStringList{"RCLONE_EXCLUDE=*.q7bak"}
            << QStringList{"-v"} << QVariantMap{{"filter/ExcludeRule", QStringList{"*.q7bak"}}} << QString();
        // rclone reads one value of --header from its environment: two cannot go there.
        QTest::newRow("repeated gathering flag: refused")
            << QStringLiteral("--header=Authorization:REPs3cretC7 --header=Authorization:REPs3cretD7")
            << QStringList{"REPs3cretC7", "REPs3cretD7"} << QStringList() << QStringList() << QVariantMap()
            << QStringLiteral("Rclone was not started: the global flag --header is given more than once, and rclone "
                              "takes only one value of it from outside its command line, which every user of this "
                              "computer can read. Give the flag only once in the global flags.");
    }

    void globalFlagValuesStayOffTheCommandLine()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, flagArguments);
        QFETCH(QVariantMap, options);
        QFETCH(QString, refusal);
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response = startDefault(manager, flags);
        for (const QString& secret : std::as_const(secrets))
            QVERIFY2(!anyCommandLineContains(secret.toUtf8()), qPrintable(secret));
        for (const LogEntry& entry : Global::logger()->entries()) {
            for (const QString& secret : std::as_const(secrets))
                QVERIFY2(!entry.message.contains(secret), qPrintable(entry.message));
        }
        if (!refusal.isEmpty()) {
            QVERIFY(!response.success);
            QCOMPARE(response.message, refusal);
            QCOMPARE(manager->processId(), 0);
            QCOMPARE(manager->port(), -1);
            return;
        }
        QVERIFY2(response.success, qPrintable(response.message));
        const qint64 pid = manager->processId();
        const QStringList commandLine = commandLineOf(pid);
        QCOMPARE(commandLine.mid(1, 3), (QStringList{"rcd", "--config", m_config}));
        QCOMPARE(commandLine.mid(4), flagArguments);
        const QStringList processEnvironment = environmentOf(pid);
        for (const QString& variable : std::as_const(environment))
            QVERIFY2(processEnvironment.contains(variable), qPrintable(variable));
        for (const QString& secret : std::as_const(secrets)) {
            const bool passed = std::any_of(environment.cbegin(), environment.cend(),
                                            [&secret](const QString& variable) { return variable.contains(secret); });
            QCOMPARE(processEnvironment.filter(secret).isEmpty(), !passed);
        }
        // rclone took them as from its command line: its options say so.
        const QByteArray credential = (manager->rcUserName() + u':' + manager->rcPassword()).toUtf8().toBase64();
        HttpClient client(false, nullptr);
        const HttpResponse reply = awaitTask(client.send(
            QByteArrayLiteral("POST"), QStringLiteral("http://127.0.0.1:%1/options/get").arg(manager->port()),
            {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
             {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
            QByteArrayLiteral("{}"), std::chrono::milliseconds(10000)));
        QCOMPARE(reply.statusCode, 200);
        const QJsonObject blocks = QJsonDocument::fromJson(reply.body).object();
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            const QStringList path = it.key().split(u'/');
            QCOMPARE(blocks.value(path.at(0)).toObject().value(path.at(1)), QJsonValue::fromVariant(it.value()));
        }
    }

    void globalFlagsSplit_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("semicolon and blank") << QStringLiteral("--fast-list; --s3-directory-markers")
                                             << QStringList{"--fast-list", "--s3-directory-markers"};
        QTest::newRow("single quotes") << QStringLiteral("'--fast-list'") << QStringList{"--fast-list"};
        QTest::newRow("double quotes inside kept") << QStringLiteral("\"--a=\"x\"\"") << QStringList{"--a=\"x\""};
        QTest::newRow("value with equals") << QStringLiteral("--transfers=8 --checkers 4")
                                           << QStringList{"--transfers=8", "--checkers", "4"};
    }

    void globalFlagsSplit()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, arguments);
        QCOMPARE(EmbeddedRcloneManager::splitGlobalFlags(flags), arguments);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestEmbeddedRcloneFlags)
#include "tst_embeddedrcloneflags.moc"
