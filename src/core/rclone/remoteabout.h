#pragma once

#include <QJsonObject>

// A remote's quota from the operations/about reply; -1 means the value is not known.
struct RemoteAbout {
    qint64 free = -1;
    qint64 other = -1;
    qint64 used = -1;

    // The empty quota record: every value -1.
    static RemoteAbout empty() { return {}; }
    // Each value must be an integer or absent/null; "total" is checked but not kept.
    static RemoteAbout fromJson(const QJsonObject& json);
    bool operator==(const RemoteAbout&) const = default;
};
