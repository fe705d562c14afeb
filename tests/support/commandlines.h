#pragma once

// The command lines of this machine's processes, as any local user reads them in /proc, and a
// place whose text carries a password to look for there.

#include "rcloneserver.h"

#include <QByteArray>
#include <QDateTime>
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

// A WebDAV place at `url` given as a connection string with a user and a fresh password,
// obscured by the shared rclone as rclone keeps it in a place's text.
struct PlaceWithPassword {
    QString place;
    // The password as the place's text carries it; empty when rclone did not obscure it.
    QByteArray obscured;
};

inline PlaceWithPassword webdavPlaceWithPassword(const QString& url)
{
    const QString password = QStringLiteral("pw-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    PlaceWithPassword result;
    result.obscured = RcloneServer::shared()
                          .call(QStringLiteral("core/obscure"), {{QStringLiteral("clear"), password}})
                          .value(QStringLiteral("obscured"))
                          .toString()
                          .toUtf8();
    result.place = QStringLiteral(":webdav,url='%1',user=u,pass=%2").arg(url, QString::fromUtf8(result.obscured));
    return result;
}
