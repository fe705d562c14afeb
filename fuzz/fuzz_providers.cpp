// config/providers replies: each backend with its options and examples, or JsonTypeError.
#include "fuzzinput.h"

#include "remotes/provideritem.h"

// Parses each object in the reply's provider list and copies those that parse, aborting when the
// copy's option count differs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto reply = fuzzinput::replyObject(data, size);
    if (!reply)
        return 0;
    const QJsonArray list = reply->value(QStringLiteral("providers")).toArray();
    for (const QJsonValue& entry : list) {
        if (!entry.isObject())
            continue;
        // The catch sits inside the loop, so one rejected provider does not keep later ones from
        // being tried.
        try {
            const ProviderItem item = ProviderItem::fromJson(entry.toObject());
            fuzzinput::check(ProviderItem::copy(item).options->size() == item.options->size(),
                             "a copy keeps every option");
        } catch (const JsonTypeError&) {
        }
    }
    return 0;
}
