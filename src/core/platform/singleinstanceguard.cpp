#include "platform/singleinstanceguard.h"

#include "l10n/applocalizations.h"
#include "platform/processidentity.h"
#include "settings/preferences.h"
#include "util/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>

#include <optional>

namespace {

// How often, and how far apart, a lock that names no process yet is looked at again: its
// holder may have created it a moment ago and not yet written itself into it.
constexpr int kUnwrittenLockLooks = 10;
constexpr unsigned long kUnwrittenLockPauseMs = 20;

// Whether the process the lock at `path` names still runs (a holder on another host, which
// cannot be looked at from here, counts as running); none when the lock names no process.
std::optional<bool> holderRuns(const QString& path)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid < 1)
        return std::nullopt;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return !processidentity::startMark(pid).isEmpty();
}

// Why nothing can be written into `folder`, as the system tells it; empty when a file can be
// created and written there.
QString writeFailure(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    const QByteArray block(512, '\0');
    if (probe.write(block) != block.size() || !probe.flush())
        return probe.errorString();
    return {};
}

} // namespace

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

SingleInstanceGuard::Claim SingleInstanceGuard::claim()
{
    if (m_lock && m_lock->isLocked())
        return Claim::taken;
    m_failure.clear();
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock left by a process that no longer runs is removed by tryLock itself.
    m_lock->setStaleLockTime(0);
    for (int look = 1;; ++look) {
        if (m_lock->tryLock(0))
            return Claim::taken;
        if (m_lock->error() != QLockFile::LockFailedError)
            break;
        if (const std::optional<bool> runs = holderRuns(m_path)) {
            if (*runs)
                return Claim::heldByAnother;
            // Its holder ended, yet the lock could not be removed.
            break;
        }
        if (look >= kUnwrittenLockLooks)
            break;
        QThread::msleep(kUnwrittenLockPauseMs);
    }
    QString reason = writeFailure(folder);
    if (reason.isEmpty())
        reason = AppLocalizations::of().instanceLockNotTaken(QDir::toNativeSeparators(m_path));
    m_failure = AppLocalizations::of().instanceLockFailed(QDir::toNativeSeparators(folder), reason);
    appLogError(QStringLiteral("Failed to take the instance lock ") + m_path + QStringLiteral(": ") + reason);
    return Claim::failed;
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
