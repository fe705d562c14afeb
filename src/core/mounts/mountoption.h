#pragma once

#include <QJsonObject>
#include <QString>

// rclone's mount defaults (the "mount" block of options/get) with the edited volume name.
class MountOption {
public:
    MountOption(bool allowOther, QString volumeName, bool networkMode);

    // "AllowOther" (bool) and "VolumeName" (text) are required; "NetworkMode" defaults to false.
    static MountOption fromJson(const QJsonObject& json);
    // The three values, with the editable volume name reset to the source's volumeName.
    static MountOption copy(const MountOption& source);

    bool allowOther = false;
    QString volumeName;
    bool networkMode = false;
    // The volume name as the mount form edits it, starting as volumeName.
    QString volumeNameText;
};
