/*
 * Reads a remote's features and hash types from JSON and renders them as text. Helper calls whose
 * results are dropped are there for their type checks alone. An absent key leaves its optional
 * empty, which stays distinct from an empty map or list.
 */
#include "rclone/remotefsinfo.h"

#include "util/jsonread.h"

RemoteFsInfo RemoteFsInfo::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    RemoteFsInfo info;
    if (const auto features = optionalObject(json, QStringLiteral("Features"))) {
        QMap<QString, bool> map;
        // The name passed along is the value's path in the reply: "Copy" becomes "Features.Copy".
        for (auto it = features->begin(); it != features->end(); ++it)
            map.insert(it.key(), toBool(QStringLiteral("Features.") + it.key(), it.value()));
        info.features = map;
    }
    if (!isAbsent(json.value(QStringLiteral("Hashes"))))
        info.hashes = toTextList(QStringLiteral("Hashes"), json.value(QStringLiteral("Hashes")));
    optionalText(json, QStringLiteral("Name"));
    optionalInteger(json, QStringLiteral("Precision"));
    optionalText(json, QStringLiteral("Root"));
    optionalText(json, QStringLiteral("String"));
    if (const auto metadata = optionalObject(json, QStringLiteral("MetadataInfo"))) {
        if (const auto system = optionalObject(*metadata, QStringLiteral("System"))) {
            for (auto it = system->begin(); it != system->end(); ++it) {
                // A null entry counts as absent and is skipped before toObject, which requires an
                // object.
                if (isAbsent(it.value()))
                    continue;
                const QJsonObject item = toObject(QStringLiteral("MetadataInfo.System.") + it.key(), it.value());
                optionalText(item, QStringLiteral("Help"));
                optionalText(item, QStringLiteral("Type"));
                optionalText(item, QStringLiteral("Example"));
            }
        }
        optionalText(*metadata, QStringLiteral("Help"));
    }
    return info;
}

QString RemoteFsInfo::toString() const
{
    QStringList featureTexts;
    if (features) {
        // QMap iterates in key order, so equal feature maps give the same text.
        for (auto it = features->begin(); it != features->end(); ++it)
            featureTexts.append(it.key() + QStringLiteral(": ") + (it.value() ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // Both texts go into one arg call, so a "%2" inside a feature name is not taken for a
    // placeholder. An empty optional prints as null, an empty map as {}.
    return QStringLiteral("RemoteFsInfo(features: %1, hashes: %2)")
        .arg(features ? QStringLiteral("{") + featureTexts.join(QStringLiteral(", ")) + QStringLiteral("}") : QStringLiteral("null"),
             hashes ? QStringLiteral("[") + hashes->join(QStringLiteral(", ")) + QStringLiteral("]") : QStringLiteral("null"));
}
