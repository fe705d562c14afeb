#pragma once

#include "textcontroller.h"

#include <QJsonObject>

#include <memory>

// rclone's mount defaults (the "mount" block of options/get) with the editable volume name.
class MountOption {
public:
    MountOption(bool allowOther, QString volumeName, bool networkMode);
    MountOption(MountOption&&) = default;
    MountOption& operator=(MountOption&&) = default;

    // "AllowOther" (bool) and "VolumeName" (text) are required; "NetworkMode" defaults to false.
    static MountOption fromJson(const QJsonObject& json);
    // The three values, with a new editable volume name holding the source's volumeName.
    static MountOption copy(const MountOption& source);

    bool allowOther = false;
    QString volumeName;
    bool networkMode = false;
    TextController* volumeNameController() const { return m_volumeNameController.get(); }
    void dispose() { m_volumeNameController.reset(); }

private:
    std::unique_ptr<TextController> m_volumeNameController;
};
