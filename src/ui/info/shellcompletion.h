#pragma once

#include "rclone/rclonecommand.h"

#include <QList>
#include <QString>

// What the terminal offers while an rclone command line is typed: the commands that start
// with the typed name, or the usage of a complete command name.
namespace shellcompletion {

// rclone's commands as known before rclone itself is asked, without descriptions.
QList<RcloneCommand> builtInCommands();

struct Completion {
    enum class Kind { None, Help, Suggestions };
    Kind kind = Kind::None;
    // Help: the complete command name typed.
    QString commandName;
    // Suggestions: the typed part of the name and the commands that start with it, in list order.
    QString prefix;
    QList<RcloneCommand> suggestions;
};

// `textBeforeCursor` is the cursor's line up to the cursor. From its last "rclone ": a known
// command name followed by white space asks for help; a name being typed gives the commands
// starting with it, unless the only one is the typed name itself.
Completion complete(const QString& textBeforeCursor, const QList<RcloneCommand>& commands);

} // namespace shellcompletion
