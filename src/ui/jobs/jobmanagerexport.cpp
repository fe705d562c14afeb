/*
 * Moves stored jobs out to, and in from, a JSON file in a folder of a remote. Each public entry
 * logs the click, refuses unless rclone runs on this machine, and starts a detached coroutine that
 * asks with dialogs, leaves the transfer to JobFileTransfer and reports with an alert. The window
 * can be deleted while a coroutine is suspended, so each tests its QPointer after a wait before
 * touching members. Once a coroutine has started, each way out with the window still alive emits
 * actionFinished.
 */
#include "jobs/jobmanager.h"

#include "context/corecontext.h"
#include "db/dbjobimportstore.h"
#include "explorer/fileoperation.h"
#include "jobs/jobfiletransfer.h"
#include "jobs/taskscheduler.h"
#include "kit/dialogkeys.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------
// Export and import

void JobManager::exportJobs()
{
    logEvent(QStringLiteral("click_export_jobs"));
    // The gear menu disables its entries for the same reason; this test also covers a direct call.
    // A refusal ends here without actionFinished, since no task was started.
    if (!FileOperation::rcloneHostIsThisMachine()) {
        showError(AppLocalizations::of().jobExportImportNeedThisMachine());
        return;
    }
    runDetached(exportTask(), QStringLiteral("Exporting the jobs"));
}

QCoro::Task<void> JobManager::exportTask()
{
    // Becomes null when the window is deleted, which showDialog arranges on close. The coroutine
    // outlives that, so `this` may only be used after a wait while self is set.
    QPointer<JobManager> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    BrowseRemoteFolderDialog::Options options;
    options.title = texts.selectExportLocation();
    auto pick = BrowseRemoteFolderDialog::showDialog(this, m_context, options);
    const std::optional<FileItem> folder = co_await std::move(pick);
    // Two endings share this branch: with the window gone nothing can be emitted, while a
    // cancelled pick still has to report its end.
    if (!self || !folder) {
        if (self)
            Q_EMIT actionFinished();
        co_return;
    }

    // The file name.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts.fileName());
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("exportFileNameField"));
    field->setPlaceholderText(QStringLiteral(".json will be appended automatically"));
    field->setMinimumWidth(320);
    field->setAccessibleName(texts.fileName());
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    // Shared between the button, the Return handler and this coroutine, because the dialog and its
    // field delete themselves on closing, before the text is read below. It stays unset when the
    // user cancels.
    auto name = std::make_shared<std::optional<QString>>();
    auto* dialog = new CustomDialog(texts.exportFileName(), body, {}, 25, this);
    dialog->setObjectName(QStringLiteral("exportFileNameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomFilledButton(texts.ok(), [dialog, field, name] {
        *name = field->text().trimmed();
        dialog->accept();
    });
    ok->setObjectName(QStringLiteral("okButton"));
    dialogkeys::setConfirmButton(dialog, ok);
    connect(field, &QLineEdit::returnPressed, dialog, [dialog, field, name] {
        *name = field->text();
        dialog->accept();
    });
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addSpacing(12);
    layout->addLayout(actions);
    // The wait is set up before the dialog opens, so that its closing cannot come first.
    auto closed = dlgutil::untilFinished(dialog);
    dialog->open();
    field->setFocus();
    co_await std::move(closed);
    if (!self)
        co_return;
    // Cancel leaves the name unset and OK on blanks stores an empty string; both become empty here
    // and end the export without a message.
    const QString typed = name->value_or(QString());
    if (typed.isEmpty()) {
        Q_EMIT actionFinished();
        co_return;
    }
    // The name check and the export both use this one result, so the name looked up is the name
    // written.
    const QString fileName = JobFileTransfer::exportFileName(typed);
    // A file of that name in the folder is replaced only when the user says so.
    auto lookup = JobFileTransfer::existingEntry(*folder, fileName);
    const FileOperation::NameCheck existing = co_await std::move(lookup);
    if (!self)
        co_return;
    // A failed check counts as a refusal: the alert is shown, replace stays false and nothing is
    // written. A taken name asks first, and a free one skips this block.
    if (existing.error || existing.taken) {
        bool replace = false;
        if (existing.error) {
            showAlertDialog(texts.close(), texts.nameCheckFailed(*existing.error), this, texts.error());
        } else {
            auto ask = showChoiceDialog(texts.warning(), texts.jobExportFileExists(*existing.taken),
                                        {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                         ButtonAction{texts.replace(), [] { closeTopDialog(true); }, true}});
            replace = co_await std::move(ask);
        }
        if (!self)
            co_return;
        if (!replace) {
            Q_EMIT actionFinished();
            co_return;
        }
    }
    // Takes m_allJobs rather than the filtered list, so jobs of other connections are exported
    // too. The list is read only now, so a refresh during the dialogs is included.
    auto transfer = JobFileTransfer::exportJobsToFolder(viewHandle(this), DbJobImportStore::exportedJobs(m_allJobs),
                                                        fileName, *folder);
    const JobExportOutcome outcome = co_await std::move(transfer);
    if (!self)
        co_return;
    // An empty path means the export failed; success is announced only when copied is set as well.
    if (outcome.filePath.isEmpty()) {
        showAlertDialog(texts.close(), QStringLiteral("Error exporting jobs"), this, texts.error());
    } else if (outcome.copied) {
        const QString remote = folder->remote().value_or(QString());
        showAlertDialog(texts.close(),
                        texts.jobExportSuccessMsg(QFileInfo(outcome.filePath).fileName(), folder->path(), remote), this,
                        texts.success());
    }
    Q_EMIT actionFinished();
}

void JobManager::importJobs()
{
    logEvent(QStringLiteral("click_import_jobs"));
    if (!FileOperation::rcloneHostIsThisMachine()) {
        showError(AppLocalizations::of().jobExportImportNeedThisMachine());
        return;
    }
    runDetached(importTask(), QStringLiteral("Importing jobs"));
}

QCoro::Task<void> JobManager::importTask()
{
    QPointer<JobManager> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    BrowseRemoteFolderDialog::Options options;
    options.title = texts.selectFileToImport();
    // Turns the folder browser into a file picker, limited to the extension that exports use.
    options.selectFile = true;
    options.fileExtension = QStringLiteral(".json");
    auto pick = BrowseRemoteFolderDialog::showDialog(this, m_context, options);
    const std::optional<FileItem> file = co_await std::move(pick);
    if (!self || !file) {
        if (self)
            Q_EMIT actionFinished();
        co_return;
    }
    // Lives in the coroutine's frame, so the pointer handed to the import stays valid across the
    // wait.
    DbJobImportStore store;
    // Fetched before the wait and guarded on its own, because m_context cannot be reached through
    // a deleted window.
    QPointer<TaskScheduler> scheduler(&m_context.core().scheduler());
    auto import = JobFileTransfer::importJobsFromRemoteFile(viewHandle(this), *file, &store);
    const JobImportResult result = co_await std::move(import);
    // Comes before the test of self on purpose: stored jobs need scheduling even if the window was
    // closed meanwhile, or if the import failed after storing some.
    if (!result.jobs.isEmpty() && scheduler)
        scheduler->rescheduleTasks();
    if (!self)
        co_return;
    if (!result.ok()) {
        showAlertDialog(texts.close(), texts.jobImportErrorMsg() + QStringLiteral("\n\n") + result.error, this,
                        texts.error());
        // Jobs stored before the failure stay stored; the list shows them.
        if (!result.jobs.isEmpty())
            refreshJobs();
        Q_EMIT actionFinished();
        co_return;
    }
    // Splits off the folder for the message: "backup/jobs.json" has its slash at 6 and gives
    // "backup", while "jobs.json" has none (-1) and gives ".".
    const int slash = int(file->path().lastIndexOf(u'/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : file->path().left(slash);
    showAlertDialog(texts.close(),
                    texts.jobImportSuccessMsg(QFileInfo(file->path()).fileName(), folder, file->remote().value_or(QString())),
                    this, texts.success());
    // Awaited, unlike the refreshJobs call in the failure branch, so actionFinished follows the
    // new read of the list.
    auto read = readJobs(true);
    co_await std::move(read);
    if (self)
        Q_EMIT actionFinished();
}
