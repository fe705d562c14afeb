#include "platform/keychaincredentialstore.h"

#include "util/applog.h"
#include "util/signalwait.h"

#include <qt6keychain/keychain.h>

namespace {

// Runs `job` and waits for its end within `timeout`; false when it did not end in time. The
// end is awaited from before the job starts (a store that cannot be reached ends it inside
// start()), and the job stays alive for as long as it is awaited: it goes once read, or,
// when the wait gave up first, by itself once it ends.
QCoro::Task<bool> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    auto finished = signalwait::next(job, &QKeychain::Job::finished, timeout);
    job->start();
    const signalwait::Outcome outcome = co_await std::move(finished);
    if (outcome == signalwait::Outcome::emitted)
        co_return true;
    if (outcome == signalwait::Outcome::timedOut)
        job->setAutoDelete(true);
    appLogWarning(QStringLiteral("Credential store did not answer in time"));
    co_return false;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readPassword(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kService));
    job->setInsecureFallback(false);
    job->setKey(key);
    auto running = runJob(job, m_timeout);
    if (!co_await std::move(running))
        co_return std::nullopt;
    std::optional<QString> password;
    if (job->error() == QKeychain::NoError)
        password = job->textData();
    else if (job->error() != QKeychain::EntryNotFound)
        appLogDebug(QStringLiteral("Credential store unavailable: ") + job->errorString());
    job->deleteLater();
    co_return password;
}

QCoro::Task<bool> KeychainCredentialStore::deletePassword(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(kService));
    job->setInsecureFallback(false);
    job->setKey(key);
    auto running = runJob(job, m_timeout);
    if (!co_await std::move(running))
        co_return false;
    const bool deleted = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!deleted)
        appLogWarning(QStringLiteral("Failed to delete a credential store entry: ") + job->errorString());
    job->deleteLater();
    co_return deleted;
}
