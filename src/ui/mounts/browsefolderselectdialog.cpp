/*
 * A modal picker that lets the user choose one folder below a fixed root. The widgets are built
 * first and handed to the base dialog, then the root is selected and a walk down to the opening
 * path is started from the event loop. Clicks in the tree and the end of that walk both go through
 * onFolderSelected(), which keeps m_selectedFolder and the tree's highlight in step. OK answers
 * from m_selectedFolder; a caller normally uses showDialog(), which awaits the dialog and returns
 * that answer.
 */
#include "mounts/browsefolderselectdialog.h"

#include "explorer/explorertableservices.h"
#include "kit/dialogkeys.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "mounts/folderpickertree.h"
#include "mounts/pickerparts.h"
#include "shell/appcontext.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/remotepath.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kTreeIndentation = 25;
constexpr int kTreeNameWidth = 350;
constexpr int kNoticeMs = 5000;

} // namespace

struct BrowseFolderSelectDialog::Parts {
    QWidget* title = nullptr;
    QAbstractButton* close = nullptr;
    FolderPickerTree* tree = nullptr;
    QWidget* body = nullptr;
    CustomFilledButton* cancel = nullptr;
    CustomFilledButton* ok = nullptr;

    // Builds the widgets before the dialog exists, because the CustomDialog constructor already
    // needs the title, body and buttons. The private constructor then receives them as one value
    // and wires them up.
    static Parts make(AppContext& app)
    {
        const AppLocalizations& l10n = AppLocalizations::of();
        Parts parts;
        parts.title = pickerparts::titleRow(l10n.selectFolder(), &parts.close);
        parts.tree = new FolderPickerTree(app.core().folderListing(), app.core().localRootSources(),
                                          kTreeIndentation, kTreeNameWidth);
        parts.body = new CustomContainerInDlg(parts.tree, 500, 500, QMargins(4, 4, 4, 4));
        parts.cancel = new CustomFilledButton(l10n.cancel(), {});
        parts.cancel->setObjectName(QStringLiteral("cancelButton"));
        parts.ok = new CustomFilledButton(l10n.ok(), {});
        parts.ok->setObjectName(QStringLiteral("okButton"));
        return parts;
    }
};

BrowseFolderSelectDialog::BrowseFolderSelectDialog(AppContext& app, QString remoteName, QString initPath,
                                                   QWidget* parent)
    : BrowseFolderSelectDialog(app, std::move(remoteName), std::move(initPath), Parts::make(app), parent)
{
}

BrowseFolderSelectDialog::BrowseFolderSelectDialog(AppContext& app, QString remoteName, QString initPath, Parts parts,
                                                   QWidget* parent)
    : CustomDialog(parts.title, parts.body, {parts.cancel, parts.ok}, 25, parent),
      m_app(app),
      m_remoteName(std::move(remoteName)),
      m_initPath(std::move(initPath)),
      m_tree(parts.tree)
{
    setObjectName(QStringLiteral("browseFolderSelectDialog"));
    connect(parts.close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.ok, &QAbstractButton::clicked, this, &QDialog::accept);
    dialogkeys::setConfirmButton(this, parts.ok);
    connect(m_tree, &FolderPickerTree::folderClicked, this, &BrowseFolderSelectDialog::onFolderSelected);
    connect(m_tree, &FolderPickerTree::listingFailed, this, &BrowseFolderSelectDialog::showFailure);

    // The root is made by hand, since no listing returns it. It is selected at once, so OK has an
    // answer while the walk is still running and also when the walk stops early.
    m_root.setId(QString());
    m_root.isDir = true;
    m_root.name = QStringLiteral("/");
    m_root.size = -1;
    m_root.setRemote(m_remoteName);
    m_tree->setRoot(m_root);
    onFolderSelected(m_root);
    // Deferred to the event loop, so that the creator can connect to pathLoaded() before the walk
    // starts. With the dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        runDetached(loadPath(m_initPath), QStringLiteral("Opening the folder picker's folder"));
    });
}

QCoro::Task<std::optional<QString>> BrowseFolderSelectDialog::showDialog(QWidget* context, AppContext& app,
                                                                         QString remoteName, QString initPath)
{
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new BrowseFolderSelectDialog(app, std::move(remoteName), std::move(initPath), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result is shared with the lambda because the dialog deletes itself on closing and can't
    // be asked afterwards. It is filled on acceptance only, so a cancelled dialog yields an empty
    // optional.
    auto result = std::make_shared<std::optional<QString>>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->chosenResult(); });
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    co_await std::move(finished);
    co_return *result;
}

QString BrowseFolderSelectDialog::chosenResult() const
{
    return remotepath::removeLeadingSlash(m_selectedFolder.path());
}

void BrowseFolderSelectDialog::onFolderSelected(const FileItem& folder)
{
    appLogDebug(QStringLiteral("Selected folder: ") + folder.name + QStringLiteral(", ") + folder.path());
    m_selectedFolder = folder;
    m_tree->setSelectedPath(folder.path());
}

QCoro::Task<void> BrowseFolderSelectDialog::loadPath(QString path)
{
    // The user may close the dialog during a listing, which deletes it while this coroutine is
    // suspended. After each await this guard is tested before a member is touched.
    const QPointer<BrowseFolderSelectDialog> self(this);
    QStringList segments = path.isEmpty() ? QStringList() : path.split(u'/');
    // A leading "/" names the root itself.
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    // For "/a/b" the segments are "a" and "b": the root is listed to find "a", then "a" to find
    // "b". The last folder is selected without being listed here, and an empty path selects the
    // root.
    FileItem current = m_root;
    for (const QString& segment : std::as_const(segments)) {
        auto listing = m_tree->loadChildren(current);
        co_await std::move(listing);
        if (!self)
            co_return;
        const std::optional<QList<FileItem>> children = m_tree->cachedChildren(current.path());
        if (!children) {
            appLogDebug(QStringLiteral("children is null"));
            Q_EMIT pathLoaded();
            co_return;
        }
        const auto found = std::find_if(children->cbegin(), children->cend(),
                                        [&segment](const FileItem& child) { return child.name == segment; });
        if (found == children->cend()) {
            appLogDebug(QStringLiteral("item not found: ") + segment);
            Q_EMIT pathLoaded();
            co_return;
        }
        // Copied, since the list it points into is gone at the end of this round.
        current = *found;
    }
    onFolderSelected(current);
    Q_EMIT pathLoaded();
}

void BrowseFolderSelectDialog::showFailure(const QString& error)
{
    // The notice goes over the parent window where there is one, so it isn't tied to this dialog
    // staying open.
    QWidget* context = parentWidget() ? parentWidget() : this;
    if (m_app.explorerTableServices().showTransientMessage)
        m_app.explorerTableServices().showTransientMessage(context, QStringLiteral("Failed to load data: ") + error,
                                                           Qt::red, kNoticeMs);
}
