#pragma once

#include "util/orderedjson.h"

#include <QString>
#include <QStringList>

#include <optional>

// The configuration document of a saved job, stored as compact JSON text in the job row's
// `configJson`: transfer settings, limits, filters and schedule. Written with its 27 keys
// in a fixed order; read tolerantly, so a missing key takes its default and a corrupt
// document or value takes the default with a warning in the application log.
struct JobConfig {
    QString source;
    QString sourcePath;
    QString target;
    QString targetPath;
    int syncDirection = 0;
    bool createEmptyDir = true;
    int transfers = 4;
    int multiThreadStreams = 4;
    int numEqualityCheckers = 8;
    bool resyncEnabled = false;
    bool checkSumEnabled = false;
    bool forceSync = false;
    int retries = 3;
    QString maxSize;
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
    QStringList excludeRules;
    QStringList excludeRulesEnabled;
    bool enableScheduling = false;
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;

    bool operator==(const JobConfig&) const = default;

    // The document's keys in the order they are written.
    static QStringList keys();

    // Reads a document. Empty text gives the defaults silently; text that is not a JSON
    // object gives the defaults, and a value of the wrong JSON type its key's default, each
    // with a warning. `unusableKeys` receives the keys whose stored value could not be used
    // (every key for a corrupt document); a missing key is not among them.
    static JobConfig fromJson(const QString& text, QStringList* unusableKeys = nullptr);

    // The document in key order; schedule fields are written without blanks.
    OrderedJson toOrderedJson() const;
    // The compact text stored in `configJson`.
    QString toJson() const;

    // The folder depth limit for rclone's "MaxDepth" option: the whole number typed in
    // "maxDepth" while "maxDepthEnabled" is on; none otherwise (a text that is not a whole
    // number of at least 0 is logged and ignored).
    std::optional<int> maxDepthLimit() const;
};
