/*
 * Passes a finished sync on to the desktop notifications, and ends a job dialog by closing it and
 * showing the message on a window that remains.
 */
#include "desktopjobrunnerviews.h"

#include "l10n/applocalizations.h"
#include "platform/desktopnotifications.h"
#include "util/dlgutil.h"
#include "util/snackbar.h"

#include <QApplication>
#include <QDialog>

DesktopJobRunnerViews::DesktopJobRunnerViews(DesktopNotifications* notifications) : m_notifications(notifications) {}

void DesktopJobRunnerViews::showSyncCompleted(const SyncCompletedNotice& notice)
{
    // The QPointer turns null once the notifications object is deleted, and the notice is then
    // dropped.
    if (!m_notifications)
        return;
    // Posted without waiting; a failure to post is only logged.
    m_notifications->showNotificationSyncCompleted(notice.title, notice.body, notice.statusLine, notice.filesLine,
                                                   notice.bytesLine, notice.executionLine, notice.payload,
                                                   AppLocalizations::of().seeDetails());
}

void DesktopJobRunnerViews::closeDialogAndShowSnackBar(QPointer<QObject> context, const QString& message)
{
    auto* view = qobject_cast<QWidget*>(context.data());
    // The topmost dialog: the modal one in front, else the dialog that holds the view.
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog && view && qobject_cast<QDialog*>(view->window()))
        dialog = view->window();
    QWidget* host = view ? view->window() : nullptr;
    if (dialog) {
        // The snack bar must not sit on the dialog being closed. For a view inside a dialog opened
        // from the main window, the host moves from the dialog to the main window; a dialog
        // without a parent leaves it null.
        if (host == dialog)
            host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        dialog->close();
    }
    if (!host)
        host = mainPageContext();
    SnackBar::showMessage(host, message);
}
