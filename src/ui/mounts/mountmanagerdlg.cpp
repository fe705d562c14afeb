/*
 * Shows the saved mounts as rows and carries out what the user asks of them. Mounting, unmounting,
 * editing and deleting run as detached coroutines on their own copy of the record; a change is
 * followed by loadConfiguredMounts, which reads the records again, replaces m_mounts, rebuilds the
 * rows and then picks the page to show. The dialog deletes itself on closing, so a coroutine takes
 * a guarded pointer before its first wait and checks it before touching members again. Overlapping
 * loads are told apart by m_loadGeneration.
 */
#include "mounts/mountmanagerdlg.h"

#include "connections/connectioncontroller.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountdialog.h"
#include "mounts/mountform.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "shell/traymenu.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

constexpr int kListWidth = 600;
constexpr int kListHeight = 500;
constexpr int kIconSize = 20;

// Compared literally with the status of a record, so it has to keep the spelling used there.
const QString kMounted = QStringLiteral("mounted");

// An icon painted over in one colour.
QIcon tinted(const QIcon& icon, const QColor& colour)
{
    QPixmap pixmap = icon.pixmap(kIconSize, kIconSize);
    QPainter painter(&pixmap);
    // SourceIn keeps the transparency of what is already drawn and takes the colour from the fill,
    // so the icon's shape stays and only its colour changes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    painter.end();
    return QIcon(pixmap);
}

QIcon tinted(QStyle::StandardPixmap kind, const QColor& colour)
{
    return tinted(QApplication::style()->standardIcon(kind), colour);
}

QColor statusColour(const QString& status)
{
    if (status == kMounted)
        return QColor(0x2e, 0x7d, 0x32);
    if (status == QLatin1String("error"))
        return QColor(0xc6, 0x28, 0x28);
    if (status == QLatin1String("unmounted"))
        return QColor(0xef, 0x6c, 0x00);
    // Any other status, such as the "configured" that buildRow puts in for a record without one,
    // gets the dimmed text colour.
    QColor dimmed = AppTheme::current().onSurface;
    dimmed.setAlphaF(0.6);
    return dimmed;
}

// A one-line label that cuts its text with an ellipsis to the width it is given.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text) : m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setMinimumWidth(0);
        // The Ignored policy lets the layout make the label narrower than its text. Without it a
        // long title would push the row's buttons out of the list, which has no horizontal scroll
        // bar.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    // Use this to read the title: text() may hold the shortened form.
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from m_full and not from the shown text, so the missing part comes back when the
        // label grows. The width policy keeps the new text from changing the width again.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

CustomIconButton* rowButton(const QString& objectName, const QIcon& icon, const QString& tooltip, bool enabled,
                            std::function<void()> onPressed)
{
    // The first argument means disabled, hence the negation. A disabled button also gets an empty
    // callback, so it has nothing to run.
    auto* button = new CustomIconButton(!enabled, enabled ? std::move(onPressed) : std::function<void()>(), icon, {});
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    return button;
}

} // namespace

// The widgets made before the dialog exists, because the base class wants its title and body in
// its constructor. The pointers don't own anything; the struct is only a carrier from make() to
// the constructor, which connects the buttons and keeps the stack and the row layout.
struct MountManagerDlg::Parts {
    QWidget* title = nullptr;
    QToolButton* refresh = nullptr;
    QToolButton* close = nullptr;
    QStackedWidget* stack = nullptr;
    QVBoxLayout* rows = nullptr;
    QWidget* body = nullptr;
    CustomFilledButton* newMount = nullptr;
    CustomFilledButton* unmountAll = nullptr;
    CustomFilledButton* closeButton = nullptr;

    static QToolButton* titleButton(const QString& objectName, const QIcon& icon, const QString& text = {})
    {
        auto* button = new QToolButton;
        button->setObjectName(objectName);
        button->setAutoRaise(true);
        // The text is a fallback for a button without an icon, as with the cross of the close
        // button.
        if (icon.isNull())
            button->setText(text);
        else
            button->setIcon(icon);
        button->setFixedSize(32, 32);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    }

    static Parts make()
    {
        const AppLocalizations& l10n = AppLocalizations::of();
        Parts parts;
        parts.title = new QWidget;
        auto* titleLayout = new QHBoxLayout(parts.title);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        titleLayout->addWidget(CustomDialog::makeTitle(l10n.mountManager()), 1);
        parts.refresh = titleButton(QStringLiteral("refreshButton"),
                                    QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
        parts.close = titleButton(QStringLiteral("closeButton"), QIcon(), QStringLiteral("\u2715"));
        titleLayout->addWidget(parts.refresh);
        titleLayout->addWidget(parts.close);

        parts.stack = new QStackedWidget;
        auto* spinnerPage = new QWidget;
        auto* spinnerLayout = new QVBoxLayout(spinnerPage);
        auto* spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("loadingIndicator"));
        // An empty range turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(160);
        spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
        // The order in which pages are added is what setLoading counts on: 0 is the spinner, 1 the
        // "no saved mounts" label and 2 the list.
        parts.stack->addWidget(spinnerPage);
        auto* empty = new QLabel(l10n.noSavedMounts());
        empty->setObjectName(QStringLiteral("noSavedMountsLabel"));
        empty->setAlignment(Qt::AlignCenter);
        parts.stack->addWidget(empty);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("mountList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        parts.rows = new QVBoxLayout(list);
        parts.rows->setContentsMargins(6, 0, 6, 0);
        parts.rows->setSpacing(4);
        // Keeps the rows at the top when they don't fill the list. It has to remain the last item:
        // rebuildRows removes everything in front of it and inserts the new rows there.
        parts.rows->addStretch(1);
        scroll->setWidget(list);
        parts.stack->addWidget(scroll);

        auto* inner = new QWidget;
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 10, 0, 0);
        innerLayout->addWidget(parts.stack);
        // The list's size where the screen has room; on a smaller one the list gives up
        // height, so that the buttons below stay in the window.
        auto* box = new CustomContainerInDlg(inner, kListWidth, kListHeight);

        // The callbacks are left empty here because there is no dialog yet to call; the
        // constructor connects the clicked signals.
        parts.newMount = new CustomFilledButton(l10n.newMount(), {});
        parts.newMount->setObjectName(QStringLiteral("newMountButton"));
        parts.unmountAll = new CustomFilledButton(l10n.unmountAll(), {});
        parts.unmountAll->setObjectName(QStringLiteral("unmountAllButton"));
        parts.closeButton = new CustomFilledButton(l10n.close(), {});
        parts.closeButton->setObjectName(QStringLiteral("closeDialogButton"));
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(10);
        bodyLayout->addWidget(box);
        auto* buttons = new QHBoxLayout;
        for (QWidget* button : {static_cast<QWidget*>(parts.newMount), static_cast<QWidget*>(parts.unmountAll),
                                static_cast<QWidget*>(parts.closeButton)}) {
            // A stretch before each button and one after the last gives three buttons four equal
            // gaps, which spreads them evenly over the width.
            buttons->addStretch(1);
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        bodyLayout->addLayout(buttons);
        parts.body = windowfit::preferring(body, QSize(0, 560));
        return parts;
    }
};

// Returns at once, as open() doesn't wait for the dialog to finish. Without a context the active
// window becomes the parent.
void MountManagerDlg::showDialog(QWidget* context, AppContext& app)
{
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new MountManagerDlg(app, parent);
    // Nobody holds the dialog after this, so it frees itself on closing. Coroutines still waiting
    // at that moment find their guarded pointer null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}

// Delegates so that the parts are complete before the base class is constructed from them.
MountManagerDlg::MountManagerDlg(AppContext& app, QWidget* parent) : MountManagerDlg(app, Parts::make(), parent)
{
}

MountManagerDlg::MountManagerDlg(AppContext& app, Parts parts, QWidget* parent)
    : CustomDialog(parts.title, parts.body, {}, 25, parent), m_app(app), m_stack(parts.stack), m_rows(parts.rows)
{
    setObjectName(QStringLiteral("mountManagerDlg"));
    connect(parts.close, &QToolButton::clicked, this, &QDialog::reject);
    connect(parts.closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.refresh, &QToolButton::clicked, this, [this] {
        m_app.core().usage().logEvent(QStringLiteral("click_refresh_mounts"));
        startAction(loadConfiguredMounts(), QStringLiteral("Loading the saved mounts"));
    });
    connect(parts.newMount, &QAbstractButton::clicked, this,
            [this] { startAction(handleNewMount(), QStringLiteral("A new mount")); });
    connect(parts.unmountAll, &QAbstractButton::clicked, this,
            [this] { startAction(handleUnmountAll(), QStringLiteral("Unmounting everything")); });
    // The embedded rclone ended under the open dialog: its mounts read "unmounted" now.
    connect(&m_app.core().mounts(), &MountController::embeddedMountsReleased, this, [this](const QStringList& unmounted) {
        startAction(loadConfiguredMounts(), QStringLiteral("Loading the saved mounts"));
        // The rows are reloaded in any case; the notice appears only when there are mount points
        // to name, one to a line.
        if (!unmounted.isEmpty())
            showAlert(AppLocalizations::of().embeddedRcloneStopped(),
                      AppLocalizations::of().mountsUnmountedAfterStop(unmounted.join(u'\n')));
    });
    // Mounts made again after the embedded rclone came back (its restart's automatic mounts):
    // the rows read what is mounted now.
    connect(&m_app.core().mounts(), &MountController::autoMounted, this,
            [this] { startAction(loadConfiguredMounts(), QStringLiteral("Loading the saved mounts")); });
    setLoading(true);
    // The constructor doesn't wait for the records: the spinner shows until the load is through.
    runDetached(loadConfiguredMounts(), QStringLiteral("Loading the saved mounts"));
}

void MountManagerDlg::startAction(QCoro::Task<void> action, const QString& what)
{
    runDetached(std::move(action), what);
}

// On the way out of loading, the page depends on m_mounts, so the new records have to be in place
// before this is called with false.
void MountManagerDlg::setLoading(bool loading)
{
    m_loading = loading;
    if (loading)
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_mounts.isEmpty() ? 1 : 2);
}

void MountManagerDlg::showAlert(const QString& title, const QString& message)
{
    showAlertDialog(AppLocalizations::of().ok(), message, this, title);
}

QCoro::Task<void> MountManagerDlg::loadConfiguredMounts()
{
    const QPointer<MountManagerDlg> self(this);
    setLoading(true);
    // Loads overlap (an action's reload, the one after the embedded rclone came back): the
    // rows show the one that began last.
    const quint64 generation = ++m_loadGeneration;
    auto load = m_app.core().mounts().configuredMounts();
    QList<Mount> mounts = co_await std::move(load);
    if (!self)
        co_return;
    // An outdated load leaves the spinner on and sends no signal; both are up to the load that
    // began last.
    if (generation != m_loadGeneration)
        co_return;
    m_mounts = std::move(mounts);
    // The rows are built from m_mounts, so they follow the assignment, and the list is shown only
    // once they are ready.
    rebuildRows();
    setLoading(false);
    TrayMenu& tray = m_app.tray();
    if (tray.trayIcon())
        runDetached(tray.setTrayContextMenu(), QStringLiteral("Rebuilding the tray menu"));
    Q_EMIT loaded();
}

void MountManagerDlg::rebuildRows()
{
    // Stops at one item, the stretch at the end. takeAt hands the layout item to the caller, so it
    // is deleted here, apart from its widget.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Gone from view and from searches at once; deleted once no event of it runs.
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Row i goes to position i, which keeps the order of the records and leaves the stretch behind
    // the last row.
    for (qsizetype i = 0; i < m_mounts.size(); ++i)
        m_rows->insertWidget(int(i), buildRow(m_mounts.at(i)));
}

// The status decides which buttons work: a mounted row can be unmounted and opened, any other can
// be mounted, edited and deleted. The button callbacks capture the record by value, because a
// reload replaces m_mounts while an action may still be running.
QWidget* MountManagerDlg::buildRow(const Mount& mount)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const AppTheme theme = AppTheme::current();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("mountRow"));
    row->setProperty("mountId", mount.id.hasValue() ? QVariant(mount.id.value()) : QVariant());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(8);

    auto* leading = new QLabel;
    leading->setFixedSize(24, 24);
    leading->setAlignment(Qt::AlignCenter);
    QIcon icon;
    // The remote may no longer be known. The icon then stays null and its pixmap too, which leads
    // to the drive symbol below.
    if (const auto item = m_app.core().remotes().getRemoteItem(mount.remoteName.valueOr(QString())))
        icon = readableIcon(item->getIconPath());
    QPixmap pixmap = icon.pixmap(kIconSize, kIconSize);
    if (pixmap.isNull()) {
        QColor storage = theme.onSurface;
        storage.setAlphaF(0.7);
        pixmap = tinted(QStyle::SP_DriveHDIcon, storage).pixmap(kIconSize, kIconSize);
    }
    leading->setPixmap(pixmap);
    layout->addWidget(leading);

    auto* texts = new QWidget;
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    auto* title = new ElidedLabel(mountform::rowTitle(mount));
    title->setObjectName(QStringLiteral("rowTitle"));
    textLayout->addWidget(title);
    const QString status = mount.status.valueOr(QStringLiteral("configured"));
    QString statusLine = QStringLiteral("Status: ") + status;
    // Why the last mount or unmount failed.
    if (const QString reason = mount.lastError.valueOr(QString()); status == QLatin1String("error") && !reason.isEmpty())
        statusLine += QStringLiteral(" - ") + reason;
    auto* subtitle = new QLabel(statusLine);
    subtitle->setWordWrap(true);
    subtitle->setObjectName(QStringLiteral("rowStatus"));
    // The line can contain an error message from outside, which must show as written and not be
    // read as markup.
    subtitle->setTextFormat(Qt::PlainText);
    QFont small = subtitle->font();
    // Relative to the label's own font, so a 10 point font gives 8.5 points here.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    subtitle->setFont(small);
    QPalette palette = subtitle->palette();
    palette.setColor(QPalette::WindowText, statusColour(status));
    subtitle->setPalette(palette);
    textLayout->addWidget(subtitle);
    layout->addWidget(texts, 1);

    const bool mounted = status == kMounted;
    const QColor grey(0x9e, 0x9e, 0x9e);
    if (mounted) {
        layout->addWidget(rowButton(QStringLiteral("unmountButton"), tinted(QStyle::SP_MediaStop, QColor(0xe6, 0x51, 0x00)),
                                    l10n.unmount(), true, [this, mount] {
                                        startAction(handleUnmountSavedConfig(mount), QStringLiteral("Unmounting"));
                                    }));
    } else {
        layout->addWidget(rowButton(QStringLiteral("mountButton"), tinted(QStyle::SP_MediaPlay, theme.primary),
                                    l10n.mount(), true, [this, mount] {
                                        startAction(handleMountSavedConfig(mount), QStringLiteral("Mounting"));
                                    }));
    }
    // A disabled button explains itself: its tooltip says that a mounted entry can't be edited,
    // and the delete button does the same.
    layout->addWidget(rowButton(QStringLiteral("editButton"),
                                tinted(QIcon(QStringLiteral(":/icons/kit/edit.svg")), mounted ? grey : theme.onSurface),
                                mounted ? l10n.cannotEditMounted() : l10n.edit(), !mounted, [this, mount] {
                                    startAction(handleEditSavedConfig(mount), QStringLiteral("Editing a mount"));
                                }));
    layout->addWidget(rowButton(QStringLiteral("openButton"),
                                tinted(QStyle::SP_DirOpenIcon, mounted ? theme.onSurface : grey), l10n.open(), mounted,
                                [this, mount] { openMountPath(mount); }));
    layout->addWidget(rowButton(QStringLiteral("deleteButton"),
                                tinted(QStyle::SP_TrashIcon, mounted ? grey : QColor(0xb7, 0x1c, 0x1c)),
                                mounted ? l10n.cannotDeleteMounted() : l10n.delete_(), !mounted, [this, mount] {
                                    startAction(handleDeleteSavedConfig(mount), QStringLiteral("Deleting a mount"));
                                }));
    return row;
}

// The record is taken by value, so it lives in the coroutine and survives the row whose button
// started it. A mount that is refused still ends in a reload, since its status may have changed.
QCoro::Task<void> MountManagerDlg::handleMountSavedConfig(Mount mount)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountManagerDlg> self(this);
    if (!isVisible())
        co_return;
    showLoadingDialog();
    bool mounted = false;
    const auto failure = std::make_shared<QString>();
    try {
        // The controller writes the row's status (with the reason of a failure).
        auto request = m_app.core().mounts().mountRemote(mount, viewHandle(this), failure);
        mounted = co_await std::move(request);
    } catch (...) {
        hideLoadingDialog();
        throw;
    }
    // Comes before the guard: the loading dialog has to go even when this dialog was closed during
    // the mount.
    hideLoadingDialog();
    if (!self)
        co_return;
    showAlert(l10n.mount(), mounted ? l10n.mountSuccess()
                                    : failure->isEmpty() ? l10n.failedMount()
                                                         : l10n.failedMount() + QStringLiteral("\n\n") + *failure);
    auto reload = loadConfiguredMounts();
    co_await std::move(reload);
    if (self)
        Q_EMIT actionDone();
}

// Unlike mounting, this handler writes the new status itself, and it does so before the reload so
// that the rows read it. A thrown error and a refusal by the controller are kept apart, in failure
// and refusal, but both end as the status "error" with a reason.
QCoro::Task<void> MountManagerDlg::handleUnmountSavedConfig(Mount mount)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountManagerDlg> self(this);
    const QString point = mount.mountPoint.valueOr(QString());
    // The mount point is needed to unmount and the id to write the status, so neither may be
    // missing.
    if (point.isEmpty() || !mount.id.hasValue()) {
        showAlert(l10n.error(), l10n.invalidMountConfig());
        Q_EMIT actionDone();
        co_return;
    }
    m_app.core().usage().logEvent(QStringLiteral("click_unmount_saved_config"));
    QString failure;
    bool unmounted = false;
    const auto refusal = std::make_shared<QString>();
    try {
        auto request = m_app.core().mounts().unmountRemote(point, viewHandle(this), refusal);
        unmounted = co_await std::move(request);
    } catch (const std::exception& error) {
        // Only the text is kept here, because co_await isn't allowed inside a catch block and the
        // status write has to wait.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        auto write = Mount::updateStatus(mount.id.value(), QStringLiteral("error"), failure);
        co_await std::move(write);
        if (!self)
            co_return;
        showAlert(l10n.error(), l10n.unmountFailed() + QStringLiteral(": ") + failure);
    } else {
        // The fixed text stands in when the controller gave no reason, so a failed row still has
        // something to show.
        const QString reason = refusal->isEmpty() ? QStringLiteral("Unmount command failed") : *refusal;
        // Only the chosen branch is evaluated, so one status write is started and not two.
        auto write = unmounted ? Mount::updateStatus(mount.id.value(), QStringLiteral("unmounted"))
                               : Mount::updateStatus(mount.id.value(), QStringLiteral("error"), reason);
        co_await std::move(write);
        if (!self)
            co_return;
        showAlert(l10n.unmount(), unmounted ? l10n.unmountSuccess()
                                            : l10n.unmountFailed() + QStringLiteral("\n\n") + reason);
    }
    auto reload = loadConfiguredMounts();
    co_await std::move(reload);
    if (self)
        Q_EMIT actionDone();
}

QCoro::Task<void> MountManagerDlg::handleEditSavedConfig(Mount mount)
{
    const QPointer<MountManagerDlg> self(this);
    if (!mount.id.hasValue()) {
        const AppLocalizations& l10n = AppLocalizations::of();
        showAlert(l10n.error(), l10n.invalidMountData());
        Q_EMIT actionDone();
        co_return;
    }
    m_app.core().usage().logEvent(QStringLiteral("click_edit_mount_config"));
    auto edit = MountDialog::openDialog(this, m_app, -2, mount.id.value());
    const bool saved = co_await std::move(edit);
    if (!self)
        co_return;
    // A cancelled form changed nothing, so the rows stay as they are and no spinner appears.
    if (saved) {
        auto reload = loadConfiguredMounts();
        co_await std::move(reload);
    }
    if (self)
        Q_EMIT actionDone();
}

QCoro::Task<void> MountManagerDlg::handleNewMount()
{
    const QPointer<MountManagerDlg> self(this);
    m_app.core().usage().logEvent(QStringLiteral("click_new_mount"));
    // Passes no id, as there is no record to edit yet; the rest follows the same course as
    // editing.
    auto create = MountDialog::openDialog(this, m_app, -1, std::nullopt);
    const bool saved = co_await std::move(create);
    if (!self)
        co_return;
    if (saved) {
        auto reload = loadConfiguredMounts();
        co_await std::move(reload);
    }
    if (self)
        Q_EMIT actionDone();
}

QCoro::Task<void> MountManagerDlg::handleDeleteSavedConfig(Mount mount)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountManagerDlg> self(this);
    if (!mount.id.hasValue())
        co_return;
    // The value given to closeTopDialog becomes the result of the wait: true for delete, false for
    // cancel.
    auto confirm = showChoiceDialog(l10n.deleteMountConfig(), l10n.confirmDeleteMountConfig(),
                                    {ButtonAction{l10n.cancel(), [] { closeTopDialog(false); }},
                                     ButtonAction{l10n.delete_(), [] { closeTopDialog(true); }, true}});
    const bool confirmed = co_await std::move(confirm);
    if (!confirmed || !self) {
        // A cancelled deletion also counts as a finished action, so the signal is sent as long as
        // the dialog is there to send it.
        if (self)
            Q_EMIT actionDone();
        co_return;
    }
    m_app.core().usage().logEvent(QStringLiteral("click_delete_mount_config"));
    QString failure;
    bool deleted = false;
    // An error is turned into text and joins the ordinary "not deleted" path, so both end in an
    // alert and a reload.
    try {
        auto remove = Mount::remove(mount.id.value());
        deleted = co_await std::move(remove);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (deleted) {
        showAlert(l10n.delete_(), l10n.mountConfigDeleted());
    } else {
        // The row was not deleted (the statement failed or the row was gone): say so.
        QString message = l10n.failedToDeleteMountConfig();
        if (!failure.isEmpty())
            message += QStringLiteral(": ") + failure;
        showAlert(l10n.error(), message);
    }
    auto reload = loadConfiguredMounts();
    co_await std::move(reload);
    if (self)
        Q_EMIT actionDone();
}

void MountManagerDlg::openMountPath(const Mount& mount)
{
    const QString point = mount.mountPoint.valueOr(QString());
    if (point.isEmpty())
        return;
    const ConnectionInfoPtr selected = m_app.core().connections().selectedConnection();
    // With no connection selected, the second argument is false, the same as for a connection that
    // isn't internal.
    const std::optional<QString> folder = mountform::openableMountFolder(point, selected && selected->isInternal);
    // openUrl is tried only when there is a folder. No folder and a failed opening end in the same
    // alert, which names the saved mount point.
    if (!folder || !m_app.shellServices().openUrl(QUrl::fromLocalFile(*folder))) {
        const AppLocalizations& l10n = AppLocalizations::of();
        showAlert(l10n.error(), l10n.failedToOpenMountPath() + QStringLiteral(": ") + point);
    }
    Q_EMIT actionDone();
}

QCoro::Task<void> MountManagerDlg::handleUnmountAll()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountManagerDlg> self(this);
    m_app.core().usage().logEvent(QStringLiteral("click_unmount_all"));
    // Shared with the controller, so the text stays valid for both sides whichever finishes last.
    const auto failure = std::make_shared<QString>();
    auto request = m_app.core().mounts().unmountAllRemotes(viewHandle(this), failure);
    const bool unmounted = co_await std::move(request);
    if (!self)
        co_return;
    if (unmounted) {
        showAlert(l10n.unmountAll(), l10n.unmountAllSuccess());
    } else {
        // Each folder still mounted, with why (the "in use" message for a busy one).
        showAlert(l10n.unmountAll(), failure->isEmpty() ? l10n.unmountAllFailed()
                                                        : l10n.unmountAllFailed() + QStringLiteral("\n\n") + *failure);
    }
    // Also after a failure: the folders that were unmounted before it no longer read "mounted".
    auto reload = loadConfiguredMounts();
    co_await std::move(reload);
    if (self)
        Q_EMIT actionDone();
}
