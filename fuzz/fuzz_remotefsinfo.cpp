// operations/fsinfo replies: the features and hashes, or JsonTypeError.
#include "fuzzinput.h"

#include "rclone/remotefsinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    try {
        RemoteFsInfo::fromJson(*reply).toString();
    } catch (const JsonTypeError&) {
    }
    return 0;
}
