#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

// Keeps one main window per user: the first process holds a lock file in the user's runtime
// folder for as long as it runs. A stale lock (its process is gone) is taken over.
//
// Next to the lock, the holder records the port its inter-window server really listens on
// (a file readable by the user only), so that a second start reaches the user's own main
// window even when that window had to move off the default port.
class SingleInstanceGuard {
public:
    // The lock lives at `lockPath`; the default is the per-user runtime location.
    explicit SingleInstanceGuard(QString lockPath = defaultLockPath());
    ~SingleInstanceGuard();

    // True when this process is (now) the only main instance.
    bool isFirstInstance();
    // Gives up the lock and removes the recorded port.
    void release();

    // Records `port` for a second start (mode 0600). Only the holder of the lock records;
    // false when this process does not hold it or the file cannot be written.
    bool recordServerPort(int port);
    // The port the holder recorded; none when there is no record or it is not a port.
    std::optional<int> recordedServerPort() const;

    static QString defaultLockPath();
    // The record of the port belonging to the lock at `lockPath`.
    static QString portFilePath(const QString& lockPath);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
