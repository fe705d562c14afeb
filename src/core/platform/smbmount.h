#pragma once

#include <QString>
#include <QStringList>

// One mounted SMB share as `mount -t smbfs` names it. Two are equal when their share, local
// folder and user are; the options do not count.
class SmbMount {
public:
    QString remote;
    QString local;
    QString mountedBy;
    QStringList options;

    QString toString() const;
    bool operator==(const SmbMount& other) const
    {
        return remote == other.remote && local == other.local && mountedBy == other.mountedBy;
    }
};

inline size_t qHash(const SmbMount& mount, size_t seed = 0)
{
    return qHash(mount.remote, seed) ^ qHash(mount.local, seed) ^ qHash(mount.mountedBy, seed);
}
