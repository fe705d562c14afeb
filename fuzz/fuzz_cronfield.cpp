// Schedule field texts and cron texts: the rule, the typing rule, the calculations and the
// scheduler's writing out of stepped ranges agree. The first byte picks the field's bounds.
#include "fuzzinput.h"

#include "jobs/customrangeformatter.h"
#include "jobs/schedule.h"

namespace {

// Passes an empty list, so a caller that needs at least one value has to check that itself.
// Comparing each value with the one before it rules out duplicates as well as disorder: 1, 3, 3
// fails at the second 3.
void checkValues(const QList<int>& values, int min, int max)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        fuzzinput::check(values[i] >= min && values[i] <= max, "a value lies within its bounds");
        fuzzinput::check(i == 0 || values[i - 1] < values[i], "values are sorted and distinct");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The remainder keeps the index within 0 to 4 whatever the byte is; a first byte of 7 picks
    // entry 2.
    const schedule::FieldBounds bounds = schedule::kFieldBounds[data[0] % 5];
    const QString text = QString::fromUtf8(fuzzinput::bytes(data + 1, size - 1));

    QString error;
    const bool accepted = schedule::checkField(text, bounds.min, bounds.max, &error);
    fuzzinput::check(accepted == error.isEmpty(), "a refused field has a reason, an accepted one none");
    const auto values = schedule::parseField(text, bounds.min, bounds.max);
    fuzzinput::check(values.has_value() == accepted, "the calculations read what the rule accepts");
    const schedule::TypedField typed = schedule::checkTypedField(text, bounds.min, bounds.max);
    fuzzinput::check((typed == schedule::TypedField::acceptable) == accepted, "typing accepts what the rule accepts");
    // The formatter only says yes or no, so a text that is unfinished but not invalid has to count
    // as let stand.
    fuzzinput::check(CustomRangeFormatter(bounds.min, bounds.max).accepts(text) == (typed != schedule::TypedField::invalid),
                     "the formatter lets stand what typing lets stand");
    if (accepted) {
        fuzzinput::check(!values->isEmpty(), "an accepted field names a value");
        checkValues(*values, bounds.min, bounds.max);
        // Typing reaches it one character at a time.
        for (qsizetype length = 0; length < text.size(); ++length)
            fuzzinput::check(schedule::checkTypedField(text.left(length), bounds.min, bounds.max)
                                 != schedule::TypedField::invalid,
                             "every beginning of an accepted field can be typed");
        // The scheduler's writing out of a stepped range means the same.
        const QString expanded = schedule::expandRange(text);
        // Compares optionals, so a written-out text that no longer parses fails here too, since
        // values holds a list.
        fuzzinput::check(schedule::parseField(expanded, bounds.min, bounds.max) == values,
                         "a stepped range written out names the same values");
    }

    // Reads the same text as a whole cron line, whatever bounds the first byte picked; a refusal
    // is fine and its reason goes unread.
    const auto cron = schedule::parseCronText(text, &error);
    if (cron) {
        checkValues(cron->minutes, 0, 59);
        checkValues(cron->hours, 0, 23);
        checkValues(cron->daysOfMonth, 1, 31);
        checkValues(cron->months, 1, 12);
        checkValues(cron->daysOfWeek, 0, 6);
    }
    return 0;
}
