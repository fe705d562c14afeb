/*
 * Builds a table of ways to bring a dialog on screen, where a row pairs the steps that lead to the
 * dialog with the name it must carry and the button that confirms it. A test takes a row from
 * all() and hands it to openWith(), which notes what is shown, runs the steps and waits for a new
 * dialog that fits the row. The steps are built from small functions (fromRibbon, clicking,
 * calling) or written as lambdas. Whatever is awaited is recognised by its absence from an earlier
 * list of shown dialogs, so that list has to be taken before the step that opens it.
 */
#pragma once

// Every way the application (openedapp.h) opens a window or a box: the ribbon, the tray, the
// buttons and links of the windows those open, and the boxes a window raises.
// Each opener goes the user's way (a click, a menu entry, a key) to one window; a window the
// application gains later is covered by the opener that leads to it.
#include "openedapp.h"
#include "folderbrowser.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/comparefileoperations.h"
#include "compare/filtersettingsdialog.h"
#include "compare/syncfoldercomparedlg.h"
#include "connections/connectionmanagerdialog.h"
#include "db/history.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "info/infoviewtransferstabview.h"
#include "info/transfererrorsheet.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/jobhistorytabcontent.h"
#include "jobs/joblistdelegate.h"
#include "kit/ansiparser.h"
#include "kit/datepickerfield.h"
#include "kit/qtlocalfiledialogs.h"
#include "kit/richtextdialog.h"
#include "settings/applock.h"
#include "mounts/browsefolderselectdialog.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/synologynasdetectiondialog.h"
#include "settings/preferences.h"
#include "shell/jobgroupinfodialog.h"
#include "shell/windowhelpers.h"

#include <QDir>
#include <QFile>
#include <QTabBar>

namespace appopeners {

// Whether `dialog` is the one a test knows by `name`: its object name, else its class
// (dialogsources.h says which a dialog of the application goes by).
inline bool isThe(const QDialog* dialog, const QString& name)
{
    // Either match is enough, so a dialog that has an object name can still be found by its class.
    // "JobDialog" matches through the class name from the meta-object, which needs Q_OBJECT in
    // that class; without it Qt would report the nearest base class that has one.
    return dialog->objectName() == name || QLatin1String(dialog->metaObject()->className()) == name;
}

// One way the application opens a window or a box. `open` goes there from the root window
// (false: a step on the way failed); the window it opened is the newest shown that is `opens`
// (its object name or class), once `ready` holds for it. `confirm` names its confirming button
// ("": a window without one).
struct Opener {
    // A plain pointer that copies of the row share, so the text has to outlive them; the rows in
    // all() use string literals. It tells rows apart where `opens` can't: "Home: Sync" and "Home:
    // Copy" both expect "JobDialog".
    const char* name;
    // Compared by isThe() against new dialogs only, so a dialog of the same name that was already
    // open before the steps began doesn't count.
    QString opens;
    // True says that the steps were carried out, not that the window is up: openWith() finds that
    // out by waiting. A function may therefore return right after the last click without waiting
    // itself.
    std::function<bool(OpenedApp&)> open;
    // openWith() doesn't look at this, so a wrong name here doesn't keep the window from opening;
    // it shows only when the button is looked for.
    QString confirm;
    // Empty means that the window counts as soon as it is shown under its name. The rows fill this
    // struct by position, so one that sets a later flag writes {} here first: `{}, false, true`
    // leaves this empty and creatorPlaced false and sets busy. A new field belongs at the end, or
    // the values in existing rows would shift to other fields.
    std::function<bool(QDialog*)> ready = {};
    // Placed by its creator (a sheet at the bottom edge of its window): it keeps that place
    // rather than opening centred.
    bool creatorPlaced = false;
    // Only its own end closes it (a busy indicator, the app-lock prompt): Escape does not.
    bool busy = false;
    // Its first field keeps Enter for its own action (a pattern it adds to a list): Enter
    // there presses no button.
    bool firstFieldKeepsEnter = false;
    // A list of choices without buttons: Enter takes the choice in focus and closes it.
    bool enterChooses = false;
};

// The window or box `opener` leads to, opened in `app`; none when it did not open.
inline QDialog* openWith(OpenedApp& app, const Opener& opener)
{
    // Taken before the steps run, because a dialog that is already up when the list is made would
    // count as old and the wait would pass it over. The QPointers turn null when a dialog is
    // destroyed, so the list never holds a dangling address.
    const QList<QPointer<QDialog>> before = app.shown().shownNow();
    // A failed step ends here at once, without spending the waiting time on a window that can't
    // come.
    if (!opener.open(app))
        return nullptr;
    // Windows opened on the way are new as well: for "Job Manager: Add" both the job manager and
    // the job dialog are missing from `before`, and the name picks the second. The name is tested
    // first, so `ready` is asked only about a dialog of the right name.
    return app.waitForNewDialog(before, [&opener](QDialog* dialog) {
        return isThe(dialog, opener.opens) && (!opener.ready || opener.ready(dialog));
    });
}

// Opens `name`'s window through the ribbon, then what `then` does in it.
inline std::function<bool(OpenedApp&)> fromRibbon(int tab, const QString& name,
                                                  std::function<bool(OpenedApp&, QDialog*)> then = {})
{
    // Captures copies, since the returned function is stored in a row and runs long after the
    // arguments are gone. As the rows use it, tab 0 is Home, 1 Remote, 2 Settings and 3 Help.
    return [tab, name, then](OpenedApp& app) {
        // This list is separate from the one in openWith(): it serves to find the window in
        // between, which `then` works on, while openWith() looks for the window at the end of the
        // way.
        const QList<QPointer<QDialog>> before = app.shown().shownNow();
        if (!app.clickRibbon(tab, name))
            return false;
        // With no further step the ribbon's own window is the goal, and openWith() does the
        // waiting for it.
        if (!then)
            return true;
        // No name is asked for: the first new dialog is taken as the window that the ribbon entry
        // opened. An entry that raised another box first would hand that box to `then`.
        QDialog* window = app.waitForNewDialog(before);
        // The null check comes first, so `then` can rely on getting a window; when none appeared
        // in time, the whole opener reports failure.
        return window && then(app, window);
    };
}

// Clicks the button `name` of `window` (the window of the step before).
inline std::function<bool(OpenedApp&, QDialog*)> clicking(const QString& name)
{
    // The name is copied into the function because it is used only when the opener runs. The
    // signature fits the `then` of fromRibbon(), which passes a window that is not null.
    return [name](OpenedApp&, QDialog* window) { return OpenedApp::clickButton(window, name); };
}

// Runs `open` with the root window: a function of the application that raises the window
// (one its user reaches after a failure, a transfer or a notification, which a test does not
// wait for).
inline std::function<bool(OpenedApp&)> calling(std::function<void(OpenedApp&)> open)
{
    // The wrapped function has no result, so this reports success whatever happened in it. If it
    // raised nothing, the failure shows later, when the wait in openWith() ends without a dialog.
    return [open](OpenedApp& app) {
        open(app);
        return true;
    };
}

// Holds once a dry-run window has finished its run. The cast gives null for a dialog of another
// class, which makes the answer false, so this can also serve as the sole filter when waiting for
// a new dialog, as the "Dry run: See details" row does.
inline bool dryRunDone(QDialog* dialog)
{
    auto* dryRun = qobject_cast<JobDryRunDialog*>(dialog);
    return dryRun && !dryRun->inProgress();
}

// A file or folder of the remote `remote`.
inline FileItem fileItem(const QString& remote, const QString& path, bool isDir)
{
    // Fills only what identifies the item: size, dates and the rest keep their defaults. An empty
    // path stands for the top of the remote, as the rows for a new folder and for a drop use it.
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    // Takes the part after the last slash: "docs/a.txt" gives "a.txt", "docs" gives "docs" and an
    // empty path gives an empty name. A path ending in a slash would give an empty name too, so
    // pass folders without one.
    item.name = path.section(u'/', -1);
    item.isDir = isDir;
    return item;
}

// The explorer's first panel.
inline ExplorerView* explorer(OpenedApp& app)
{
    // Looks through the root window's children anew at each call and gives null when there is no
    // such view. The rows use the result directly, so the main page with its explorer has to be
    // built before they run.
    return app.root().findChild<ExplorerView*>();
}

// The job history of the stored job, opened from the job manager.
inline QDialog* openHistory(OpenedApp& app)
{
    // Fetched before the list below is made, so that a job manager which has only now come up is
    // already in the list and isn't mistaken for the history window.
    JobManager* manager = app.jobManager();
    if (!manager)
        return nullptr;
    const QList<QPointer<QDialog>> before = app.shown().shownNow();
    // The button is found by its rectangle within the cell, which the delegate supplies, not by
    // the name of a child widget. Row 0 has to be a stored job. The click reports nothing here; if
    // it missed, the wait below returns null.
    OpenedApp::clickCell(manager, 0, JobListModel::history, &JobListDelegate::historyButtonRect);
    return app.waitForNewDialog(before, [](QDialog* dialog) { return isThe(dialog, QStringLiteral("JobHistoryDialog")); });
}

// The form of `provider` (a provider's name, or a vendor's of one), opened from the provider
// picker `picker` by a click on its tile once the picker shows it; none when it did not open.
inline QDialog* providerForm(OpenedApp& app, QDialog* picker, const QString& provider)
{
    // The picker is already open at this point and so is part of the list, which leaves the form
    // as the new dialog.
    const QList<QPointer<QDialog>> before = app.shown().shownNow();
    QPushButton* tile = nullptr;
    // A null picker fails at once, before any waiting. Otherwise the tiles are searched afresh on
    // each poll, because they may be created after the picker is shown, and qWaitFor() lets events
    // run in between so that they can appear.
    if (!picker || !QTest::qWaitFor([&] {
            for (QPushButton* cell : picker->findChildren<QPushButton*>(QStringLiteral("providerCell"))) {
                // The tile is known by its "provider" property, since the tiles share one object
                // name. Hidden tiles are passed over because a click needs one on screen. The loop
                // doesn't stop at a match, so of several visible ones the last is used.
                if (cell->property("provider").toString() == provider && cell->isVisible())
                    tile = cell;
            }
            return tile != nullptr;
        }, kWaitMs))
        return nullptr;
    // `tile` is set here: the wait succeeds only once it is no longer null, and a timeout has
    // already returned.
    QTest::mouseClick(tile, Qt::LeftButton);
    return app.waitForNewDialog(before);
}

// The button `name` of the settings window, on whichever of its pages shows it.
inline bool clickSettingsButton(QDialog* settings, const QString& name)
{
    // A null tab bar isn't handled apart: the loop condition tests the pointer before asking for
    // the count, so the function then falls through to false.
    auto* tabs = settings->findChild<QTabBar*>(QStringLiteral("settingsTabs"));
    for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
        // Pages are tried from the first on, and the page with the button stays current after the
        // click. When nothing is found, the last page is left showing.
        tabs->setCurrentIndex(tab);
        // Lets the page change take effect before visibility is tested; otherwise a button on the
        // page just chosen could still count as hidden.
        QCoreApplication::processEvents();
        // Searches the whole window, hidden pages included, for any kind of widget with that name.
        // Several pages may use the same name, so finding one isn't enough.
        for (QWidget* button : settings->findChildren<QWidget*>(name)) {
            // isVisible() is true only if the parents are shown too, which is what rules out
            // buttons on the other pages. With the same name on several pages, the first page in
            // tab order that shows it wins.
            if (button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
    }
    return false;
}

// The explorer's two panels open on left:docs and right:backup, as the user has them before a
// one-time job.
inline void openPanelFolders(OpenedApp& app)
{
    // Writing a file makes the folder right:backup exist. Nothing is written for left:docs, which
    // this function takes to be there already.
    RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
    // The position in this list is the index of the panel: entry 0 opens left:docs in the first
    // panel and entry 1 opens right:backup in the second. A third entry would need a third panel.
    const QList<QPair<QString, QString>> folders{{QStringLiteral("left"), QStringLiteral("docs")},
                                                 {QStringLiteral("right"), QStringLiteral("backup")}};
    for (int index = 0; index < folders.size(); ++index) {
        // A panel that is null is skipped, not waited for, so the panels should be up before this
        // is called; otherwise the tab is missing and the caller isn't told.
        ExplorerPanelView* panel = app.context().explorerSession().panels().at(std::size_t(index));
        if (!panel)
            continue;
        RemoteItem::Extras extras;
        extras.path = folders.at(index).second;
        // Adds a tab and removes none. The path in `extras` makes the tab start in the folder
        // rather than at the top of the remote.
        panel->addTabWithRootItems({RemoteItem(folders.at(index).first, QStringLiteral("alias"), extras)});
    }
}

// Every opener of the application.
inline QList<Opener> all()
{
    // Building the list opens nothing: the rows hold functions that run when openWith() calls
    // them. They capture no application, so the list can be made before one exists and a row can
    // be used with any OpenedApp it is given.
    QList<Opener> openers;
    // The ribbon.
    openers.append({"Home: Sync", QStringLiteral("JobDialog"), fromRibbon(0, QStringLiteral("sync")),
                    QStringLiteral("nextButton")});
    openers.append({"Home: Copy", QStringLiteral("JobDialog"), fromRibbon(0, QStringLiteral("copy")),
                    QStringLiteral("nextButton")});
    openers.append({"Home: Compare", QStringLiteral("SyncFolderCompareDlg"), fromRibbon(0, QStringLiteral("compare")),
                    QString()});
    openers.append({"Home: Job Manager", QStringLiteral("JobManager"), fromRibbon(0, QStringLiteral("jobManager")),
                    QString()});
    openers.append({"Remote: New Remote", QStringLiteral("NewRemoteDialog"), fromRibbon(1, QStringLiteral("newRemote")),
                    QString()});
    openers.append({"Remote: Remote Manager", QStringLiteral("RemoteManagerDialog"),
                    fromRibbon(1, QStringLiteral("remoteManager")), QString()});
    openers.append({"Remote: Mount Manager", QStringLiteral("MountManagerDlg"), fromRibbon(1, QStringLiteral("mountManager")),
                    QStringLiteral("closeDialogButton")});
    openers.append({"Settings: Connections", QStringLiteral("ConnectionManagerDialog"),
                    fromRibbon(2, QStringLiteral("rcloneConnections")), QStringLiteral("closeActionButton")});
    openers.append({"Settings: General", QStringLiteral("SettingsDialog"), fromRibbon(2, QStringLiteral("generalSettings")),
                    QStringLiteral("settingsCloseButton")});
    openers.append({"Help: About", QStringLiteral("aboutDialog"), fromRibbon(3, QStringLiteral("about")),
                    QStringLiteral("aboutCloseButton")});
    // The tray.
    openers.append({"Tray: New mount", QStringLiteral("MountDialog"),
                    [](OpenedApp& app) { return app.chooseTrayEntry(TrayMenu::kNewMount); }, QStringLiteral("saveButton")});
    // Three things have to be in place in this order: work under way and a hidden window, and only
    // then Exit. The question belongs to that state, so choosing the entry first would take
    // another way out of the application.
    openers.append({"Tray: Exit while a job runs and the window is hidden", QStringLiteral("choiceDialog"),
                    [](OpenedApp& app) {
                        app.holdRunningWork();
                        app.root().hide();
                        return app.chooseTrayEntry(TrayMenu::kExitApp);
                    },
                    QStringLiteral("OK")});
    // The lock is started before the entry is chosen, so that showing the window meets a locked
    // application and raises the prompt. The closing values leave `ready` empty and creatorPlaced
    // false and set busy.
    openers.append({"Tray: Show window while the app is locked", QStringLiteral("AppLockPasswordDialog"),
                    [](OpenedApp& app) {
                        app.core().appLock().start(true);
                        return app.chooseTrayEntry(TrayMenu::kShowWindow);
                    },
                    QStringLiteral("appLockUnlockButton"), {}, false, true});
    // The job manager's buttons and links.
    openers.append({"Job Manager: Add", QStringLiteral("JobDialog"),
                    fromRibbon(0, QStringLiteral("jobManager"), clicking(QStringLiteral("addJobButton"))),
                    QStringLiteral("nextButton")});
    openers.append({"Job Manager: Edit", QStringLiteral("JobDialog"),
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("editJobButton")); },
                    QStringLiteral("nextButton")});
    // "choiceDialog" is also what the tray's Exit and the settings' Restore defaults expect. The
    // confirming button differs: "Delete" here, "OK" there.
    openers.append({"Job Manager: Delete", QStringLiteral("choiceDialog"),
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("deleteButton")); },
                    QStringLiteral("Delete")});
    // dryRunDone as the readiness check keeps openWith() from handing out the window while the run
    // is still in progress, when its content and buttons may yet change.
    openers.append({"Job Manager: Dry run", QStringLiteral("JobDryRunDialog"),
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("dryRunButton")); },
                    QStringLiteral("okButton"), dryRunDone});
    openers.append({"Job Manager: History", QStringLiteral("JobHistoryDialog"),
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        // The same click as in openHistory(), but without its wait: openWith()
                        // made its list before this ran and waits for the history window itself.
                        OpenedApp::clickCell(manager, 0, JobListModel::history, &JobListDelegate::historyButtonRect);
                        return true;
                    },
                    QStringLiteral("closeButton")});
    openers.append({"Job Manager: Import", QStringLiteral("BrowseRemoteFolderDialog"),
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        // Calls the manager's function directly instead of clicking a button. The
                        // folder browser it raises is the window this row is about.
                        manager->importJobs();
                        return true;
                    },
                    QStringLiteral("okButton")});
    openers.append({"Dry run: See details", QStringLiteral("dryRunDetailsDialog"),
                    [](OpenedApp& app) {
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        if (!OpenedApp::clickButton(app.jobManager(), QStringLiteral("dryRunButton")))
                            return false;
                        // Waits for the end of the run, not just for the window, so that the link
                        // is looked for in the finished result. On a timeout `dryRun` is null and
                        // the opener fails below.
                        QDialog* dryRun = app.waitForNewDialog(before, dryRunDone);
                        auto* link = dryRun ? dryRun->findChild<QLabel*>(QStringLiteral("seeDetailsLink")) : nullptr;
                        if (!link)
                            return false;
                        // The link is a label, so it gets a plain mouse click; with no position
                        // given, QTest clicks the middle of the widget.
                        QTest::mouseClick(link, Qt::LeftButton);
                        return true;
                    },
                    QStringLiteral("closeButton")});
    openers.append({"Job Manager: Schedule", QStringLiteral("SchedulingDialog"),
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        manager->showScheduleDialog(0);
                        return true;
                    },
                    QStringLiteral("closeButton")});
    openers.append({"History: From date", QStringLiteral("datePickerDialog"),
                    [](OpenedApp& app) {
                        QDialog* history = openHistory(app);
                        auto* from = history ? history->findChild<DatePickerField*>(QStringLiteral("fromField")) : nullptr;
                        // Any link missing in the chain (the history window, its field, the
                        // picker) makes this false, so the opener fails without a further wait.
                        return from && from->openPicker();
                    },
                    QStringLiteral("okButton")});
    openers.append({"History: Delete all", QStringLiteral("confirmDeleteAllDialog"),
                    [](OpenedApp& app) {
                        auto* history = qobject_cast<JobHistoryDialog*>(openHistory(app));
                        return history && history->confirmDeleteAll();
                    },
                    QStringLiteral("deleteButton")});
    openers.append({"History: A run's error", QStringLiteral("errorDetailsDialog"),
                    [](OpenedApp& app) {
                        QDialog* history = openHistory(app);
                        auto* tab = history ? history->findChild<JobHistoryTabContent*>() : nullptr;
                        if (!tab)
                            return false;
                        // The run is made up here and handed straight to the tab, so the row needs
                        // no failed run in the stored history.
                        History run;
                        run.status = QStringLiteral("failed");
                        run.failureDetails = QStringLiteral("directory not found");
                        return tab->showErrorDetailsDialog(run) != nullptr;
                    },
                    QStringLiteral("okButton")});
    openers.append({"History: A long error in full", QStringLiteral("fullErrorTextDialog"),
                    [](OpenedApp& app) {
                        QDialog* history = openHistory(app);
                        auto* tab = history ? history->findChild<JobHistoryTabContent*>() : nullptr;
                        return tab && tab->showFullErrorText(QStringLiteral("Nightly"), QStringLiteral("failed: x"));
                    },
                    QStringLiteral("okButton")});
    // The windows the ribbon's windows open.
    openers.append({"Home: Sync, Save to Jobs without its folders", QStringLiteral("alertDialog"),
                    fromRibbon(0, QStringLiteral("sync"), clicking(QStringLiteral("saveToJobsButton"))),
                    QStringLiteral("alertButton")});
    openers.append({"Home: Compare, Filters", QStringLiteral("FilterSettingsDialog"),
                    fromRibbon(0, QStringLiteral("compare"), clicking(QStringLiteral("filterButton"))),
                    QStringLiteral("okButton"),
                    [](QDialog* dialog) {
                        // Waits until the dialog says that its filters are loaded, since it can be
                        // on screen earlier. The values after this check set firstFieldKeepsEnter
                        // and leave creatorPlaced and busy false.
                        auto* filters = qobject_cast<FilterSettingsDialog*>(dialog);
                        return filters && filters->isLoaded();
                    },
                    false, false, true});
    openers.append({"Compare: deleting files", QStringLiteral("deleteWarning"),
                    calling([](OpenedApp& app) {
                        // The question is started and left running: waiting here for its answer
                        // would block the opener, while the test still has to find the dialog and
                        // press its button. The text passed along names the detached work.
                        runDetached(CompareFileOperations::showDeleteWarningDialog(&app.root(), app.context(),
                                                                                    QStringLiteral("Delete"),
                                                                                    QStringLiteral("Delete 1 file?")),
                                    QStringLiteral("The comparison's delete question"));
                    }),
                    QStringLiteral("continueButton")});
    openers.append({"New Remote: a provider's form", QStringLiteral("RemoteAddDialog"),
                    fromRibbon(1, QStringLiteral("newRemote"),
                               [](OpenedApp& app, QDialog* picker) {
                                   // providerForm() already waits for the form, so true here means
                                   // it is up. openWith() then finds it again, because its own
                                   // list dates from before the ribbon click; picker and form are
                                   // both new to it, and the class name selects the form.
                                   return providerForm(app, picker, QStringLiteral("sftp")) != nullptr;
                               }),
                    QStringLiteral("saveButton")});
    openers.append({"Connections: New Connection", QStringLiteral("NewConnectionDialog"),
                    fromRibbon(2, QStringLiteral("rcloneConnections"), clicking(QStringLiteral("newConnectionButton"))),
                    QStringLiteral("saveButton")});
    openers.append({"Settings: Restore defaults", QStringLiteral("choiceDialog"),
                    fromRibbon(2, QStringLiteral("generalSettings"), clicking(QStringLiteral("restoreDefaultSettingsButton"))),
                    QStringLiteral("OK")});
    openers.append({"Settings: Application log", QStringLiteral("logDialog"),
                    fromRibbon(2, QStringLiteral("generalSettings"),
                               [](OpenedApp&, QDialog* settings) {
                                   // clicking() would look at the window as it stands; the log
                                   // button sits on one of several pages, so the pages are gone
                                   // through until one shows it.
                                   return clickSettingsButton(settings, QStringLiteral("applicationLogButton"));
                               }),
                    QStringLiteral("noticeButton")});
    // About's further pages.
    openers.append({"About: About Rclone", QStringLiteral("aboutRcloneDialog"),
                    fromRibbon(3, QStringLiteral("about"), clicking(QStringLiteral("aboutRcloneLink"))),
                    QStringLiteral("aboutRcloneCloseButton")});
    // The explorer's questions.
    openers.append({"Explorer: New folder", QStringLiteral("nameDialog"),
                    calling([](OpenedApp& app) {
                        explorer(app)->onCreateDirectory(explorer(app), fileItem(QStringLiteral("left"), QString(), true));
                    }),
                    QStringLiteral("confirmButton")});
    openers.append({"Explorer: Rename", QStringLiteral("nameDialog"),
                    calling([](OpenedApp& app) {
                        explorer(app)->onRename(explorer(app), fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false));
                    }),
                    QStringLiteral("confirmButton")});
    openers.append({"Explorer: Delete", QStringLiteral("deleteDialog"),
                    calling([](OpenedApp& app) {
                        explorer(app)->onDelete(explorer(app), {fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false)});
                    }),
                    QStringLiteral("deleteButton")});
    openers.append({"Explorer: Drop", QStringLiteral("dropConfirmDialog"),
                    calling([](OpenedApp& app) {
                        // Drops left:docs/a.txt on the top of the remote right, which the empty
                        // path stands for. Source and target are on different remotes.
                        explorer(app)->onDrop({fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false)},
                                              fileItem(QStringLiteral("right"), QString(), true), false);
                    }),
                    QStringLiteral("okButton")});
    openers.append({"Explorer: Size", QStringLiteral("sizeDialog"),
                    calling([](OpenedApp& app) {
                        runDetached(explorer(app)->onGetSize(explorer(app), fileItem(QStringLiteral("left"), QStringLiteral("docs"), true)),
                                    QStringLiteral("A folder's size"));
                    }),
                    QStringLiteral("closeButton")});
    // The boxes a window raises.
    openers.append({"Mount: Save without a remote", QStringLiteral("alertDialog"),
                    [](OpenedApp& app) {
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        if (!app.chooseTrayEntry(TrayMenu::kNewMount))
                            return false;
                        // The new mount form comes up empty and is saved as it is; the missing
                        // remote is what raises the alert. The list was taken before the tray
                        // entry was chosen, so the form counts as new.
                        QDialog* form = app.waitForNewDialog(before);
                        return OpenedApp::clickButton(form, QStringLiteral("saveButton"));
                    },
                    QStringLiteral("alertButton")});
    openers.append({"Mount: a remote's folder", QStringLiteral("BrowseFolderSelectDialog"),
                    calling([](OpenedApp& app) {
                        runDetached(BrowseFolderSelectDialog::showDialog(&app.root(), app.context(), QStringLiteral("left"),
                                                                         QStringLiteral("docs")),
                                    QStringLiteral("A remote's folder"));
                    }),
                    QStringLiteral("okButton")});
    openers.append({"Remotes: NAS detection", QStringLiteral("SynologyNASDetectionDialog"),
                    calling([](OpenedApp& app) {
                        // The last argument takes a URL and only answers true, so whatever the
                        // dialog passes to it opens no browser during a test.
                        runDetached(SynologyNASDetectionDialog::showDialog(&app.root(), app.core().nasDiscovery(),
                                                                           app.core().settings(), [](const QUrl&) { return true; }),
                                    QStringLiteral("NAS detection"));
                    }),
                    QStringLiteral("connectButton")});
    // The sheet is placed by its creator, hence the final true; the {} before it leaves the
    // readiness check empty.
    openers.append({"Transfers: a transfer's error", QStringLiteral("TransferErrorSheet"),
                    calling([](OpenedApp& app) {
                        TransferErrorSheet::showErrorSnackBar(&app.root(), QStringLiteral("permission denied"),
                                                              QStringLiteral("docs/a.txt"), QStringLiteral("copy failed"));
                    }),
                    QStringLiteral("errorSheetClose"), {}, true});
    // The kit's boxes, raised from anywhere.
    openers.append({"A message", QStringLiteral("messageDialog"),
                    calling([](OpenedApp&) { showMessageDialog(QStringLiteral("Saved"), QStringLiteral("The job is saved.")); }),
                    QStringLiteral("okButton")});
    openers.append({"A network error", QStringLiteral("networkErrorDialog"),
                    calling([](OpenedApp& app) {
                        showNetworkErrorDialog(app.core().settings(), &app.root(), QStringLiteral("rclone is not reachable"));
                    }),
                    QStringLiteral("okButton")});
    openers.append({"Too many open files", QStringLiteral("tooManyOpenFilesDialog"),
                    calling([](OpenedApp& app) {
                        runDetached(showTooManyOpenFilesDialog(&app.root()), QStringLiteral("The open-files notice"));
                    }),
                    QStringLiteral("OK")});
    openers.append({"Work under way", QStringLiteral("loadingDialog"), calling([](OpenedApp&) { showLoadingDialog(); }),
                    QString(), {}, false, true});
    openers.append({"No connection", QStringLiteral("noConnectionDialog"),
                    calling([](OpenedApp& app) {
                        auto* page = app.root().findChild<MainPage*>();
                        page->showNoConnectionDialog(page);
                    }),
                    QStringLiteral("closeButton")});
    openers.append({"Tray: the first close to the tray", QStringLiteral("trayNoticeDialog"),
                    calling([](OpenedApp& app) {
                        runDetached(windowhelpers::trayNotice(&app.root(), app.core()), QStringLiteral("The tray notice"));
                    }),
                    QStringLiteral("OK")});
    openers.append({"App lock: Reset App", QStringLiteral("resetAppConfirmDialog"),
                    [](OpenedApp& app) {
                        // Made before the lock starts, so the prompt counts as new even if locking
                        // alone were to raise it.
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        app.core().appLock().start(true);
                        if (!app.chooseTrayEntry(TrayMenu::kShowWindow))
                            return false;
                        // The prompt is only a step on the way: its reset button raises the
                        // confirmation that openWith() waits for. No name is given, so the first
                        // new dialog is taken to be the prompt.
                        QDialog* prompt = app.waitForNewDialog(before);
                        return OpenedApp::clickButton(prompt, QStringLiteral("appLockResetButton"));
                    },
                    QStringLiteral("dialogButton0")});
    openers.append({"About: About the toolkit", QStringLiteral("aboutToolkitDialog"),
                    fromRibbon(3, QStringLiteral("about"), clicking(QStringLiteral("aboutToolkitLink"))),
                    QStringLiteral("aboutToolkitCloseButton")});
    openers.append({"Connections: Self update", QStringLiteral("confirmSelfUpdateDialog"),
                    fromRibbon(2, QStringLiteral("rcloneConnections"),
                               [](OpenedApp&, QDialog* window) {
                                   auto* manager = qobject_cast<ConnectionManagerDialog*>(window);
                                   if (!manager)
                                       return false;
                                   manager->confirmSelfUpdateDialog();
                                   return true;
                               }),
                    QStringLiteral("proceedButton")});
    openers.append({"Explorer: Create alias", QStringLiteral("createAliasDialog"),
                    calling([](OpenedApp& app) { explorer(app)->showCreateAliasDialog(); }), QStringLiteral("createButton")});
    openers.append({"Explorer: Duplicate names", QStringLiteral("duplicateNamesDialog"),
                    calling([](OpenedApp& app) {
                        // The two items differ only in the case of one letter, "a.txt" and
                        // "A.txt": distinct paths that clash where case is ignored.
                        app.root().findChild<ExplorerListView*>()->showDuplicateNameDialog(
                            {fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false),
                             fileItem(QStringLiteral("left"), QStringLiteral("docs/A.txt"), false)});
                    }),
                    QStringLiteral("duplicateNamesRename")});
    openers.append({"Transfers: Cancel a transfer", QStringLiteral("transferCancellationDialog"),
                    calling([](OpenedApp& app) {
                        app.root().findChild<InfoViewTransfersTabView*>()->showTransferCancellationDialog(1);
                    }),
                    QStringLiteral("cancellationDialogProceed")});
    openers.append({"A notice of rclone's coloured text", QStringLiteral("richTextDialog"),
                    calling([](OpenedApp& app) {
                        // Colours made by a bare QColor() are invalid in Qt's sense, meaning none
                        // is set, so the span carries just its text.
                        showRichTextDialog(&app.root(), {AnsiSpan{QStringLiteral("2 files copied"), QColor(), QColor()}});
                    }),
                    QStringLiteral("noticeButton")});
    // Neither optional argument is given, so this opens the dialog with no job group to show, and
    // the row needs no finished job.
    openers.append({"Notification: a job's details", QStringLiteral("jobGroupInfoDialog"),
                    calling([](OpenedApp& app) { JobGroupInfoDialog::showDialog(&app.root(), std::nullopt, std::nullopt); }),
                    QStringLiteral("closeButton")});
    openers.append({"Job Manager: Export", QStringLiteral("exportFileNameDialog"),
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        // Made once the manager is up and before the export starts, so the folder
                        // browser is the new window. The export passes through two dialogs: this
                        // browser, then the file name box that the row expects.
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        manager->exportJobs();
                        // The name is part of the wait, so another dialog that appears first is
                        // passed over. The cast then gives the type that selecting a remote and
                        // reading the selection need, and keeps a null result null.
                        auto* folder = qobject_cast<BrowseRemoteFolderDialog*>(app.waitForNewDialog(
                            before, [](QDialog* dialog) { return isThe(dialog, QStringLiteral("BrowseRemoteFolderDialog")); }));
                        if (!folder)
                            return false;
                        // OK takes a chosen folder only.
                        selectRemoteNamed(*folder, QStringLiteral("left"));
                        // The selection may take effect later than the call that asks for it, so
                        // OK is pressed only once a folder is reported. On a timeout the && stops
                        // before the click and the opener fails.
                        return QTest::qWaitFor([folder] { return folder->selectedFolder().has_value(); }, kWaitMs) &&
                               OpenedApp::clickButton(folder, QStringLiteral("okButton"));
                    },
                    QStringLiteral("okButton")});
    // The confirming name is written "&Open" because Qt keeps the mnemonic ampersand in a button's
    // text; the pickers further down follow the same form.
    openers.append({"Explorer: local files to upload", QStringLiteral("uploadFilePicker"),
                    calling([](OpenedApp& app) {
                        runDetached(app.context().localFileDialogs().pickFiles(QDir::tempPath()),
                                    QStringLiteral("Picking files"));
                    }),
                    QStringLiteral("&Open")});
    openers.append({"Explorer: a local folder to download to", QStringLiteral("downloadFolderPicker"),
                    calling([](OpenedApp& app) {
                        runDetached(app.context().localFileDialogs().pickFolder(), QStringLiteral("Picking a folder"));
                    }),
                    QStringLiteral("&Choose")});
    openers.append({"Settings: a location's file", QStringLiteral("settingsPathPicker"),
                    fromRibbon(2, QStringLiteral("generalSettings"),
                               [](OpenedApp&, QDialog* settings) {
                                   // Takes the first visible "browseButton" in tab order, so which
                                   // location's picker opens depends on the order of the settings
                                   // pages.
                                   return clickSettingsButton(settings, QStringLiteral("browseButton"));
                               }),
                    QStringLiteral("&Open")});
    openers.append({"Connections: Self update, proceeded", QStringLiteral("selfUpdateResultDialog"),
                    fromRibbon(2, QStringLiteral("rcloneConnections"),
                               [](OpenedApp& app, QDialog* window) {
                                   auto* manager = qobject_cast<ConnectionManagerDialog*>(window);
                                   if (!manager)
                                       return false;
                                   // Made with the connections window already open and before the
                                   // question is raised, so the new dialog whose button is pressed
                                   // next is the question. The result box that follows is left for
                                   // openWith() to find.
                                   const QList<QPointer<QDialog>> before = app.shown().shownNow();
                                   manager->confirmSelfUpdateDialog();
                                   return OpenedApp::clickButton(app.waitForNewDialog(before), QStringLiteral("proceedButton"));
                               }),
                    QStringLiteral("okButton")});
    openers.append({"Compare: a comparison completed", QStringLiteral("comparisonCompleted"),
                    calling([](OpenedApp& app) {
                        // Gives the comparison something on its right side by making right:backup
                        // exist. Note the order of the arguments below, folder before remote:
                        // left:docs is compared with right:backup.
                        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
                        SyncFolderCompareDlg::showDialog(&app.root(), app.context(), QStringLiteral("docs"),
                                                         QStringLiteral("left"), QStringLiteral("backup"),
                                                         QStringLiteral("right"));
                    }),
                    QStringLiteral("okButton")});
    openers.append({"App lock: Reset App fails", QStringLiteral("resetFailedDialog"),
                    [](OpenedApp& app) {
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        app.core().appLock().start(true);
                        if (!app.chooseTrayEntry(TrayMenu::kShowWindow))
                            return false;
                        QDialog* prompt = app.waitForNewDialog(before);
                        // A second list, made now that the prompt is up. Waiting against the first
                        // one could return the prompt again instead of the question that its reset
                        // button raises.
                        const QList<QPointer<QDialog>> withPrompt = app.shown().shownNow();
                        if (!OpenedApp::clickButton(prompt, QStringLiteral("appLockResetButton")))
                            return false;
                        // The preference file cannot be written: a folder stands in its place.
                        const QString preferences = Preferences::filePath();
                        // Done after the prompt is up and before the reset is confirmed, so the
                        // application starts and locks with its preferences intact. A file can't
                        // be written where a folder of that name stands. Removing a file that
                        // doesn't exist fails, so the preference file has to be there by now.
                        if (!QFile::remove(preferences) || !QDir().mkpath(preferences))
                            return false;
                        return OpenedApp::clickButton(app.waitForNewDialog(withPrompt), QStringLiteral("dialogButton1"));
                    },
                    QStringLiteral("dialogButton0")});
    // The closing values set creatorPlaced and enterChooses: the choices come as a sheet with no
    // confirming button, which is why `confirm` is empty.
    openers.append({"New Remote: a provider's choices", QStringLiteral("choiceSheet"),
                    fromRibbon(1, QStringLiteral("newRemote"),
                               [](OpenedApp& app, QDialog* picker) {
                                   // Amazon's S3 names its regions as examples.
                                   QDialog* form = providerForm(app, picker, QStringLiteral("AWS"));
                                   if (!form)
                                       return false;
                                   // The order is a preference: visible "examplesButton" widgets
                                   // are tried first, and "boolButton" is used only if none of
                                   // those is on screen. Fields that the form keeps hidden are
                                   // passed over, and with neither to be seen the opener fails.
                                   for (const char* name : {"examplesButton", "boolButton"}) {
                                       for (QAbstractButton* button : form->findChildren<QAbstractButton*>(QLatin1String(name))) {
                                           if (button->isVisible()) {
                                               QTest::mouseClick(button, Qt::LeftButton);
                                               return true;
                                           }
                                       }
                                   }
                                   return false;
                               }),
                    QString(), {}, true, false, false, true});
    openers.append({"Home: Sync, Save to Jobs", QStringLiteral("saveToJobDialog"),
                    [](OpenedApp& app) {
                        // Has to come before the ribbon click, so that the job dialog is opened
                        // with a folder in each panel. This is what parts the row from the earlier
                        // "Save to Jobs" one, where the same clicks end in an alert.
                        openPanelFolders(app);
                        // fromRibbon() only builds a function, so the trailing (app) is what runs
                        // it, and its result becomes the result of this opener.
                        return fromRibbon(0, QStringLiteral("sync"), clicking(QStringLiteral("saveToJobsButton")))(app);
                    },
                    QStringLiteral("saveButton")});
    // What waits on rclone, with rclone taking its time.
    openers.append({"Explorer: Size, while rclone counts", QStringLiteral("sizeProgressDialog"),
                    calling([](OpenedApp& app) {
                        // The stub has to be in place before the size is asked for. Its reply
                        // never comes, which keeps the progress box on screen instead of letting
                        // it flash by. If the stub can't be set up nothing is started, and the
                        // failure shows as a window that doesn't appear.
                        if (app.answerThroughStub("/operations/size", StubReply::hanging()))
                            runDetached(explorer(app)->onGetSize(explorer(app), fileItem(QStringLiteral("left"), QStringLiteral("docs"), true)),
                                        QStringLiteral("A folder's size"));
                    }),
                    QString()});
    openers.append({"Explorer: Public link, while rclone makes it", QStringLiteral("publicLinkProgressDialog"),
                    calling([](OpenedApp& app) {
                        if (app.answerThroughStub("/operations/publiclink", StubReply::hanging()))
                            runDetached(explorer(app)->onGetPublicLink(explorer(app), fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false)),
                                        QStringLiteral("A public link"));
                    }),
                    QString()});
    openers.append({"Explorer: Public link", QStringLiteral("publicLinkDialog"),
                    calling([](OpenedApp& app) {
                        // The link comes from a canned answer, so the row doesn't depend on
                        // whether the remote can make public links. Unlike the row above, the
                        // request completes, so the result box is expected instead of the progress
                        // box.
                        if (app.answerThroughStub("/operations/publiclink",
                                                  StubReply::json(R"({"url": "https://share.example/s/a.txt"})")))
                            runDetached(explorer(app)->onGetPublicLink(explorer(app), fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false)),
                                        QStringLiteral("A public link"));
                    }),
                    QStringLiteral("closeButton")});
    openers.append({"Compare: deleting, while rclone deletes", QStringLiteral("deleteLoading"),
                    fromRibbon(0, QStringLiteral("compare"),
                               [](OpenedApp& app, QDialog*) {
                                   // Returns false itself when the stub fails, since this
                                   // function, unlike those wrapped by calling(), can report it.
                                   // The stub also means that the delete sent next gets no answer,
                                   // so the box stays up.
                                   if (!app.answerThroughStub("/operations/delete", StubReply::hanging()))
                                       return false;
                                   CompareDeleteItemNotifier& deletes = app.core().compareDeletes();
                                   // Goes straight to the notifier instead of through the
                                   // comparison's rows: the first list is empty and the second
                                   // names left:docs/a.txt. The request key comes from the same
                                   // notifier.
                                   runDetached(deletes.addTransferItem({}, {fileItem(QStringLiteral("left"), QStringLiteral("docs/a.txt"), false)},
                                                                       0, true, deletes.newRequestKey()),
                                               QStringLiteral("A comparison's delete"));
                                   return true;
                               }),
                    QString()});
    return openers;
}

} // namespace appopeners

// Lets a row travel in a QVariant, as a column of a Qt Test data table needs. The macro has to
// stand outside the namespace and take the qualified name, and the struct must keep a public
// default constructor, copy constructor and destructor.
Q_DECLARE_METATYPE(appopeners::Opener)
