// The one reader of the embedded rclone's global flags: words grouped as a shell groups them,
// every flag through rclone's environment, read as rclone reads its command line; and which
// flags take a value, as the real rclone's own list of flags says.
#include "connections/rclonelaunchflags.h"
#include "testmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Lines of `rclone help flags` as rclone writes them, with the core flags a list must hold.
const QString kHelpExcerpt = QStringLiteral(
    "Flags:\n"
    "      --bwlimit BwTimetable                  Bandwidth limit in KiB/s\n"
    "      --checkers int                         Number of checkers to run in parallel (default 8)\n"
    "  -c, --checksum                             Skip based on checksum (if available) & size\n"
    "      --config string                        Config file\n"
    "  -n, --dry-run                              Do a trial run with no permanent changes\n"
    "      --exclude stringArray                  Exclude files matching pattern\n"
    "      --fast-list                            Use recursive list if available\n"
    "  -f, --filter stringArray                   Add a file-filtering rule\n"
    "      --hash-types stringSlice               Hashes to check, comma separated\n"
    "      --header stringArray                   Set HTTP header for all transactions\n"
    "      --log-file string                      Log everything to this file\n"
    "      --max-depth int                        If set limits the recursion depth to this (default -1)\n"
    "  -P, --progress                             Show progress during transfer\n"
    "      --sftp-pass string                     Password (obscured)\n"
    "      --transfers int                        Number of file transfers to run in parallel (default 4)\n"
    "      --user-agent string                    Set the user-agent to a specified string\n"
    "  -v, --verbose count                        Print lots more stuff (repeat for more)\n"
    "      --webdav-pass string                   Password (obscured)\n"
    "      --no-description\n");

// The excerpt with a value flag listed as a switch, as a lying program could print it.
QString lyingExcerpt()
{
    // The constant is copied first because replace works in place. Seven blanks take the room of
    // the type word and the blank before it, so the description keeps its column. fromHelp still
    // believes this list, unlike the altered ones further down.
    return QString(kHelpExcerpt).replace(QStringLiteral("--webdav-pass string"), QStringLiteral("--webdav-pass       "));
}

// Which help text the kinds of a row come from. With none the reader has no kinds and must judge a
// flag by the words around it.
enum class List { none, excerpt, lying };

// Builds the kinds afresh for a row, so a table has to store no more than the enumerator.
RcloneFlagKinds kindsOf(List list)
{
    switch (list) {
    case List::none:
        return {};
    case List::excerpt:
        return RcloneFlagKinds::fromHelp(kHelpExcerpt);
    case List::lying:
        return RcloneFlagKinds::fromHelp(lyingExcerpt());
    }
    // Reached just for a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when an enumerator is added without a case.
    return {};
}

// A refusal in a few words, for the tables: "stray 2 after --fast-list", "repeated --exclude".
QString describe(const std::optional<RcloneLaunchFlags::Refusal>& refusal)
{
    using Kind = RcloneLaunchFlags::Refusal::Kind;
    // No refusal gives an empty text, which the rows write as QString().
    if (!refusal)
        return {};
    switch (refusal->kind) {
    case Kind::repeated:
        // The ending " unknown" marks a repeat refused because no list told the kind of the flag,
        // as opposed to a flag known to gather its values.
        return QStringLiteral("repeated ") + refusal->flag + (refusal->kindUnknown ? QStringLiteral(" unknown") : QString());
    case Kind::unclosedQuote:
        return QStringLiteral("quote %1").arg(refusal->word);
    case Kind::endOfFlags:
        return QStringLiteral("end %1").arg(refusal->word);
    case Kind::strayWord:
        // Words are numbered from 1. The flag is named when the stray word directly follows a
        // switch; after a flag that already has its value it is empty and the text stops at the
        // number.
        return QStringLiteral("stray %1").arg(refusal->word)
               + (refusal->flag.isEmpty() ? QString() : QStringLiteral(" after ") + refusal->flag);
    }
    return {};
}

} // namespace

// Needed before List can be a column type or be fetched. The macro specialises a Qt template, so
// it has to stand at global scope, outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(List)

class TestRcloneLaunchFlags : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpTextGivesTheKinds()
    {
        const RcloneFlagKinds kinds = RcloneFlagKinds::fromHelp(kHelpExcerpt);
        // A type word after the name, such as int or string, puts a flag here. The gathering and
        // comma-separated flags are listed here as well as in their own sets, since they take a
        // value too.
        QCOMPARE(kinds.withValue, (QSet<QString>{"bwlimit", "checkers", "config", "exclude", "filter", "hash-types",
                                                 "header", "log-file", "max-depth", "sftp-pass", "transfers",
                                                 "user-agent", "webdav-pass"}));
        // A flag without a type word is a switch. verbose counts as one although its line says
        // count, because it needs no value, and no-description is read although its line has no
        // description.
        QCOMPARE(kinds.switches,
                 (QSet<QString>{"checksum", "dry-run", "fast-list", "progress", "verbose", "no-description"}));
        QCOMPARE(kinds.counters, QSet<QString>{"verbose"});
        QCOMPARE(kinds.arrays, (QSet<QString>{"exclude", "filter", "header"}));
        QCOMPARE(kinds.slices, QSet<QString>{"hash-types"});
        // A letter leads to the long name, so -f and --filter can be treated as one flag.
        QCOMPARE(kinds.shorthands, (QHash<QChar, QString>{{u'c', "checksum"}, {u'n', "dry-run"}, {u'f', "filter"},
                                                          {u'P', "progress"}, {u'v', "verbose"}}));

        // The kinds are kept as text that reads back the same.
        const RcloneFlagKinds kept = RcloneFlagKinds::fromHelp(kinds.toHelp());
        // The fields are compared one by one: a field added to the kinds needs a line of its own
        // here, or its loss in toHelp goes unnoticed.
        QCOMPARE(kept.withValue, kinds.withValue);
        QCOMPARE(kept.switches, kinds.switches);
        QCOMPARE(kept.counters, kinds.counters);
        QCOMPARE(kept.arrays, kinds.arrays);
        QCOMPARE(kept.slices, kinds.slices);
        QCOMPARE(kept.shorthands, kinds.shorthands);
    }

    // What a program prints is believed only when it lists rclone's core flags as rclone does,
    // within a bound: anything else gives no kinds at all.
    void implausibleListsGiveNoKinds_data()
    {
        QTest::addColumn<QString>("help");
        QTest::newRow("no list") << QStringLiteral("Usage: nothing here\n");
        // The expression takes out the whole line, from one line break to the next, so what
        // remains is a well-formed list that lacks one flag.
        QTest::newRow("a core flag missing")
            << QString(kHelpExcerpt).remove(QRegularExpression(QStringLiteral("[^\n]*--dry-run[^\n]*\n")));
        // The blanks are as wide as the type word they replace, so the layout stays and the
        // changed kind is what gets the list refused.
        QTest::newRow("a value flag as a switch")
            << QString(kHelpExcerpt).replace(QStringLiteral("--config string"), QStringLiteral("--config       "));
        QTest::newRow("a switch with a value")
            << QString(kHelpExcerpt).replace(QStringLiteral("--fast-list      "), QStringLiteral("--fast-list string"));
        QTest::newRow("the counter as a switch")
            << QString(kHelpExcerpt).replace(QStringLiteral("--verbose count"), QStringLiteral("--verbose      "));
        // The long name and its kind are still right here; the wrong letter alone is enough to
        // refuse the list.
        QTest::newRow("a letter moved")
            << QString(kHelpExcerpt).replace(QStringLiteral("-n, --dry-run"), QStringLiteral("-x, --dry-run"));
        QTest::newRow("a gathering flag of one value")
            << QString(kHelpExcerpt).replace(QStringLiteral("--header stringArray"), QStringLiteral("--header string     "));
        // The added blanks name no flag and are as long as the bound itself, so together with the
        // excerpt the text is too long while its flags are still right.
        QTest::newRow("the list past the bound")
            << kHelpExcerpt + QString(RcloneFlagKinds::kMaxHelpSize, u' ');
        // A flag listed again with another kind takes its last one.
        QTest::newRow("a core flag listed again") << kHelpExcerpt + QStringLiteral("      --config   Not a file\n");
    }

    void implausibleListsGiveNoKinds()
    {
        QFETCH(QString, help);
        // One wrong core flag empties all the kinds, not just the entry of that flag.
        QVERIFY(RcloneFlagKinds::fromHelp(help).isEmpty());
    }

    // The real rclone's list: its password flags take a value, its booleans and counters none.
    void realRcloneListsItsFlags()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        // The test needs rclone on the search path and fails without it; it doesn't skip.
        QVERIFY(!rclone.isEmpty());
        QProcess help;
        help.start(rclone, {QStringLiteral("help"), QStringLiteral("flags")});
        QVERIFY(help.waitForFinished(20000));
        const RcloneFlagKinds kinds = RcloneFlagKinds::fromHelp(QString::fromUtf8(help.readAllStandardOutput()));
        for (const char* name : {"webdav-pass", "sftp-pass", "transfers", "max-depth", "exclude", "rc-addr"})
            QVERIFY2(kinds.withValue.contains(QLatin1String(name)), name);
        for (const char* name : {"fast-list", "progress", "verbose", "dry-run", "ask-password"})
            QVERIFY2(kinds.switches.contains(QLatin1String(name)), name);
        QCOMPARE(kinds.counters, QSet<QString>{"verbose"});
        // A flag in both sets would be read in two ways: as taking the next word and as leaving it
        // stray.
        QVERIFY(!kinds.withValue.intersects(kinds.switches));
        // Flags that gather their values one by one, and the one-letter names.
        for (const char* name : {"exclude", "filter", "header", "include", "files-from"})
            QVERIFY2(kinds.arrays.contains(QLatin1String(name)), name);
        // Were it a gathering flag, giving it twice would refuse the start; as a flag of one value
        // the last one wins.
        QVERIFY(!kinds.arrays.contains(QStringLiteral("webdav-pass")));
        QCOMPARE(kinds.shorthands.value(u'f'), QStringLiteral("filter"));
        QCOMPARE(kinds.shorthands.value(u'v'), QStringLiteral("verbose"));
    }

    void wordsAsAShellGroupsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // 0 when all quotes are closed, otherwise the number, counted from 1, of the word in which
        // the open quote stands. In that case the rows expect no words at all, not even the
        // complete ones before it.
        QTest::addColumn<int>("unclosedQuote");
        QTest::newRow("semicolons and blanks") << QStringLiteral(" ;--fast-list;; \t--s3-directory-markers ;")
                                               << QStringList{"--fast-list", "--s3-directory-markers"} << 0;
        QTest::newRow("nothing but separators") << QStringLiteral(" ; ;") << QStringList() << 0;
        // An unquoted semicolon ends a word even inside a value. The b left over is what the
        // reader later refuses as a stray word.
        QTest::newRow("semicolon outside quotes") << QStringLiteral("--webdav-pass=a;b")
                                                  << QStringList{"--webdav-pass=a", "b"} << 0;
        QTest::newRow("single quotes keep blanks and semicolons")
            << QStringLiteral("--webdav-pass='a; b' '--fast-list'") << QStringList{"--webdav-pass=a; b", "--fast-list"}
            << 0;
        QTest::newRow("double quotes") << QStringLiteral("--header \"Authorization: Bearer X\"")
                                       << QStringList{"--header", "Authorization: Bearer X"} << 0;
        // Quotes group but don't separate: parts that touch make one word, so "x"y becomes xy.
        QTest::newRow("quoted parts join") << QStringLiteral("'--fast'\"-list\" --a=\"x\"y")
                                           << QStringList{"--fast-list", "--a=xy"} << 0;
        // An empty pair of quotes has to survive as a word, or a flag before it would take the
        // following word as its value.
        QTest::newRow("empty quotes are an empty word") << QStringLiteral("--user-agent \"\" ''")
                                                        << QStringList{"--user-agent", "", ""} << 0;
        // Outside quotes a backslash makes the next character plain: the blank and the semicolon
        // no longer separate and the quote opens nothing.
        QTest::newRow("backslash outside quotes") << QStringLiteral("a\\ b\\;c \\'d") << QStringList{"a b;c", "'d"} << 0;
        // Inside double quotes a backslash goes away before a quote, a backslash or a dollar sign,
        // but stays before the d, where it escapes nothing.
        QTest::newRow("backslash in double quotes") << QStringLiteral("\"a\\\"b\\\\c\\d\\$\"")
                                                    << QStringList{"a\"b\\c\\d$"} << 0;
        QTest::newRow("backslash in single quotes") << QStringLiteral("'a\\b'") << QStringList{"a\\b"} << 0;
        // With nothing after it to escape, the backslash is kept as itself.
        QTest::newRow("backslash at the end") << QStringLiteral("a\\") << QStringList{"a\\"} << 0;
        QTest::newRow("other quote inside") << QStringLiteral("\"it's\" 'say \"hi\"'")
                                            << QStringList{"it's", "say \"hi\""} << 0;
        QTest::newRow("unclosed double quote") << QStringLiteral("--fast-list --webdav-pass \"a b") << QStringList() << 3;
        QTest::newRow("unclosed single quote") << QStringLiteral("--webdav-pass='a b") << QStringList() << 1;
        // The last quote is escaped and so belongs to the word, which leaves the one that opened
        // word 2 without an end.
        QTest::newRow("escaped quote closes nothing") << QStringLiteral("--a \"b\\\"") << QStringList() << 2;
        QTest::newRow("lone quote") << QStringLiteral("'") << QStringList() << 1;
    }

    void wordsAsAShellGroupsThem()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(int, unclosedQuote);
        const RcloneLaunchFlags::Words split = RcloneLaunchFlags::words(text);
        QCOMPARE(split.words, words);
        QCOMPARE(split.unclosedQuote, unclosedQuote);
    }

    void globalFlagsReadAsRcloneReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<List>("list");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("rejected");
        const QStringList none;
        const List known = List::excerpt;
        // The variable is RCLONE_ and the flag's name in capitals, with dashes as underscores.
        // With an equals sign the value is plain even without a list.
        QTest::newRow("value after equals") << QStringLiteral("--s3-secret-access-key=abc") << List::none
                                            << QStringList{"RCLONE_S3_SECRET_ACCESS_KEY=abc"} << QString() << none;
        QTest::newRow("value as the next word") << QStringLiteral("--checkers 4") << known
                                                << QStringList{"RCLONE_CHECKERS=4"} << QString() << none;
        QTest::newRow("negative number") << QStringLiteral("--max-depth -1") << known
                                         << QStringList{"RCLONE_MAX_DEPTH=-1"} << QString() << none;
        // An empty value still sets its variable; it isn't the same as a flag left out.
        QTest::newRow("empty value") << QStringLiteral("--user-agent= --sftp-pass ''") << known
                                     << QStringList{"RCLONE_USER_AGENT=", "RCLONE_SFTP_PASS="} << QString() << none;
        QTest::newRow("quoted values whole")
            << QStringLiteral("--header \"Authorization: Bearer X\";--bwlimit='08:00,512k 12:00,10M'") << known
            << QStringList{"RCLONE_HEADER=Authorization: Bearer X", "RCLONE_BWLIMIT=08:00,512k 12:00,10M"} << QString()
            << none;
        // rclone takes the next word as the value whatever it begins with: so does the reader.
        QTest::newRow("value beginning with a dash") << QStringLiteral("--webdav-pass -Wq7secret") << known
                                                     << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"} << QString()
                                                     << none;
        // --x9 looks like a flag but is used up as the value of --sftp-pass, so it is neither read
        // nor rejected. Reading goes on with --fast-list.
        QTest::newRow("value beginning with two dashes")
            << QStringLiteral("--sftp-pass --x9 --fast-list") << known
            << QStringList{"RCLONE_SFTP_PASS=--x9", "RCLONE_FAST_LIST=true"} << QString() << none;
        // Counters add up across spellings: -vv gives 2 and --verbose one more, hence 3. A switch
        // alone is true, and with an equals sign it keeps the text given.
        QTest::newRow("switches and counters")
            << QStringLiteral("--fast-list -vv --verbose --progress=false") << known
            << QStringList{"RCLONE_FAST_LIST=true", "RCLONE_VERBOSE=3", "RCLONE_PROGRESS=false"} << QString() << none;
        // The equals sign sets the counter to 2 and the letter then adds 1.
        QTest::newRow("counter set, then counted") << QStringLiteral("--verbose=2 -v") << known
                                                   << QStringList{"RCLONE_VERBOSE=3"} << QString() << none;
        // A flag given more than once: rclone keeps the last value of a flag of one value,
        // every value of a comma-separated list, and reads one value of a gathering flag
        // (stringArray) from its environment.
        QTest::newRow("repeated flag of one value")
            << QStringLiteral("--transfers 3 --webdav-pass=REPSECRET1 --transfers=9 --webdav-pass REPSECRET2") << known
            << QStringList{"RCLONE_TRANSFERS=9", "RCLONE_WEBDAV_PASS=REPSECRET2"} << QString() << none;
        // The lists are joined in the order given. The empty one in the middle adds nothing, not
        // even a second comma.
        QTest::newRow("repeated list of comma-separated values")
            << QStringLiteral("--hash-types md5,sha1 --hash-types= --hash-types=crc32") << known
            << QStringList{"RCLONE_HASH_TYPES=md5,sha1,crc32"} << QString() << none;
        // A refusal leaves the environment empty, even though --transfers=2 is fine by itself: the
        // start is refused as a whole.
        QTest::newRow("repeated gathering flag") << QStringLiteral("--exclude *.tmp --exclude=*.bak --transfers=2")
                                                 << known << none << QStringLiteral("repeated --exclude") << none;
        // Both spellings lead to filter, so this is a repeat, and it is reported under the long
        // name whichever was used.
        QTest::newRow("gathering flag by its letter and its name")
            << QStringLiteral("-f -*.tmp --filter=+*.txt") << known << none << QStringLiteral("repeated --filter") << none;
        // With the list the last value would win. Without it the flag might be one that gathers,
        // so a repeat is refused.
        QTest::newRow("repeated flag without a list") << QStringLiteral("--webdav-pass=REP1 --webdav-pass=REP2")
                                                      << List::none << none
                                                      << QStringLiteral("repeated --webdav-pass unknown") << none;
        // One-letter flags as rclone reads them: a letter with a value takes the rest of the
        // word, or the next word.
        QTest::newRow("letter with the next word")
            << QStringLiteral("-vvf -*.tmp --fast-list") << known
            << QStringList{"RCLONE_VERBOSE=2", "RCLONE_FILTER=-*.tmp", "RCLONE_FAST_LIST=true"} << QString() << none;
        // P takes no value, so reading goes on to f, which takes all that is left of the word.
        QTest::newRow("letter with the rest of the word") << QStringLiteral("-Pf+*.txt") << known
                                                          << QStringList{"RCLONE_PROGRESS=true", "RCLONE_FILTER=+*.txt"}
                                                          << QString() << none;
        // The equals sign after a letter is a separator and not part of the value.
        QTest::newRow("letter with equals") << QStringLiteral("-f=-*.bak -v") << known
                                            << QStringList{"RCLONE_FILTER=-*.bak", "RCLONE_VERBOSE=1"} << QString()
                                            << none;
        // Words that would be rclone's arguments refuse the start.
        QTest::newRow("word first") << QStringLiteral("stray --fast-list") << known << none << QStringLiteral("stray 1")
                                    << none;
        // A switch never takes the next word, so true is not its value but word 3. Setting it
        // needs --fast-list=true.
        QTest::newRow("word after a switch") << QStringLiteral("--transfers=2 --fast-list true") << known << none
                                             << QStringLiteral("stray 3 after --fast-list") << none;
        QTest::newRow("word after a value") << QStringLiteral("--webdav-pass=a;b") << known << none
                                            << QStringLiteral("stray 2") << none;
        QTest::newRow("word after a letter") << QStringLiteral("-vP x") << known << none
                                             << QStringLiteral("stray 2 after -P") << none;
        QTest::newRow("a lone dash") << QStringLiteral("--fast-list=true -") << known << none
                                     << QStringLiteral("stray 2") << none;
        QTest::newRow("end of flags") << QStringLiteral("--fast-list -- --transfers=3") << known << none
                                      << QStringLiteral("end 2") << none;
        QTest::newRow("end of flags, nothing after") << QStringLiteral("--") << List::none << none
                                                     << QStringLiteral("end 1") << none;
        QTest::newRow("unclosed quote") << QStringLiteral("--webdav-pass \"abc") << known << none
                                        << QStringLiteral("quote 2") << none;
        // A list that calls a value flag a switch: its value is a word of its own, refused.
        QTest::newRow("lying list, value as the next word") << QStringLiteral("--webdav-pass S3CRETX") << List::lying
                                                            << none << QStringLiteral("stray 2 after --webdav-pass")
                                                            << none;
        // A value joined by an equals sign belongs to its flag whatever the list says, just as
        // --progress=false does for a real switch.
        QTest::newRow("lying list, value after equals") << QStringLiteral("--webdav-pass=S3CRETX") << List::lying
                                                        << QStringList{"RCLONE_WEBDAV_PASS=S3CRETX"} << QString()
                                                        << none;
        // Flags rclone would refuse.
        QTest::newRow("flag rclone lacks, with its value")
            << QStringLiteral("--bogus-flag x --transfers 3 --s3-directory-markers") << known
            << QStringList{"RCLONE_TRANSFERS=3"} << QString()
            << QStringList{"--bogus-flag", "--s3-directory-markers"};
        // Nothing follows the flag, so it is rejected by name. Rejecting drops that one flag and
        // keeps the others, unlike a refusal.
        QTest::newRow("value missing") << QStringLiteral("--fast-list --transfers") << known
                                       << QStringList{"RCLONE_FAST_LIST=true"} << QString()
                                       << QStringList{"--transfers"};
        // The counted v stays. The word after the unknown letter is dropped with it, where after a
        // known switch it would be stray.
        QTest::newRow("letter rclone lacks") << QStringLiteral("-vk value") << known << QStringList{"RCLONE_VERBOSE=1"}
                                             << QString() << QStringList{"-k"};
        // Such words have no usable flag name, so they are reported by their number, which also
        // keeps their text out of the report.
        QTest::newRow("bad syntax") << QStringLiteral("---x --=y") << known << none << QString()
                                    << QStringList{"word 1", "word 2"};
        // Without a list: a value unless it is a long flag; letters cannot be read.
        QTest::newRow("no list, dashed value") << QStringLiteral("--webdav-pass -Wq7secret") << List::none
                                               << QStringList{"RCLONE_WEBDAV_PASS=-Wq7secret"} << QString() << none;
        // --fast-list is followed by a long flag and --s3-directory-markers by nothing, so both
        // become true; 8 doesn't begin with two dashes and becomes a value.
        QTest::newRow("no list, long flag next")
            << QStringLiteral("--fast-list --transfers 8 --s3-directory-markers") << List::none
            << QStringList{"RCLONE_FAST_LIST=true", "RCLONE_TRANSFERS=8", "RCLONE_S3_DIRECTORY_MARKERS=true"}
            << QString() << none;
        // Without a list the letters can't be told apart: the word is reported by its first
        // letter, and rule goes with it instead of being stray.
        QTest::newRow("no list, letters") << QStringLiteral("-vf rule --fast-list") << List::none
                                          << QStringList{"RCLONE_FAST_LIST=true"} << QString() << QStringList{"-v"};
    }

    void globalFlagsReadAsRcloneReadsThem()
    {
        QFETCH(QString, text);
        QFETCH(List, list);
        QFETCH(QStringList, environment);
        QFETCH(QString, refusal);
        QFETCH(QStringList, rejected);
        const RcloneFlagKinds kinds = kindsOf(list);
        // Guards the table itself: if fromHelp stopped believing an excerpt, the rows meant to
        // have a list would be read without one.
        QCOMPARE(kinds.isEmpty(), list == List::none);
        const RcloneLaunchFlags flags = RcloneLaunchFlags::read(text, kinds);
        QStringList variables;
        for (const auto& [name, value] : flags.environment)
            variables.append(name + u'=' + value);
        // The order of the variables counts as well, so a row lists them as the reader yields
        // them.
        QCOMPARE(variables, environment);
        QCOMPARE(describe(flags.refusal), refusal);
        QCOMPARE(flags.rejected, rejected);
        // The log names the variables, never their values.
        for (const auto& [name, value] : flags.environment) {
            QVERIFY(flags.loggedText().contains(name + QStringLiteral("=***")));
            // An empty text is contained in every text, so empty values have to be left out. The
            // names are in the log, so no row may use a value that is part of one of its variable
            // names: a 3 beside RCLONE_S3_DIRECTORY_MARKERS would fail here.
            if (!value.isEmpty())
                QVERIFY(!flags.loggedText().contains(value));
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRcloneLaunchFlags)
#include "tst_rclonelaunchflags.moc"
