#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The global flags of the embedded rclone, split between its command line and its
// environment. Any local user can read a process's command line, so a flag's value never goes
// there: rclone reads every flag from the environment as RCLONE_<NAME> ("--webdav-pass=x" is
// RCLONE_WEBDAV_PASS=x). What carries no value stays on the command line: a flag without one
// ("--fast-list", "-vv"; rclone refuses one it does not know, so a wrong flag still shows),
// and a piece that is no flag (rclone's own arguments). A flag given more than once stays on
// the command line too, as the environment holds one value per name.
struct RcloneLaunchFlags {
    QStringList arguments;
    QList<QPair<QString, QString>> environment;

    // The pieces of the global flags setting, in their order. After a flag without "=", the
    // next piece is its value unless it is empty or another flag (a negative number is a value).
    static RcloneLaunchFlags fromPieces(const QStringList& pieces);

    // Without every use of `flag` (such as "--s3-directory-markers"), in either place.
    RcloneLaunchFlags without(const QString& flag) const;
    bool contains(const QString& flag) const;
    void addTo(QProcessEnvironment& environment) const;
    // For the log: the arguments as they are (they hold no value) and the variables' names.
    QString loggedText() const;

    // The variable rclone reads for the flag named `name` (without its dashes).
    static QString variableName(const QString& name);
};
