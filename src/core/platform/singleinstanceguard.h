#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps one main window per user: the first process holds a lock file in the user's runtime
// folder for as long as it runs. A stale lock (its process is gone) is taken over.
class SingleInstanceGuard {
public:
    // The lock lives at `lockPath`; the default is the per-user runtime location.
    explicit SingleInstanceGuard(QString lockPath = defaultLockPath());
    ~SingleInstanceGuard();

    // True when this process is (now) the only main instance.
    bool isFirstInstance();
    void release();

    static QString defaultLockPath();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
