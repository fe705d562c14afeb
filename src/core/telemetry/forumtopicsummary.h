#pragma once

#include <QJsonObject>
#include <QString>

// One topic of the forum's feature category, as the topic list gives it. Immutable.
struct ForumTopicSummary {
    int id = 0;
    QString title;
    QString excerpt;
    int replyCount = 0;
    int voteCount = 0;
    // The topic's web page, or the forum's base address for a topic without an id.
    QString url;

    // Reads one topic object of the list. Members of another kind than expected count as
    // absent; title and excerpt are reduced to plain text (forumtext::cleanText).
    static ForumTopicSummary fromJson(const QJsonObject& object, const QString& baseUrl);

    bool operator==(const ForumTopicSummary&) const = default;
};
