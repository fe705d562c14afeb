// core/stats replies (with their "transferring" entries).
#include "fuzzinput.h"

#include "rclone/statsitem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto reply = fuzzinput::replyObject(data, size))
        fuzzinput::readRecord<StatsItem>(*reply);
    return 0;
}
