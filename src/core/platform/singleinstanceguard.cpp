#include "platform/singleinstanceguard.h"

#include "l10n/applocalizations.h"
#include "platform/processidentity.h"
#include "settings/preferences.h"
#include "util/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// How often, and how far apart, a lock that names no process yet is looked at again: its
// holder may have created it a moment ago and not yet written itself into it.
constexpr int kUnwrittenLockLooks = 10;
constexpr unsigned long kUnwrittenLockPauseMs = 20;

// The lock file as QLockFile writes it: a line each for the process id, the application,
// the host name, the machine's identity and the boot's. None when it names no process.
std::optional<SingleInstanceGuard::Holder> readHolder(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Five short lines.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
    if (!isNumber || pid < 1)
        return std::nullopt;
    SingleInstanceGuard::Holder holder;
    holder.process = pid;
    holder.application = QString::fromUtf8(lines.value(1).trimmed());
    holder.host = QString::fromUtf8(lines.value(2).trimmed());
    holder.machine = lines.value(3).trimmed();
    holder.boot = lines.value(4).trimmed();
    holder.since = QFileInfo(path).lastModified();
    return holder;
}

enum class HolderState { runs, ended, elsewhere };

// Whether the holder still runs, as far as this machine can tell. The machine is the one whose
// identity the lock carries (a host name can be changed, or given to another machine, such as
// one a home was restored onto), else the one its host name names, as QLockFile judges it; a
// process of another machine cannot be looked at from here. On this machine, a lock of an
// earlier boot has ended.
HolderState stateOf(const SingleInstanceGuard::Holder& holder)
{
    bool thisMachine = holder.host.isEmpty() || holder.host == QSysInfo::machineHostName();
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!holder.machine.isEmpty() && !machine.isEmpty())
        thisMachine = holder.machine == machine;
    if (!thisMachine)
        return HolderState::elsewhere;
    if (!holder.boot.isEmpty() && holder.boot != QSysInfo::bootUniqueId())
        return HolderState::ended;
    return processidentity::startMark(holder.process).isEmpty() ? HolderState::ended : HolderState::runs;
}

// How long ago `since` was, in the largest whole unit that fits: minutes, hours below two
// days, days after.
QString ageText(const QDateTime& since)
{
    const AppLocalizations& texts = AppLocalizations::of();
    const qint64 minutes = std::max<qint64>(0, since.secsTo(QDateTime::currentDateTime()) / 60);
    if (minutes < 60)
        return texts.ageMinutes(minutes);
    if (minutes < 48 * 60)
        return texts.ageHours(minutes / 60);
    return texts.ageDays(minutes / (24 * 60));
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
        if (m_lock->tryLock(0)) {
            // A port record left beside it is an ended holder's: a second start waits for this
            // process's own instead of giving up on that one's.
            QFile::remove(portFilePath(m_path));
            return Claim::taken;
        }
        if (m_lock->error() != QLockFile::LockFailedError)
            break;
        if (const std::optional<Holder> holder = readHolder(m_path)) {
            switch (stateOf(*holder)) {
            case HolderState::runs:
                return Claim::heldByAnother;
            case HolderState::elsewhere:
                m_failure = AppLocalizations::of().instanceLockHeldElsewhere(
                    QDir::toNativeSeparators(m_path), holder->process, holder->host,
                    QLocale().toString(holder->since, QLocale::ShortFormat), ageText(holder->since));
                appLogWarning(QStringLiteral("The instance lock ") + m_path + QStringLiteral(" names process ")
                              + QString::number(holder->process) + QStringLiteral(" on the host ") + holder->host
                              + QStringLiteral(", which cannot be checked from here"));
                return Claim::heldElsewhere;
            case HolderState::ended:
                // Its holder ended, yet the lock could not be removed.
                break;
            }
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

std::optional<SingleInstanceGuard::Holder> SingleInstanceGuard::holder() const
{
    return readHolder(m_path);
}

std::optional<qint64> SingleInstanceGuard::holderProcess() const
{
    if (const std::optional<Holder> named = holder())
        return named->process;
    return std::nullopt;
}

SingleInstanceGuard::Claim SingleInstanceGuard::takeOver(const Holder& seen)
{
    if (m_lock && m_lock->isLocked())
        return Claim::taken;
    if (holder() == seen) {
        appLogWarning(QStringLiteral("Taking over the instance lock of process ") + QString::number(seen.process)
                      + QStringLiteral(" on the host ") + seen.host);
        QFile::remove(portFilePath(m_path));
        QFile::remove(m_path);
    }
    return claim();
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
