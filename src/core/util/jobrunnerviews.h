#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The completion notification of a finished job, in the parts the desktop shows.
struct SyncCompletedNotice {
    QString title;
    QString body;
    QString statusLine;
    QString filesLine;
    QString bytesLine;
    QString executionLine;
    // The job group's id ("job/<rclone job id>"), handed back by the details action.
    QString payload;

    bool operator==(const SyncCompletedNotice&) const = default;
};

// What the job runner shows in the views. Core never opens a window: the ui registers its
// implementation once at start-up (registerJobRunnerViews); until then nothing is shown.
class JobRunnerViews {
public:
    virtual ~JobRunnerViews() = default;
    // Posts the desktop notification of a finished job.
    virtual void showSyncCompleted(const SyncCompletedNotice& notice) = 0;
    // Closes the topmost dialog over `context` and shows `message` in a snack bar for 3 s.
    virtual void closeDialogAndShowSnackBar(QPointer<QObject> context, const QString& message) = 0;
};

// The registered implementation, or nullptr. Not owned.
JobRunnerViews* jobRunnerViews();
void registerJobRunnerViews(JobRunnerViews* views);
