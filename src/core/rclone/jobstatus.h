#pragma once

#include "util/orderedjson.h"
#include "util/parseresult.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The status of one rclone job (reply of job/status). Immutable; "id" is required. A job that
// has finished without "success" true is a failed job.
class JobStatus {
public:
    struct Fields {
        qint64 id = 0;
        std::optional<QString> startTime{};
        std::optional<QString> endTime{};
        std::optional<bool> finished{};
        std::optional<bool> success{};
        std::optional<QString> error{};
        std::optional<QString> group{};
        std::optional<QJsonObject> output{};
        bool operator==(const Fields&) const = default;
    };

    JobStatus() = default;
    explicit JobStatus(Fields fields) : m(std::move(fields)) {}

    static ParseResult<JobStatus> fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
    QString toString() const;

    qint64 id() const { return m.id; }
    const std::optional<QString>& startTime() const { return m.startTime; }
    const std::optional<QString>& endTime() const { return m.endTime; }
    const std::optional<bool>& finished() const { return m.finished; }
    const std::optional<bool>& success() const { return m.success; }
    const std::optional<QString>& error() const { return m.error; }
    const std::optional<QString>& group() const { return m.group; }
    // The job's output object; a copy, so the record's own stays unchanged.
    std::optional<QJsonObject> output() const { return m.output; }

    // Finished, and not reported as a success: a failed job everywhere.
    bool finishedUnsuccessfully() const { return m.finished.value_or(false) && !m.success.value_or(false); }

    bool operator==(const JobStatus&) const = default;

private:
    Fields m;
};

size_t qHash(const JobStatus& status, size_t seed = 0);
