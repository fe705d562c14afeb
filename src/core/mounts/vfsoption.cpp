/*
 * Parses the VFS defaults into a Values bundle, from which the constructor fills both the numbers
 * and their editable texts. Copying takes the same path through values(), so edits made to the
 * source's texts are dropped.
 */
#include "mounts/vfsoption.h"

#include "util/jsonread.h"

// The texts are plain base ten, permissions included: a dirPerms of 511 becomes "511", not the
// octal 777.
VFSOption::VFSOption(Values v)
    : readOnly(v.readOnly), dirCacheTime(v.dirCacheTime), cacheMode(v.cacheMode), cacheMaxAge(v.cacheMaxAge),
      cacheMaxSize(v.cacheMaxSize), dirPerms(v.dirPerms), filePerms(v.filePerms),
      cacheMaxAgeText(QString::number(v.cacheMaxAge)), cacheMaxSizeText(QString::number(v.cacheMaxSize)),
      dirCacheTimeText(QString::number(v.dirCacheTime)), dirPermsText(QString::number(v.dirPerms)),
      filePermsText(QString::number(v.filePerms))
{
}

QString VFSOption::cacheModeFromJson(const QJsonValue& value)
{
    static const char* modes[] = {"off", "minimal", "writes", "full"};
    if (value.isString())
        return value.toString();
    if (jsonread::isInteger(value)) {
        const qint64 index = value.toInteger();
        // The bound must match the length of modes.
        if (index >= 0 && index < 4)
            return QString::fromLatin1(modes[index]);
    }
    return QStringLiteral("writes");
}

VFSOption VFSOption::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    Values v;
    v.readOnly = requiredBool(json, QStringLiteral("ReadOnly"));
    v.dirCacheTime = requiredInteger(json, QStringLiteral("DirCacheTime"));
    // Unlike the required keys, a missing CacheMode raises no error: the undefined value ends up
    // as "writes".
    v.cacheMode = cacheModeFromJson(json.value(QStringLiteral("CacheMode")));
    v.cacheMaxAge = requiredInteger(json, QStringLiteral("CacheMaxAge"));
    v.cacheMaxSize = requiredInteger(json, QStringLiteral("CacheMaxSize"));
    v.dirPerms = requiredInteger(json, QStringLiteral("DirPerms"));
    v.filePerms = requiredInteger(json, QStringLiteral("FilePerms"));
    return VFSOption(v);
}

VFSOption::Values VFSOption::values() const
{
    // Filled by position, so the order must follow the declaration in Values; swapped integers
    // would still compile.
    return Values{readOnly, dirCacheTime, cacheMode, cacheMaxAge, cacheMaxSize, dirPerms, filePerms};
}

VFSOption VFSOption::copy(const VFSOption& source)
{
    return VFSOption(source.values());
}
