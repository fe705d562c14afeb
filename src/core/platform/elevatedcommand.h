#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Runs rclone's self-update with elevated rights. Windows asks the user through
// PowerShell's Start-Process -Verb RunAs; this platform offers no such elevation, so
// the run cannot be started and -2 is returned (the caller's failure path).
QCoro::Task<int> runCommandAsAdminWinAsync(QString executablePath);

namespace elevatedcommand {
// Whether this platform can run a command elevated at all (false here): the self-update
// asks before it stops anything.
bool canElevate();
// The path as a literal PowerShell string: in single quotes, inner single quotes doubled.
QString powerShellLiteral(const QString& text);
// The PowerShell arguments that start `executablePath selfupdate` elevated and wait.
QStringList selfUpdateArguments(const QString& executablePath);
} // namespace elevatedcommand
