#include "rclone/fileitem.h"

#include "util/jsonread.h"

#include <simdjson.h>

#include <string_view>
#include <unordered_map>

FileItem FileItem::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    FileItem item;
    item.id = optionalText(json, QStringLiteral("ID"));
    item.isDir = requiredBool(json, QStringLiteral("IsDir"));
    item.mimeType = requiredText(json, QStringLiteral("MimeType"));
    item.modTime = requiredText(json, QStringLiteral("ModTime"));
    item.name = requiredText(json, QStringLiteral("Name"));
    item.path = requiredText(json, QStringLiteral("Path"));
    item.size = requiredInteger(json, QStringLiteral("Size"));
    if (const auto hashes = optionalObject(json, QStringLiteral("Hashes"))) {
        QMap<QString, QString> map;
        for (auto it = hashes->begin(); it != hashes->end(); ++it)
            map.insert(it.key(), toText(QStringLiteral("Hashes.") + it.key(), it.value()));
        item.hashes = std::move(map);
    }
    item.remote = optionalText(json, QStringLiteral("Remote"));
    item.dirty = optionalBool(json, QStringLiteral("Dirty")).value_or(false);
    item.displayName = optionalText(json, QStringLiteral("DisplayName"));
    return item;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

[[noreturn]] void fail(std::string_view key, const char* expected)
{
    throw JsonTypeError(QStringLiteral("listing entry: \"%1\" is not of type %2")
                            .arg(qtext(key), QString::fromLatin1(expected)));
}

QString textOf(std::string_view key, const element& value)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        fail(key, "String");
    return qtext(text);
}

std::optional<QString> optionalTextOf(std::string_view key, const element& value)
{
    if (value.is_null())
        return std::nullopt;
    return textOf(key, value);
}

bool boolOf(std::string_view key, const element& value)
{
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS)
        fail(key, "bool");
    return flag;
}

qint64 integerOf(std::string_view key, const element& value)
{
    int64_t number = 0;
    if (value.get_int64().get(number) != simdjson::SUCCESS)
        fail(key, "int");
    return number;
}

enum Required : unsigned {
    kIsDir = 1,
    kMimeType = 2,
    kModTime = 4,
    kName = 8,
    kPath = 16,
    kSize = 32,
    kAllRequired = 63,
};

// One QString per distinct MIME type of a listing: a folder holds few types, so the entries
// share them instead of each holding its own copy.
class MimeTypes {
public:
    QString intern(std::string_view text)
    {
        if (!m_lastText.empty() && text == m_lastText)
            return m_last;
        auto it = m_types.find(text);
        if (it == m_types.end())
            it = m_types.emplace(text, qtext(text)).first;
        m_lastText = it->first;
        m_last = it->second;
        return m_last;
    }

private:
    // The keys view the parsed document, which outlives this table.
    std::unordered_map<std::string_view, QString> m_types;
    std::string_view m_lastText;
    QString m_last;
};

FileItem entryFromElement(const element& entry, MimeTypes& mimeTypes)
{
    simdjson::dom::object object;
    if (entry.get_object().get(object) != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing entry is not an object"));
    FileItem item;
    unsigned seen = 0;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const element& value = field.value;
        if (key == "IsDir") {
            item.isDir = boolOf(key, value);
            seen |= kIsDir;
        } else if (key == "MimeType") {
            std::string_view text;
            if (value.get_string().get(text) != simdjson::SUCCESS)
                fail(key, "String");
            item.mimeType = mimeTypes.intern(text);
            seen |= kMimeType;
        } else if (key == "ModTime") {
            std::string_view text;
            if (value.get_string().get(text) != simdjson::SUCCESS)
                fail(key, "String");
            item.modTime = ModTime::fromUtf8(text.data(), qsizetype(text.size()));
            seen |= kModTime;
        } else if (key == "Name") {
            item.name = textOf(key, value);
            seen |= kName;
        } else if (key == "Path") {
            item.path = textOf(key, value);
            seen |= kPath;
        } else if (key == "Size") {
            item.size = integerOf(key, value);
            seen |= kSize;
        } else if (key == "ID") {
            item.id = optionalTextOf(key, value);
        } else if (key == "Remote") {
            item.remote = optionalTextOf(key, value);
        } else if (key == "DisplayName") {
            item.displayName = optionalTextOf(key, value);
        } else if (key == "Dirty") {
            item.dirty = value.is_null() ? false : boolOf(key, value);
        } else if (key == "Hashes") {
            if (value.is_null()) {
                item.hashes.reset();
                continue;
            }
            simdjson::dom::object hashes;
            if (value.get_object().get(hashes) != simdjson::SUCCESS)
                fail(key, "Map");
            QMap<QString, QString> map;
            for (const auto hash : hashes)
                map.insert(qtext(hash.key), textOf(hash.key, hash.value));
            item.hashes = std::move(map);
        }
    }
    if (seen != kAllRequired) {
        static const char* names[] = {"IsDir", "MimeType", "ModTime", "Name", "Path", "Size"};
        for (unsigned bit = 0; bit < 6; ++bit) {
            if (!(seen & (1u << bit)))
                throw JsonTypeError(QStringLiteral("listing entry: required key \"%1\" is missing")
                                        .arg(QString::fromLatin1(names[bit])));
        }
    }
    return item;
}

} // namespace

QList<FileItem> FileItem::parseListReply(QByteArray reply)
{
    // A parser of its own: its buffers, several times the size of a large reply, are freed
    // when the entries are built instead of staying with the thread.
    simdjson::dom::parser parser;
    const size_t length = size_t(reply.size());
    // The parser reads a little past the end: the room is made in place, not by a padded copy.
    reply.reserve(reply.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    element root;
    const auto parsed = parser.parse(reinterpret_cast<const uint8_t*>(reply.constData()), length, false);
    if (const auto error = parsed.get(root); error != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing reply is not JSON: ") + QString::fromUtf8(simdjson::error_message(error)));
    // The parsed document holds its own copy of every text: the reply can go.
    reply = QByteArray();
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing reply is not an object"));
    element listValue;
    if (object["list"].get(listValue) != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing reply has no \"list\""));
    simdjson::dom::array list;
    if (listValue.get_array().get(list) != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing reply's \"list\" is not a list"));
    QList<FileItem> items;
    items.reserve(qsizetype(list.size()));
    MimeTypes mimeTypes;
    for (const element entry : list)
        items.append(entryFromElement(entry, mimeTypes));
    return items;
}
