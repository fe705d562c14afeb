#pragma once

#include "remotes/provideritem.h"
#include "remotes/remoteproviderinfo.h"

#include <QList>

// An entry of the new-remote picker: an rclone backend presented as one row of the built-in
// provider table (or as a row made for a backend that the table does not name).
class NewRemoteProviderItem : public ProviderItem {
public:
    NewRemoteProviderItem() = default;
    NewRemoteProviderItem(const ProviderItem& backend, RemoteProviderInfo info);

    RemoteProviderInfo providerInfo;

    // The same row, name, description and prefix, with a new list of Option::copy of each
    // option: what the remote form edits, so editing never changes the picker's entries.
    NewRemoteProviderItem deepCloneForDialog() const;
};

// The new-remote picker's entries for the backends the connected rclone offers (`providers`,
// the provider list's backends in rclone's order): one entry per table row whose backend is
// offered, in table order, then one entry per offered backend that no row names, in rclone's
// order. The backends are copied once; entries of the same backend share that option list.
QList<NewRemoteProviderItem> getNewRemoteProviderItems(const QList<ProviderItem>& providers);
