/*
 * Pairs the backends with the rows of the provider table by name, and makes the separate copy of
 * an entry that a form can edit.
 */
#include "remotes/newremoteprovideritem.h"

NewRemoteProviderItem::NewRemoteProviderItem(const ProviderItem& backend, RemoteProviderInfo info)
    : ProviderItem(backend), providerInfo(std::move(info))
{
}

NewRemoteProviderItem NewRemoteProviderItem::deepCloneForDialog() const
{
    return NewRemoteProviderItem(ProviderItem::copy(*this), providerInfo);
}

QList<NewRemoteProviderItem> getNewRemoteProviderItems(const QList<ProviderItem>& providers)
{
    QList<ProviderItem> backends;
    backends.reserve(providers.size());
    for (const ProviderItem& provider : providers)
        backends.append(ProviderItem::copy(provider));

    QList<NewRemoteProviderItem> items;
    for (const RemoteProviderInfo& info : remoteProviderInfoList()) {
        // A backend named by several rows gives several entries: two rows of type "s3" both find
        // the same element here. Copying it copies the options pointer, not the options.
        const auto backend = std::find_if(backends.cbegin(), backends.cend(),
                                          [&](const ProviderItem& item) { return item.name == info.type; });
        if (backend != backends.cend())
            items.append(NewRemoteProviderItem(*backend, info));
    }
    // The second pass comes after the table rows, so that it can see which backends already have
    // an entry.
    for (const ProviderItem& backend : std::as_const(backends)) {
        const bool covered = std::any_of(items.cbegin(), items.cend(), [&](const NewRemoteProviderItem& item) {
            return item.providerInfo.type == backend.name;
        });
        if (!covered)
            items.append(NewRemoteProviderItem(backend, RemoteProviderInfo::unnamed(backend.name)));
    }
    return items;
}
