/*
 * Bundles the mount and VFS defaults with the mount types; parsing and copying share the
 * constructor, which leaves both selections empty.
 */
#include "mounts/mountoptions.h"

#include "util/jsonread.h"

// cacheModes is filled here, not from JSON, in the index order that VFSOption::cacheModeFromJson
// uses, so the two lists must change together.
MountOptions::MountOptions(MountOption m, VFSOption v, QStringList types)
    : mount(std::move(m)), vfs(std::move(v)), mountTypes(std::move(types)),
      cacheModes({QStringLiteral("off"), QStringLiteral("minimal"), QStringLiteral("writes"), QStringLiteral("full")})
{
}

MountOptions MountOptions::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    return MountOptions(MountOption::fromJson(requiredObject(json, QStringLiteral("mount"))),
                        VFSOption::fromJson(requiredObject(json, QStringLiteral("vfs"))),
                        toTextList(QStringLiteral("mountTypes"), json.value(QStringLiteral("mountTypes"))));
}

MountOptions MountOptions::copy(const MountOptions& source)
{
    return MountOptions(MountOption::copy(source.mount), VFSOption::copy(source.vfs), source.mountTypes);
}
