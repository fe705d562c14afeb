/*
 * Posts config/providers to rclone and replaces the provider list only when the whole reply
 * decodes. A failed request, a status other than 200 or a malformed body is logged, leaving the
 * earlier list in place and emitting no signal. m_isLoading stays set across the wait, so
 * overlapping calls send one request.
 */
#include "connections/providers.h"

#include "context/corecontext.h"
#include "rclone/api.h"
#include "util/jsonread.h"
#include "util/applog.h"

#include <QJsonArray>
#include <QPointer>

Providers::Providers(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<void> Providers::init()
{
    auto load = fetchProviders();
    co_await std::move(load);
}

QCoro::Task<void> Providers::fetchProviders()
{
    if (m_isLoading)
        co_return;
    m_isLoading = true;
    // The object can be destroyed while the coroutine is suspended; the pointer then reads null,
    // and no member may be touched.
    QPointer<Providers> self(this);
    // No 30-second limit: rclone builds this reply from every backend it knows.
    auto request = API::post(QStringLiteral("config/providers"), QByteArray("{}"), false);
    const HttpResponse response = co_await std::move(request);
    if (!self)
        co_return;
    if (!response.responded) {
        appLogDebug(QStringLiteral("fetchProviders - Error: ") + response.errorText);
    } else if (response.statusCode != 200) {
        appLogDebug(QStringLiteral("Failed to fetch providers. Status Code: ") + QString::number(response.statusCode));
    } else {
        try {
            const QJsonValue list = jsonread::decodeObject(response.body).value(QStringLiteral("providers"));
            // A missing key gives an undefined value, which is refused here too.
            if (!list.isArray())
                throw JsonTypeError(QStringLiteral("\"providers\" is not a list"));
            // Filled apart from m_providers: if the third entry throws, the first two are dropped
            // with it.
            QList<ProviderItem> providers;
            for (const QJsonValue& entry : list.toArray()) {
                if (!entry.isObject())
                    throw JsonTypeError(QStringLiteral("a provider is not an object"));
                providers.append(ProviderItem::fromJson(entry.toObject()));
            }
            m_providers = providers;
            Q_EMIT providersChanged();
        } catch (const std::exception& error) {
            appLogDebug(QStringLiteral("fetchProviders - Error: ") + QString::fromUtf8(error.what()));
        }
    }
    // Reached after failures too, so a later call can try again.
    m_isLoading = false;
}

