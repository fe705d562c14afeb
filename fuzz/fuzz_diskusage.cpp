// core/du replies: the folder's usage, or JsonTypeError.
#include "fuzzinput.h"

#include "rclone/diskusage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    // Only JsonTypeError counts as a proper refusal; any other exception escapes and ends the run.
    try {
        const DiskUsage usage = DiskUsage::fromJson(*reply);
        fuzzinput::check(DiskUsage::fromJson(usage.toJson()) == usage, "a usage reads back as written");
        // Results are dropped; the calls just have to cope with any parsed usage.
        usage.toString();
        qHash(usage);
    } catch (const JsonTypeError&) {
    }
    return 0;
}
