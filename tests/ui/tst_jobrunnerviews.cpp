// The job runner's notices on the desktop: the snack bar after the Run action (with the
// dialog it came from closed), the completion notification's parts, and the runner's signals
// reaching both once the services are wired.
#include "temppreferences.h"

#include "jobs/jobrunner.h"
#include "kit/snackbar.h"
#include "kit/viewhandle.h"
#include "platform/desktopnotifications.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/desktopjobrunnerviews.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// A shown window with a dialog over it (deleted when it closes) that holds one view, as a
// job manager holds its list.
struct WindowWithDialog {
    QWidget window;
    QPointer<QDialog> dialog;
    QWidget* view = nullptr;

    bool show()
    {
        window.resize(800, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        view = new QWidget(dialog);
        (new QVBoxLayout(dialog))->addWidget(view);
        dialog->show();
        return true;
    }
};

class TestJobRunnerViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snackBarAtTheBottomForItsTime()
    {
        QWidget window;
        window.resize(800, 600);
        auto* page = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        SnackBar* first = SnackBar::showMessage(page, "first", std::chrono::milliseconds(5000));
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), &window);
        QTRY_VERIFY(first->isVisible());
        QVERIFY(first->geometry().bottom() < window.height());
        QVERIFY(first->geometry().top() > window.height() / 2);

        // A new notice takes the place of the one shown, and goes away by itself.
        QPointer<SnackBar> replaced = first;
        QPointer<SnackBar> second = SnackBar::showMessage(&window, "second", std::chrono::milliseconds(200));
        QTRY_VERIFY(!replaced);
        QCOMPARE(second->text(), QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(!second, 3000);
        QVERIFY(!SnackBar::showMessage(nullptr, "nowhere"));
    }

    void runActionClosesItsDialog()
    {
        WindowWithDialog shown;
        QVERIFY(shown.show());
        QWidget& mainWindow = shown.window;
        QWidget* list = shown.view;
        const QPointer<QDialog>& open = shown.dialog;

        DesktopJobRunnerViews views(nullptr);
        views.closeDialogAndShowSnackBar(viewHandle(list), "Job Nightly started.");
        QTRY_VERIFY(!open);
        const QList<SnackBar*> bars = mainWindow.findChildren<SnackBar*>();
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->text(), QStringLiteral("Job Nightly started."));

        // From a view without a dialog: the snack bar goes to its window; nothing else closes.
        auto* page = new QWidget(&mainWindow);
        views.setFallbackHost(page);
        views.closeDialogAndShowSnackBar(viewHandle(page), "Job Other started.");
        QVERIFY(mainWindow.isVisible());
        QTRY_COMPARE(mainWindow.findChildren<SnackBar*>().size(), 1);
        QCOMPARE(mainWindow.findChildren<SnackBar*>().first()->text(), QStringLiteral("Job Other started."));

        // The requesting view is gone: the fallback host's window shows it.
        auto* gone = new QWidget(&mainWindow);
        const ViewHandle handle = viewHandle(gone);
        delete gone;
        views.closeDialogAndShowSnackBar(handle, "Job Late started.");
        QTRY_COMPARE(mainWindow.findChildren<SnackBar*>().size(), 1);
        QCOMPARE(mainWindow.findChildren<SnackBar*>().first()->text(), QStringLiteral("Job Late started."));
    }

    // The runner only emits; the wiring turns its signals into the snack bar and the notification.
    void runnerSignalsReachTheDesktop()
    {
        TempPreferences prefs;
        AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        compositionroot::wireServices(context);
        QString payload;
        context.core().notifications().setFallback([&](const QString&, const QString&, const QString& p) {
            payload = p;
            return true;
        });

        WindowWithDialog shown;
        QVERIFY(shown.show());
        QWidget& mainWindow = shown.window;
        QWidget* list = shown.view;
        const QPointer<QDialog>& open = shown.dialog;

        Q_EMIT context.core().jobRunner().snackBarRequested(viewHandle(list), QStringLiteral("Job Nightly started."));
        QTRY_VERIFY(!open);
        QTRY_COMPARE(mainWindow.findChildren<SnackBar*>().size(), 1);
        QCOMPARE(mainWindow.findChildren<SnackBar*>().first()->text(), QStringLiteral("Job Nightly started."));

        SyncCompletedNotice notice;
        notice.title = QStringLiteral("Nightly");
        notice.payload = QStringLiteral("job/3");
        Q_EMIT context.core().jobRunner().syncCompleted(notice);
        QTRY_COMPARE(payload, QStringLiteral("job/3"));
    }

    void completionNotificationParts()
    {
        // Without a notification service the fallback (the tray's message) shows it.
        DesktopNotifications notifications(QDBusConnection(QStringLiteral("no-bus")));
        QString title, text, payload;
        notifications.setFallback([&](const QString& t, const QString& x, const QString& p) {
            title = t;
            text = x;
            payload = p;
            return true;
        });
        DesktopJobRunnerViews views(&notifications);
        SyncCompletedNotice notice;
        notice.title = "Nightly";
        notice.body = "Completed sync from left:src to right:dst\n";
        notice.statusLine = "Status: Success";
        notice.filesLine = "Files: 2 / 2";
        notice.bytesLine = "Bytes: 4000";
        notice.executionLine = "Execution Type Manual";
        notice.payload = "job/12";
        views.showSyncCompleted(notice);
        QTRY_COMPARE(payload, QStringLiteral("job/12"));
        QCOMPARE(title, QStringLiteral("Nightly"));
        QCOMPARE(text, QStringLiteral("Completed sync from left:src to right:dst\nStatus: Success\nFiles: 2 / 2\n"
                                      "Bytes: 4000\nExecution Type Manual"));
        QCOMPARE(notifications.nextIdentifier(), 1);
    }
};

NIMBARA_TEST_MAIN(TestJobRunnerViews)
#include "tst_jobrunnerviews.moc"
