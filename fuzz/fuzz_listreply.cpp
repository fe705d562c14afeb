// operations/list replies as the folder listing reads them (the simdjson path for large
// listings): any bytes give the entries or JsonTypeError, nothing else.
#include "fuzzinput.h"

#include "rclone/fileitem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QList<FileItem> items = FileItem::parseListReply(fuzzinput::bytes(data, size));
        for (const FileItem& item : items)
            fuzzinput::check(!item.name.isNull() && !item.path().isNull(), "a listed entry has its name and path");
    } catch (const JsonTypeError&) {
    }
    return 0;
}
