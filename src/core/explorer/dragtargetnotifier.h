#pragma once

#include "rclone/fileitem.h"

#include <QObject>

#include <optional>

// The folder a drag of explorer items is over and that would accept the drop; none while
// the drag is elsewhere. Watchers hear every replacement, equal or not.
class DragTargetNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<FileItem>& state() const { return m_target; }
    void setState(std::optional<FileItem> target)
    {
        m_target = std::move(target);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<FileItem> m_target;
};
