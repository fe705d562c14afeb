#include "rclone/fileitem.h"

#include "util/jsonread.h"

#include <simdjson.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// ---- Listing replies -------------------------------------------------------------------------

namespace {

namespace od = simdjson::ondemand;

QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

[[noreturn]] void fail(std::string_view key, const char* expected)
{
    throw JsonTypeError(QStringLiteral("listing entry: \"%1\" is not of type %2")
                            .arg(qtext(key), QString::fromLatin1(expected)));
}

[[noreturn]] void malformed(simdjson::error_code error)
{
    throw JsonTypeError(QStringLiteral("listing reply is not JSON: ") + QString::fromUtf8(simdjson::error_message(error)));
}

template<typename Result, typename Value>
void take(Result&& result, Value& value)
{
    if (const auto error = std::forward<Result>(result).get(value); error != simdjson::SUCCESS)
        malformed(error);
}

od::json_type typeOf(od::value& value)
{
    od::json_type type;
    take(value.type(), type);
    return type;
}

// A text value. Read where it lies in the reply when it holds no escape (the usual case: no
// copy is made), else unescaped by the parser; either way valid until the parse ends.
std::string_view textOf(std::string_view key, od::value& value)
{
    if (typeOf(value) != od::json_type::string)
        fail(key, "String");
    const std::string_view token = value.raw_json_token();
    // The token is the quoted text, maybe followed by blanks.
    for (size_t at = 1; at < token.size(); ++at) {
        if (token[at] == '"')
            return token.substr(1, at - 1);
        if (token[at] == '\\')
            break;
    }
    std::string_view text;
    take(value.get_string(), text);
    return text;
}

std::optional<QString> optionalTextOf(std::string_view key, od::value& value)
{
    if (typeOf(value) == od::json_type::null)
        return std::nullopt;
    return qtext(textOf(key, value));
}

bool boolOf(std::string_view key, od::value& value)
{
    if (typeOf(value) != od::json_type::boolean)
        fail(key, "bool");
    bool flag = false;
    take(value.get_bool(), flag);
    return flag;
}

qint64 integerOf(std::string_view key, od::value& value)
{
    if (typeOf(value) != od::json_type::number)
        fail(key, "int");
    int64_t number = 0;
    if (value.get_int64().get(number) != simdjson::SUCCESS)
        fail(key, "int");
    return number;
}

// The keys of an entry, as bits of the set of keys seen.
enum Key : unsigned {
    kUnknown = 0,
    kIsDir = 1,
    kMimeType = 2,
    kModTime = 4,
    kName = 8,
    kPath = 16,
    kSize = 32,
    kAllRequired = 63,
    kID = 64,
    kRemote = 128,
    kDisplayName = 256,
    kDirty = 512,
    kHashes = 1024,
};

constexpr std::pair<std::string_view, Key> kKeys[] = {
    {"IsDir", kIsDir},   {"MimeType", kMimeType}, {"ModTime", kModTime},         {"Name", kName},
    {"Path", kPath},     {"Size", kSize},         {"ID", kID},                   {"Remote", kRemote},
    {"Dirty", kDirty},   {"Hashes", kHashes},     {"DisplayName", kDisplayName},
};

Key keyNamed(std::string_view name)
{
    for (const auto& [text, key] : kKeys) {
        if (text == name)
            return key;
    }
    return kUnknown;
}

std::string_view keyText(Key key)
{
    for (const auto& [text, named] : kKeys) {
        if (named == key)
            return text;
    }
    return {};
}

// The key of a field, compared where it lies in the reply; one written with escapes is
// unescaped first.
std::string_view keyOf(od::field& field)
{
    const char* text = field.key().raw();
    for (size_t at = 0;; ++at) {
        if (text[at] == '"')
            return std::string_view(text, at);
        if (text[at] == '\\')
            break;
    }
    std::string_view unescaped;
    take(field.unescaped_key(), unescaped);
    return unescaped;
}

// One QString per distinct MIME type of a listing: a folder holds few types, so the entries
// share them instead of each holding its own copy.
class MimeTypes {
public:
    QString intern(std::string_view text)
    {
        if (m_hasLast && text == m_lastText)
            return m_last;
        std::string key(text);
        auto it = m_types.find(key);
        if (it == m_types.end())
            it = m_types.emplace(std::move(key), qtext(text)).first;
        m_lastText = it->first;
        m_last = it->second;
        m_hasLast = true;
        return m_last;
    }

private:
    std::unordered_map<std::string, QString> m_types;
    std::string m_lastText;
    QString m_last;
    bool m_hasLast = false;
};

FileItem entryFrom(od::value& entryValue, MimeTypes& mimeTypes)
{
    if (typeOf(entryValue) != od::json_type::object)
        throw JsonTypeError(QStringLiteral("listing entry is not an object"));
    od::object entry;
    take(entryValue.get_object(), entry);
    FileItem item;
    unsigned seen = 0;
    for (auto fieldResult : entry) {
        od::field field;
        take(std::move(fieldResult), field);
        const Key key = keyNamed(keyOf(field));
        const std::string_view name = keyText(key);
        od::value value = field.value();
        switch (key) {
        case kIsDir: item.isDir = boolOf(name, value); break;
        case kMimeType: item.mimeType = mimeTypes.intern(textOf(name, value)); break;
        case kModTime: {
            const std::string_view text = textOf(name, value);
            item.modTime = ModTime::fromUtf8(text.data(), qsizetype(text.size()));
            break;
        }
        case kName: item.name = qtext(textOf(name, value)); break;
        case kPath: item.path = qtext(textOf(name, value)); break;
        case kSize: item.size = integerOf(name, value); break;
        case kID: item.id = optionalTextOf(name, value); break;
        case kRemote: item.remote = optionalTextOf(name, value); break;
        case kDisplayName: item.displayName = optionalTextOf(name, value); break;
        case kDirty: item.dirty = typeOf(value) == od::json_type::null ? false : boolOf(name, value); break;
        case kHashes: {
            if (typeOf(value) == od::json_type::null) {
                item.hashes.reset();
                break;
            }
            if (typeOf(value) != od::json_type::object)
                fail(name, "Map");
            od::object hashes;
            take(value.get_object(), hashes);
            QMap<QString, QString> map;
            for (auto hashResult : hashes) {
                od::field hash;
                take(std::move(hashResult), hash);
                const std::string_view type = keyOf(hash);
                od::value digest = hash.value();
                map.insert(qtext(type), qtext(textOf(type, digest)));
            }
            item.hashes = std::move(map);
            break;
        }
        case kUnknown:
        case kAllRequired: break;
        }
        seen |= key;
    }
    if ((seen & kAllRequired) != kAllRequired) {
        for (const Key required : {kIsDir, kMimeType, kModTime, kName, kPath, kSize}) {
            if (!(seen & required))
                throw JsonTypeError(QStringLiteral("listing entry: required key \"%1\" is missing")
                                        .arg(qtext(keyText(required))));
        }
    }
    return item;
}

} // namespace

QList<FileItem> FileItem::parseListReply(QByteArray reply)
{
    // The reply is read where it lies, without a document tree beside it. The parser reads a
    // little past the end: the room is made in place, not by a padded copy.
    const size_t length = size_t(reply.size());
    reply.reserve(reply.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    // A parser of its own: its index of the reply's structure is freed with it instead of
    // staying with the thread.
    od::parser parser;
    od::document document;
    take(parser.iterate(reply.constData(), length, size_t(reply.capacity())), document);
    od::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS)
        throw JsonTypeError(QStringLiteral("listing reply is not an object"));
    QList<FileItem> items;
    bool listed = false;
    for (auto fieldResult : root) {
        od::field field;
        take(std::move(fieldResult), field);
        if (listed || keyOf(field) != "list")
            continue;  // other keys are passed over
        listed = true;
        od::value listValue = field.value();
        if (typeOf(listValue) != od::json_type::array)
            throw JsonTypeError(QStringLiteral("listing reply's \"list\" is not a list"));
        od::array list;
        take(listValue.get_array(), list);
        size_t count = 0;
        take(list.count_elements(), count);
        items.reserve(qsizetype(count));
        MimeTypes mimeTypes;
        for (auto element : list) {
            od::value entryValue;
            take(std::move(element), entryValue);
            items.append(entryFrom(entryValue, mimeTypes));
        }
    }
    if (!listed)
        throw JsonTypeError(QStringLiteral("listing reply has no \"list\""));
    // Past the end of the reply there is no place left: anything else follows the object.
    const char* after = nullptr;
    if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS)
        throw JsonTypeError(QStringLiteral("listing reply is not JSON: text after the reply"));
    return items;
}
