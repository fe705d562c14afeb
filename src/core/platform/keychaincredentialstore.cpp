#include "platform/keychaincredentialstore.h"

#include "util/applog.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QPointer>

KeychainCredentialStore::KeychainCredentialStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readPassword(QString key)
{
    // The job deletes itself once it has finished, also after we stopped waiting for it.
    QPointer<QKeychain::ReadPasswordJob> job = new QKeychain::ReadPasswordJob(QLatin1String(kService));
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    const auto finished = co_await qCoro(job.data(), &QKeychain::Job::finished, m_timeout);
    if (!finished || !job) {
        appLogWarning(QStringLiteral("Credential store did not answer in time"));
        co_return std::nullopt;
    }
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        appLogDebug(QStringLiteral("Credential store unavailable: ") + job->errorString());
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<bool> KeychainCredentialStore::deletePassword(QString key)
{
    QPointer<QKeychain::DeletePasswordJob> job = new QKeychain::DeletePasswordJob(QLatin1String(kService));
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    const auto finished = co_await qCoro(job.data(), &QKeychain::Job::finished, m_timeout);
    if (!finished || !job) {
        appLogWarning(QStringLiteral("Credential store did not answer in time"));
        co_return false;
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        appLogWarning(QStringLiteral("Failed to delete a credential store entry: ") + job->errorString());
        co_return false;
    }
    co_return true;
}
