// The embedded rclone's global flags split between its command line and its environment, and
// which flags take a value, as the real rclone's own list of flags says.
#include "connections/rclonelaunchflags.h"
#include "testmain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Lines of `rclone help flags` as rclone writes them.
const QString kHelpExcerpt = QStringLiteral(
    "Flags:\n"
    "      --checkers int                         Number of checkers to run in parallel (default 8)\n"
    "      --exclude stringArray                  Exclude files matching pattern\n"
    "      --fast-list                            Use recursive list if available\n"
    "      --max-depth int                        If set limits the recursion depth to this (default -1)\n"
    "  -P, --progress                             Show progress during transfer\n"
    "      --sftp-pass string                     Password (obscured)\n"
    "      --transfers int                        Number of file transfers to run in parallel (default 4)\n"
    "      --user-agent string                    Set the user-agent to a specified string\n"
    "  -v, --verbose count                        Print lots more stuff (repeat for more)\n"
    "      --webdav-pass string                   Password (obscured)\n"
    "      --no-description\n");

} // namespace

class TestRcloneLaunchFlags : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpTextGivesTheKinds()
    {
        const RcloneFlagKinds kinds = RcloneFlagKinds::fromHelp(kHelpExcerpt);
        QCOMPARE(kinds.withValue, (QSet<QString>{"checkers", "exclude", "max-depth", "sftp-pass", "transfers",
                                                 "user-agent", "webdav-pass"}));
        QCOMPARE(kinds.switches, (QSet<QString>{"fast-list", "progress", "verbose", "no-description"}));
        QVERIFY(RcloneFlagKinds::fromHelp(QStringLiteral("Usage: nothing here\n")).isEmpty());
    }

    // The real rclone's list: its password flags take a value, its booleans and counters none.
    void realRcloneListsItsFlags()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY(!rclone.isEmpty());
        QProcess help;
        help.start(rclone, {QStringLiteral("help"), QStringLiteral("flags")});
        QVERIFY(help.waitForFinished(20000));
        const RcloneFlagKinds kinds = RcloneFlagKinds::fromHelp(QString::fromUtf8(help.readAllStandardOutput()));
        for (const char* name : {"webdav-pass", "sftp-pass", "transfers", "max-depth", "exclude", "rc-addr"})
            QVERIFY2(kinds.withValue.contains(QLatin1String(name)), name);
        for (const char* name : {"fast-list", "progress", "verbose", "dry-run", "ask-password"})
            QVERIFY2(kinds.switches.contains(QLatin1String(name)), name);
        QVERIFY(!kinds.withValue.intersects(kinds.switches));
    }

    void globalFlagsBetweenCommandLineAndEnvironment_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("known");  // with the kinds of kHelpExcerpt, or none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("value after equals") << QStringList{"--s3-secret-access-key=abc"} << true << QStringList()
                                            << QStringList{"RCLONE_S3_SECRET_ACCESS_KEY=abc"};
        QTest::newRow("value as the next piece") << QStringList{"--checkers", "4"} << true << QStringList()
                                                 << QStringList{"RCLONE_CHECKERS=4"};
        QTest::newRow("negative number") << QStringList{"--max-depth", "-1"} << true << QStringList()
                                         << QStringList{"RCLONE_MAX_DEPTH=-1"};
        QTest::newRow("empty value") << QStringList{"--user-agent="} << true << QStringList()
                                     << QStringList{"RCLONE_USER_AGENT="};
        // rclone takes the next piece as the value whatever it begins with: so does the split.
        QTest::newRow("value beginning with a dash") << QStringList{"--webdav-pass", "-Wq7secret"} << true
                                                     << QStringList() << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"};
        QTest::newRow("value beginning with two dashes") << QStringList{"--sftp-pass", "--x9", "--fast-list"} << true
                                                         << QStringList{"--fast-list"}
                                                         << QStringList{"RCLONE_SFTP_PASS=--x9"};
        QTest::newRow("value that looks like a short flag") << QStringList{"--user-agent", "-v"} << true
                                                            << QStringList() << QStringList{"RCLONE_USER_AGENT=-v"};
        QTest::newRow("switches and short flags") << QStringList{"--fast-list", "-vv", "--bogus-flag"} << true
                                                  << QStringList{"--fast-list", "-vv", "--bogus-flag"} << QStringList();
        QTest::newRow("counter takes no value") << QStringList{"--verbose", "--transfers", "3"} << true
                                                << QStringList{"--verbose"} << QStringList{"RCLONE_TRANSFERS=3"};
        QTest::newRow("switch before a dashed piece") << QStringList{"--progress", "-v"} << true
                                                      << QStringList{"--progress", "-v"} << QStringList();
        QTest::newRow("switch before another flag") << QStringList{"--fast-list", "--transfers=8"} << true
                                                    << QStringList{"--fast-list"} << QStringList{"RCLONE_TRANSFERS=8"};
        // The environment holds one value per name.
        QTest::newRow("repeated flag") << QStringList{"--exclude", "*.tmp", "--exclude=*.bak", "--transfers=2"} << true
                                       << QStringList{"--exclude", "*.tmp", "--exclude=*.bak"}
                                       << QStringList{"RCLONE_TRANSFERS=2"};
        QTest::newRow("no flag at all") << QStringList{"serve-this", ""} << true << QStringList{"serve-this", ""}
                                        << QStringList();
        // A flag rclone does not list (or no list at all): a value unless empty or a long flag.
        QTest::newRow("unlisted flag, dashed value") << QStringList{"--new-pass", "-Wq7secret"} << true
                                                     << QStringList() << QStringList{"RCLONE_NEW_PASS=-Wq7secret"};
        QTest::newRow("no list, dashed value") << QStringList{"--webdav-pass", "-Wq7secret"} << false << QStringList()
                                               << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"};
        QTest::newRow("no list, long flag next") << QStringList{"--fast-list", "--transfers", "8"} << false
                                                 << QStringList{"--fast-list"} << QStringList{"RCLONE_TRANSFERS=8"};
        QTest::newRow("no list, last piece") << QStringList{"--bogus-flag"} << false << QStringList{"--bogus-flag"}
                                             << QStringList();
    }

    void globalFlagsBetweenCommandLineAndEnvironment()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, known);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        const RcloneLaunchFlags flags =
            RcloneLaunchFlags::fromPieces(pieces, known ? RcloneFlagKinds::fromHelp(kHelpExcerpt) : RcloneFlagKinds());
        QCOMPARE(flags.arguments, arguments);
        QStringList variables;
        for (const auto& [name, value] : flags.environment)
            variables.append(name + u'=' + value);
        QCOMPARE(variables, environment);
        // The log names the variables, never their values.
        for (const auto& [name, value] : flags.environment) {
            QVERIFY(flags.loggedText().contains(name + QStringLiteral("=***")));
            if (!value.isEmpty())
                QVERIFY(!flags.loggedText().contains(value));
        }
    }

    // The list is read only when a piece could be a flag's value or a piece of its own.
    void kindsAreNeededOnlyForAPieceAfterAFlag_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("needed");
        QTest::newRow("nothing") << QStringList() << false;
        QTest::newRow("one switch") << QStringList{"--s3-directory-markers"} << false;
        QTest::newRow("values after equals") << QStringList{"--transfers=4", "--checkers=2"} << false;
        QTest::newRow("a piece after a flag") << QStringList{"--webdav-pass", "-x"} << true;
        QTest::newRow("short flag first") << QStringList{"-vv", "--fast-list"} << false;
    }

    void kindsAreNeededOnlyForAPieceAfterAFlag()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, needed);
        QCOMPARE(RcloneLaunchFlags::needsKinds(pieces), needed);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRcloneLaunchFlags)
#include "tst_rclonelaunchflags.moc"
