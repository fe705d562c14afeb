#pragma once

#include "remotes/provideritem.h"
#include "util/orderedjson.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class FetchRemoteList;
class UsageDataCollector;

// Writes rclone's remote configuration: creates a remote from a filled-in backend form,
// updates one with the values the user changed, deletes one, and makes an alias of an
// explorer folder. After each success it reloads the remote registry. Every operation gives
// false on failure and never raises; the values sent (tokens, keys) never reach a log.
// A made alias is counted as a usage event when a usage collector is given. An operation whose
// controller is destroyed while rclone answers touches neither it nor the registry again.
class RemoteController : public QObject {
    Q_OBJECT
public:
    // The backends of rclone's provider list, read by createAlias.
    using ProviderSource = std::function<QList<ProviderItem>()>;

    explicit RemoteController(FetchRemoteList& registry, ProviderSource providers = {},
                              UsageDataCollector* usage = nullptr);

    void setProviderSource(ProviderSource providers) { m_providers = std::move(providers); }

    // rclone's own explanation of a refused create or update is appended to `errorBuffer`
    // (when given; it must outlive the task). A create that got no answer asks config/get
    // whether the remote exists before it reports failure.
    QCoro::Task<bool> createRemote(QString name, ProviderItem item, QString* errorBuffer = nullptr);
    QCoro::Task<bool> updateRemote(QString name, ProviderItem item, QString* errorBuffer = nullptr);
    QCoro::Task<bool> deleteRemote(QString name);
    // Blanks in the alias name become "_"; a name already taken gives false at once.
    QCoro::Task<bool> createAlias(QString aliasName, QString folderPath, QString remoteName);

    bool remoteNameExists(const QString& name) const;

    // The text of the backend's "provider" option; empty without one.
    static QString getSelectedProvider(const ProviderItem& item);
    // The modified options that apply to the selected provider: name to trimmed text, in
    // option order.
    static OrderedJson getParameters(const ProviderItem& item, const QString& selectedProvider);
    // The alias target of a folder: "/" and drives take the path directly, a Dropbox
    // Business remote ":/", any other remote ":".
    static QString aliasTarget(const QString& remoteName, const QString& folderPath, bool dropboxBusiness);

private:
    FetchRemoteList& m_registry;
    ProviderSource m_providers;
    UsageDataCollector* m_usage;
};
