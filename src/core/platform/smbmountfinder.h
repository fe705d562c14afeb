#pragma once

#include "platform/smbmount.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The SMB shares mounted on this machine. macOS names them with `mount -t smbfs`; this
// machine's shares are never used as local roots, so here the list is empty and no command
// runs. The parser reads the macOS form.
class SmbMountFinder {
public:
    // The shares mounted on this machine: none here.
    static QCoro::Task<QList<SmbMount>> findAllMounts();

    // The mounts of the command's output, one per line that has the form
    // "<share> on <folder> (<option>, <option>, ...)"; other lines are skipped.
    static QList<SmbMount> parseOutput(const QString& output);
    static std::optional<SmbMount> parseLine(const QString& line);
};
