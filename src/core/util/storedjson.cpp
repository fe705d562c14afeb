#include "util/storedjson.h"

#include <exception>

namespace storedjson {

namespace {

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Whether brackets nest deeper than kMaxDepth outside strings. Looked at before the parser
// builds the document, so a text of nested brackets costs no more than reading it.
bool nestsTooDeep(const QByteArray& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The parser's message without its "[json.exception.parse_error.101] " prefix.
QString reasonOf(const std::exception& exception)
{
    QString text = QString::fromUtf8(exception.what());
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(QLatin1String("] "));
        if (end > 0)
            text = text.mid(end + 2);
    }
    return text;
}

} // namespace

std::optional<OrderedJson> parse(const QByteArray& text, QString* error)
{
    if (nestsTooDeep(text)) {
        fail(error, QStringLiteral("the JSON nests deeper than %1 levels").arg(kMaxDepth));
        return std::nullopt;
    }
    try {
        return OrderedJson::parse(text.begin(), text.end());
    } catch (const std::exception& exception) {
        fail(error, reasonOf(exception));
        return std::nullopt;
    }
}

namespace {

// The document as Qt's value when it is of the wanted kind; none and `error` otherwise.
std::optional<QJsonValue> parseKind(const QByteArray& text, QString* error,
                                    bool (OrderedJson::*isKind)() const noexcept, const char* kind)
{
    const std::optional<OrderedJson> document = parse(text, error);
    if (!document)
        return std::nullopt;
    if (!((*document).*isKind)()) {
        fail(error, QStringLiteral("the JSON is not %1").arg(QLatin1String(kind)));
        return std::nullopt;
    }
    return orderedjson::toQt(*document);
}

} // namespace

std::optional<QJsonObject> parseObject(const QByteArray& text, QString* error)
{
    const auto value = parseKind(text, error, &OrderedJson::is_object, "an object");
    return value ? std::optional<QJsonObject>(value->toObject()) : std::nullopt;
}

std::optional<QJsonArray> parseArray(const QByteArray& text, QString* error)
{
    const auto value = parseKind(text, error, &OrderedJson::is_array, "an array");
    return value ? std::optional<QJsonArray>(value->toArray()) : std::nullopt;
}

} // namespace storedjson
