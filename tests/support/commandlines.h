#pragma once

// The command lines of this machine's processes, as any local user reads them in /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Whether any process of this machine has `text` on its command line.
inline bool anyCommandLineContains(const QByteArray& text)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}
