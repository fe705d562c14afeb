#pragma once

#include "util/jobrunnerviews.h"

#include <QPointer>

class DesktopNotifications;

// The job runner's notices on the desktop: the completion notification through the
// desktop notifications, and the snack bar after the job manager's Run action.
class DesktopJobRunnerViews : public JobRunnerViews {
public:
    explicit DesktopJobRunnerViews(DesktopNotifications* notifications);

    void showSyncCompleted(const SyncCompletedNotice& notice) override;
    void closeDialogAndShowSnackBar(QPointer<QObject> context, const QString& message) override;

private:
    QPointer<DesktopNotifications> m_notifications;
};
