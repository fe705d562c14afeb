#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Which flags rclone takes with a value, as its own option list (`rclone help flags`) says: a
// flag listed with a type ("--webdav-pass string") takes one; one listed without
// ("--fast-list", a boolean) takes none, and neither does a counter ("--verbose count"),
// which counts how often it is given.
struct RcloneFlagKinds {
    QSet<QString> withValue;  // names without their dashes
    QSet<QString> switches;   // the counters among them
    QSet<QString> counters;
    // Of those with a value: the ones that gather every value given (stringArray) and the
    // lists of comma-separated values (stringSlice).
    QSet<QString> arrays;
    QSet<QString> slices;
    // The one-letter names ("f" for "filter").
    QHash<QChar, QString> shorthands;

    // The longest list read: rclone's is some 66 KB.
    static constexpr qsizetype kMaxHelpSize = 1024 * 1024;

    bool isEmpty() const { return withValue.isEmpty() && switches.isEmpty(); }
    // The kinds of the flags listed in the output of `rclone help flags`, or none when the
    // output is no plausible list of rclone's flags: longer than kMaxHelpSize, or without one
    // of rclone's core flags of each kind listed as rclone lists it (--config with a value,
    // --dry-run a switch, --verbose a counter, ...). What a program printed is believed only
    // that far; the reading of the flags stays safe whatever the list says (see
    // RcloneLaunchFlags).
    static RcloneFlagKinds fromHelp(const QString& helpText);
    // The kinds as lines that fromHelp reads back, one flag each, in the order of their names.
    QString toHelp() const;
};

// The one reader of the global flags setting of the embedded rclone, for every start.
//
// The setting is read as a shell groups words: ";" and blanks separate words; single quotes
// keep everything up to the next single quote, double quotes everything up to the next
// double quote except that a backslash there escapes " \ $ and `; outside quotes a backslash
// keeps the character after it. No expansion is done.
//
// Any local user can read a process's command line, so no word of the setting goes there:
// rclone reads every flag from its environment as RCLONE_<NAME> ("--webdav-pass=x" is
// RCLONE_WEBDAV_PASS=x, "--fast-list" RCLONE_FAST_LIST=true, "-vv" RCLONE_VERBOSE=2). The
// words are read as rclone reads its command line: after a flag with a value given without
// "=", the next word is its value whatever it begins with; a switch takes none. A word that
// is neither a flag nor a flag's value, "--" (after which rclone reads no flags), or a quote
// never closed refuses the start (`refusal`): on a command line it would be an argument
// every user sees. A flag that rclone would refuse (one its list does not have, a flag
// without the value it needs) is `rejected`.
//
// A flag given more than once reaches rclone as rclone reads it from its command line: a
// flag of one value with its last value; a list of comma-separated values (stringSlice) with
// all of them in its one variable; a counter with its count. rclone reads a single value of a
// flag that gathers its values one by one (stringArray, such as --exclude or --header) from
// its environment: such a flag given more than once, or a repeated flag whose kind is
// unknown, refuses the start too.
//
// Without the kinds (the list could not be read), a flag given without "=" takes the next
// word as its value unless that is a long flag, takes "true" otherwise, and one-letter flags
// cannot be read (they are rejected).
struct RcloneLaunchFlags {
    QList<QPair<QString, QString>> environment;

    // Why the flags refuse the start. Words are counted from 1; no value is kept.
    struct Refusal {
        enum class Kind {
            repeated,       // `flag` given more than once (see above)
            unclosedQuote,  // a quote opened in `word` is never closed
            strayWord,      // `word` is no flag nor a flag's value; `flag`: the switch before it
            endOfFlags,     // `word` is "--"
        };
        Kind kind = Kind::strayWord;
        QString flag;               // as "--exclude"
        int word = 0;
        bool kindUnknown = false;   // repeated: the kinds did not say how rclone takes it
    };
    std::optional<Refusal> refusal;
    // The flags rclone would refuse, as "--bogus" or "-k", in their order.
    QStringList rejected;

    static RcloneLaunchFlags read(const QString& globalFlags, const RcloneFlagKinds& kinds = {});
    // Whether the kinds of flags are needed to read `globalFlags`: it holds words.
    static bool needsKinds(const QString& globalFlags);

    // The words of the setting as a shell groups them; `unclosedQuote` is the word (from 1)
    // where a quote opened is never closed, 0 when every quote is closed.
    struct Words {
        QStringList words;
        int unclosedQuote = 0;
    };
    static Words words(const QString& globalFlags);

    void addTo(QProcessEnvironment& environment) const;
    // For the log: the variables' names, never their values.
    QString loggedText() const;

    // The variable rclone reads for the flag named `name` (without its dashes).
    static QString variableName(const QString& name);
};
