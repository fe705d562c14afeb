// Single listing entries read through Qt's JSON: the "item" of an operations/stat reply and
// each element of a "list".
#include "fuzzinput.h"

#include "rclone/fileitem.h"

namespace {
void parseEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return;
    try {
        const FileItem item = FileItem::fromJson(value.toObject());
        fuzzinput::check(!item.name.isNull() && !item.path().isNull(), "a parsed entry has its name and path");
    } catch (const JsonTypeError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    parseEntry(reply->value(QStringLiteral("item")));
    const QJsonArray list = reply->value(QStringLiteral("list")).toArray();
    for (const QJsonValue& entry : list)
        parseEntry(entry);
    return 0;
}
