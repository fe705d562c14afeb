/*
 * Reads one option from rclone's description and copies options for later forms, with the field's
 * value starting as the default text both times.
 */
#include "remotes/option.h"

#include "util/jsonread.h"

Option Option::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    Option option;
    option.name = requiredText(json, QStringLiteral("Name"));
    option.fieldName = optionalText(json, QStringLiteral("FieldName")).value_or(QString());
    option.help = requiredText(json, QStringLiteral("Help")).replace(u'\n', u' ');
    option.groups = optionalText(json, QStringLiteral("Groups"));
    option.provider = optionalText(json, QStringLiteral("Provider"));

    const QJsonValue examples = json.value(QStringLiteral("Examples"));
    if (!isAbsent(examples)) {
        if (!examples.isArray())
            fail(QStringLiteral("Examples"), QStringLiteral("List"), examples);
        for (const QJsonValue& example : examples.toArray())
            option.examples.append(Example::fromJson(toObject(QStringLiteral("Examples"), example)));
    }

    option.required = requiredBool(json, QStringLiteral("Required"));
    option.isPassword = requiredBool(json, QStringLiteral("IsPassword"));
    option.advanced = requiredBool(json, QStringLiteral("Advanced"));
    option.defaultStr = optionalText(json, QStringLiteral("DefaultStr")).value_or(QString());
    // Taken before ProviderItem::fromJson may change defaultStr, so a stored remote can still be
    // shown with the default rclone itself uses.
    option.rcloneDefaultStr = option.defaultStr;
    option.type = requiredText(json, QStringLiteral("Type"));
    option.value = option.defaultStr;
    return option;
}

Option Option::copy(const Option& source)
{
    // The whole object is copied, modified included: an option that a fix-up marked as modified is
    // still marked in each copy, and only its value starts again.
    Option option = source;
    option.value = source.defaultStr;
    return option;
}
