/*
 * Builds the modal window that compares two folders and keeps its widgets in step with the
 * comparison. The run object holds both sides and the outcome, the display and list model are
 * layered on it, and the result view and file operations work on all three. Changes in any of
 * these arrive as signals and mostly end in updateView, which reads the run again instead of
 * patching single widgets. A run starts once by itself after the window opens and later from the
 * Reload button; choosing another folder only changes a side. The coroutines can outlive the
 * window, so they check that it still exists after each wait.
 */
#include "compare/syncfoldercomparedlg.h"

#include "util/remotepath.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/comparedisplay.h"
#include "compare/comparefileoperations.h"
#include "compare/comparelistmodel.h"
#include "compare/compareresultview.h"
#include "compare/compareretrievingnotifier.h"
#include "compare/comparerun.h"
#include "compare/comparewidgets.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "kit/dialogkeys.h"
#include "kit/windowdrag.h"
#include "kit/apptheme.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteicons.h"
#include "remotes/remoteitem.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using comparewidgets::compareIcon;
using comparewidgets::divider;
using comparewidgets::imageButton;
using comparewidgets::plainLabel;
using comparewidgets::rowLayout;

namespace {

constexpr int kBodyWidth = 1280;
constexpr int kBodyHeight = 720;
constexpr int kTitleRowHeight = 40;

} // namespace

// The window opens without blocking, so the pointer comes back while the dialog is still up. It
// deletes itself on close, and a caller that keeps the pointer longer has to guard it.
SyncFolderCompareDlg* SyncFolderCompareDlg::showDialog(QWidget* context, AppContext& app, QString leftPath,
                                                       QString leftRemoteName, QString rightPath,
                                                       QString rightRemoteName)
{
    // Without a context the active window becomes the parent. That can be null too, and the dialog
    // then has no parent.
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new SyncFolderCompareDlg(app, std::move(leftPath), std::move(leftRemoteName), std::move(rightPath),
                                            std::move(rightRemoteName), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The order of construction matters: the run and the objects layered on it come first, then the
// widgets that take them by reference, then the connections, and last the timer for the first run.
SyncFolderCompareDlg::SyncFolderCompareDlg(AppContext& app, QString leftPath, QString leftRemoteName,
                                           QString rightPath, QString rightRemoteName, QWidget* parent)
    : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("syncFolderCompareDlg"));
    setModal(true);
    // Its own title row holds the title and the close mark, and moves the window.
    setWindowFlag(Qt::FramelessWindowHint);
    // Lets whatever paintEvent leaves unpainted show what is behind the window, which a frameless
    // window with a drawn frame needs at its edges.
    setAttribute(Qt::WA_TranslucentBackground);
    CoreContext& core = app.core();
    // The run takes each side as remote name then path, while this constructor receives path then
    // remote name. All four are QStrings, so a swapped pair would still compile.
    m_run = new CompareRun(CompareRun::Services{core.folderListing(), core.remotes(), core.compareFilters(),
                                                core.compareRetrieving(), &core.usage()},
                           std::move(leftRemoteName), std::move(leftPath), std::move(rightRemoteName),
                           std::move(rightPath), this);
    // The destructor writes these toggles back, so choices made in this window carry over to the
    // next one. They are set before the display is built on the run.
    m_run->setToggles(CompareDisplayToggles::load());
    // Each object here is built from the ones before it: the display from the run, the model from
    // the display, and the file operations from all three.
    m_display = new CompareDisplay(*m_run, this);
    m_model = new CompareListModel(*m_display, this);
    // Made before the widgets, so that it goes before them.
    m_fileOperations = new CompareFileOperations(app, *m_run, *m_display, *m_model, *this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleRow());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("compareBody"));
    // 1280 by 720 below the title row where the screen has room, else the room there is.
    const QSize preferred(kBodyWidth, kBodyHeight + kTitleRowHeight);
    // The preferred size is also the upper limit: 1280 by 760 with the title row counted in. The
    // window can be smaller than that but not larger.
    setMaximumSize(preferred);
    resize(windowfit::fittedSize(preferred, parent));
    // Read after the resize, because updatePathViews works out from this width how much of each
    // path fits.
    m_bodyWidth = width();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(buildPathBar());
    layout->addWidget(divider(false));
    // Takes the file operations by reference, so it can only be made once they exist.
    m_resultView = new CompareResultView(app, *m_run, *m_display, *m_model, *m_fileOperations);
    layout->addWidget(m_resultView, 1);
    layout->addSpacing(5);
    layout->addWidget(m_fileOperations->buildStatusInfoView());
    layout->addSpacing(12);
    // Below the title row, what the window has no room for scrolls.
    outer->addWidget(windowfit::scrolling(body), 1);
    // A window of tools: none of its buttons confirms anything.
    dialogkeys::setNoConfirmButton(this);

    // Every source of change leads to the same full refresh. It makes no difference which signal
    // comes first, because updateView reads the current state each time.
    connect(m_resultView, &CompareResultView::changed, this, &SyncFolderCompareDlg::updateView);
    connect(m_fileOperations, &CompareFileOperations::changed, this, &SyncFolderCompareDlg::updateView);
    connect(m_fileOperations, &CompareFileOperations::rowsUpdated, this, &SyncFolderCompareDlg::rowsUpdated);
    connect(m_run, &CompareRun::changed, this, &SyncFolderCompareDlg::updateView);
    connect(m_run, &CompareRun::inputRequired, this, [] {
        const AppLocalizations& texts = AppLocalizations::of();
        showMessageDialog(texts.compareSelectRemote(), texts.compareSelectRemoteAndPath());
    });
    connect(m_run, &CompareRun::runFailed, this,
            [](const QString& message) { showMessageDialog(AppLocalizations::of().warning(), message); });
    connect(m_run, &CompareRun::filterPatternDropped, this,
            [](const QString& message) { showMessageDialog(AppLocalizations::of().warning(), message); });
    connect(m_run, &CompareRun::completed, this, &SyncFolderCompareDlg::onRunCompleted);
    connect(m_display, &CompareDisplay::selectionChanged, this, &SyncFolderCompareDlg::updateView);
    // This notifier's state is the expected total in the progress text, so the label has to follow
    // it as well as the run.
    connect(&core.compareRetrieving(), &CompareRetrievingNotifier::changed, this, &SyncFolderCompareDlg::updateView);

    // The fixed captions are set first. The refresh then redoes the texts that depend on state,
    // such as the progress line and the prompt for a side without a folder.
    retranslate::bind(core.localization(), this, [this] {
        applyTexts();
        updateView();
    });
    // The first run after the first frame.
    QTimer::singleShot(0, this, [this] { runDetached(startComparison(), QStringLiteral("Comparing folders")); });
}

SyncFolderCompareDlg::~SyncFolderCompareDlg()
{
    // The run is a child object, and Qt deletes children only after this destructor body has
    // finished, so it can still be read here.
    m_run->toggles().save();
    // What was not applied goes with the window.
    m_app.core().compareDeletes().clearCompleted();
}

// The frameless window gets no border from the system, so it paints the same frame as the custom
// dialogs.
void SyncFolderCompareDlg::paintEvent(QPaintEvent*)
{
    CustomDialog::paintFrame(this);
}

// This getter and the three after it ask the run and not the values the window was opened with, so
// they follow a folder chosen later.
QString SyncFolderCompareDlg::leftRemoteName() const
{
    return m_run->leftRemoteName();
}
QString SyncFolderCompareDlg::rightRemoteName() const
{
    return m_run->rightRemoteName();
}
QString SyncFolderCompareDlg::leftPath() const
{
    return m_run->leftPath();
}
QString SyncFolderCompareDlg::rightPath() const
{
    return m_run->rightPath();
}

CompareListView* SyncFolderCompareDlg::listView() const
{
    return m_resultView->listView();
}

// --- Building ------------------------------------------------------------------------------

QWidget* SyncFolderCompareDlg::buildTitleRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("compareTitleRow"));
    row->setFixedHeight(kTitleRowHeight);
    windowdrag::movesItsWindow(row);
    auto* layout = rowLayout(row);
    m_titleLabel = plainLabel();
    QFont font = m_titleLabel->font();
    font.setPointSize(14);
    font.setBold(true);
    m_titleLabel->setFont(font);
    layout->addWidget(m_titleLabel);
    layout->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(onSurfaceIcon(QStringLiteral(":/icons/window/close.svg")));
    close->setAutoRaise(true);
    // Goes through the overridden reject, so the close mark is held back by the same mayClose
    // check as Escape.
    connect(close, &QToolButton::clicked, this, &SyncFolderCompareDlg::reject);
    layout->addWidget(close);
    return row;
}

QWidget* SyncFolderCompareDlg::buildTopBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* layout = rowLayout(bar, 10);
    m_useHashes = new QCheckBox;
    m_useHashes->setObjectName(QStringLiteral("useHashes"));
    connect(m_useHashes, &QCheckBox::toggled, this, [this](bool on) { m_run->setUseHashes(on); });
    layout->addWidget(m_useHashes);
    layout->addStretch(1);
    m_progressLabel = plainLabel();
    m_progressLabel->setObjectName(QStringLiteral("progressText"));
    QFont bold = m_progressLabel->font();
    bold.setBold(true);
    m_progressLabel->setFont(bold);
    layout->addWidget(m_progressLabel);
    m_spinner = new QProgressBar;
    // An empty range turns the progress bar into a busy indicator. The counts are shown as text
    // beside it, since the total can still grow.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(20, 20);
    layout->addWidget(m_spinner);
    // White on its own red.
    m_stopButton = new QPushButton(QIcon(QStringLiteral(":/icons/compare/stop.svg")), QString());
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setStyleSheet(QStringLiteral("QPushButton { background: #d32f2f; color: white; border-radius: 4px; "
                                               "padding: 4px 12px; font-weight: bold; }"));
    connect(m_stopButton, &QPushButton::clicked, this, &SyncFolderCompareDlg::stopComparison);
    layout->addWidget(m_stopButton);
    m_reloadButton = new QPushButton(compareIcon(QStringLiteral("refresh")), QString());
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setFlat(true);
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        // updateView hides this button during a run but not during file operations, so the busy
        // check is what stops a reload then. The second check keeps two runs from overlapping.
        if (m_fileOperations->isBusy() || m_run->isComparing())
            return;
        runDetached(m_app.core().usage().logEvent(QStringLiteral("click_start_comparison")),
                    QStringLiteral("Recording a usage event"));
        // Comes before the new run starts, so the file operations can prepare while the earlier
        // result is still in place.
        m_fileOperations->prepareReload();
        runDetached(startComparison(), QStringLiteral("Comparing folders"));
        updateView();
    });
    layout->addWidget(m_reloadButton);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildPathView(bool isLeft)
{
    auto* view = new QWidget;
    auto* layout = rowLayout(view);
    // Index 0 is the left side and 1 the right, in the icon, label and button arrays here and in
    // the arrays updatePathViews uses.
    const int side = isLeft ? 0 : 1;
    m_pathIcons[side] = new QLabel;
    m_pathIcons[side]->setFixedSize(25, 25);
    m_pathIcons[side]->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pathIcons[side]);
    m_pathLabels[side] = plainLabel();
    m_pathLabels[side]->setObjectName(isLeft ? QStringLiteral("leftPath") : QStringLiteral("rightPath"));
    // Ignoring the width hint keeps a long path from pushing its half wider, so the two halves,
    // which have equal stretch, stay the same size.
    m_pathLabels[side]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_pathLabels[side], 1);
    m_folderButtons[side] = imageButton(isLeft ? QStringLiteral("leftFolderButton") : QStringLiteral("rightFolderButton"),
                                        readableIcon(QStringLiteral(":/icons/job_dialog/folder.svg"), AppTheme::current().primary),
                                        20, 28);
    connect(m_folderButtons[side], &QToolButton::clicked, this,
            [this, isLeft] { runDetached(pickFolder(isLeft), QStringLiteral("Choosing a compared folder")); });
    layout->addWidget(m_folderButtons[side]);
    return view;
}

QWidget* SyncFolderCompareDlg::buildPathBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pathBar"));
    bar->setFixedHeight(40);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // primary colour would not show behind the white text.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, AppTheme::current().primary);
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildPathView(true), 1);
    layout->addWidget(divider(true, Qt::white));
    layout->addWidget(buildPathView(false), 1);
    return bar;
}

void SyncFolderCompareDlg::applyTexts()
{
    const AppLocalizations& texts = AppLocalizations::of();
    setWindowTitle(texts.compare());
    m_titleLabel->setText(texts.compare());
    m_useHashes->setText(texts.useHashesForComparison());
    m_stopButton->setText(texts.stop());
    m_reloadButton->setText(texts.reload());
    m_resultView->applyTexts();
    m_fileOperations->applyTexts();
}

// --- State to view ---------------------------------------------------------------------------

QString SyncFolderCompareDlg::progressLabelText() const
{
    const AppLocalizations& texts = AppLocalizations::of();
    // Files left out by the filters count as received, because they were retrieved too. The first
    // term is widened so that the sum is made in 64 bits.
    const qint64 received = qint64(m_run->leftFileCount()) + m_run->rightFileCount() + m_run->filteredOutCount();
    // The expected total is never below what has arrived. With 120 left, 100 right and 10 filtered
    // files, 230 are received: a state of 200 gives 230 / 230, and a state of 250 gives 230 / 250.
    const qint64 expected = std::max(m_app.core().compareRetrieving().state(), received);
    if (m_run->isComparing())
        return texts.retrievingData() + QStringLiteral("... (%1 / %2)").arg(received).arg(expected);
    // Nothing was compared yet (no run, a refused one, or a side changed since); a run that
    // was stopped or could not list a folder never retrieved everything.
    if (m_run->outcome() == CompareRun::Outcome::none)
        return QString();
    // A run that ended early gets this wording even when the two numbers happen to agree, so equal
    // counts alone do not claim completeness.
    if (m_run->outcome() == CompareRun::Outcome::endedEarly || received != expected)
        return texts.dataRetrieved(received, expected);
    if (m_run->filteredOutCount() == 0)
        return texts.allDataRetrieved(received, expected);
    // The filtered count is added only when it is above zero; with 10 such files the text ends in
    // ", 10 " and the words for filtered out.
    return texts.allDataRetrieved(received, expected) + QStringLiteral(", %1 ").arg(m_run->filteredOutCount())
        + texts.filteredOut();
}

void SyncFolderCompareDlg::updatePathViews()
{
    const FetchRemoteList& remotes = m_app.core().remotes();
    for (int side = 0; side < 2; ++side) {
        const QString remote = side == 0 ? m_run->leftRemoteName() : m_run->rightRemoteName();
        const QString path = side == 0 ? m_run->leftPath() : m_run->rightPath();
        // A remote shows as "remote:path"; the local disk as the folder's own path; a side
        // without a folder asks for one.
        const remotepath::FsString place = remotepath::makeFsString(remote, path);
        // The loop index has to become a flag here, since hasSide takes true for the left side.
        const bool missing = !m_run->hasSide(side == 0);
        const QString text = missing ? AppLocalizations::of().selectRemoteAndFolder()
            : place.isLocal && remote == QLatin1String("/") ? remotepath::addLeadingSlash(place.text)
                                                            : place.text;
        // This runs on each refresh, so an unchanged text skips the icon lookup and the eliding. A
        // change of language still gets through for a side without a folder, because its prompt
        // then differs.
        if (text == m_shownPaths[side])
            continue;
        m_shownPaths[side] = text;
        // The lookup can return null, for instance for a name the registry does not hold, and the
        // local disk icon is used then.
        const FetchRemoteList::RemoteItemPtr item = remotes.getRemoteItem(remote);
        const QString iconPath = item ? remoteicons::iconPathForType(item->remoteType)
                                      : QStringLiteral(":/icons/remote_icons/local.svg");
        // On the bar's primary colour, as its folder button.
        m_pathIcons[side]->setPixmap(missing ? QPixmap()
                                             : readableIcon(iconPath, AppTheme::current().primary).pixmap(20, 20));
        const QFontMetrics metrics(m_pathLabels[side]->font());
        // The half of the bar less the icon box and the folder button.
        const int width = m_bodyWidth / 2 - 90;
        // At the full width of 1280 each path gets 1280 / 2 - 90 = 550 pixels. A longer one is cut
        // at its right end, and the tooltip keeps the whole text.
        m_pathLabels[side]->setText(metrics.elidedText(text, Qt::ElideRight, width));
        m_pathLabels[side]->setToolTip(text);
    }
}

void SyncFolderCompareDlg::updateView()
{
    // Without a result view there is nothing to refresh, and the calls further down would
    // dereference a null pointer.
    if (!m_resultView)
        return;
    const bool comparing = m_run->isComparing();
    m_progressLabel->setText(progressLabelText());
    m_spinner->setVisible(comparing);
    // Stop and Reload take turns: one is visible exactly when the other is not.
    m_stopButton->setVisible(comparing);
    m_reloadButton->setVisible(!comparing);
    // A comparison needs a folder on both sides, so Reload stays visible but disabled until each
    // has one.
    m_reloadButton->setEnabled(m_run->hasBothSides());
    // Drawn in the primary colour while the result is not that of the folders shown.
    const bool reloadWanted = m_fileOperations->needsReload() || m_sidesChanged;
    const QColor reloadColour = reloadWanted ? AppTheme::current().primary : QColor(Qt::gray);
    m_reloadButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; }").arg(reloadColour.name()));
    updatePathViews();
    m_resultView->updateView();
    m_fileOperations->updateView();
}

// --- Run -------------------------------------------------------------------------------------

QCoro::Task<void> SyncFolderCompareDlg::startComparison()
{
    // The window may be closed and deleted while the run is waiting. This pointer then becomes
    // null, whereas `this` would dangle.
    QPointer<SyncFolderCompareDlg> self(this);
    // The run empties its rows before its first wait; the list follows at once.
    if (m_run->hasBothSides())
        m_sidesChanged = false;
    // A QCoro task starts running when it is called, so the run has already begun here. Awaiting
    // it only further down leaves room to show the emptied list first.
    auto running = m_run->startComparison();
    // The selection goes before the rebuild, so it does not refer to rows that are gone.
    m_display->clearSelection();
    m_display->rebuild();
    updateView();
    co_await std::move(running);
    if (!self)
        co_return;
    updateView();
    // Sent after the last refresh, so a listener finds the widgets up to date. The outcome is not
    // checked, so a stopped run reports its end as well.
    Q_EMIT runEnded();
}

void SyncFolderCompareDlg::stopComparison()
{
    m_run->stopComparison();
    updateView();
}

void SyncFolderCompareDlg::onRunCompleted(const CompareCounts& counts)
{
    // A run can complete after the window has been hidden, and no message should then appear on
    // its behalf.
    if (!isVisible())
        return;
    if (m_app.core().settings().state().showComparisonCompleted)
        showComparisonCompletedMessage(counts);
}

void SyncFolderCompareDlg::showComparisonCompletedMessage(const CompareCounts& counts)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* message = plainLabel(texts.leftRightOnlyFiles(counts.leftOnly, counts.rightOnly) + u'\n'
                               + texts.differIdenticalFiles(counts.different, counts.identical));
    message->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(message);
    auto* again = new QCheckBox(texts.dontShowMsgAgain());
    again->setObjectName(QStringLiteral("dontShowAgain"));
    // The box says the opposite of the setting. The message is shown only while the setting is on,
    // so the box normally starts unticked.
    again->setChecked(!m_app.core().settings().state().showComparisonCompleted);
    SettingsController& settings = m_app.core().settings();
    // Stored the moment the box is toggled and not on OK, so the choice holds however the message
    // is closed. With the content widget as context, the connection ends together with it.
    connect(again, &QCheckBox::toggled, content, [&settings](bool ticked) { settings.updateShowComparisonCompleted(!ticked); });
    layout->addWidget(again);
    auto* dialog = new CustomDialog(texts.comparisonCompleted(), content, {}, 25, this);
    dialog->setObjectName(QStringLiteral("comparisonCompleted"));
    // Made after the dialog because its action captures the dialog pointer; the layout already
    // belongs to the content, so the button can still be added to it.
    auto* ok = new CustomFilledButton(texts.ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialogkeys::setConfirmButton(dialog, ok);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
}

// --- Folder picker ---------------------------------------------------------------------------

QCoro::Task<void> SyncFolderCompareDlg::pickFolder(bool isLeft)
{
    QPointer<SyncFolderCompareDlg> self(this);
    const FetchRemoteList& remotes = m_app.core().remotes();
    // Stays empty when the explorer has no first panel. Local disks then resolve only if the
    // registry knows their names.
    QList<RemoteItem> localRoots;
    if (ExplorerPanelView* panel = m_app.explorerSession().panel(0))
        localRoots = panel->localRootItems();
    // The side's own remote item (an alias stays the alias the side names), when the name
    // resolves in the registry or names one of the left panel's local disks.
    const auto itemOf = [&remotes, &localRoots](const QString& name) -> std::optional<RemoteItem> {
        if (remotes.resolveRemoteItem(name)) {
            if (const FetchRemoteList::RemoteItemPtr item = remotes.getRemoteItem(name))
                return *item;
        }
        for (const RemoteItem& root : std::as_const(localRoots)) {
            if (root.remoteName == name)
                return root;
        }
        return std::nullopt;
    };
    // A side whose remote is known nowhere opens nothing, on either side; a side without a
    // folder opens the picker without a remote.
    BrowseRemoteFolderDialog::Options options;
    for (const bool left : {true, false}) {
        if (!m_run->hasSide(left))
            continue;
        const std::optional<RemoteItem> item = itemOf(left ? m_run->leftRemoteName() : m_run->rightRemoteName());
        if (!item)
            co_return;
        // Both sides are checked, but only the one being picked gives the dialog its starting
        // remote and path. Choosing the left folder thus still opens nothing when the right side's
        // remote is unknown.
        if (left == isLeft) {
            options.remoteItem = *item;
            options.initPath = left ? m_run->leftPath() : m_run->rightPath();
        }
    }
    auto picking = BrowseRemoteFolderDialog::showDialog(this, m_app, std::move(options));
    const std::optional<FileItem> chosen = co_await std::move(picking);
    // The window is tested first, as it may have gone while the picker was open. An empty result
    // means no folder was chosen, and both sides stay as they are.
    if (!self || !chosen)
        co_return;
    // When the chosen item names no remote, the side keeps the one it has now, read from the run
    // after the wait.
    const QString remote = chosen->remote().value_or(isLeft ? m_run->leftRemoteName() : m_run->rightRemoteName());
    // No run starts; the rows of the earlier folders go, and Reload compares the new ones.
    if (m_run->setSide(isLeft, remote, chosen->path())) {
        // Makes updateView draw Reload in the primary colour until startComparison runs with both
        // sides set.
        m_sidesChanged = true;
        m_display->clearSelection();
        m_display->rebuild();
    }
    updateView();
}

// --- Closing ---------------------------------------------------------------------------------

void SyncFolderCompareDlg::reject()
{
    // The close mark and the Escape key both arrive here. When the file operations refuse, the
    // window simply stays open.
    if (!m_fileOperations->mayClose())
        return;
    QDialog::reject();
}

// Covers a close requested by the window system, which does not start at reject. Qt's own handler
// then calls reject for a visible dialog, so mayClose is asked a second time on this path and has
// to cope with that.
void SyncFolderCompareDlg::closeEvent(QCloseEvent* event)
{
    if (!m_fileOperations->mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
