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
    "  -f, --filter stringArray                   Add a file-filtering rule\n"
    "      --hash-types stringSlice               Hashes to check, comma separated\n"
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
        QCOMPARE(kinds.withValue, (QSet<QString>{"checkers", "exclude", "filter", "hash-types", "max-depth", "sftp-pass",
                                                 "transfers", "user-agent", "webdav-pass"}));
        QCOMPARE(kinds.switches, (QSet<QString>{"fast-list", "progress", "verbose", "no-description"}));
        QCOMPARE(kinds.arrays, (QSet<QString>{"exclude", "filter"}));
        QCOMPARE(kinds.slices, QSet<QString>{"hash-types"});
        QCOMPARE(kinds.shorthands, (QHash<QChar, QString>{{u'f', "filter"}, {u'P', "progress"}, {u'v', "verbose"}}));
        QVERIFY(RcloneFlagKinds::fromHelp(QStringLiteral("Usage: nothing here\n")).isEmpty());

        // The kinds are kept as text that reads back the same.
        const RcloneFlagKinds kept = RcloneFlagKinds::fromHelp(kinds.toHelp());
        QCOMPARE(kept.withValue, kinds.withValue);
        QCOMPARE(kept.switches, kinds.switches);
        QCOMPARE(kept.arrays, kinds.arrays);
        QCOMPARE(kept.slices, kinds.slices);
        QCOMPARE(kept.shorthands, kinds.shorthands);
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
        // Flags that gather their values one by one, and the one-letter names.
        for (const char* name : {"exclude", "filter", "header", "include", "files-from"})
            QVERIFY2(kinds.arrays.contains(QLatin1String(name)), name);
        QVERIFY(!kinds.arrays.contains(QStringLiteral("webdav-pass")));
        QCOMPARE(kinds.shorthands.value(u'f'), QStringLiteral("filter"));
        QCOMPARE(kinds.shorthands.value(u'v'), QStringLiteral("verbose"));
    }

    void globalFlagsBetweenCommandLineAndEnvironment_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("known");  // with the kinds of kHelpExcerpt, or none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("unwritable");  // the flag whose values cannot go off the command line
        const QStringList none;
        QTest::newRow("value after equals") << QStringList{"--s3-secret-access-key=abc"} << true << none
                                            << QStringList{"RCLONE_S3_SECRET_ACCESS_KEY=abc"} << QString();
        QTest::newRow("value as the next piece") << QStringList{"--checkers", "4"} << true << none
                                                 << QStringList{"RCLONE_CHECKERS=4"} << QString();
        QTest::newRow("negative number") << QStringList{"--max-depth", "-1"} << true << none
                                         << QStringList{"RCLONE_MAX_DEPTH=-1"} << QString();
        QTest::newRow("empty value") << QStringList{"--user-agent="} << true << none << QStringList{"RCLONE_USER_AGENT="}
                                     << QString();
        // rclone takes the next piece as the value whatever it begins with: so does the split.
        QTest::newRow("value beginning with a dash") << QStringList{"--webdav-pass", "-Wq7secret"} << true << none
                                                     << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"} << QString();
        QTest::newRow("value beginning with two dashes") << QStringList{"--sftp-pass", "--x9", "--fast-list"} << true
                                                         << QStringList{"--fast-list"}
                                                         << QStringList{"RCLONE_SFTP_PASS=--x9"} << QString();
        QTest::newRow("value that looks like a short flag") << QStringList{"--user-agent", "-v"} << true << none
                                                            << QStringList{"RCLONE_USER_AGENT=-v"} << QString();
        QTest::newRow("switches and short flags") << QStringList{"--fast-list", "-vv", "--bogus-flag"} << true
                                                  << QStringList{"--fast-list", "-vv", "--bogus-flag"} << none
                                                  << QString();
        QTest::newRow("counter takes no value") << QStringList{"--verbose", "--transfers", "3"} << true
                                                << QStringList{"--verbose"} << QStringList{"RCLONE_TRANSFERS=3"}
                                                << QString();
        QTest::newRow("switch before a dashed piece") << QStringList{"--progress", "-v"} << true
                                                      << QStringList{"--progress", "-v"} << none << QString();
        QTest::newRow("switch before another flag") << QStringList{"--fast-list", "--transfers=8"} << true
                                                    << QStringList{"--fast-list"} << QStringList{"RCLONE_TRANSFERS=8"}
                                                    << QString();
        QTest::newRow("no flag at all") << QStringList{"serve-this", ""} << true << QStringList{"serve-this", ""} << none
                                        << QString();
        // A flag given more than once: rclone keeps the last value of a flag of one value,
        // every value of a comma-separated list, and reads one value of a gathering flag
        // (stringArray) from its environment.
        QTest::newRow("repeated flag of one value")
            << QStringList{"--transfers", "3", "--webdav-pass=REPSECRET1", "--transfers=9", "--webdav-pass", "REPSECRET2"}
            << true << none << QStringList{"RCLONE_TRANSFERS=9", "RCLONE_WEBDAV_PASS=REPSECRET2"} << QString();
        QTest::newRow("repeated list of comma-separated values")
            << QStringList{"--hash-types", "md5,sha1", "--hash-types=", "--hash-types=crc32"} << true << none
            << QStringList{"RCLONE_HASH_TYPES=md5,sha1,crc32"} << QString();
        QTest::newRow("repeated gathering flag")
            << QStringList{"--exclude", "*.tmp", "--exclude=*.bak", "--transfers=2"} << true << none
            << QStringList{"RCLONE_TRANSFERS=2"} << QStringLiteral("--exclude");
        QTest::newRow("gathering flag by its letter and its name") << QStringList{"-f", "-*.tmp", "--filter=+*.txt"}
                                                                   << true << none << none << QStringLiteral("--filter");
        QTest::newRow("repeated flag without a list")
            << QStringList{"--webdav-pass=REPSECRET1", "--webdav-pass=REPSECRET2"} << false << none << none
            << QStringLiteral("--webdav-pass");
        // One-letter flags as rclone reads them: a letter with a value takes the rest of the
        // piece, or the next piece.
        QTest::newRow("letter with the next piece") << QStringList{"-vvf", "-*.tmp", "--fast-list"} << true
                                                    << QStringList{"-vv", "--fast-list"}
                                                    << QStringList{"RCLONE_FILTER=-*.tmp"} << QString();
        QTest::newRow("letter with the rest of the piece") << QStringList{"-Pf+*.txt"} << true << QStringList{"-P"}
                                                           << QStringList{"RCLONE_FILTER=+*.txt"} << QString();
        QTest::newRow("letter with equals") << QStringList{"-f=-*.bak", "-v"} << true << QStringList{"-v"}
                                            << QStringList{"RCLONE_FILTER=-*.bak"} << QString();
        QTest::newRow("letters without a list") << QStringList{"-vf", "rule"} << false << QStringList{"-vf", "rule"}
                                                << none << QString();
        // What follows "--" is no flag to rclone.
        QTest::newRow("end of flags") << QStringList{"--fast-list", "--", "--transfers=3"} << true
                                      << QStringList{"--fast-list", "--", "--transfers=3"} << none << QString();
        // A flag rclone does not list (or no list at all): a value unless empty or a long flag.
        QTest::newRow("unlisted flag, dashed value") << QStringList{"--new-pass", "-Wq7secret"} << true << none
                                                     << QStringList{"RCLONE_NEW_PASS=-Wq7secret"} << QString();
        QTest::newRow("no list, dashed value") << QStringList{"--webdav-pass", "-Wq7secret"} << false << none
                                               << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"} << QString();
        QTest::newRow("no list, long flag next") << QStringList{"--fast-list", "--transfers", "8"} << false
                                                 << QStringList{"--fast-list"} << QStringList{"RCLONE_TRANSFERS=8"}
                                                 << QString();
        QTest::newRow("no list, last piece") << QStringList{"--bogus-flag"} << false << QStringList{"--bogus-flag"}
                                             << none << QString();
    }

    void globalFlagsBetweenCommandLineAndEnvironment()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, known);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, unwritable);
        const RcloneLaunchFlags flags =
            RcloneLaunchFlags::fromPieces(pieces, known ? RcloneFlagKinds::fromHelp(kHelpExcerpt) : RcloneFlagKinds());
        QCOMPARE(flags.arguments, arguments);
        QStringList variables;
        for (const auto& [name, value] : flags.environment)
            variables.append(name + u'=' + value);
        QCOMPARE(variables, environment);
        QCOMPARE(flags.unwritable ? flags.unwritable->flag : QString(), unwritable);
        if (flags.unwritable)
            QCOMPARE(flags.unwritable->kindUnknown, !known);
        // The log names the variables, never their values.
        for (const auto& [name, value] : flags.environment) {
            QVERIFY(flags.loggedText().contains(name + QStringLiteral("=***")));
            if (!value.isEmpty())
                QVERIFY(!flags.loggedText().contains(value));
        }
    }

    // The list is read only when a piece could be a flag's value or a piece of its own, or a
    // flag is given more than once.
    void kindsAreNeededOnlyWhereTheyChangeTheReading_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("needed");
        QTest::newRow("nothing") << QStringList() << false;
        QTest::newRow("one switch") << QStringList{"--s3-directory-markers"} << false;
        QTest::newRow("values after equals") << QStringList{"--transfers=4", "--checkers=2"} << false;
        QTest::newRow("a piece after a flag") << QStringList{"--webdav-pass", "-x"} << true;
        QTest::newRow("one-letter flags") << QStringList{"-vv", "--fast-list"} << true;
        QTest::newRow("a flag given twice") << QStringList{"--transfers=4", "--transfers=8"} << true;
        QTest::newRow("after the end of flags") << QStringList{"--", "--a=1", "--a=2"} << false;
    }

    void kindsAreNeededOnlyWhereTheyChangeTheReading()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, needed);
        QCOMPARE(RcloneLaunchFlags::needsKinds(pieces), needed);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRcloneLaunchFlags)
#include "tst_rclonelaunchflags.moc"
