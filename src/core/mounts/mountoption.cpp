/*
 * Holds the mount defaults; parsing and copying both end in the one constructor, which seeds the
 * editable name.
 */
#include "mounts/mountoption.h"

#include "util/jsonread.h"

// volumeNameText copies the member, not the moved-from parameter, so volumeName must stay declared
// before it.
MountOption::MountOption(bool allow, QString name, bool network)
    : allowOther(allow), volumeName(std::move(name)), networkMode(network),
      volumeNameText(volumeName)
{
}

MountOption MountOption::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    const bool allow = requiredBool(json, QStringLiteral("AllowOther"));
    const QString name = requiredText(json, QStringLiteral("VolumeName"));
    const bool network = optionalBool(json, QStringLiteral("NetworkMode")).value_or(false);
    return MountOption(allow, name, network);
}

MountOption MountOption::copy(const MountOption& source)
{
    return MountOption(source.allowOther, source.volumeName, source.networkMode);
}
