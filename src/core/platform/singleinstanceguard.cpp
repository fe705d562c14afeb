#include "singleinstanceguard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

SingleInstanceGuard::SingleInstanceGuard(QString lockPath)
    : m_path(std::move(lockPath))
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::defaultLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME", QStringLiteral("user"));
    return folder + QStringLiteral("/nimbara-") + user + QStringLiteral(".lock");
}

bool SingleInstanceGuard::isFirstInstance()
{
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock left by a process that no longer runs is removed by tryLock itself.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

void SingleInstanceGuard::release()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}
