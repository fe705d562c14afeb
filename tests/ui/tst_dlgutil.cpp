// The shared dialog functions on the offscreen platform.
#include "temppreferences.h"
#include "dialogs.h"

#include "jobs/corestatsnotifier.h"
#include "kit/dlgutil.h"
#include "rclone/apicalllog.h"
#include "rclone/apicalllognotifier.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "util/detachedtask.h"
#include "testmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {
// Collects the text of each label at any depth below the dialog, so a test can look for a wording
// without knowing which label holds it. Empty labels are left out. The text is the one that was
// set, so markup would appear here as typed, not as rendered.
QStringList labelTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Turns the end of a task into something a test can poll: the optional stays empty while the task
// is pending and then holds its result code. Both parameters are taken by value because the
// coroutine keeps them in its own frame while suspended; a reference could outlive what the caller
// passed.
QCoro::Task<void> recordResult(QCoro::Task<int> task, std::shared_ptr<std::optional<int>> result)
{
    *result = co_await std::move(task);
}

// Brings the process-wide list of open dialogs back to empty. Tests compare its size with exact
// numbers, so a dialog left over from one test would upset the next.
void closeAll()
{
    rejectOpenDialogs();
    hideLoadingDialog();
    QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
    // A closed dialog's waiter goes on at the next turn of the event loop: let it end.
    QTest::qWait(1);
}

// A context with its services wired to the ui, as main() builds it (the stored job groups
// and the session bus left out).
std::unique_ptr<AppContext> wiredContext()
{
    auto context =
        std::make_unique<AppContext>(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    // The tests that emit networkErrorRaised and jobErrorMessage rely on this step: it is what
    // makes a dialog open in answer to those signals.
    compositionroot::wireServices(*context);
    return context;
}
} // namespace

// The tests share one main window, shown once before the first of them. Each opens its dialogs
// through the free functions, picks up the newest with topDialog() and finds the widgets inside by
// object name, so renaming an object in the dialog code breaks the lookups here. Closing is often
// complete only after the event loop has run, hence the QTRY_ checks after a dialog is dismissed.
class TestDlgUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Large enough that the point (2, 2), which some tests click to hit the window outside a
        // dialog, stays clear of the dialog.
        m_window.resize(1200, 800);
        m_window.show();
        // A failure here makes Qt Test skip all the test functions, since they need the window on
        // the screen as parent and click target.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    // Qt Test calls this after each test function and each data row, also after a failed check has
    // returned early, so a failing test does not leave its dialog to the next.
    void cleanup() { closeAll(); }

    void messageDialogShowsTitleMessageAndOk()
    {
        showMessageDialog(QStringLiteral("Title"), QStringLiteral("<b>not bold</b>"));
        QDialog* dialog = topDialog();
        QVERIFY(dialog);
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Title")));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"), Qt::FindChildrenRecursively);
        QVERIFY(message);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->textFormat(), Qt::PlainText);
        auto* ok = dialog->findChild<QWidget*>(QStringLiteral("okButton"));
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
    }

    // The number in "how" picks the way out: 0 and 1 press the choice button, 2 the close icon, 3
    // Escape. Only 0 hands over a value, so it alone is expected to give true.
    void choiceDialogResults_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("button closes with true") << 0 << true;
        QTest::newRow("button closes without a value") << 1 << false;
        QTest::newRow("close icon") << 2 << false;
        QTest::newRow("escape") << 3 << false;
    }
    void choiceDialogResults()
    {
        QFETCH(int, how);
        int pressed = 0;
        // The dialog is already open when this call returns, before anything waits for the task;
        // that is why it can be looked up and clicked first and the result collected afterwards.
        auto task = showChoiceDialog(QStringLiteral("Delete"), QStringLiteral("Sure?"),
                                     {ButtonAction{QStringLiteral("Yes"),
                                                   [&, how] {
                                                       ++pressed;
                                                       // Rows 0 and 1 click the same button and differ only
                                                       // here: with no value passed, the task must give
                                                       // false.
                                                       if (how == 0)
                                                           closeTopDialog(true);
                                                       else
                                                           closeTopDialog();
                                                   }}},
                                     true);
        QDialog* dialog = topDialog();
        QVERIFY(dialog);
        if (how <= 1)
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("choiceButton")), Qt::LeftButton);
        else if (how == 2)
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("dialogCloseButton")), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // Runs the event loop until the task ends, then compares its result with the row's
        // "expected" column.
        QTEST(QCoro::waitFor(std::move(task)), "expected");
        QCOMPARE(pressed, how <= 1 ? 1 : 0);
    }

    // The awaiter goes on once the dialog finishes or is destroyed unfinished (as rejected),
    // always later from the event loop, never inside the signal or the destructor.
    void untilFinishedResumesOnFinishOrDestruction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("accepted") << "accept" << int(QDialog::Accepted);
        QTest::newRow("rejected") << "reject" << int(QDialog::Rejected);
        // 7 is neither Rejected (0) nor Accepted (1), so this row shows that the code reaches the
        // waiter unchanged.
        QTest::newRow("own result code") << "done" << 7;
        QTest::newRow("deleted unfinished") << "delete" << int(QDialog::Rejected);
        QTest::newRow("deleted later, unfinished") << "deleteLater" << int(QDialog::Rejected);
        // Both events happen before the waiter goes on; the result given first must win over the
        // rejection that destruction alone would mean.
        QTest::newRow("accepted, then deleted") << "acceptDelete" << int(QDialog::Accepted);
        QTest::newRow("gone before the wait") << "gone" << int(QDialog::Rejected);
    }
    void untilFinishedResumesOnFinishOrDestruction()
    {
        QFETCH(QString, how);
        // The guarded pointer turns null once the dialog is destroyed. In the "gone" row the wait
        // therefore starts on null, and the delete at the end does nothing where the dialog has
        // already gone.
        QPointer<QDialog> dialog = new QDialog(&m_window);
        dialog->open();
        if (how == QLatin1String("gone"))
            delete dialog;
        // Shared with the detached coroutine, which may still write to it after a failed check has
        // ended this function.
        auto result = std::make_shared<std::optional<int>>();
        // The wait must begin before the dialog is finished or deleted below, otherwise the rows
        // would not test a waiter that is already suspended.
        runDetached(recordResult(dlgutil::untilFinished(dialog), result), QStringLiteral("Awaiting a dialog"));
        if (how == QLatin1String("accept") || how == QLatin1String("acceptDelete"))
            dialog->accept();
        else if (how == QLatin1String("reject"))
            dialog->reject();
        else if (how == QLatin1String("done"))
            dialog->done(7);
        if (how == QLatin1String("delete") || how == QLatin1String("acceptDelete"))
            delete dialog;
        else if (how == QLatin1String("deleteLater"))
            dialog->deleteLater();
        // The event loop has not run since the dialog was finished or deleted, so a value here
        // would mean that the waiter went on inside the signal or the destructor. The "gone" row
        // is exempt because it has nothing to wait for.
        if (how != QLatin1String("gone"))
            QVERIFY(!result->has_value());
        QTRY_VERIFY(result->has_value());
        QTEST(**result, "expected");
        delete dialog;
    }

    void alertRunsItsCallbackOnlyFromTheButton()
    {
        int called = 0;
        showAlertDialog(QStringLiteral("Got it"), QStringLiteral("msg"), &m_window, QStringLiteral("Alert"),
                        [&] { ++called; });
        QDialog* dialog = topDialog();
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, QPoint(2, 2));  // outside the dialog
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
        QCOMPARE(called, 0);

        showAlertDialog(QStringLiteral("Got it"), QStringLiteral("msg"), &m_window, QStringLiteral("Alert"),
                        [&] { ++called; });
        dialog = topDialog();
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("alertButton"));
        QCOMPARE(button->text(), QStringLiteral("Got it"));
        QTest::mouseClick(button, Qt::LeftButton);
        // Compared without waiting: the callback has run by the time the click returns.
        QCOMPARE(called, 1);
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
    }

    void hideLoadingClosesOnlyTheBusyDialog()
    {
        showMessageDialog(QStringLiteral("Kept"), QStringLiteral("stays open"));
        showLoadingDialog();
        QCOMPARE(dlgutil::openDialogs().size(), 2);
        QTest::keyClick(topDialog(), Qt::Key_Escape);  // the busy dialog ignores Escape
        QCOMPARE(dlgutil::openDialogs().size(), 2);
        hideLoadingDialog();
        QTRY_COMPARE(dlgutil::openDialogs().size(), 1);
        QVERIFY(labelTexts(topDialog()).contains(QStringLiteral("Kept")));
        hideLoadingDialog();  // nothing left to hide: the message stays
        QCOMPARE(dlgutil::openDialogs().size(), 1);
    }

    void networkErrorOnceAtATimeAndDontShowAgain()
    {
        // Declared before the context so that it is destroyed after it: the temporary preferences
        // stay in place for as long as the settings exist.
        TempPreferences prefs;
        std::unique_ptr<AppContext> context = wiredContext();
        SettingsController& settings = context->core().settings();
        settings.updateShowNetworkErrorDialog(true);

        showNetworkErrorDialog(settings, &m_window, QStringLiteral("first"));
        showNetworkErrorDialog(settings, &m_window, QStringLiteral("second"));  // dropped while one is open
        QCOMPARE(dlgutil::openDialogs().size(), 1);
        QVERIFY(dlgutil::isNetworkErrorDialogOpen());
        QDialog* dialog = topDialog();
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Network Error")));
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("first")));
        auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("dontShowAgain"));
        QCOMPARE(check->text(), QStringLiteral("Don't show this message again"));

        // Closed by a click outside with the box ticked: the setting stays on.
        check->setChecked(true);
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(!dlgutil::isNetworkErrorDialogOpen());
        QVERIFY(settings.state().showNetworkErrorDialog);

        // The core's call log reaches the same dialog with the worded message.
        Q_EMIT context->core().callLog().networkErrorRaised(
            APICallLog{QDateTime::currentDateTime(), QStringLiteral("ERROR"), QStringLiteral("Copy"),
                       OperationStatus::failed, QStringLiteral("boom")});
        dialog = topDialog();
        QVERIFY(dialog);
        // The wording is put together from the log entry emitted above: "ERROR" and "Copy" fill
        // the first sentence together with the status, and "boom" follows as the details.
        QVERIFY(labelTexts(dialog).contains(
            QStringLiteral("API Call: ERROR for Copy with status OperationStatus.failed.\n\nDetails: boom")));
        // The same tick as before, now confirmed with the OK button, which is what makes the
        // setting change.
        dialog->findChild<QCheckBox*>(QStringLiteral("dontShowAgain"))->setChecked(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        QTRY_VERIFY(!dlgutil::isNetworkErrorDialogOpen());
        QVERIFY(!settings.state().showNetworkErrorDialog);

        showNetworkErrorDialog(settings, &m_window, QStringLiteral("suppressed"));
        QVERIFY(dlgutil::openDialogs().isEmpty());
        settings.updateShowNetworkErrorDialog(true);
    }

    // The job monitor's message for a job's first error: the same dialog under its own title,
    // one at a time, and nothing while the setting is off.
    void jobErrorMessageUsesTheNetworkErrorDialog()
    {
        TempPreferences prefs;
        std::unique_ptr<AppContext> context = wiredContext();
        SettingsController& settings = context->core().settings();
        settings.updateShowNetworkErrorDialog(true);
        CoreStatsNotifier& stats = context->core().coreStats();

        Q_EMIT stats.jobErrorMessage(QStringLiteral("Job 7 was canceled by user"), QStringLiteral("Job Canceled"));
        // Arrives while the first message is still open and is dropped, so the title and text
        // checked below are those of job 7.
        Q_EMIT stats.jobErrorMessage(QStringLiteral("Job 8 encountered error(s)."), QStringLiteral("Network Error"));
        QCOMPARE(dlgutil::openDialogs().size(), 1);
        QDialog* dialog = topDialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("networkErrorDialog"));
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Job Canceled")));
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Job 7 was canceled by user")));
        // The signal carries no window, so the parent is chosen by whoever handles it.
        QCOMPARE(dialog->parentWidget(), &m_window);

        dialog->findChild<QCheckBox*>(QStringLiteral("dontShowAgain"))->setChecked(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        // The dialog has to be gone before the next signal; otherwise the one-at-a-time rule, not
        // the setting, could be what keeps job 9 from showing.
        QTRY_VERIFY(!dlgutil::isNetworkErrorDialogOpen());
        QVERIFY(!settings.state().showNetworkErrorDialog);
        Q_EMIT stats.jobErrorMessage(QStringLiteral("Job 9 encountered error(s)."), QStringLiteral("Network Error"));
        QVERIFY(dlgutil::openDialogs().isEmpty());
        settings.updateShowNetworkErrorDialog(true);
    }

    void tooManyOpenFilesShownOnce()
    {
        auto none = showTooManyOpenFilesDialog(nullptr);  // nowhere to show it
        QCoro::waitFor(std::move(none));
        QVERIFY(dlgutil::openDialogs().isEmpty());
        auto first = showTooManyOpenFilesDialog(&m_window);
        auto second = showTooManyOpenFilesDialog(&m_window);
        QCOMPARE(dlgutil::openDialogs().size(), 1);
        QVERIFY(labelTexts(topDialog()).contains(QStringLiteral("Too many open files")));
        QCOMPARE(topDialog()->parentWidget(), &m_window);
        // Has to end while the first dialog is still open; if the second call waited for that
        // dialog, this would block, as the click that closes it comes later.
        QCoro::waitFor(std::move(second));  // returned at once
        // Must come before the wait for the first task, which stays pending until its dialog is
        // closed.
        topDialog()->findChild<QPushButton*>()->click();
        QCoro::waitFor(std::move(first));
        QVERIFY(!dlgutil::isTooManyOpenFilesDialogOpen());
    }

    void featureComingSoon()
    {
        showFeatureComingSoonDialog(&m_window);
        QDialog* dialog = topDialog();
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Feature Coming Soon")));
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("This feature is coming soon. Please stay tuned!")));
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("choiceButton")), Qt::LeftButton);
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
    }

private:
    // Parent of most dialogs opened here and the target of the clicks outside them. It lives as
    // long as the test object, so what a test changes on it carries over to the next.
    QMainWindow m_window;
};

NIMBARA_TEST_MAIN(TestDlgUtil)
#include "tst_dlgutil.moc"
