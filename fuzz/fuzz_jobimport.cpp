// Job import files: decoded, their schedules switched off, and every stored document read
// back the way the scheduler reads it. An imported job is never scheduled, and the jobs of a
// file written again read back the same.
#include "fuzzinput.h"

#include "jobs/jobconfig.h"
#include "jobs/jobexport.h"
#include "jobs/taskschedule.h"
#include "util/storedjson.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QDateTime now(QDate(2025, 3, 4), QTime(10, 20, 30), Qt::UTC);
    QString error;
    const auto jobs = jobexport::decode(fuzzinput::bytes(data, size), now, &error);
    if (!jobs) {
        fuzzinput::check(!error.isEmpty(), "a refused file has a reason");
        return 0;
    }
    const auto again = jobexport::decode(jobexport::encode(*jobs), now);
    fuzzinput::check(again && *again == *jobs, "the decoded jobs written again read back the same");

    QString why;
    const auto imported = jobexport::unscheduled(*jobs, &why);
    if (!imported) {
        fuzzinput::check(!why.isEmpty(), "a refused document has a reason");
        return 0;
    }
    fuzzinput::check(imported->size() == jobs->size(), "every job is kept");
    for (const ExportedJob& job : *imported) {
        const QString document = job.configJson.value_or(QString());
        if (document.isEmpty())
            continue;
        fuzzinput::check(storedjson::parseObject(document.toUtf8()).has_value(), "a stored document reads");
        const auto schedule = TaskSchedule::fromConfigJson(document);
        fuzzinput::check(!schedule || !schedule->enableScheduling, "an imported job is never scheduled");
        fuzzinput::check(!JobConfig::fromJson(document).enableScheduling, "the dialog reads it off as well");
    }
    return 0;
}
