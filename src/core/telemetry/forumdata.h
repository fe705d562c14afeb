#pragma once

#include "telemetry/forumtopicsummary.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ReplyBudget;

// Reads the feature requests posted on the maker's forum through its JSON interface: the
// topic list of the feature category and the first post of a topic. Plain GETs to the
// forum's base address (the owner passes the setting "kvora.forumUrl").
class ForumData {
public:
    // The category whose topics are listed, under the base address.
    static constexpr const char* kFeatureTopicsPath = "/c/feature/5.json";

    // `baseUrl` gives the forum's base address at each request; without one there is no
    // address (fetchFeatureTopics throws ForumDataException). The replies take their bytes
    // from `budget`, the process's reply budget.
    ForumData(std::function<QString()> baseUrl, std::shared_ptr<ReplyBudget> budget);

    // The topics of the category in the reply's order. Throws ForumDataException for a
    // missing or unusable address (no request is made) and for a status other than 200,
    // std::runtime_error for a network failure or a reply that is no JSON object.
    QCoro::Task<QList<ForumTopicSummary>> fetchFeatureTopics();
    // The plain text of the topic's first post; nothing for an id of 0 or less (no
    // request), a status other than 200 or a topic without posts. Network failures and
    // undecodable replies throw std::runtime_error.
    QCoro::Task<std::optional<QString>> fetchTopicBody(int topicId);

    // A text value with every tag removed, white space runs made one blank and both ends
    // trimmed; character entities stay. Any other value gives an empty text.
    static QString cleanText(const QJsonValue& value);
    // A topic's web page on the forum: "<base>/t/<slug>/<id>".
    static QString pageUrl(const QString& baseUrl, const QString& slug, int id);
    // The reply body as text: in the character set the Content-Type declares; without one,
    // UTF-8 for application/json and ISO-8859-1 for anything else.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

private:
    struct Reply {
        int status = 0;
        QString text;
    };
    static QCoro::Task<Reply> get(QString base, QString path, std::shared_ptr<ReplyBudget> budget);
    QString baseUrl() const;

    std::function<QString()> m_baseUrl;
    std::shared_ptr<ReplyBudget> m_budget;
};
