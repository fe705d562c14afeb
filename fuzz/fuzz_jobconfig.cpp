// Job configuration documents: read, written and read again. A written document reads back
// whole and equal, and the scheduler reads its schedule exactly when the schedule rule
// accepts its five fields.
#include "fuzzinput.h"

#include "jobs/jobconfig.h"
#include "jobs/schedule.h"
#include "jobs/taskschedule.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzinput::bytes(data, size));
    QStringList unusable;
    JobConfig config = JobConfig::fromJson(text, &unusable);
    config.maxDepthLimit();

    const QString written = config.toJson();
    QStringList again;
    const JobConfig reread = JobConfig::fromJson(written, &again);
    fuzzinput::check(again.isEmpty(), "a written document reads back whole");
    // The schedule fields are written without blanks.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    for (QString* field : {&config.minutes, &config.hours, &config.daysOfWeek, &config.daysOfMonth, &config.months})
        field->remove(blanks);
    fuzzinput::check(reread == config, "a written document reads back equal");

    const auto fault = schedule::firstFieldFault(reread.minutes, reread.hours, reread.daysOfWeek, reread.daysOfMonth,
                                                 reread.months);
    const auto task = TaskSchedule::fromConfigJson(written);
    fuzzinput::check(task.has_value() == !fault, "the scheduler reads the fields the rule accepts, and only those");
    if (task) {
        fuzzinput::check(task->enableScheduling == reread.enableScheduling, "the switch reads alike");
        fuzzinput::check(schedule::parseCronText(task->cronText()).has_value(), "the cron text of a schedule parses");
    }
    return 0;
}
