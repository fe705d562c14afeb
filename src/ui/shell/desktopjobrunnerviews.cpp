/*
 * Posts a finished sync as a desktop notification, or closes the dialog in front and shows a snack
 * bar on the window behind it. The notification service and the fallback window are held as
 * QPointer, so each reads as null once destroyed.
 */
#include "shell/desktopjobrunnerviews.h"

#include "kit/snackbar.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "platform/desktopnotifications.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QDialog>

DesktopJobRunnerViews::DesktopJobRunnerViews(DesktopNotifications* notifications, QObject* parent)
    : QObject(parent), m_notifications(notifications)
{
}

void DesktopJobRunnerViews::showSyncCompleted(const SyncCompletedNotice& notice)
{
    if (!m_notifications)
        return;
    // Posted without waiting; a failure to post is only logged.
    runDetached(m_notifications->showNotificationSyncCompleted(notice.title, notice.body, notice.statusLine,
                                                               notice.filesLine, notice.bytesLine, notice.executionLine,
                                                               notice.payload, AppLocalizations::of().seeDetails()),
                QStringLiteral("Posting the completion notification"));
}

void DesktopJobRunnerViews::closeDialogAndShowSnackBar(const ViewHandle& context, const QString& message)
{
    QWidget* view = viewOf(context);
    // The topmost dialog: the modal one in front, else the dialog that holds the view.
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog && view && qobject_cast<QDialog*>(view->window()))
        dialog = view->window();
    QWidget* host = view ? view->window() : nullptr;
    if (dialog) {
        // A view inside the closing dialog would take the snack bar away with it, so the window of
        // the dialog's parent is used instead. It is looked up before close(), while the dialog is
        // certain to exist.
        if (host == dialog)
            host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        dialog->close();
    }
    // Reached without a view, or when the closed dialog had no parent.
    if (!host)
        host = m_fallbackHost;
    SnackBar::showMessage(host, message);
}
