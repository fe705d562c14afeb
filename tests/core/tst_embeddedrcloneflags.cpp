// The global flags of the embedded rclone with the real rclone: none of their words on its
// command line, their values as rclone reads them, the fallback when rclone refuses them, and
// rclone's list of flags, read once per executable, with a bound, believed only when it is
// one, kept in a file of its own within bounds, and read again before a kept list refuses.
#include "commandlines.h"
#include "embeddedrclonefixture.h"
#include "logsearch.h"
#include "peakmemory.h"
#include "testmain.h"

#include "connections/rcloneflaglist.h"
#include "settings/preferences.h"

#include <QDir>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

namespace {

using namespace embeddedtest;

// An executable that answers `help` with `help` (shell commands) and runs the real rclone
// otherwise, recording the starts of the server in "<path>.calls".
QString rcloneWith(const QString& folder, const QString& name, const QByteArray& help)
{
    const QByteArray rclone = QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8();
    return writeScript(folder, name,
                       "if [ \"$1\" = help ]; then\n" + help + "\nexit 0\nfi\necho \"$*\" >> \"$0.calls\"\nexec " + rclone
                           + " \"$@\"\n");
}

// The starts of the server through an executable of rcloneWith.
qsizetype startsOf(const QString& executable)
{
    QFile calls(executable + QStringLiteral(".calls"));
    if (!calls.open(QIODevice::ReadOnly))
        return 0;
    return calls.readAll().count('\n');
}

// rclone's options as the running server `manager` started gives them (options/get).
QJsonObject optionsOf(EmbeddedRcloneManager* manager)
{
    const QByteArray credential = (manager->rcUserName() + u':' + manager->rcPassword()).toUtf8().toBase64();
    HttpClient client(false, nullptr);
    const HttpResponse reply = awaitTask(client.send(
        QByteArrayLiteral("POST"), QStringLiteral("http://127.0.0.1:%1/options/get").arg(manager->port()),
        {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
         {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
        QByteArrayLiteral("{}"), std::chrono::milliseconds(10000)));
    return reply.statusCode == 200 ? QJsonDocument::fromJson(reply.body).object() : QJsonObject();
}

} // namespace

class TestEmbeddedRcloneFlags : public QObject, protected EmbeddedRcloneFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Flags rclone would refuse start it without global flags, and say so; the default flags'
    // --s3-directory-markers, which Debian's rclone lacks, is left out without a word.
    void rejectedFlagsFallBack_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("kept");     // the variables of the global flags it got
        QTest::addColumn<QString>("message");
        QTest::addColumn<qsizetype>("starts");
        const QString withoutFlags = QStringLiteral("Rclone has been restarted without global flags.\n\n"
                                                    "Please check if there are any invalid global flags specified.");
        QTest::newRow("unknown flag") << QStringLiteral("--bogus-flag --transfers=3") << QStringList() << withoutFlags
                                      << qsizetype(1);
        QTest::newRow("value missing") << QStringLiteral("--fast-list --transfers") << QStringList() << withoutFlags
                                       << qsizetype(1);
        // rclone ends at once over a value it cannot read: the start is tried again.
        QTest::newRow("value rclone refuses") << QStringLiteral("--fast-list --transfers=many") << QStringList()
                                              << withoutFlags << qsizetype(2);
        QTest::newRow("markers among others")
            << QStringLiteral("--fast-list; '--s3-directory-markers'") << QStringList{"RCLONE_FAST_LIST=true"}
            << QStringLiteral("rclone has been started successfully") << qsizetype(1);
    }

    void rejectedFlagsFallBack()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, kept);
        QFETCH(QString, message);
        QFETCH(qsizetype, starts);
        const QString executable = rcloneWith(m_dir->path(), QStringLiteral("rclone-help"),
                                              "exec " + QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8()
                                                  + " \"$@\"");
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response = awaitTask(manager->start(m_config, flags, QString(), executable));
        m_pids.append(manager->processId());
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message, message);
        QCOMPARE(startsOf(executable), starts);
        QCOMPARE(commandLineOf(manager->processId()).mid(1), (QStringList{"rcd", "--config", m_config}));
        QStringList given = environmentOf(manager->processId()).filter(QRegularExpression(QStringLiteral("^RCLONE_")));
        given.removeIf([](const QString& entry) {
            return entry.startsWith(QStringLiteral("RCLONE_RC_")) || entry.startsWith(QStringLiteral("RCLONE_CONFIG="));
        });
        QCOMPARE(given, kept);
    }

    // The server is ours also when the executable runs rclone as its child (no exec): the
    // listener is held by a process the started one started.
    void aServerStartedByAChildIsOurs()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        const QString parent = writeScript(m_dir->path(), QStringLiteral("rclone-parent"),
                                           rclone.toUtf8() + " \"$@\" &\nchild=$!\ntrap 'kill $child' TERM\nwait $child\n"
                                                             "wait $child\n");
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QStringLiteral("--fast-list;--s3-directory-markers"), QString(), parent));
        m_pids.append(manager->processId());
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message, QStringLiteral("rclone has been started successfully"));
        QVERIFY(awaitTask(API::getVersion(manager->internalConnectionInfo())).succeeded());
        awaitTask(manager->kill());
    }

    // rclone's list of flags is read once per executable, also across runs of the application
    // (each manager here is a new run); an updated executable, or a stored list that cannot be
    // read, is asked again. The kinds kept are the ones used: "-vv" counts, "5" is a value.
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
            const QStringList environment = environmentOf(manager->processId());
            const bool read = response.success && commandLineOf(manager->processId()).size() == 4
                              && environment.contains(QStringLiteral("RCLONE_FAST_LIST=true"))
                              && environment.contains(QStringLiteral("RCLONE_VERBOSE=2"))
                              && environment.contains(QStringLiteral("RCLONE_TRANSFERS=5"));
            awaitTask(manager->kill());
            QFile help(wrapper + QStringLiteral(".help"));
            help.open(QIODevice::ReadOnly);
            QList<QByteArray> runs = help.readAll().split('\n');
            runs.removeAll(QByteArray());
            return std::make_pair(read, runs.size());
        };
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(1)));
        QCOMPARE(startAndCount(), std::make_pair(true, qsizetype(1)));
        // The kept list of this executable, broken.
        QFile kept(rcloneflaglist::filePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray identity = kept.readLine();
        kept.close();
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(identity + "[broken\n");
        kept.close();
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
        QVERIFY(!QFile::exists(rcloneflaglist::filePath()));
    }

    // rclone serving files (--rc-files) opens a browser at an address that holds its
    // credential, on the browser's command line: the embedded rclone serves them and opens none.
    void servingFilesOpensNoBrowser()
    {
        const QString opener =
            writeScript(m_dir->path(), QStringLiteral("xdg-open"), "echo \"$*\" >> \"$0.calls\"\n");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_dir->path().toUtf8() + ':' + path);
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response = startDefault(manager, QStringLiteral("--rc-files '%1'").arg(m_dir->path()));
        qputenv("PATH", path);
        QVERIFY2(response.success, qPrintable(response.message));
        const QJsonObject rc = optionsOf(manager).value(QStringLiteral("rc")).toObject();
        QCOMPARE(rc.value(QStringLiteral("Files")).toString(), m_dir->path());
        QVERIFY(!QFile::exists(opener + QStringLiteral(".calls")));
        QVERIFY(!anyCommandLineContains(manager->rcPassword().toUtf8()));
    }

    // A `help flags` that is no list of rclone's flags (junk past the bound, rclone's core flags
    // of another kind) is not kept and the start goes on without the kinds; one that only calls
    // a value flag a switch is kept, and the value after that "switch" refuses the start. No
    // value reaches a command line either way.
    void lyingHelpIsNeverBelieved_data()
    {
        QTest::addColumn<QByteArray>("help");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("refusal");
        const QByteArray rclone = QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8();
        QTest::newRow("junk past the bound") << QByteArray("yes '      --webdav-pass      Junk' | head -c 2359296")
                                             << QStringLiteral("--webdav-pass LIEs3cretA7") << QStringLiteral("LIEs3cretA7")
                                             << false << QString();
        QTest::newRow("core flags of another kind")
            << rclone + " help flags | sed -e 's/--config string/--config       /' -e 's/--webdav-pass string/"
                        "--webdav-pass       /'"
            << QStringLiteral("--webdav-pass LIEs3cretB7") << QStringLiteral("LIEs3cretB7") << false << QString();
        QTest::newRow("a value flag called a switch")
            << rclone + " help flags | sed 's/--webdav-pass string/--webdav-pass       /'"
            << QStringLiteral("--webdav-pass LIEs3cretC7") << QStringLiteral("LIEs3cretC7") << true
            << QStringLiteral("Rclone was not started: word 2 of the global flags follows --webdav-pass, which takes no "
                              "value, and is no flag itself: rclone would read it as an argument on its command line, "
                              "which every user of this computer can read. Remove it, or put a value that holds blanks "
                              "or \";\" in quotes.");
    }

    void lyingHelpIsNeverBelieved()
    {
        QFETCH(QByteArray, help);
        QFETCH(QString, flags);
        QFETCH(QString, secret);
        QFETCH(bool, kept);
        QFETCH(QString, refusal);
        const QString executable = rcloneWith(m_dir->path(), QStringLiteral("rclone-lying"), help);
        // Twice: the second start reads what the first kept.
        for (int start = 0; start < 2; ++start) {
            EmbeddedRcloneManager* manager = newManager(newController());
            const RcloneStartResponse response = awaitTask(manager->start(m_config, flags, QString(), executable));
            m_pids.append(manager->processId());
            QVERIFY(!anyCommandLineContains(secret.toUtf8()));
            QCOMPARE(QFile::exists(rcloneflaglist::filePath()), kept);
            if (!refusal.isEmpty()) {
                QCOMPARE(response.message, refusal);
                QCOMPARE(manager->processId(), 0);
                QCOMPARE(startsOf(executable), 0);
                continue;
            }
            QVERIFY2(response.success, qPrintable(response.message));
            QVERIFY(environmentOf(manager->processId()).contains(QStringLiteral("RCLONE_WEBDAV_PASS=") + secret));
            QCOMPARE(commandLineOf(manager->processId()).size(), 4);
            awaitTask(manager->kill());
        }
    }

    // A kept list that lies about a flag (one rclone printed once, or another program behind
    // the same file) is read again before a start it would refuse or leave without its global
    // flags: once the executable prints the truth, at the same path with the same size and
    // time, the start succeeds with the flags, reading the list once more and no more.
    void keptLieIsReadAgain_data()
    {
        QTest::addColumn<QByteArray>("lie");            // what filters rclone's list into the lie
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("environment");   // of the rclone started with the truth
        QTest::newRow("a value flag called a switch")
            << QByteArray("sed 's/--webdav-pass string/--webdav-pass       /'")
            << QStringLiteral("--webdav-pass KEPTs3cretA7") << QStringList{"RCLONE_WEBDAV_PASS=KEPTs3cretA7"};
        // rclone ends at once over "--transfers=3" as the switch's value.
        QTest::newRow("a switch called a value flag")
            << QByteArray("sed 's/--no-traverse       /--no-traverse string/'")
            << QStringLiteral("--no-traverse --transfers=3")
            << QStringList{"RCLONE_NO_TRAVERSE=true", "RCLONE_TRANSFERS=3"};
        QTest::newRow("a flag left out") << QByteArray("grep -v -- '--max-depth int'")
                                         << QStringLiteral("--max-depth 2") << QStringList{"RCLONE_MAX_DEPTH=2"};
    }

    void keptLieIsReadAgain()
    {
        QFETCH(QByteArray, lie);
        QFETCH(QString, flags);
        QFETCH(QStringList, environment);
        const QByteArray rclone = QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8();
        const QByteArray counted = "echo x >> \"$0.help\"\n" + rclone + " help flags";
        // The truth is as long as the lie: the filter becomes a comment of its length.
        const QString executable = rcloneWith(m_dir->path(), QStringLiteral("rclone-kept"), counted + " | " + lie);
        auto startWith = [&] {
            EmbeddedRcloneManager* manager = newManager(newController());
            const RcloneStartResponse response = awaitTask(manager->start(m_config, flags, QString(), executable));
            if (manager->processId() > 0)
                m_pids.append(manager->processId());
            const QStringList given = environmentOf(manager->processId());
            const bool flagsGiven = response.success && std::all_of(environment.cbegin(), environment.cend(),
                                                                    [&](const QString& variable) {
                                                                        return given.contains(variable);
                                                                    });
            awaitTask(manager->kill());
            return std::make_pair(flagsGiven, response.message);
        };
        QVERIFY(!startWith().first);
        QVERIFY(QFile::exists(rcloneflaglist::filePath()));

        const QFileInfo before(executable);
        const QDateTime modified = before.lastModified();
        rcloneWith(m_dir->path(), QStringLiteral("rclone-kept"), counted + " # " + QByteArray(lie.size(), 'x'));
        QFile file(executable);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        const QFileInfo after(executable);
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), modified);

        QCOMPARE(startWith(), std::make_pair(true, QStringLiteral("rclone has been started successfully")));
        QFile help(executable + QStringLiteral(".help"));
        QVERIFY(help.open(QIODevice::ReadOnly));
        QCOMPARE(help.readAll().count('\n'), qsizetype(2));
    }

    // The kept list lives in a file of its own beside the preference file, the owner's only,
    // and only when it is of rclone's size: a list of 14,000 more flags serves its start and
    // is not kept. The list earlier versions kept in the preference file leaves it.
    void keptListIsBounded_data()
    {
        QTest::addColumn<QByteArray>("extra");  // printed after rclone's own list
        QTest::addColumn<bool>("kept");
        QTest::newRow("rclone's own list") << QByteArray() << true;
        QTest::newRow("14,000 flags more") << QByteArray("seq 14000 | sed 's/.*/      --junk-& string   Junk/'")
                                           << false;
    }

    void keptListIsBounded()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, kept);
        const QByteArray rclone = QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8();
        const QString executable =
            rcloneWith(m_dir->path(), QStringLiteral("rclone-long"), rclone + " help flags\n" + extra);
        Preferences::store().setValue(QStringLiteral("embeddedRclone.flagKindsOf"), executable);
        Preferences::store().setValue(QStringLiteral("embeddedRclone.flagKinds"), QString(300000, u'x'));
        Preferences::sync();
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QStringLiteral("--transfers 5"), QString(), executable));
        m_pids.append(manager->processId());
        QVERIFY2(response.success, qPrintable(response.message));
        QVERIFY(environmentOf(manager->processId()).contains(QStringLiteral("RCLONE_TRANSFERS=5")));

        const QByteArray preferences = m_prefs->rawContent();
        QVERIFY(!preferences.contains("flagKinds"));
        QVERIFY2(preferences.size() < 16 * 1024, qPrintable(QString::number(preferences.size())));
        const QString path = rcloneflaglist::filePath();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_prefs->filePath()).absolutePath());
        QCOMPARE(QFile::exists(path), kept);
        if (kept) {
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                    | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
            QVERIFY(QFileInfo(path).size() < rcloneflaglist::kMostKeptSize);
        }
    }

    // No word of the global flags reaches rclone's command line, which every local user can
    // read: every flag goes through its environment. Values holding blanks or ";" are quoted
    // and reach rclone whole. A flag given more than once reaches rclone as it reads it from
    // its command line, or, where its environment cannot carry that, the start is refused
    // with the reason; so is a word that would be an argument of rclone's.
    void globalFlagValuesStayOffTheCommandLine_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("secrets");      // on no command line and in no log
        QTest::addColumn<QStringList>("environment");  // of the started rclone; empty: none started
        QTest::addColumn<QVariantMap>("options");      // "block/Option" to the value options/get gives
        QTest::addColumn<QString>("refusal");
        // rclone reads "-Wq7secret" after --sftp-pass as its value, and so does the manager.
        QTest::newRow("values of every kind")
            << QStringLiteral("--webdav-pass=flag-s3cret --transfers 7;--fast-list --sftp-pass -Wq7secret -vv")
            << QStringList{"flag-s3cret", "Wq7secret"}
            << QStringList{"RCLONE_WEBDAV_PASS=flag-s3cret", "RCLONE_SFTP_PASS=-Wq7secret", "RCLONE_TRANSFERS=7",
                           "RCLONE_FAST_LIST=true", "RCLONE_VERBOSE=2"}
            << QVariantMap{{"main/Transfers", 7}, {"main/UseListR", true}, {"main/LogLevel", 7}} << QString();
        QTest::newRow("repeated flag of one value: its last value")
            << QStringLiteral("--transfers 3 --webdav-pass=REPs3cretA7 --transfers=9 --webdav-pass REPs3cretB7")
            << QStringList{"REPs3cretA7", "REPs3cretB7"}
            << QStringList{"RCLONE_TRANSFERS=9", "RCLONE_WEBDAV_PASS=REPs3cretB7"}
            << QVariantMap{{"main/Transfers", 9}} << QString();
        QTest::newRow("one value of a gathering flag")
            << QStringLiteral("-v --exclude *.q7bak") << QStringList{"*.q7bak"}
            << QStringList{"RCLONE_EXCLUDE=*.q7bak", "RCLONE_VERBOSE=1"}
            << QVariantMap{{"filter/ExcludeRule", QStringList{"*.q7bak"}}} << QString();
        QTest::newRow("quoted value with a blank")
            << QStringLiteral("--webdav-pass \"cOrrect7731 HORSE7731\"") << QStringList{"cOrrect7731", "HORSE7731"}
            << QStringList{"RCLONE_WEBDAV_PASS=cOrrect7731 HORSE7731"} << QVariantMap() << QString();
        QVariantList headers{QVariantMap{{"Key", "Authorization"}, {"Value", "Bearer HDRs3cret7731"}}};
        QTest::newRow("quoted header") << QStringLiteral("--header \"Authorization: Bearer HDRs3cret7731\"")
                                       << QStringList{"HDRs3cret7731"}
                                       << QStringList{"RCLONE_HEADER=Authorization: Bearer HDRs3cret7731"}
                                       << QVariantMap{{"main/Headers", headers}} << QString();
        // rclone's timetable holds a blank.
        QStringList timetable;
        for (const char* time : {"08:07,517Ki", "12:07,10Mi"}) {
            for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
                timetable.append(QLatin1String(day) + u'-' + QLatin1String(time));
        }
        QTest::newRow("timetable") << QStringLiteral("--bwlimit '08:07,517k 12:07,10M'") << QStringList{"12:07,10M"}
                                   << QStringList{"RCLONE_BWLIMIT=08:07,517k 12:07,10M"}
                                   << QVariantMap{{"main/BwLimit", timetable.join(u' ')}} << QString();
        // rclone reads one value of --header from its environment: two cannot go there.
        QTest::newRow("repeated gathering flag: refused")
            << QStringLiteral("--header=Authorization:REPs3cretC7 --header=Authorization:REPs3cretD7")
            << QStringList{"REPs3cretC7", "REPs3cretD7"} << QStringList() << QVariantMap()
            << QStringLiteral("Rclone was not started: the global flag --header is given more than once, and rclone "
                              "takes only one value of it from outside its command line, which every user of this "
                              "computer can read. Give the flag only once in the global flags.");
        const QString strayWord =
            QStringLiteral("Rclone was not started: word %1 of the global flags is neither a flag nor the value of the "
                           "flag before it: rclone would read it as an argument on its command line, which every user "
                           "of this computer can read. Remove it, or put a value that holds blanks or \";\" in quotes.");
        // Unquoted, ";" ends the value: what follows is a word of its own.
        QTest::newRow("semicolon in a value") << QStringLiteral("--webdav-pass=SEMIa7731;SEMIb7731")
                                              << QStringList{"SEMIa7731", "SEMIb7731"} << QStringList() << QVariantMap()
                                              << strayWord.arg(2);
        QTest::newRow("unquoted blank in a value") << QStringLiteral("--webdav-pass cOrrect7732 HORSE7732")
                                                   << QStringList{"cOrrect7732", "HORSE7732"} << QStringList()
                                                   << QVariantMap() << strayWord.arg(3);
        QTest::newRow("bare word") << QStringLiteral("--fast-list BARE7731") << QStringList{"BARE7731"}
                                   << QStringList() << QVariantMap()
                                   << QStringLiteral("Rclone was not started: word 2 of the global flags follows "
                                                     "--fast-list, which takes no value, and is no flag itself: rclone "
                                                     "would read it as an argument on its command line, which every "
                                                     "user of this computer can read. Remove it, or put a value that "
                                                     "holds blanks or \";\" in quotes.");
        QTest::newRow("end of flags") << QStringLiteral("--transfers=2 -- DASH7731") << QStringList{"DASH7731"}
                                      << QStringList() << QVariantMap()
                                      << QStringLiteral("Rclone was not started: word 2 of the global flags is \"--\", "
                                                        "after which rclone reads every word as an argument on its "
                                                        "command line, which every user of this computer can read. "
                                                        "Remove it and what follows it from the global flags.");
        QTest::newRow("quote never closed") << QStringLiteral("--fast-list --webdav-pass \"OPEN7731 x")
                                            << QStringList{"OPEN7731"} << QStringList() << QVariantMap()
                                            << QStringLiteral("Rclone was not started: a quote opened in word 3 of the "
                                                              "global flags is never closed. Close the quote in the "
                                                              "global flags.");
    }

    void globalFlagValuesStayOffTheCommandLine()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, environment);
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
            QVERIFY(logContains(refusal));
            QCOMPARE(manager->processId(), 0);
            QCOMPARE(manager->port(), -1);
            return;
        }
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message, QStringLiteral("rclone has been started successfully"));
        const qint64 pid = manager->processId();
        QCOMPARE(commandLineOf(pid).mid(1), (QStringList{"rcd", "--config", m_config}));
        const QStringList processEnvironment = environmentOf(pid);
        for (const QString& variable : std::as_const(environment))
            QVERIFY2(processEnvironment.contains(variable), qPrintable(variable));
        for (const QString& secret : std::as_const(secrets)) {
            const bool passed = std::any_of(environment.cbegin(), environment.cend(),
                                            [&secret](const QString& variable) { return variable.contains(secret); });
            QCOMPARE(processEnvironment.filter(secret).isEmpty(), !passed);
        }
        // rclone took them as from its command line: its options say so.
        const QJsonObject blocks = optionsOf(manager);
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            const QStringList path = it.key().split(u'/');
            QCOMPARE(blocks.value(path.at(0)).toObject().value(path.at(1)), QJsonValue::fromVariant(it.value()));
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestEmbeddedRcloneFlags)
#include "tst_embeddedrcloneflags.moc"
