#pragma once

#include <QString>

// Launch at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<name>.desktop).
class LaunchAtLogin {
public:
    // `autostartFolder` defaults to the user's XDG autostart folder.
    LaunchAtLogin(QString appName, QString executablePath, QString autostartFolder = defaultAutostartFolder());

    bool isEnabled() const;
    bool enable();
    bool disable();

    QString entryPath() const;
    // The desktop entry written by enable().
    QString entryText() const;

    static QString defaultAutostartFolder();
    // Quotes a path for a desktop entry's Exec key.
    static QString quoteExecArgument(const QString& argument);

private:
    QString m_appName;
    QString m_executablePath;
    QString m_folder;
};
