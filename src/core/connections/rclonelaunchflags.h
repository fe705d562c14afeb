#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The global flags of the embedded rclone, split between its command line and its
// environment. Any local user can read a process's command line, so a flag's value never goes
// there: rclone reads every flag from the environment as RCLONE_<NAME> ("--webdav-pass=x" is
// RCLONE_WEBDAV_PASS=x). What carries no value stays on the command line: a flag without one
// ("--fast-list", "-vv"; rclone refuses one it does not know, so a wrong flag still shows),
// and a piece that is no flag (rclone's own arguments).
//
// A flag given more than once reaches rclone as rclone reads it from its command line: a flag
// of one value with its last value; a list of comma-separated values (stringSlice) with all
// of them in its one variable. rclone reads a single value of a flag that gathers its values
// one by one (stringArray, such as --exclude or --header) from its environment: such a flag
// given more than once, or a repeated flag whose kind is unknown, cannot be passed off the
// command line, and the flags say so (`unwritable`).
//
// Which flags rclone takes with a value, as its own option list (`rclone help flags`) says: a
// flag listed with a type ("--webdav-pass string") takes one; one listed without
// ("--fast-list", a boolean) or as a counter ("--verbose count") takes none.
struct RcloneFlagKinds {
    QSet<QString> withValue;  // names without their dashes
    QSet<QString> switches;
    // Of those with a value: the ones that gather every value given (stringArray) and the
    // lists of comma-separated values (stringSlice).
    QSet<QString> arrays;
    QSet<QString> slices;
    // The one-letter names ("f" for "filter").
    QHash<QChar, QString> shorthands;

    bool isEmpty() const { return withValue.isEmpty() && switches.isEmpty(); }
    // The kinds of the flags listed in the output of `rclone help flags`.
    static RcloneFlagKinds fromHelp(const QString& helpText);
    // The kinds as lines that fromHelp reads back, one flag each, in the order of their names.
    QString toHelp() const;
};

struct RcloneLaunchFlags {
    QStringList arguments;
    QList<QPair<QString, QString>> environment;
    // A flag whose values cannot reach rclone off its command line (see above); when set, the
    // flags are not to be used.
    struct Unwritable {
        QString flag;               // as "--exclude"
        bool kindUnknown = false;   // the kinds did not say how rclone takes it
    };
    std::optional<Unwritable> unwritable;

    // The pieces of the global flags setting, in their order. After a flag without "=", the
    // next piece is its value as rclone reads it: always for a flag that takes a value, whatever
    // the piece begins with ("--webdav-pass -x" gives the value "-x"), never for a switch. For a
    // flag `kinds` does not list, the next piece is its value unless it is empty or a long flag.
    // A group of one-letter flags ("-vf rule") is read as rclone reads it when `kinds` lists
    // their letters, and stays on the command line as it is otherwise.
    static RcloneLaunchFlags fromPieces(const QStringList& pieces, const RcloneFlagKinds& kinds = {});
    // Whether the kinds of flags change how `pieces` are read: a long flag without "=" has a
    // piece after it, a group of one-letter flags could hold a value, or a flag is repeated.
    static bool needsKinds(const QStringList& pieces);

    // Without every use of `flag` (such as "--s3-directory-markers"), in either place.
    RcloneLaunchFlags without(const QString& flag) const;
    bool contains(const QString& flag) const;
    void addTo(QProcessEnvironment& environment) const;
    // For the log: the arguments as they are (they hold no value) and the variables' names.
    QString loggedText() const;

    // The variable rclone reads for the flag named `name` (without its dashes).
    static QString variableName(const QString& name);
};
