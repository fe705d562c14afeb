/*
 * Switches launch at login on and off by writing or deleting one desktop entry file. The file
 * itself is the setting: nothing is cached, so isEnabled() reads it afresh and also sees changes
 * made by other programs. enable() and disable() log a failure and return false.
 */
#include "platform/launchatlogin.h"

#include "util/applog.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

LaunchAtLogin::LaunchAtLogin(QString appName, QString executablePath, QString autostartFolder)
    : m_appName(std::move(appName)), m_executablePath(std::move(executablePath)), m_folder(std::move(autostartFolder))
{
}

QString LaunchAtLogin::defaultAutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LaunchAtLogin::entryPath() const
{
    return m_folder + u'/' + m_appName.toLower() + QStringLiteral(".desktop");
}

QString LaunchAtLogin::quoteExecArgument(const QString& argument)
{
    // Inside double quotes the characters ", `, $ and \ are escaped with a backslash; the
    // desktop-entry string escape then doubles every backslash.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        quoted.append(c);
    }
    // Comes after the loop so that the backslashes added there are doubled too: `$` becomes `\$`
    // and then `\\$`, and one backslash ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // A single percent sign would begin a field code in an Exec value.
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString LaunchAtLogin::entryText() const
{
    // Both values go in with one arg() call, so a "%1" within the name is not filled in again.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nTerminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(m_appName, quoteExecArgument(m_executablePath));
}

bool LaunchAtLogin::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // An entry can be present and yet switched off by either key.
    return !text.contains(QStringLiteral("Hidden=true")) &&
           !text.contains(QStringLiteral("X-GNOME-Autostart-enabled=false"));
}

bool LaunchAtLogin::enable()
{
    QDir().mkpath(m_folder);
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        appLogError(QStringLiteral("Failed to enable launch at login: ") + file.errorString());
        return false;
    }
    file.write(entryText().toUtf8());
    // commit() also reports an earlier failed write, and only on success does the new text replace
    // the old entry.
    if (!file.commit()) {
        appLogError(QStringLiteral("Failed to enable launch at login: ") + file.errorString());
        return false;
    }
    return true;
}

bool LaunchAtLogin::disable()
{
    if (!QFile::exists(entryPath()))
        return true;
    if (!QFile::remove(entryPath())) {
        appLogError(QStringLiteral("Failed to disable launch at login: cannot remove ") + entryPath());
        return false;
    }
    return true;
}
