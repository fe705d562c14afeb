/*
 * Fetches a forum's topic list and the opening post of a topic over HTTP and turns the JSON
 * replies into topic summaries and plain text. Both fetches read the base address first, let get()
 * make the request and decode the body, then judge the status and walk the parsed object. The list
 * fetch throws for an unusable address or a status other than 200, while the body fetch returns
 * nothing in those cases. No member is read once a request is waiting, because the object may be
 * gone by then.
 */
#include "telemetry/forumdata.h"

#include "telemetry/forumdataexception.h"
#include "telemetry/usageservice.h"

#include "rclone/httpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <stdexcept>

namespace {

constexpr std::chrono::milliseconds kHeaderLimit{30000};

// Throws for malformed JSON and also for valid JSON of another kind, such as an array. The text is
// encoded again because QJsonDocument parses UTF-8, whatever character set the reply came in.
QJsonObject parseObject(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(QString(QStringLiteral("FormatException: ") + error.errorString()).toStdString());
    if (!document.isObject())
        throw std::runtime_error("FormatException: the reply is no JSON object");
    return document.object();
}

// The elements of object[outer][inner] that are objects; none when either is missing.
QList<QJsonObject> memberObjects(const QJsonObject& object, const char* outer, const char* inner)
{
    QList<QJsonObject> objects;
    // A missing or differently typed member turns into an empty object or array here, so the loop
    // below simply finds nothing.
    const QJsonValue list = object.value(QLatin1String(outer)).toObject().value(QLatin1String(inner));
    for (const QJsonValue& element : list.toArray()) {
        if (element.isObject())
            objects.append(element.toObject());
    }
    return objects;
}

} // namespace

ForumData::ForumData(std::function<QString()> baseUrl, std::shared_ptr<ReplyBudget> budget)
    : m_baseUrl(std::move(baseUrl)), m_budget(std::move(budget))
{
}

QString ForumData::baseUrl() const
{
    QString base = m_baseUrl ? m_baseUrl() : QString();
    base = base.trimmed();
    // Trimming has to come first, since a trailing blank would hide the slashes from this loop.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Static, with parameters by value: the coroutine's frame owns what it needs and stays valid if
// the ForumData is destroyed during the wait. A status other than 200 is no error here; the
// callers judge it.
QCoro::Task<ForumData::Reply> ForumData::get(QString base, QString path, std::shared_ptr<ReplyBudget> budget)
{
    const QUrl url = usageservice::endpoint(base, path);
    if (!url.isValid())
        throw ForumDataException(QStringLiteral("No forum address is set."));
    HttpClient client(false, std::move(budget));
    auto request = client.send(QByteArrayLiteral("GET"), url.toString(), {}, std::nullopt, kHeaderLimit);
    const HttpResponse response = co_await std::move(request);
    if (!response.responded)
        throw std::runtime_error(response.errorText.toStdString());
    co_return Reply{response.statusCode, decodeBody(response.body, response.contentType)};
}

QCoro::Task<QList<ForumTopicSummary>> ForumData::fetchFeatureTopics()
{
    // Read before the request: the reader may be gone when the reply arrives.
    const QString base = baseUrl();
    auto request = get(base, QString::fromLatin1(kFeatureTopicsPath), m_budget);
    const Reply reply = co_await std::move(request);
    if (reply.status != 200)
        throw ForumDataException(QStringLiteral("Failed to load feature topics (status %1).").arg(reply.status));
    const QJsonObject object = parseObject(reply.text);
    QList<ForumTopicSummary> topics;
    for (const QJsonObject& topic : memberObjects(object, "topic_list", "topics"))
        topics.append(ForumTopicSummary::fromJson(topic, base));
    co_return topics;
}

QCoro::Task<std::optional<QString>> ForumData::fetchTopicBody(int topicId)
{
    const QString base = baseUrl();
    // Tests the address with a short sample path, so that an unusable one yields nothing instead
    // of the exception get() would throw.
    if (topicId <= 0 || !usageservice::endpoint(base, QStringLiteral("/t")).isValid())
        co_return std::nullopt;
    auto request = get(base, QStringLiteral("/t/%1.json").arg(topicId), m_budget);
    const Reply reply = co_await std::move(request);
    if (reply.status != 200)
        co_return std::nullopt;
    const QList<QJsonObject> posts = memberObjects(parseObject(reply.text), "post_stream", "posts");
    if (posts.isEmpty())
        co_return std::nullopt;
    // The post numbered 1 is preferred; when no element carries that number, the first one listed
    // serves instead.
    QJsonObject first = posts.first();
    for (const QJsonObject& post : posts) {
        const QJsonValue number = post.value(QLatin1String("post_number"));
        if (number.isDouble() && number.toDouble() == 1.0) {
            first = post;
            break;
        }
    }
    co_return cleanText(first.value(QLatin1String("cooked")));
}

QString ForumData::cleanText(const QJsonValue& value)
{
    if (!value.isString())
        return QString();
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = value.toString();
    // Tags go before white space is collapsed, so blanks on either side of a removed tag shrink to
    // one.
    text.remove(tags);
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

QString ForumData::pageUrl(const QString& baseUrl, const QString& slug, int id)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/t/") + slug + QLatin1Char('/') + QString::number(id);
}

QString ForumData::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    // Element 0 is the media type, so the parameters start at 1. If charset occurs twice, the last
    // one wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            // A quoted value loses its quotes: the seven characters "utf-8" become the five of
            // utf-8.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A character set name that Qt does not know falls through to the defaults by media type.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    const bool json = parts.value(0).trimmed().toLower() == "application/json";
    return json ? QString::fromUtf8(body) : QString::fromLatin1(body);
}
