/*
 * Builds the dialog that shows the registry's remotes either as a grid of cards or as a list of
 * rows. The constructor sets up a title row and an empty scroll area; buildTitle() fills the
 * first, and rebuild() replaces the scroll area's content with the result of buildGrid() or
 * buildList(). Rows are not patched in place: a registry change, a view switch or a panel's
 * callback leads to rebuild(), which merges requests and runs from the event loop. The view mode
 * is shared between the toggle buttons, the stored preference and the rebuild.
 */
#include "remotes/remotemanagerdialog.h"

#include "connections/providers.h"
#include "kit/apptheme.h"
#include "kit/customiconbutton.h"
#include "kit/custommainmenubutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "remotes/fetchremotelist.h"
#include "remotes/nasoffer.h"
#include "remotes/newremotedialog.h"
#include "remotes/synologydiscoveryservice.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kContentSize = 800;
constexpr int kGridColumns = 3;

// QIcon::fromTheme gives a null icon when the desktop theme lacks the name, which is common
// outside Linux desktops; the bundled resource is used then.
QIcon themedIcon(const char* name, const char* fallback)
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QIcon(QString::fromLatin1(fallback)) : icon;
}

QFrame* thinDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // HexArgb keeps the alpha of the divider colour; the default name format would drop it and
    // draw a translucent divider opaque.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::current().divider.name(QColor::HexArgb)));
    return line;
}

// Makes one half of the view toggle. Being checkable does not make the two halves exclusive:
// buildTitle() puts them into a button group for that.
QToolButton* segment(const QString& glyph, const QString& tooltip, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedSize(42, 30);
    return button;
}

} // namespace

RemoteManagerDialog* RemoteManagerDialog::showDialog(QWidget* context, AppContext& app)
{
    auto* dialog = new RemoteManagerDialog(app, context);
    // The dialog deletes itself on closing, so a caller that keeps the returned pointer longer
    // must guard it, for example with QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}

// The view mode, the title row and the scroll area are set before the language callback is
// registered, because buildTitle() and rebuild() use them. The registry's signal is connected
// before the reload starts, so the reload's changes reach rebuild().
RemoteManagerDialog::RemoteManagerDialog(AppContext& app, QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {}, 25, parent),
      m_app(app)
{
    setObjectName(QStringLiteral("remoteManagerDialog"));
    // 800 by 800, but never taller or wider than the screen leaves room for (the list scrolls).
    int width = kContentSize;
    int height = kContentSize;
    // Leaves 100 pixels of width and 150 of height free, within 300 to 800. An available area of
    // 1366 by 728 gives 1266, cut to 800, by 578; an available height of 400 gives 250, raised to
    // 300. With no screen the size stays 800 by 800.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        width = std::clamp(screen->availableGeometry().width() - 100, 300, kContentSize);
        height = std::clamp(screen->availableGeometry().height() - 150, 300, kContentSize);
    }
    content()->setFixedSize(width, height);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("remoteArea"));
    // Lets the grid or list follow the viewport's width; otherwise it would stay at its own size
    // hint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll);

    m_viewMode = loadViewMode();
    m_titleRow = new QHBoxLayout(titleWidget());
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->setSpacing(10);
    // The texts follow the language; the registry's changes and a finished discovery
    // rebuild the rows.
    retranslate::bind(app.core().localization(), this, [this] {
        buildTitle();
        rebuild();
    });
    connect(&app.core().remotes(), &FetchRemoteList::changed, this, &RemoteManagerDialog::rebuild);
    // Only the title row depends on the discovery, through the NAS button, so the panels are left
    // alone here.
    connect(&app.core().nasDiscovery(), &SynologyDiscoveryService::discoveryFinished, this, &RemoteManagerDialog::buildTitle);
    reloadRemotes();
}

RemoteViewMode RemoteManagerDialog::loadViewMode()
{
    // A missing or non-numeric value fails the conversion and gives the grid, as does a number
    // other than 1.
    bool ok = false;
    const int stored = Preferences::store().value(QLatin1String(kViewModeKey)).toInt(&ok);
    return ok && stored == 1 ? RemoteViewMode::list : RemoteViewMode::grid;
}

void RemoteManagerDialog::saveViewMode(RemoteViewMode mode)
{
    Preferences::store().setValue(QLatin1String(kViewModeKey), mode == RemoteViewMode::list ? 1 : 0);
}

void RemoteManagerDialog::setViewMode(RemoteViewMode mode)
{
    // Brings the toggle in line even when the mode is unchanged. Both buttons are created in the
    // same buildTitle() pass, so testing one covers both. setChecked() does not emit clicked, so
    // this does not call back into setViewMode().
    if (m_gridButton)
        (mode == RemoteViewMode::grid ? m_gridButton : m_listButton)->setChecked(true);
    if (mode == m_viewMode)
        return;
    // The mode is set before rebuild() is queued, as the queued step reads it to choose the
    // layout.
    m_viewMode = mode;
    saveViewMode(mode);
    rebuild();
}

QCoro::Task<void> RemoteManagerDialog::addDetectedNas()
{
    // The user may close the dialog while the offer is awaited, which deletes it; members may be
    // touched after the co_await only if this pointer is still set.
    QPointer<RemoteManagerDialog> self(this);
    auto offer = nasoffer::offerDetectedNas(m_app, this, getNewRemoteProviderItems(m_app.core().providers().providers()));
    const bool saved = co_await std::move(offer);
    if (self && saved)
        rebuild();
}

// Returns at once and touches no rows; the new data arrives through the registry's changed signal.
void RemoteManagerDialog::reloadRemotes()
{
    runDetached(m_app.core().remotes().fetchAllRemoteDetails(), QStringLiteral("Reloading the remotes"));
}

// Empties the title row and fills it again from the current language, theme, NAS state and view
// mode. It can run many times, so the button pointers are replaced on each pass and must not be
// kept elsewhere.
void RemoteManagerDialog::buildTitle()
{
    // takeAt() hands over the layout item but not its widget, so each is freed separately. The
    // stretch has no widget. deleteLater() leaves a widget alive until control is back in the
    // event loop, in case one of its handlers is still running.
    while (QLayoutItem* item = m_titleRow->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const AppLocalizations& texts = AppLocalizations::of();
    m_titleRow->addWidget(CustomDialog::makeTitle(texts.remoteManager()));
    m_titleRow->addStretch(1);
    const QIcon add = themedIcon("list-add", ":/icons/menu/new_remote.svg");
    // The old button has just been scheduled for deletion, so the pointer is cleared even if no
    // new button follows.
    m_nasButton = nullptr;
    const ShellServices& shell = m_app.shellServices();
    // The hook may be unset, so it is tested before it is called.
    if (shell.nasDevicesFound && shell.nasDevicesFound()) {
        auto* nas = new CustomMainMenuButton(add, QStringLiteral("Detected Synology NAS"), [this] {
            runDetached(addDetectedNas(), QStringLiteral("Adding a detected NAS"));
        });
        nas->setObjectName(QStringLiteral("detectedNasButton"));
        m_nasButton = nas;
        m_titleRow->addWidget(nas);
    }
    auto* newRemote = new CustomMainMenuButton(add, texts.newRemoteMenuBar(), [this] {
        // The usage event is detached, so the new-remote dialog opens without waiting for it to be
        // recorded.
        runDetached(m_app.core().usage().logEvent(QStringLiteral("show_remote_dialog"),
                                                  UsageParameters{{QStringLiteral("is_edit"), false}}),
                    QStringLiteral("Recording the usage event"));
        NewRemoteDialog::showDialog(this, m_app);
    });
    newRemote->setObjectName(QStringLiteral("newRemoteButton"));
    newRemote->setFixedWidth(140);
    m_titleRow->addWidget(newRemote);
    auto* refresh = new CustomIconButton(false, [this] { reloadRemotes(); },
                                         themedIcon("view-refresh", ":/icons/menu/sync.svg"), {});
    refresh->setObjectName(QStringLiteral("refreshButton"));
    m_titleRow->addWidget(refresh);

    auto* toggle = new QWidget;
    toggle->setObjectName(QStringLiteral("viewModeToggle"));
    toggle->setFixedWidth(85);
    auto* segments = new QHBoxLayout(toggle);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_gridButton = segment(QStringLiteral("\u25a6"), QStringLiteral("Grid view"), QStringLiteral("gridViewButton"));
    m_listButton = segment(QStringLiteral("\u2630"), QStringLiteral("List view"), QStringLiteral("listViewButton"));
    // Owned by the toggle, so the group goes away with its buttons when the title row is rebuilt.
    auto* group = new QButtonGroup(toggle);
    group->setExclusive(true);
    group->addButton(m_gridButton);
    group->addButton(m_listButton);
    (m_viewMode == RemoteViewMode::grid ? m_gridButton : m_listButton)->setChecked(true);
    const QColor accent = AppTheme::current().accent();
    // The checked half is filled with the accent colour at alpha 60 of 255, roughly a quarter
    // opaque, so the glyph stays readable.
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; } QToolButton:checked { background: rgba(%2, %3, %4, 60); }")
                              .arg(accent.name())
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    connect(m_gridButton, &QToolButton::clicked, this, [this] { setViewMode(RemoteViewMode::grid); });
    connect(m_listButton, &QToolButton::clicked, this, [this] { setViewMode(RemoteViewMode::list); });
    segments->addWidget(m_gridButton);
    segments->addWidget(m_listButton);
    m_titleRow->addWidget(toggle);

    auto* close = new CustomIconButton(false, [this] { reject(); }, themedIcon("window-close", ":/icons/window/close.svg"), {});
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(texts.close());
    m_titleRow->addWidget(close);
}

// Searches the whole subtree, because in list view the panels sit inside a frame. While a rebuild
// is queued this still returns the old panels, and before the first one it returns an empty list.
QList<RemotePanel*> RemoteManagerDialog::panels() const
{
    QWidget* shown = m_scroll->widget();
    return shown ? shown->findChildren<RemotePanel*>() : QList<RemotePanel*>();
}

// Only queues the work. Several requests before the timer fires give a single rebuild, which reads
// the view mode and the remotes as they are at that moment. With the dialog as the timer's
// context, a pending rebuild is dropped if the dialog is destroyed first.
void RemoteManagerDialog::rebuild()
{
    // A panel's own button can ask for the rebuild; the old panels go once it has returned.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so a request made during the build queues another pass instead
        // of being lost.
        m_rebuildQueued = false;
        // setWidget() would delete the old content immediately; taking it out first allows the
        // deferred deletion.
        QWidget* previous = m_scroll->takeWidget();
        if (previous)
            previous->deleteLater();
        m_scroll->setWidget(m_viewMode == RemoteViewMode::grid ? buildGrid() : buildList());
    });
}

// Returns a widget without a parent; the scroll area becomes its owner in rebuild().
QWidget* RemoteManagerDialog::buildGrid()
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("remoteGrid"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    int index = 0;
    for (const FetchRemoteList::RemoteItemPtr& item : m_app.core().remotes().remoteItemList()) {
        // Null entries do not advance the index, so they leave no hole in the grid.
        if (!item)
            continue;
        auto* panel = new RemotePanel(m_app, *item, [this] { rebuild(); }, false, 0, RemoteViewMode::grid);
        // Three rows and two gaps of 10 fill the full 800: (800 - 20) / 3 = 260. The height is not
        // reduced on a small screen; the cards scroll instead.
        panel->setFixedHeight((kContentSize - 2 * 10) / 3);
        // Fills row by row: index 4 lands in row 1, column 1.
        layout->addWidget(panel, index / kGridColumns, index % kGridColumns);
        ++index;
    }
    // Equal stretch on all three columns keeps a lone card at about a third of the width.
    for (int column = 0; column < kGridColumns; ++column)
        layout->setColumnStretch(column, 1);
    // An empty row past the last card takes the spare height and keeps the cards at the top. Seven
    // cards use rows 0 to 2 and the stretch goes to 7 / 3 + 1 = 3.
    layout->setRowStretch(index / kGridColumns + 1, 1);
    return grid;
}

// Builds one bordered frame holding the header, the rows and a bottom strip. Like buildGrid(), it
// hands its widget over without a parent.
QWidget* RemoteManagerDialog::buildList()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("remoteList"));
    // The selector names the frame's object name so that the border does not spread to the child
    // widgets.
    frame->setStyleSheet(QStringLiteral("#remoteList { border: 1px solid %1; border-radius: 8px; }")
                             .arg(AppTheme::current().divider.name(QColor::HexArgb)));
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("listHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    auto heading = [](const QString& text) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        return label;
    };
    // The first and last headings share the width left over at 3 to 4, while the capacity heading
    // between them stays at 150.
    headerLayout->addWidget(heading(texts.remote()), 3);
    QLabel* capacity = heading(texts.capacity());
    capacity->setFixedWidth(150);
    headerLayout->addWidget(capacity);
    auto* actions = heading(texts.actions());
    actions->setIndent(120);
    headerLayout->addWidget(actions, 4);
    rows->addWidget(header);
    rows->addWidget(thinDivider());

    // Dividers go only between rows, as the header already ends with one. A skipped null entry
    // adds none and does not count as the first row.
    bool first = true;
    for (const FetchRemoteList::RemoteItemPtr& item : m_app.core().remotes().remoteItemList()) {
        if (!item)
            continue;
        if (!first)
            rows->addWidget(thinDivider());
        first = false;
        rows->addWidget(new RemotePanel(m_app, *item, [this] { rebuild(); }, false, 0, RemoteViewMode::list));
    }
    // Keeps the last row clear of the frame's rounded bottom corners.
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("listBottom"));
    bottom->setFixedHeight(10);
    rows->addWidget(bottom);
    outerLayout->addWidget(frame);
    // Takes the spare height, so that a short list is not stretched over the whole viewport.
    outerLayout->addStretch(1);
    return outer;
}
