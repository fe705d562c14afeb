// core/transferred replies: each entry a record or a message; a record's speed comes from
// its two times, which may be any text.
#include "fuzzinput.h"

#include "rclone/transferreditem.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    const QJsonArray list = reply->value(QStringLiteral("transferred")).toArray();
    for (const QJsonValue& entry : list) {
        const auto item = fuzzinput::readRecord<TransferredItem>(entry.toObject());
        if (!item)
            continue;
        const auto speed = item->getSpeed();
        fuzzinput::check(speed.ok() == speed.error().isEmpty(), "a speed or a message");
        if (speed)
            fuzzinput::check(!std::isnan(*speed), "a speed is a number");
    }
    return 0;
}
