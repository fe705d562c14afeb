/*
 * Parses a backend from rclone's reply and adjusts some of its options before anyone sees them.
 * The adjustments run on a local list that is moved into the item at the end. Later copies go
 * through Option::copy, so they start from the adjusted defaults and not from the values held
 * here.
 */
#include "remotes/provideritem.h"

#include "util/jsonread.h"

namespace {

Option dropboxBusinessOption()
{
    // rclone does not send this option; fromJson appends it. Its name is also the configuration
    // key: RemoteController::getParameters sends it and RemoteForm::loadStored reads it back.
    Option option;
    option.name = QStringLiteral("dropbox_business");
    option.fieldName = QStringLiteral("dropbox_business");
    option.help = QStringLiteral("Set to true if you are using Dropbox Business.");
    option.required = false;
    option.isPassword = false;
    option.advanced = true;
    option.defaultStr = QStringLiteral("false");
    option.rcloneDefaultStr = option.defaultStr;
    option.type = QStringLiteral("bool");
    option.value = option.defaultStr;
    return option;
}

} // namespace

// fromJson and copy write through this pointer without a null check, so each new item starts with
// a list of its own.
ProviderItem::ProviderItem() : options(std::make_shared<OptionList>()) {}

ProviderItem ProviderItem::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    ProviderItem item;
    item.name = requiredText(json, QStringLiteral("Name"));
    item.description = requiredText(json, QStringLiteral("Description"));
    item.prefix = optionalText(json, QStringLiteral("Prefix")).value_or(QString());

    OptionList options;
    const QJsonValue list = json.value(QStringLiteral("Options"));
    if (!isAbsent(list)) {
        if (!list.isArray())
            fail(QStringLiteral("Options"), QStringLiteral("List"), list);
        for (const QJsonValue& value : list.toArray())
            options.append(Option::fromJson(toObject(QStringLiteral("Options"), value)));
    }

    if (item.name == QLatin1String("s3")) {
        for (Option& option : options) {
            if (option.name == QLatin1String("provider")) {
                option = Option::copy(option);
                option.required = true;
                option.modified = false;
            }
        }
    } else if (item.name == QLatin1String("dropbox")) {
        options.append(dropboxBusinessOption());
    }

    for (Option& option : options) {
        if (option.name == QLatin1String("client_id") || option.name == QLatin1String("client_secret")) {
            option = Option::copy(option);
            option.advanced = true;
        } else if (option.name == QLatin1String("no_check_bucket")) {
            // The text value keeps rclone's default; every later copy starts from "true".
            option = Option::copy(option);
            // Being modified from the start makes getParameters send the option even when the user
            // never touches it. If rclone's default is "false", this item's value stays "false"
            // while a copy starts with "true".
            option.advanced = false;
            option.defaultStr = QStringLiteral("true");
            option.modified = true;
        }
    }

    *item.options = std::move(options);
    return item;
}

ProviderItem ProviderItem::copy(const ProviderItem& source)
{
    ProviderItem item;
    item.name = source.name;
    item.description = source.description;
    item.prefix = source.prefix;
    item.options->reserve(source.options->size());
    // The options go one by one into the new item's own list; assigning the pointer would make
    // both items edit the same options.
    for (const Option& option : *source.options)
        item.options->append(Option::copy(option));
    return item;
}
