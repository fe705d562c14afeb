#include "platform/singleinstanceguard.h"

#include "settings/preferences.h"
#include "util/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    return lockPathFor(Preferences::filePath());
}

QString SingleInstanceGuard::lockPathFor(const QString& preferencesFile)
{
    const QFileInfo file(preferencesFile);
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".instance.lock"));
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
        if (m_lock->isLocked())
            QFile::remove(portFilePath(m_path));
        m_lock->unlock();
        m_lock.reset();
    }
}

QString SingleInstanceGuard::portFilePath(const QString& lockPath)
{
    QString path = lockPath;
    if (path.endsWith(QStringLiteral(".lock")))
        path.chop(5);
    return path + QStringLiteral(".port");
}

bool SingleInstanceGuard::recordServerPort(int port, const QString& key)
{
    if (!m_lock || !m_lock->isLocked())
        return false;
    // Written under a temporary name and renamed, so a reader never sees half a record; the
    // temporary file is created with the user's permissions only.
    QSaveFile file(portFilePath(m_path));
    if (!file.open(QIODevice::WriteOnly)) {
        appLogError(QStringLiteral("Failed to record the inter-window port: ") + file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::number(port) + '\n');
    if (!key.isEmpty())
        file.write(key.toUtf8() + '\n');
    if (!file.commit()) {
        appLogError(QStringLiteral("Failed to record the inter-window port: ") + file.errorString());
        return false;
    }
    return true;
}

std::optional<qint64> SingleInstanceGuard::holderProcess() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(m_path).getLockInfo(&pid, &host, &application) || pid < 1)
        return std::nullopt;
    return pid;
}

QList<QByteArray> SingleInstanceGuard::recordLines() const
{
    QFile file(portFilePath(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A port and a key of some dozens of characters.
    return file.read(4096).split('\n');
}

std::optional<int> SingleInstanceGuard::recordedServerPort() const
{
    const QList<QByteArray> lines = recordLines();
    if (lines.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const int port = lines.first().trimmed().toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535) {
        appLogWarning(QStringLiteral("Ignoring an unreadable inter-window port record"));
        return std::nullopt;
    }
    return port;
}

std::optional<QString> SingleInstanceGuard::recordedServerKey() const
{
    const QByteArray key = recordLines().value(1).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(key);
}
