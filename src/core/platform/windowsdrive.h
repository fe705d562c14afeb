#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// One drive letter of a Windows rclone host with its free bytes.
class WindowsDrive {
public:
    QString driveLetter;  // "C:"; empty for a report line that does not parse
    std::optional<qint64> freeSpace;

    // "DriveLetter: C:, FreeSpace: 123" ("null" without free bytes).
    QString toString() const;
    bool operator==(const WindowsDrive&) const = default;

    // The drives of the rclone host. On this machine (`isThisMachine`, the embedded rclone)
    // they come from the operating system, which here has no drive letters; on another host
    // rclone's disk usage is asked letter by letter, and a server without that method ends the
    // probe at its first answer. Never fails: what cannot be examined is left out.
    static QCoro::Task<QList<WindowsDrive>> getDrives(bool isThisMachine);

    // One line of the comma-separated drive report "Caption","FreeSpace","Size".
    static WindowsDrive parse(const QString& line);
    // The whole report: its header line skipped, blank lines and lines that do not parse dropped.
    static QList<WindowsDrive> parseReport(const QString& output);
    // The free bytes of the last "<digits and commas> bytes free" line of a `dir` listing.
    static std::optional<qint64> parseDirFreeBytes(const QString& output);
};
