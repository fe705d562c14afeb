#pragma once

#include "remotes/provideritem.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

// The storage backends that the selected connection's rclone offers, as its config/providers
// reply describes them. Reloaded when the main page starts and whenever the selection changes.
class Providers : public QObject {
    Q_OBJECT
public:
    explicit Providers(QObject* parent = nullptr);

    const QList<ProviderItem>& providers() const { return m_providers; }
    bool isLoading() const { return m_isLoading; }

    // Completes when the load it started (or found outstanding) has been asked for.
    QCoro::Task<void> init();
    // Loads the list; a call while a load is outstanding returns at once.
    QCoro::Task<void> fetchProviders();

Q_SIGNALS:
    void providersChanged();

private:
    QList<ProviderItem> m_providers;
    bool m_isLoading = false;
};

