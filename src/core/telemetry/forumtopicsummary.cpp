/*
 * Builds a topic summary from one JSON object, replacing absent or mistyped members with zero or
 * empty text and leaving link and text clean-up to ForumData.
 */
#include "telemetry/forumtopicsummary.h"

#include "util/jsonread.h"
#include "telemetry/forumdata.h"

ForumTopicSummary ForumTopicSummary::fromJson(const QJsonObject& object, const QString& baseUrl)
{
    auto integer = [&object](const char* key) -> std::optional<qint64> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!jsonread::isInteger(value))
            return std::nullopt;
        return qint64(value.toDouble());
    };
    ForumTopicSummary topic;
    topic.id = int(integer("id").value_or(0));
    const std::optional<qint64> posts = integer("posts_count");
    // The opening post is not a reply: 5 posts give 4 replies, while 1, 0 or a missing count give
    // 0.
    topic.replyCount = posts && *posts >= 1 ? int(*posts - 1) : 0;
    // The public count matters only when vote_count is absent; a vote_count of 0 is kept.
    topic.voteCount = int(integer("vote_count").value_or(integer("vote_count_public").value_or(0)));
    if (topic.id != 0) {
        const QJsonValue slug = object.value(QLatin1String("slug"));
        topic.url = ForumData::pageUrl(baseUrl, slug.isString() ? slug.toString() : QString(), topic.id);
    } else {
        topic.url = baseUrl;
    }
    topic.title = ForumData::cleanText(object.value(QLatin1String("title")));
    topic.excerpt = ForumData::cleanText(object.value(QLatin1String("excerpt")));
    return topic;
}
