#pragma once

#include "util/jsontypeerror.h"
#include "remotes/option.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

using OptionList = QList<Option>;

// One rclone backend ("s3", "drive", "dropbox") with its configuration options, as rclone
// describes it in its config/providers reply.
class ProviderItem {
public:
    ProviderItem();

    QString name;
    QString description;
    QString prefix;
    // In the order of the reply; never null. Entries of the new-remote picker made from the
    // same backend hold the same list.
    std::shared_ptr<OptionList> options;

    // One element of the config/providers reply. "Name" and "Description" (text) are
    // required, "Prefix" defaults to the empty text and "Options" to an empty list; a key
    // of the wrong kind, or an option that does not parse, raises JsonTypeError. While
    // parsing, a few options are adjusted: s3's "provider" is required, dropbox gains a
    // "dropbox_business" switch, "client_id" and "client_secret" are advanced, and
    // "no_check_bucket" is basic with the default "true", modified from the start.
    static ProviderItem fromJson(const QJsonObject& json);

    // name, description and prefix of source, and a new list of Option::copy of each option.
    static ProviderItem copy(const ProviderItem& source);
};
