// operations/about replies: the quota, or JsonTypeError.
#include "fuzzinput.h"

#include "rclone/remoteabout.h"

// Discards the parsed result, since the run only looks for a crash or an exception other than
// JsonTypeError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    try {
        RemoteAbout::fromJson(*reply);
    } catch (const JsonTypeError&) {
    }
    return 0;
}
