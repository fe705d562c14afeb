#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The desktop's credential store, as far as the application uses it: reading and deleting
// one entry. Neither operation fails: an unavailable store reads as no entry.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> readPassword(QString key) = 0;
    // True when the entry is gone afterwards.
    virtual QCoro::Task<bool> deletePassword(QString key) = 0;
};
