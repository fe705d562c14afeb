/*
 * Compares the end of a terminal line with two patterns and decides between usage help for a
 * finished command name, a list of names that continue it, and nothing. The function holds no
 * state between calls: the caller passes the command list in, and builtInCommands supplies one
 * with empty descriptions.
 */
#include "info/shellcompletion.h"

#include <QRegularExpression>

namespace shellcompletion {

QList<RcloneCommand> builtInCommands()
{
    static const char* const names[] = {
        "about",    "authorize", "backend",    "cat",         "check",   "cleanup",  "config",     "copy",
        "copyto",   "copyurl",   "cryptcheck", "cryptdecode", "dedupe",  "delete",   "deletefile", "genautocomplete",
        "gendocs",  "hashsum",   "help",       "link",        "listremotes", "ls",   "lsd",        "lsf",
        "lsjson",   "lsl",       "md5sum",     "mkdir",       "mount",   "move",     "moveto",     "ncdu",
        "obscure",  "purge",     "rc",         "rcat",        "rclcat",  "rmdir",    "rmdirs",     "selfupdate",
        "serve",    "settier",   "sha1sum",    "size",        "sync",    "test",     "touch",      "tree",
        "version"};
    QList<RcloneCommand> commands;
    for (const char* name : names)
        commands.append(RcloneCommand{QString::fromLatin1(name), QString()});
    return commands;
}

Completion complete(const QString& textBeforeCursor, const QList<RcloneCommand>& commands)
{
    static const QRegularExpression completeName(QStringLiteral("^rclone\\s+([a-zA-Z0-9]+)\\s+$"));
    static const QRegularExpression partialName(QStringLiteral("^rclone\\s+([a-zA-Z0-9]*)$"));

    Completion completion;
    // The last occurrence counts, so a shell prompt or an earlier command on the line is ignored:
    // "rclone ls && rclone sy" completes "sy".
    const qsizetype start = textBeforeCursor.lastIndexOf(QStringLiteral("rclone "));
    if (start < 0)
        return completion;
    const QString tail = textBeforeCursor.mid(start);

    const QRegularExpressionMatch complete = completeName.match(tail);
    if (complete.hasMatch()) {
        const QString name = complete.captured(1);
        for (const RcloneCommand& command : commands) {
            if (command.name == name) {
                completion.kind = Completion::Kind::Help;
                completion.commandName = name;
                return completion;
            }
        }
    }

    // An unknown name followed by a space, or a command that already has arguments, fails this
    // pattern too and leaves the kind at None.
    const QRegularExpressionMatch partial = partialName.match(tail);
    if (!partial.hasMatch())
        return completion;
    // Right after "rclone " the prefix is empty, and the whole list is suggested.
    const QString prefix = partial.captured(1);
    QList<RcloneCommand> suggestions;
    for (const RcloneCommand& command : commands)
        if (command.name.startsWith(prefix))
            suggestions.append(command);
    // With the built-in list "tree" yields nothing, while "copy" still lists copy, copyto and
    // copyurl.
    if (suggestions.isEmpty() || (suggestions.size() == 1 && suggestions.first().name == prefix))
        return completion;
    completion.kind = Completion::Kind::Suggestions;
    completion.prefix = prefix;
    completion.suggestions = suggestions;
    return completion;
}

} // namespace shellcompletion
