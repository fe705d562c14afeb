/*
 * Turns rclone's help text into names and descriptions, reading line by line with a flag that
 * tells whether the current line lies in a command section.
 */
#include "rclone/rclonecommand.h"

#include <QRegularExpression>
#include <QStringList>

QList<RcloneCommand> RcloneCommand::parseHelp(const QString& helpOutput)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    static const QString closing = QStringLiteral("Use \"rclone");
    QList<RcloneCommand> commands;
    bool inSection = false;
    const QStringList lines = helpOutput.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Available commands:"), Qt::CaseInsensitive)) {
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(closing)) {
            inSection = false;
            continue;
        }
        QStringList tokens = trimmed.split(whitespace, Qt::SkipEmptyParts);
        RcloneCommand command;
        // The trimmed line is not empty, so there is a first token to take. A line "copy   Copy
        // files" gives the name "copy" and the description "Copy files".
        command.name = tokens.takeFirst();
        command.description = tokens.join(u' ');
        commands.append(command);
    }
    return commands;
}
