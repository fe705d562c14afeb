/*
 * Reads the schedule out of a job's stored document, refuses it whole at the first bad schedule
 * value, and rewrites the accepted fields so that cronText() can join them into text for
 * schedule::parseCronText.
 */
#include "jobs/taskschedule.h"

#include "jobs/jobconfig.h"
#include "jobs/schedule.h"
#include "util/applog.h"

#include <QStringList>

std::optional<TaskSchedule> TaskSchedule::fromConfigJson(const QString& configJson)
{
    if (configJson.isEmpty())
        return std::nullopt;
    QStringList unusable;
    const JobConfig config = JobConfig::fromJson(configJson, &unusable);
    // Only these keys stop the schedule; an unusable value elsewhere in the document does not.
    static const QStringList scheduleKeys{QStringLiteral("enableScheduling"), QStringLiteral("minutes"),
                                          QStringLiteral("hours"),            QStringLiteral("daysOfWeek"),
                                          QStringLiteral("daysOfMonth"),      QStringLiteral("months")};
    for (const QString& key : unusable) {
        if (scheduleKeys.contains(key)) {
            appLogWarning(QStringLiteral("Schedule not loaded: the value of \"%1\" is unusable").arg(key));
            return std::nullopt;
        }
    }
    // A field the rule refuses is never widened into "every value".
    if (const auto fault = schedule::firstFieldFault(config.minutes, config.hours, config.daysOfWeek,
                                                     config.daysOfMonth, config.months)) {
        appLogWarning(QStringLiteral("Schedule not loaded: %1").arg(fault->reason));
        return std::nullopt;
    }
    const auto field = [](const QString& text) {
        // The "*" is needed because parseCronText refuses an empty field. A stepped range such as
        // "10-30/10" becomes "10,20,30".
        return schedule::expandRange(text.isEmpty() ? QStringLiteral("*") : text);
    };
    TaskSchedule result;
    result.enableScheduling = config.enableScheduling;
    result.minutes = field(config.minutes);
    result.hours = field(config.hours);
    result.daysOfWeek = field(config.daysOfWeek);
    result.daysOfMonth = field(config.daysOfMonth);
    result.months = field(config.months);
    return result;
}

QString TaskSchedule::cronText() const
{
    // The weekday moves from third place among the members to last, the order parseCronText
    // expects.
    return QStringList{minutes, hours, daysOfMonth, months, daysOfWeek}.join(QLatin1Char(' '));
}
