#pragma once

#include <QString>

// One row of the feature news list: a forum topic with its counts and, once read, the text
// of its first post. Immutable.
struct UpcomingFeature {
    // The forum topic id.
    int id = 0;
    QString title;
    QString body;
    int votes = 0;
    int replies = 0;
    QString url;
    bool bodyLoaded = false;

    // A copy whose body is `newBody` and counts as loaded.
    UpcomingFeature copyWith(const QString& newBody) const;
    // The body when it has at most 400 characters, else its first 400 followed by "...".
    QString truncatedBody() const;

    bool operator==(const UpcomingFeature&) const = default;
};
