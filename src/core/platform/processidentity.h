#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What names a process of this machine beyond its id, which the system hands out again once
// the process has ended: the boot the machine is in and the moment the process started.
// Read from the kernel's process folder (/proc).
namespace processidentity {

// "<boot id>/<start time in clock ticks since boot>" of process `pid`; empty when no such
// process runs (none was started with that id, or it has ended and waits to be reaped).
QString startMark(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Whether the process that had `mark` when it was seen still runs as process `pid`.
bool runs(qint64 pid, const QString& mark, const QString& processFolder = QStringLiteral("/proc"));

// Those of `candidates` (none: every process of this machine) that run and whose environment
// holds each of `entries` ("NAME=value"). Only the environments of this user's processes can be
// read, so no other user's process is ever among them.
QList<qint64> carrying(const QList<QByteArray>& entries, const std::optional<QList<qint64>>& candidates = std::nullopt,
                       const QString& processFolder = QStringLiteral("/proc"));

// The id of this process.
qint64 currentPid();

} // namespace processidentity
