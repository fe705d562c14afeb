#pragma once

#include "platform/credentialstore.h"

#include <chrono>

// The desktop's secret service through qtkeychain, under the service name "Nimbara".
// Each request waits a bounded time: a desktop without a secret service (or one that does
// not answer) counts as a store without the entry.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr auto kService = "Nimbara";

    explicit KeychainCredentialStore(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QCoro::Task<std::optional<QString>> readPassword(QString key) override;
    QCoro::Task<bool> deletePassword(QString key) override;

private:
    std::chrono::milliseconds m_timeout;
};
