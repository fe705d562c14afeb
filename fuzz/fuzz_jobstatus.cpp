// job/status replies.
#include "fuzzinput.h"

#include "rclone/jobstatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    // Without a record there is nothing to ask; with one, the answer is dropped and only the call
    // matters.
    if (const auto status = fuzzinput::readRecord<JobStatus>(*reply))
        status->finishedUnsuccessfully();
    return 0;
}
