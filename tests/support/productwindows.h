/*
 * Builds a table of openers and, apart from it, a set of class names to hold it against. Nothing
 * is shown while productWindows runs: each row keeps a closure that gets the context and the main
 * window when it is called. The window it brings up can then be found with shownWindowOf and the
 * row's className, and is fit to measure once ready, if set, returns true. declaredWindowClasses
 * reads the headers under src/ui as text, so a new window class turns up there without being
 * registered.
 */
#pragma once

// Every window and dialog of the product as tst_windowfit opens it over a main window: the
// class it is, the display it opens on, how it is opened and when it is ready; and the window
// classes the product's views declare, read from their sources.

#include "awaittask.h"
#include "rcloneserver.h"

#include "compare/filtersettingsdialog.h"
#include "compare/syncfoldercomparedlg.h"
#include "connections/connectionmanagerdialog.h"
#include "connections/newconnectiondialog.h"
#include "connections/providers.h"
#include "context/corecontext.h"
#include "info/transfererrorsheet.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdialog.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/jobmanager.h"
#include "jobs/schedulingdialog.h"
#include "kit/dlgutil.h"
#include "kit/draggabledialog.h"
#include "kit/logviewer.h"
#include "kit/noticedialog.h"
#include "mounts/browsefolderselectdialog.h"
#include "mounts/browseremotefolderdialog.h"
#include "mounts/mountdialog.h"
#include "mounts/mountmanagerdlg.h"
#include "remotes/newremotedialog.h"
#include "remotes/newremoteprovideritem.h"
#include "remotes/remoteadddialog.h"
#include "remotes/remotemanagerdialog.h"
#include "remotes/synologynasdetectiondialog.h"
#include "settings/settingsdialog.h"
#include "shell/appcontext.h"
#include "shell/applockpassworddialog.h"
#include "shell/jobgroupinfodialog.h"
#include "shell/nimbara.h"
#include "shell/nimbaraaboutdialog.h"
#include "shell/shellwindows.h"
#include "shell/webaddresses.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>

#include <functional>
#include <set>

namespace productwindows {

// A window of the product: the class it is (its meta-object class name, or one it inherits),
// the display it opens on, how it is opened over the main window, and when it has taken the
// size it shows with (a form that loads what it shows).
struct WindowOpener {
    // Label of the row. Like className it is a bare pointer, so it has to point at a string that
    // outlives the table, as the literals below do.
    const char* name;
    // Matched through inherits(), so a base class name fits as well. A row with "QDialog" matches
    // whichever dialog is visible, so other dialogs should be closed before it is opened.
    const char* className;
    // Index of the display, 0 to 2 in the rows below. Where a window has two rows, the one on 0 is
    // the one named "at scale 2".
    int screen;
    // Returns without waiting for the window to be closed; the window may still be loading by
    // then.
    std::function<void(AppContext&, QWidget*)> open;
    // Empty for windows that need no wait. Test it before calling, since calling an empty
    // std::function throws. It gets the window found under className, which is why some rows can
    // cast it without a check.
    std::function<bool(QWidget*)> ready;
    // Opens centred over the main window (a sheet at the window's edge does not).
    bool centred = true;
    // Also checked on the roomy screen (a second row of the same window on another small
    // screen is not).
    bool roomy = true;
};

// The shown top-level window of `className` opened last.
inline QWidget* shownWindowOf(const char* className)
{
    // Stays null while no visible window matches, so a caller can poll this until the window
    // appears.
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // inherits() goes by meta-object names: a class without Q_OBJECT is found under its
        // nearest base that has one.
        if (widget->isVisible() && widget->inherits(className))
            found = widget;
    }
    return found;
}

// Filled in by hand and not stored, the id included. configJson stays unset, so a row that needs a
// configuration adds it itself.
inline Job previewJob()
{
    Job job;
    job.id = 1;
    job.title = QStringLiteral("Preview");
    job.type = 7;
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = QStringLiteral("backup");
    job.isChildJob = QStringLiteral("false");
    return job;
}

// Looks the key up in the providers loaded at the time of the call. With no match, or before they
// are fetched, it returns a default-constructed entry.
inline NewRemoteProviderItem providerEntry(AppContext& context, const QString& key)
{
    for (const NewRemoteProviderItem& item : getNewRemoteProviderItems(context.core().providers().providers())) {
        if (item.providerInfo.provider == key)
            return item;
    }
    return {};
}

// Lets an opener return at once although showDialog hands back a task; awaiting it there would
// hold the opener until the task ended. The context widget bounds the life of the callback.
template <typename T>
inline void ignoreResult(QCoro::Task<T> task, QWidget* context)
{
    QCoro::connect(std::move(task), context, [](auto&&) {});
}

// Every window and dialog the product opens. A window class added to the product is added
// here too: everyWindowClassIsChecked names the classes missing.
inline QList<WindowOpener> productWindows()
{
    using Context = AppContext;
    QList<WindowOpener> windows;
    // Leaves centred and roomy at true. A row that differs is changed through windows.last()
    // straight after it is added, so those lines must stay directly behind their add.
    const auto add = [&windows](const char* name, const char* className, int screen,
                                std::function<void(Context&, QWidget*)> open, std::function<bool(QWidget*)> ready = {}) {
        windows.append(WindowOpener{name, className, screen, std::move(open), std::move(ready)});
    };
    // Over the whole screen, as a maximised window.
    add("main window", "Nimbara", 0, [](Context& context, QWidget* page) {
        auto* root = new Nimbara(context);
        // The new root has no parent to place it, so it takes over the geometry of the main
        // window.
        root->setGeometry(page->geometry());
        root->show();
    });
    add("settings", "SettingsDialog", 0, [](Context& context, QWidget* page) { SettingsDialog::showDialog(page, context); });
    add("job manager", "JobManager", 0, [](Context& context, QWidget* page) {
        auto* manager = new JobManager(context, std::nullopt, page);
        // The page is the parent and would otherwise keep each closed manager until its own end.
        manager->setAttribute(Qt::WA_DeleteOnClose);
        manager->open();
    });
    for (int screen : {0, 2}) {
        add(screen == 0 ? "job scheduling step at scale 2" : "job scheduling step", "JobDialog", screen,
            [](Context& context, QWidget* page) {
                // Moves on to the step the row is named for; without it the dialog would be
                // measured at the step it opens with.
                JobDialog::showDialog(context, page, JobDialogMode::add, JobDialogType::sync)->goToStep(4);
            });
    }
    // Applies to the row added last, the one on screen 2; the row on screen 0 keeps its roomy
    // check.
    windows.last().roomy = false;
    add("job dry run", "JobDryRunDialog", 0,
        [](Context& context, QWidget* page) { JobDryRunDialog::showDialog(context, page, previewJob(), {}); });
    // Its results come after it has opened, and it grows to them.
    add(
        "job dry run results", "JobDryRunDialog", 0,
        [](Context& context, QWidget* page) {
            // Puts a file into left:docs, the source folder of previewJob, so that the dry run has
            // something to go through.
            RcloneServer::shared().writeFile("left", "docs/a.txt", "a");
            Job job = previewJob();
            // previewJob carries no configuration; this gives the run the default one as JSON.
            job.configJson = JobConfig().toJson();
            JobDryRunDialog::showDialog(context, page, job, {});
        },
        [](QWidget* window) { return !static_cast<JobDryRunDialog*>(window)->inProgress(); });
    add("job history", "JobHistoryDialog", 0,
        [](Context& context, QWidget* page) { JobHistoryDialog::showDialog(context, page, {previewJob()}, 0); });
    add("job schedule", "SchedulingDialog", 0,
        [](Context&, QWidget* page) { SchedulingDialog::showDialog(page, SchedulingDialog::Options{}); });
    // The window to look for is a CustomDialog, although JobGroupInfoDialog is what puts it up.
    add("job details", "CustomDialog", 0,
        [](Context&, QWidget* page) { JobGroupInfoDialog::showDialog(page, std::nullopt, std::nullopt); });
    add("remote manager", "RemoteManagerDialog", 0,
        [](Context& context, QWidget* page) { RemoteManagerDialog::showDialog(page, context); });
    add("provider picker", "NewRemoteDialog", 0,
        [](Context& context, QWidget* page) { NewRemoteDialog::showDialog(page, context); });
    for (const char* provider : {"s3", "sftp", "drive"}) {
        // provider is captured by value because the closure runs long after the loop. The entry is
        // looked up on opening, so the providers need to be loaded by then and not when the table
        // is built.
        add(provider, "RemoteAddDialog", 0, [provider](Context& context, QWidget* page) {
            RemoteAddDialog::Options options;
            options.providerItem = providerEntry(context, QLatin1String(provider));
            RemoteAddDialog::showDialog(page, context.core(), std::move(options));
        });
    }
    // Editing is asked for by remote name instead of a provider entry. The form counts as ready
    // once its providerName widget exists.
    add("remote form editing", "RemoteAddDialog", 0,
        [](Context& context, QWidget* page) {
            RemoteAddDialog::Options options;
            options.editRemoteName = QStringLiteral("left");
            RemoteAddDialog::showDialog(page, context.core(), std::move(options));
        },
        [](QWidget* window) { return window->findChild<QWidget*>(QStringLiteral("providerName")) != nullptr; });
    add("NAS devices", "SynologyNASDetectionDialog", 0, [](Context& context, QWidget* page) {
        // The link opener passed in does nothing and reports false, so no browser is started from
        // here.
        ignoreResult(SynologyNASDetectionDialog::showDialog(page, context.core().nasDiscovery(), context.core().settings(),
                                                            [](const QUrl&) { return false; }),
                     page);
    });
    add("mount manager", "MountManagerDlg", 0,
        [](Context& context, QWidget* page) { MountManagerDlg::showDialog(page, context); });
    add("new mount", "MountDialog", 0, [](Context& context, QWidget* page) { MountDialog::showDialog(page, context, -1); });
    add("folder on a remote", "BrowseFolderSelectDialog", 0, [](Context& context, QWidget* page) {
        ignoreResult(BrowseFolderSelectDialog::showDialog(page, context, QStringLiteral("left"), QString()), page);
    });
    add("remote folder and file", "BrowseRemoteFolderDialog", 0, [](Context& context, QWidget* page) {
        BrowseRemoteFolderDialog::Options options;
        options.remoteItem = RemoteItem(QStringLiteral("left"), QStringLiteral("alias"));
        ignoreResult(BrowseRemoteFolderDialog::showDialog(page, context, options), page);
    });
    add("connections", "ConnectionManagerDialog", 0,
        [](Context& context, QWidget* page) { ConnectionManagerDialog::showDialog(page, context); });
    add("new connection", "NewConnectionDialog", 0, [](Context& context, QWidget* page) {
        // The callback ends at once, so a connection handed to it is not acted on.
        NewConnectionDialog::showDialog(page, context, [](ConnectionInfoPtr) -> QCoro::Task<void> { co_return; });
    });
    for (int screen : {0, 1}) {
        add(screen == 0 ? "comparison at scale 2" : "comparison", "SyncFolderCompareDlg", screen,
            [](Context& context, QWidget* page) {
                SyncFolderCompareDlg::showDialog(page, context, QString(), QString(), QString(), QString());
            });
    }
    // Here the last row is the one on screen 1; the comparison on screen 0 is still checked on the
    // roomy screen too.
    windows.last().roomy = false;
    add(
        "comparison filters", "FilterSettingsDialog", 0,
        [](Context& context, QWidget* page) {
            FilterSettingsDialog::showDialog(page, context.core().compareFilters(), context.core().usage());
        },
        [](QWidget* window) { return static_cast<FilterSettingsDialog*>(window)->isLoaded(); });
    add("transfer error", "TransferErrorSheet", 0, [](Context&, QWidget* page) {
        TransferErrorSheet::showErrorSnackBar(page, QStringLiteral("copy failed"), QStringLiteral("docs/a.txt"),
                                              QStringLiteral("permission denied"));
    });
    // Belongs to the transfer error sheet added just above.
    windows.last().centred = false;
    add("application log", "NoticeDialog", 0, [](Context&, QWidget* page) { openLogView(page); });
    add("about", "QDialog", 0, [](Context& context, QWidget* page) {
        // The NimbaraAboutDialog object lives for this statement alone; the window it shows is
        // looked up as a QDialog.
        NimbaraAboutDialog(context.core().usage(), QStringLiteral("1.0.0"), WebAddresses::defaults(),
                           [](const QUrl&) { return false; })
            .showAboutDialog(page);
    });
    add("app lock", "AppLockPasswordDialog", 0, [](Context& context, QWidget* page) {
        auto* dialog = new AppLockPasswordDialog(context.core().securePreferences(), context.windows(), page);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    add("message", "QDialog", 0, [](Context&, QWidget*) {
        showMessageDialog(QStringLiteral("Connection Test"), QStringLiteral("The connection works."));
    });
    // A dialog larger than the screen, of the kind a job's steps are shown in.
    add("large draggable dialog", "DraggableDialog", 0, [](Context&, QWidget* page) {
        auto* dialog = new DraggableDialog(new QLabel(QStringLiteral("step")), 1200, 800, page);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    return windows;
}

// The window classes the product's views declare: every class in src/ui that derives from
// QDialog or QMainWindow, directly or through another of them.
inline std::set<QString> declaredWindowClasses()
{
    // The macro has to be a string literal, as it is joined to the path at compile time. The
    // source tree must be present at run time: without it no header is read and the result is
    // empty.
    const QString root = QStringLiteral(NIMBARA_TEST_DATA_DIR "/../../src/ui");
    QList<std::pair<QString, QString>> derived;  // class, base
    // Captures the class and its first base: "class JobDialog final : public QDialog" gives
    // JobDialog and QDialog. To be seen, a window class must name its window base first and as
    // public. Line breaks between the words do no harm.
    static const QRegularExpression declaration(QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))"));
    for (QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = declaration.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            derived.append({found.captured(1), found.captured(2)});
        }
    }
    // Seeded with the two Qt bases, from which the set grows to the classes derived from them.
    std::set<QString> windows{QStringLiteral("QDialog"), QStringLiteral("QMainWindow")};
    // Headers come in no useful order, so passes repeat until one adds nothing. With (B, A) read
    // before (A, QDialog), the first pass adds A, the second adds B and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, base] : std::as_const(derived)) {
            // second is true just for a name not yet in the set, so a pair met again does not keep
            // the loop going.
            if (windows.count(base) && windows.insert(name).second)
                grew = true;
        }
    }
    // The seeds are Qt's own classes and had to stay in until the loop was done.
    windows.erase(QStringLiteral("QDialog"));
    windows.erase(QStringLiteral("QMainWindow"));
    return windows;
}

} // namespace productwindows
