/*
 * Prepares the PowerShell arguments for an elevated self-update; here canElevate answers false,
 * and a run only logs an error and returns -2.
 */
#include "platform/elevatedcommand.h"

#include "util/applog.h"

namespace elevatedcommand {

bool canElevate()
{
    return false;
}

QString powerShellLiteral(const QString& text)
{
    QString escaped = text;
    // Doubling keeps an inner quote from ending the literal: C:\it's becomes 'C:\it''s'.
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

QStringList selfUpdateArguments(const QString& executablePath)
{
    // Only the path varies, so it alone goes through powerShellLiteral.
    return {QStringLiteral("-Command"),     QStringLiteral("Start-Process"), QStringLiteral("-FilePath"),
            powerShellLiteral(executablePath), QStringLiteral("-ArgumentList"), QStringLiteral("\"selfupdate\""),
            QStringLiteral("-Verb"),        QStringLiteral("RunAs"),         QStringLiteral("-Wait")};
}

} // namespace elevatedcommand

QCoro::Task<int> runCommandAsAdminWinAsync(QString executablePath)
{
    // No elevation on this platform: the process cannot be started.
    appLogError(QStringLiteral("Failed to run with elevated rights: ") + executablePath +
                QStringLiteral(": no elevation is available on this platform"));
    co_return -2;
}
