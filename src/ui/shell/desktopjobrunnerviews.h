#pragma once

#include "jobs/synccompletednotice.h"
#include "rclone/viewhandle.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class DesktopNotifications;

// The job runner's notices on the desktop: the completion notification through the
// desktop notifications, and the snack bar after the job manager's Run action. The
// composition root connects the runner's signals to it.
class DesktopJobRunnerViews : public QObject {
    Q_OBJECT
public:
    explicit DesktopJobRunnerViews(DesktopNotifications* notifications, QObject* parent = nullptr);

    // Where the snack bar goes when the requesting view is gone (the main page).
    void setFallbackHost(QWidget* host) { m_fallbackHost = host; }

    void showSyncCompleted(const SyncCompletedNotice& notice);
    // Closes the topmost dialog over the view of `context` and shows `message` for 3 s.
    void closeDialogAndShowSnackBar(const ViewHandle& context, const QString& message);

private:
    QPointer<DesktopNotifications> m_notifications;
    QPointer<QWidget> m_fallbackHost;
};
