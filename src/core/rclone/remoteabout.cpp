/*
 * Reads a quota reply into a RemoteAbout.
 */
#include "rclone/remoteabout.h"

#include "util/jsonread.h"

RemoteAbout RemoteAbout::fromJson(const QJsonObject& json)
{
    using jsonread::optionalInteger;
    RemoteAbout about;
    // A reported 0 stays 0, so a full remote differs from one whose free space is unknown.
    about.free = optionalInteger(json, QStringLiteral("free")).value_or(-1);
    about.other = optionalInteger(json, QStringLiteral("other")).value_or(-1);
    about.used = optionalInteger(json, QStringLiteral("used")).value_or(-1);
    optionalInteger(json, QStringLiteral("total"));
    return about;
}
