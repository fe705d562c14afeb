/*
 * Reads three capitalised keys into plain strings, so an absent text and an empty one look the
 * same to callers.
 */
#include "remotes/example.h"

#include "util/jsonread.h"

Example Example::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    Example example;
    example.value = optionalText(json, QStringLiteral("Value")).value_or(QString());
    example.help = optionalText(json, QStringLiteral("Help")).value_or(QString());
    example.provider = optionalText(json, QStringLiteral("Provider")).value_or(QString());
    return example;
}
