#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

// Keeps one main window per configuration: the first process holds a lock file beside the
// preference file for as long as it runs, whatever runtime folder or command line a later
// start has (cron, ssh, su, "--password-command"). A stale lock (its process is gone) is
// taken over. Only the holder schedules jobs. Only a lock that a running process holds means
// another instance: a lock that cannot be taken for any other reason (a folder that cannot be
// written, a full disk, an ended holder's lock that cannot be removed) is a failure, with the
// reason.
//
// A lock written on another machine (a home copied or restored onto this one, a home shared
// between machines) names a process that cannot be looked at from here: whether it still
// runs is unknown. It is neither taken over nor counted as another instance here; the claim
// says so, names the holder, and only the user can have it taken over (takeOver).
//
// Next to the lock, the holder records the port its inter-window server really listens on
// and the key its windows authenticate with (a file readable by the user only), so that a
// second start reaches the user's own main window even when that window had to move off the
// default port, and a main window started beside it can follow it as its windows do.
class SingleInstanceGuard {
public:
    // The lock lives at `lockPath`; the default is beside the preference file.
    explicit SingleInstanceGuard(QString lockPath = defaultLockPath());
    ~SingleInstanceGuard();

    // What taking the lock found.
    enum class Claim {
        // This process holds it: it held it already, or took it now (free, or left by a
        // process that has ended).
        taken,
        // A process that runs holds it: another instance.
        heldByAnother,
        // It could not be taken for another reason; failure() says why.
        failed,
        // A process of another machine holds it, or held it: whether it still runs cannot
        // be checked from here. failure() names it; takeOver() removes it when the user says so.
        heldElsewhere,
    };
    Claim claim();
    // claim() gave `taken`.
    bool isFirstInstance() { return claim() == Claim::taken; }
    // Why the last claim did not take the lock, for the user: for `failed` the lock's folder
    // and the system's reason, for `heldElsewhere` the holder (process, machine, since when);
    // empty otherwise.
    QString failure() const { return m_failure; }
    // What the lock file names, as written by the process that took it.
    struct Holder {
        qint64 process = 0;
        QString application;
        QString host;
        // The machine's and the boot's identities, where the writer knew them.
        QByteArray machine;
        QByteArray boot;
        // When the lock was taken (the file's last change).
        QDateTime since;
        bool operator==(const Holder&) const = default;
    };
    // None when there is no lock or it names no process.
    std::optional<Holder> holder() const;
    // Removes the lock of `seen` (the holder the user was shown; a lock that names another
    // holder by now is left) with its port record, then claims the lock.
    Claim takeOver(const Holder& seen);
    // Gives up the lock and removes the recorded port.
    void release();

    // Records `port` and the channel's `key` (mode 0600). Only the holder of the lock
    // records; false when this process does not hold it or the file cannot be written.
    bool recordServerPort(int port, const QString& key = {});
    // The port the holder recorded; none when there is no record or it is not a port.
    std::optional<int> recordedServerPort() const;
    // The key the holder recorded; none when there is none.
    std::optional<QString> recordedServerKey() const;
    // The process that holds the lock, as the lock file names it; none when nobody holds it
    // or the file names no process.
    std::optional<qint64> holderProcess() const;

    // The lock file.
    QString path() const { return m_path; }

    static QString defaultLockPath();
    // The lock of the configuration whose preference file is `preferencesFile`: beside it,
    // named after it ("nimbara.ini" gives "nimbara.instance.lock").
    static QString lockPathFor(const QString& preferencesFile);
    // The record of the port belonging to the lock at `lockPath`.
    static QString portFilePath(const QString& lockPath);

private:
    // The record's lines; empty when there is none.
    QList<QByteArray> recordLines() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QString m_failure;
};
