#pragma once

#include "remotes/remotecategory.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the built-in provider table: a storage offering as the user knows it, the
// rclone backend that serves it, its lookup key, its picker tab and how the remote form
// presents it.
class RemoteProviderInfo {
public:
    QString displayName;
    // The rclone backend type ("s3").
    QString type;
    // The lookup key: for rows of type "s3" the value of the s3 backend's "provider" option
    // ("AWS"); for the others the type, except four rows with keys of their own.
    QString provider;
    RemoteCategory category = RemoteCategory::unknown;
    // The options the form shows first, in order: an option name, or "name=value" for an
    // option preset to that value. While the list is not empty every other option is advanced.
    QStringList necessaryOptions;
    // The remote can only be set up through rclone's command-line configuration.
    bool isCliType = false;
    // The form shows no option at first.
    bool hideOptions = false;
    // Options whose value names another remote (and a folder in it).
    QStringList remoteOptionNames;

    // The row made for a backend or key that the table does not name: display name, type and
    // key all `name`, category unknown, nothing else.
    static RemoteProviderInfo unnamed(const QString& name);

    bool operator==(const RemoteProviderInfo& other) const = default;
};

// The built-in table of 99 storage offerings, in its fixed order; built once per process.
const QList<RemoteProviderInfo>& remoteProviderInfoList();

// The first row whose key (`provider`) equals `key` exactly (case-sensitive), or a row made
// for `key` with category unknown. Despite its name it looks rows up by key.
RemoteProviderInfo getRemoteProviderInfoByName(const QString& key);

// The display name of the first row whose key equals `key` exactly, or `key` itself.
QString getDisplayNameRemoteProviderInfoList(const QString& key);
