#include "rclone/fileitem.h"

#include "platform/freedmemory.h"
#include "util/jsonread.h"

#include <QSharedData>

#include <simdjson.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// What the entries of one listing share.
struct FileItem::Listed : QSharedData {
    std::optional<QString> remote;
    std::shared_ptr<FileItem> parent;
    std::shared_ptr<RemoteItem> remoteItem;
    // The listed folder's path: the paths of its entries are put together from it.
    QString folderPath;
};

// What few entries have.
struct FileItem::Rare : QSharedData {
    std::optional<QString> id;
    std::optional<QMap<QString, QString>> hashes;
    std::optional<QString> displayName;
};

FileItem::FileItem() = default;
FileItem::FileItem(const FileItem& other) = default;
FileItem::FileItem(FileItem&& other) noexcept = default;
FileItem& FileItem::operator=(const FileItem& other) = default;
FileItem& FileItem::operator=(FileItem&& other) noexcept = default;
FileItem::~FileItem() = default;

FileItem::Listed* FileItem::listed()
{
    if (!m_listed)
        m_listed = new Listed;
    return m_listed.data();
}

FileItem::Rare* FileItem::rare()
{
    if (!m_rare)
        m_rare = new Rare;
    return m_rare.data();
}

std::optional<QString> FileItem::id() const
{
    if (m_rare && m_rare->id)
        return m_rare->id;
    if (m_flags & kIdIsPath)
        return path();
    return std::nullopt;
}

void FileItem::setId(std::optional<QString> id)
{
    m_flags &= quint8(~kIdIsPath);
    if (id || m_rare)
        rare()->id = std::move(id);
}

QString FileItem::path() const
{
    if (!(m_flags & kPathBelowFolder) || !m_listed)  // (a record moved from has no folder)
        return m_path;
    return m_listed->folderPath + u'/' + m_path;
}

void FileItem::setPath(QString path)
{
    // An id that was the path stays the path it was.
    if (m_flags & kIdIsPath)
        setId(this->path());
    m_path = std::move(path);
    m_flags &= quint8(~kPathBelowFolder);
}

std::optional<QString> FileItem::remote() const
{
    return m_listed ? m_listed->remote : std::nullopt;
}

void FileItem::setRemote(std::optional<QString> remote)
{
    if (remote || m_listed)
        listed()->remote = std::move(remote);
}

std::shared_ptr<FileItem> FileItem::parent() const
{
    return m_listed ? m_listed->parent : nullptr;
}

void FileItem::setParent(std::shared_ptr<FileItem> parent)
{
    if (parent || m_listed)
        listed()->parent = std::move(parent);
}

std::shared_ptr<RemoteItem> FileItem::remoteItem() const
{
    return m_listed ? m_listed->remoteItem : nullptr;
}

void FileItem::setRemoteItem(std::shared_ptr<RemoteItem> remoteItem)
{
    if (remoteItem || m_listed)
        listed()->remoteItem = std::move(remoteItem);
}

std::optional<QMap<QString, QString>> FileItem::hashes() const
{
    return m_rare ? m_rare->hashes : std::nullopt;
}

void FileItem::setHashes(std::optional<QMap<QString, QString>> hashes)
{
    if (hashes || m_rare)
        rare()->hashes = std::move(hashes);
}

std::optional<QString> FileItem::displayName() const
{
    return m_rare ? m_rare->displayName : std::nullopt;
}

void FileItem::setDisplayName(std::optional<QString> displayName)
{
    if (displayName || m_rare)
        rare()->displayName = std::move(displayName);
}

FileItem FileItem::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    FileItem item;
    item.setId(optionalText(json, QStringLiteral("ID")));
    item.isDir = requiredBool(json, QStringLiteral("IsDir"));
    item.mimeType = requiredText(json, QStringLiteral("MimeType"));
    item.modTime = requiredText(json, QStringLiteral("ModTime"));
    item.name = requiredText(json, QStringLiteral("Name"));
    item.setPath(requiredText(json, QStringLiteral("Path")));
    item.size = requiredInteger(json, QStringLiteral("Size"));
    if (const auto hashes = optionalObject(json, QStringLiteral("Hashes"))) {
        QMap<QString, QString> map;
        for (auto it = hashes->begin(); it != hashes->end(); ++it)
            map.insert(it.key(), toText(QStringLiteral("Hashes.") + it.key(), it.value()));
        item.setHashes(std::move(map));
    }
    item.setRemote(optionalText(json, QStringLiteral("Remote")));
    item.dirty = optionalBool(json, QStringLiteral("Dirty")).value_or(false);
    item.setDisplayName(optionalText(json, QStringLiteral("DisplayName")));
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

// How often the pages of the reply that were read are handed back: every this many entries
// (about a megabyte of a reply).
constexpr qsizetype kEntriesPerRelease = 8192;

// An entry as read: the record with what it holds as it is, and the texts its name and path
// are made from (valid until the parse ends).
struct Entry {
    FileItem item;
    std::string_view name;
    std::string_view path;
};

// `keepRemote`: the entry keeps the "Remote" it gives (else it is only checked, the listing
// gives every entry its folder's).
void readEntry(od::value& entryValue, MimeTypes& mimeTypes, bool keepRemote, Entry& entry)
{
    if (typeOf(entryValue) != od::json_type::object)
        throw JsonTypeError(QStringLiteral("listing entry is not an object"));
    od::object object;
    take(entryValue.get_object(), object);
    FileItem& item = entry.item;
    unsigned seen = 0;
    for (auto fieldResult : object) {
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
        case kName: entry.name = textOf(name, value); break;
        case kPath: entry.path = textOf(name, value); break;
        case kSize: item.size = integerOf(name, value); break;
        case kID: item.setId(optionalTextOf(name, value)); break;
        case kRemote: {
            std::optional<QString> remote = optionalTextOf(name, value);
            if (keepRemote)
                item.setRemote(std::move(remote));
            break;
        }
        case kDisplayName: item.setDisplayName(optionalTextOf(name, value)); break;
        case kDirty: item.dirty = typeOf(value) == od::json_type::null ? false : boolOf(name, value); break;
        case kHashes: {
            if (typeOf(value) == od::json_type::null) {
                item.setHashes(std::nullopt);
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
            item.setHashes(std::move(map));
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
}

} // namespace

QList<FileItem> FileItem::parseListReply(QByteArray reply)
{
    return parse(std::move(reply), nullptr);
}

QList<FileItem> FileItem::parseListReply(QByteArray reply, const FileItem& folder)
{
    return parse(std::move(reply), &folder);
}

QList<FileItem> FileItem::parse(QByteArray reply, const FileItem* folder)
{
    // What the entries of a folder's listing share, made once.
    QSharedDataPointer<Listed> shared;
    QByteArray below;  // "<folder path>/": an entry's path is that and its name
    if (folder) {
        shared = new Listed;
        shared->remote = folder->remote();
        shared->parent = std::make_shared<FileItem>(*folder);
        shared->remoteItem = folder->remoteItem();
        shared->folderPath = folder->path();
        if (!shared->folderPath.isEmpty())
            below = shared->folderPath.toUtf8() + '/';
    }
    const std::string_view prefix(below.constData(), size_t(below.size()));

    // The reply is read where it lies, without a document tree beside it. The parser reads a
    // little past the end: the room is made in place, not by a padded copy (and the reply is
    // this parse's own from here on).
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
    qsizetype read = 0;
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
            // The reply behind the entry about to be read is not read again: its pages go back
            // to the system while the entries are made, so that a large reply and its entries
            // are not held whole at the same time.
            if (++read % kEntriesPerRelease == 0) {
                const char* at = nullptr;
                if (document.current_location().get(at) == simdjson::SUCCESS)
                    freedmemory::discard(reply.constData(), at);
            }
            od::value entryValue;
            take(std::move(element), entryValue);
            Entry entry;
            readEntry(entryValue, mimeTypes, folder == nullptr, entry);
            FileItem& item = entry.item;
            item.name = qtext(entry.name);
            const std::string_view path = entry.path;
            if (path.size() == prefix.size() + entry.name.size() && path.starts_with(prefix)
                && path.substr(prefix.size()) == entry.name) {
                // The name's text serves as the path's too.
                item.m_path = item.name;
                if (!prefix.empty())
                    item.m_flags |= kPathBelowFolder;
            } else {
                item.m_path = qtext(path);
            }
            if (folder) {
                if (!(item.m_rare && item.m_rare->id))
                    item.m_flags |= kIdIsPath;
                item.m_listed = shared;
            }
            items.append(std::move(item));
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
