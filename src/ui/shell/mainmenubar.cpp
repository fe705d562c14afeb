/*
 * Draws the main window's menu and turns presses on it into state changes and calls on the shell
 * services. Three fields decide what shows: the pin flag, the open-once flag and the selected tab
 * index. The handlers that change them call rebuild(), which replaces all tabs and ribbons, and
 * then applyRibbonVisibility(), which slides the ribbon area open or shut. Language, settings,
 * theme and panel count changes only rebuild. Since a press can replace the very widget that is
 * handling it, replaced widgets are deleted later, and code that runs afterwards relies on the
 * menu object, not on the button.
 */
#include "shell/mainmenubar.h"

#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "kit/apptheme.h"
#include "kit/custommainmenubutton.h"
#include "kit/custommenuitem.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/nimbaraaboutdialog.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "util/detachedtask.h"
#include "util/applog.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the height and the fade animation, so both end together.
constexpr int kAnimationMs = 200;
// The ribbon and the divider line under it.
constexpr int kRibbonAreaHeight = MainMenuBar::kRibbonHeight + 1;

// The tab row's background: the theme's primary colour.
class TabRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read from the theme at each paint, so no copy is kept that could go stale.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::current().primary);
    }
};

// A plain line in the theme's divider colour.
class Line : public QWidget {
public:
    // Only the thin axis is fixed. The layout stretches the other one, unless the caller fixes it
    // too, as buildRibbon() does with its 28-pixel separator.
    explicit Line(Qt::Orientation orientation)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::current().divider);
    }
};

// The ribbon's empty area: a press closes a ribbon opened for one use and then goes on to
// the page under the menu, which drags the window.
class EmptyArea : public QWidget {
public:
    explicit EmptyArea(std::function<void()> onPressed) : m_onPressed(std::move(onPressed)) {}

protected:
    // Only a left press calls back, but a press of any button is ignored, so Qt offers it to the
    // parent widget. The callback may discard the ribbon that holds this widget while this handler
    // is still running on it, which works because discard() defers the deletion.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onPressed)
            m_onPressed();
        event->ignore();
    }

private:
    std::function<void()> m_onPressed;
};

// The ribbon's surface.
class Ribbon : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::current().surface);
    }
};

// Takes a replaced widget out of the menu. Deleted later: a tab or a button may be replaced
// from inside its own tap or press.
void discard(QWidget* widget)
{
    // Hiding a widget that has the focus moves the focus elsewhere, so callers that want to
    // restore it must note it before they come here.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Alpha runs from 0 (transparent) to 255 (opaque). The colour is taken by value, so the theme's
// own colour is not changed.
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

// Both callbacks must be set: the Settings ribbon calls them without a check, and calling an empty
// std::function throws. The context is kept by reference and must outlive the menu.
MainMenuBar::MainMenuBar(AppContext& context, int panelCount, std::function<void()> togglePanelCount,
                         std::function<void()> updateExplorerLayout, QWidget* parent)
    : QWidget(parent), m_context(context), m_panelCount(panelCount), m_togglePanelCount(std::move(togglePanelCount)),
      m_updateExplorerLayout(std::move(updateExplorerLayout))
{
    setObjectName(QStringLiteral("mainMenuBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabRow = new TabRow;
    m_tabRow->setObjectName(QStringLiteral("menuTabRow"));
    m_tabRow->setFixedHeight(kTabRowHeight);
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);
    column->addWidget(m_tabRow);

    m_ribbonArea = new QWidget;
    m_ribbonArea->setObjectName(QStringLiteral("menuRibbonArea"));
    auto* ribbonColumn = new QVBoxLayout(m_ribbonArea);
    ribbonColumn->setContentsMargins(0, 0, 0, 0);
    ribbonColumn->setSpacing(0);
    m_ribbons = new QStackedWidget;
    m_ribbons->setObjectName(QStringLiteral("menuRibbons"));
    m_ribbons->setFixedHeight(kRibbonHeight);
    ribbonColumn->addWidget(m_ribbons);
    ribbonColumn->addWidget(new Line(Qt::Horizontal));
    column->addWidget(m_ribbonArea);

    // The area takes ownership of the effect, and the fade animates the effect's opacity, not a
    // property of the widget.
    auto* opacity = new QGraphicsOpacityEffect(m_ribbonArea);
    m_ribbonArea->setGraphicsEffect(opacity);
    m_animation = new QParallelAnimationGroup(this);
    auto* height = new QPropertyAnimation(m_ribbonArea, "maximumHeight", m_animation);
    height->setDuration(kAnimationMs);
    auto* fade = new QPropertyAnimation(opacity, "opacity", m_animation);
    fade->setDuration(kAnimationMs);
    // applyRibbonVisibility() fetches the animations by position, height at 0 and fade at 1, so
    // this order must stay.
    m_animation->addAnimation(height);
    m_animation->addAnimation(fade);

    // Read before anything can build the rows, so that the tabs and the pin button start from the
    // stored state.
    loadMenuVisibility();

    // The titles are refreshed before the rebuild because rebuildTabs() makes one tab for each
    // title. Their order must match the order of the pages in rebuildRibbons(), as one index
    // selects both.
    retranslate::bind(m_context.core().localization(), this, [this] {
        const AppLocalizations& l10n = AppLocalizations::of();
        m_menuTitles = {l10n.home(), l10n.remote(), l10n.settings(), l10n.help()};
        rebuild();
    });
    // The layout button's icon depends on the explorer layout setting and is chosen when the
    // button is built.
    connect(&m_context.core().settings(), &StateNotifierBase::changed, this, [this] { rebuild(); });
    // Icon tints and button colours are fixed at build time, so a repaint alone would keep the old
    // theme's colours.
    connect(&m_context.theme(), &ThemeNotifier::themeChanged, this, [this] { rebuild(); });
    // Sets the first height without animation. It also replaces Qt's very large default maximum
    // height, from which a later animation would otherwise start.
    applyRibbonVisibility(false);
}

void MainMenuBar::setPanelCount(int count)
{
    if (m_panelCount == count)
        return;
    m_panelCount = count;
    rebuild();
}

// The index check matters even when pinned: toggling the pin on while no tab is selected leaves
// the index at -1, and there is no page to show.
bool MainMenuBar::isRibbonShown() const
{
    return (m_isMenuVisible || m_isMenuTemporarilyOpen) && m_selectedMenuIndex >= 0;
}

// Pinned, it just switches tabs, and pressing the current tab again changes nothing. Collapsed,
// pressing tab 2 opens it once, pressing 1 then switches while staying open once, and pressing 1
// again closes it and sets the index to -1.
void MainMenuBar::selectMenu(int index)
{
    if (m_isMenuTemporarilyOpen && index == m_selectedMenuIndex) {
        m_isMenuTemporarilyOpen = false;
        m_selectedMenuIndex = -1;
    } else {
        if (!m_isMenuVisible)
            m_isMenuTemporarilyOpen = true;
        m_selectedMenuIndex = index;
    }
    rebuild();
    applyRibbonVisibility(true);
}

// Pinning keeps the selected tab: with tab 2 open once, the pin button leaves tab 2 showing and
// only the mode changes. Unpinning clears the selection, which collapses the ribbon. The open-once
// flag is cleared both ways, so it is never set while the menu is pinned.
void MainMenuBar::toggleMenuVisibility()
{
    m_isMenuTemporarilyOpen = false;
    m_isMenuVisible = !m_isMenuVisible;
    if (!m_isMenuVisible)
        m_selectedMenuIndex = -1;
    saveMenuVisibility(m_isMenuVisible);
    rebuild();
    applyRibbonVisibility(true);
}

// Does nothing while pinned, so ribbon buttons and the empty area can call it on each press
// without checking the mode.
void MainMenuBar::collapseTemporaryMenu()
{
    if (m_isMenuVisible)
        return;
    m_isMenuTemporarilyOpen = false;
    m_selectedMenuIndex = -1;
    rebuild();
    applyRibbonVisibility(true);
}

// Measures in the application's font family, so the result follows a change of that font.
// rebuildTabs() adds 50 pixels: a title 60 wide gets a tab 110 wide.
int MainMenuBar::calculateTextWidth(const QString& text)
{
    QFont font = QApplication::font();
    font.setPointSize(12);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(text);
}

MainMenuBar::CompareSides MainMenuBar::compareSides() const
{
    // Entry 0 must exist, and entry 1 too when more than one panel is shown. An entry may be null,
    // and its side then gets an empty remote and path.
    auto& panels = m_context.explorerSession().panels();
    auto place = [&panels](int index) {
        const ExplorerPanelView* panel = panels[size_t(index)];
        return panel ? panel->getCurrentRemoteAndPath() : QPair<QString, QString>();
    };
    const QPair<QString, QString> left = place(0);
    const QPair<QString, QString> right = m_panelCount > 1 ? place(1) : left;
    // Filled by position: the pair holds the remote first and the path second, matching the field
    // order of CompareSides. All four are strings, so reordering the fields would swap them
    // without a compile error.
    return {left.first, left.second, right.first, right.second};
}

// Without a stored value the menu is pinned with the first tab selected.
void MainMenuBar::loadMenuVisibility()
{
    const QVariant stored = Preferences::store().value(QLatin1String(kMenuVisibleKey));
    bool visible = true;
    if (stored.isValid()) {
        // A settings file can hand a boolean back as text, so both forms count. " TRUE " reads as
        // true after trimming and lowering, while "1" is neither form: it is logged and the menu
        // stays pinned.
        const QString text = stored.toString().trimmed().toLower();
        if (stored.typeId() == QMetaType::Bool || text == u"true" || text == u"false")
            visible = stored.typeId() == QMetaType::Bool ? stored.toBool() : text == u"true";
        else
            appLogWarning(QStringLiteral("Ignoring a stored menu visibility that is not a boolean: ") + stored.toString());
    }
    m_isMenuVisible = visible;
    if (!visible)
        m_selectedMenuIndex = -1;
}

void MainMenuBar::saveMenuVisibility(bool visible)
{
    Preferences::store().setValue(QLatin1String(kMenuVisibleKey), visible);
}

void MainMenuBar::rebuild()
{
    // Both rows anew, the tabs first: the keyboard order follows the order of creation.
    rebuildTabs();
    rebuildRibbons();
}

// Relies on the current titles and selected index; the selected state and width of a tab are given
// to it when it is created.
void MainMenuBar::rebuildTabs()
{
    // The focused tab keeps the focus in the new row.
    int focused = -1;
    QList<QWidget*> old;
    // The position is counted among widgets only, as the trailing stretch is a layout item without
    // one. It is noted before the old tabs are discarded, because hiding the focused one would
    // lose it.
    for (int i = 0; i < m_tabLayout->count(); ++i) {
        if (QWidget* widget = m_tabLayout->itemAt(i)->widget()) {
            if (widget->hasFocus())
                focused = old.size();
            old.append(widget);
        }
    }
    // takeAt() hands the item over to the caller, so the item is deleted here, while its widget
    // goes through the deferred deletion.
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discard(widget);
        delete item;
    }
    for (int index = 0; index < m_menuTitles.size(); ++index) {
        const QString& title = m_menuTitles.at(index);
        auto* tab = new CustomMenuItem(title, index == m_selectedMenuIndex, [this, index] { selectMenu(index); },
                                       calculateTextWidth(title) + 50);
        tab->setObjectName(QStringLiteral("menuTab%1").arg(index));
        m_tabLayout->addWidget(tab);
        // A widget just added to a visible layout is shown only once the event loop runs, so it is
        // shown now to take the focus at once.
        if (index == focused) {
            tab->show();
            tab->setFocus(Qt::OtherFocusReason);
        }
    }
    m_tabLayout->addStretch(1);
}

// The pages must be added in the order of the tabs, since the tab index is used as the page index.
void MainMenuBar::rebuildRibbons()
{
    // The focus is remembered by object name, because the button itself is about to be replaced.
    QString focused;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_ribbons->isAncestorOf(focus))
        focused = focus->objectName();
    while (m_ribbons->count() > 0) {
        QWidget* ribbon = m_ribbons->widget(0);
        m_ribbons->removeWidget(ribbon);
        discard(ribbon);
    }
    m_ribbons->addWidget(buildHomeMenu());
    m_ribbons->addWidget(buildRemoteMenu());
    m_ribbons->addWidget(buildSettingsMenu());
    m_ribbons->addWidget(buildHelpMenu());
    if (isRibbonShown())
        m_ribbons->setCurrentIndex(m_selectedMenuIndex);
    if (!focused.isEmpty()) {
        // Only the current page is searched, as some names occur in several ribbons, such as the
        // pin button's. If the page has no widget of that name, the focus is not restored.
        if (auto* widget = m_ribbons->currentWidget()->findChild<QWidget*>(focused)) {
            m_ribbons->currentWidget()->show();
            widget->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Brings the ribbon area in line with isRibbonShown(). m_ribbonShown holds the state last applied
// or being animated to, so a call that changes nothing starts no second animation.
void MainMenuBar::applyRibbonVisibility(bool animate)
{
    const bool shown = isRibbonShown();
    if (shown)
        m_ribbons->setCurrentIndex(m_selectedMenuIndex);
    // Nothing changed and nothing is moving: the final height, 53 or 0, and the visibility are
    // simply set again.
    if (shown == m_ribbonShown && m_animation->state() != QAbstractAnimation::Running) {
        m_ribbonArea->setMaximumHeight(shown ? kRibbonAreaHeight : 0);
        m_ribbonArea->setVisible(shown);
        return;
    }
    // An animation is already heading for the wanted state and is left to finish.
    if (shown == m_ribbonShown)
        return;
    m_ribbonShown = shown;
    m_animation->stop();
    // The area must be visible during the animation in both directions; when closing, it is hidden
    // only at the end.
    m_ribbonArea->setVisible(true);
    auto* height = static_cast<QPropertyAnimation*>(m_animation->animationAt(0));
    auto* fade = static_cast<QPropertyAnimation*>(m_animation->animationAt(1));
    // Starting from the present height avoids a jump when an animation is interrupted: a ribbon
    // caught at 20 while closing reopens from 20 to 53. The fade does start again from its end
    // value.
    height->setStartValue(m_ribbonArea->maximumHeight());
    height->setEndValue(shown ? kRibbonAreaHeight : 0);
    // InBounce is OutBounce mirrored in time, so a full closing looks like the opening played
    // backwards.
    height->setEasingCurve(shown ? QEasingCurve::OutBounce : QEasingCurve::InBounce);
    fade->setStartValue(shown ? 0.0 : 1.0);
    fade->setEndValue(shown ? 1.0 : 0.0);
    if (!animate) {
        m_ribbonArea->setMaximumHeight(shown ? kRibbonAreaHeight : 0);
        m_ribbonArea->setVisible(shown);
        // Qt creates the effect with an opacity of 0.7, so a ribbon shown from the start would
        // look faded without this.
        static_cast<QGraphicsOpacityEffect*>(m_ribbonArea->graphicsEffect())->setOpacity(1.0);
        return;
    }
    // Drops the handler of the previous run; otherwise one more would be added with each
    // animation.
    QObject::disconnect(m_animation, &QAbstractAnimation::finished, this, nullptr);
    // Reads m_ribbonShown when the animation ends. The area is hidden before the opacity goes back
    // to full, so a closed ribbon does not flash up.
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        m_ribbonArea->setVisible(m_ribbonShown);
        static_cast<QGraphicsOpacityEffect*>(m_ribbonArea->graphicsEffect())->setOpacity(1.0);
    });
    m_animation->start();
}

// Each ribbon gets its own button under the same object name. The icon tells the mode at build
// time, so toggling the pin relies on the rebuild to change it.
QWidget* MainMenuBar::buildMenuToggleButton()
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("menuToggleButton"));
    button->setAutoRaise(true);
    button->setFixedSize(40, 20);
    button->setIconSize(QSize(16, 16));
    const QColor ink = AppTheme::current().onSurface;
    if (m_isMenuVisible) {
        button->setIcon(tintedIcon(QStringLiteral(":/icons/menu/arrow_up.svg"), ink, 16));
    } else {
        // The push pin turned a quarter.
        QPixmap pin = tintedIcon(QStringLiteral(":/icons/menu/push_pin.svg"), ink, 16).pixmap(16, 16);
        button->setIcon(QIcon(pin.transformed(QTransform().rotate(90))));
    }
    connect(button, &QToolButton::clicked, this, [this] { toggleMenuVisibility(); });
    return button;
}

// The buttons come without a parent, and the layout gives them to the ribbon, so they are deleted
// with it. An empty second group leaves out the separator as well.
QWidget* MainMenuBar::buildRibbon(const QList<QWidget*>& first, const QList<QWidget*>& second)
{
    auto* ribbon = new Ribbon;
    auto* row = new QHBoxLayout(ribbon);
    row->setContentsMargins(10, 0, 4, 2);
    row->setSpacing(8);
    for (QWidget* button : first)
        row->addWidget(button);
    if (!second.isEmpty()) {
        auto* separator = new Line(Qt::Vertical);
        separator->setFixedHeight(28);
        row->addSpacing(4);
        row->addWidget(separator, 0, Qt::AlignVCenter);
        row->addSpacing(4);
        for (QWidget* button : second)
            row->addWidget(button);
    }
    auto* empty = new EmptyArea([this] { collapseTemporaryMenu(); });
    empty->setObjectName(QStringLiteral("menuEmptyArea"));
    // Stretch 1 lets the empty area take all spare width, which pushes the pin button to the right
    // edge.
    row->addWidget(empty, 1);
    row->addWidget(buildMenuToggleButton(), 0, Qt::AlignBottom);
    return ribbon;
}

QWidget* MainMenuBar::menuButton(const QString& name, const QString& icon, const QString& label, const QString& event,
                                 std::optional<UsageParameters> parameters, std::function<void()> action,
                                 bool tinted, bool rotateIcon)
{
    CustomMainMenuButton::Colors colours;
    if (tinted) {
        const AppTheme& theme = AppTheme::current();
        // An alpha of 100 out of 255 makes the background about 39% opaque.
        colours.backgroundColor = withAlpha(theme.primary, 100);
        colours.overlayColor = theme.isDark() ? theme.secondary : theme.primary;
    }
    auto* button = new CustomMainMenuButton(
        QIcon(QStringLiteral(":/icons/menu/") + icon + QStringLiteral(".svg")), label,
        [this, event, parameters, action = std::move(action)] {
            // In open-once mode this rebuilds the menu and discards the pressed button. Its
            // deletion waits for the event loop, so the captured event and action can still be
            // used below.
            collapseTemporaryMenu();
            if (!event.isEmpty())
                runDetached(m_context.core().usage().logEvent(event, parameters),
                            QStringLiteral("Logging the usage event ") + event);
            // Called right after the logging has been started as a detached task. Actions pass the
            // menu as the parent, as the button may already be out of the window.
            action();
        },
        rotateIcon, colours);
    button->setObjectName(QStringLiteral("menuButton_") + name);
    return button;
}

QWidget* MainMenuBar::buildHomeMenu()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    // The lambdas capture this reference by reference, which binds them to the services object and
    // not to the local name, so that object must outlive the buttons.
    ShellServices& shell = m_context.shellServices();
    QWidget* jobManager = menuButton(QStringLiteral("jobManager"), QStringLiteral("job_manager"), l10n.jobManager(),
                                     {}, {}, [this, &shell] { shell.showJobManager(this); });
    return buildRibbon(
        {menuButton(QStringLiteral("sync"), QStringLiteral("sync"), l10n.sync(), QStringLiteral("show_sync_job_dlg"), {},
                    [this, &shell] { shell.showOneTimeJobDialog(this, JobGroupType::sync); }, true),
         menuButton(QStringLiteral("copy"), QStringLiteral("copy"), l10n.copy(), QStringLiteral("show_copy_job_dlg"), {},
                    [this, &shell] { shell.showOneTimeJobDialog(this, JobGroupType::copy); }, true),
         menuButton(QStringLiteral("compare"), QStringLiteral("compare"), l10n.compare(),
                    QStringLiteral("show_sync_folder_compare_dlg"), {},
                    [this, &shell] {
                        // Worked out at the press and not at build time, because the panels can
                        // move to other folders without a rebuild. The call takes the path before
                        // the remote, the reverse of the order in CompareSides.
                        const CompareSides sides = compareSides();
                        shell.showFolderCompare(this, sides.leftPath, sides.leftRemote, sides.rightPath,
                                                sides.rightRemote);
                    },
                    true)},
        {jobManager, menuButton(QStringLiteral("newWindow"), QStringLiteral("new_window"), l10n.newWindow(),
                                QStringLiteral("click_new_window"), {},
                                [this] { m_context.windows().createClientWindow(m_context.core()); })});
}

// The job manager button repeats the one in the Home ribbon, object name included, so a search by
// name must stay within one page.
QWidget* MainMenuBar::buildRemoteMenu()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    ShellServices& shell = m_context.shellServices();
    return buildRibbon(
        {menuButton(QStringLiteral("newRemote"), QStringLiteral("new_remote"), l10n.newRemoteMenuBar(),
                    QStringLiteral("show_remote_dialog"), UsageParameters{{QStringLiteral("is_edit"), false}},
                    [this, &shell] { shell.showNewRemote(this); }),
         menuButton(QStringLiteral("remoteManager"), QStringLiteral("remote_manager"), l10n.remoteManagerMenuBar(),
                    QStringLiteral("show_remote_manager"), {}, [this, &shell] { shell.showRemoteManager(this); }),
         menuButton(QStringLiteral("mountManager"), QStringLiteral("mount_manager"), l10n.mountManagerMenuBar(),
                    QStringLiteral("show_mount_manager"), {}, [this, &shell] { shell.showMountManager(this); })},
        {menuButton(QStringLiteral("jobManager"), QStringLiteral("job_manager"), l10n.jobManager(), {}, {},
                    [this, &shell] { shell.showJobManager(this); })});
}

QWidget* MainMenuBar::buildSettingsMenu()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    ShellServices& shell = m_context.shellServices();
    // Turns the layout icon when the button is built; a later change arrives through the rebuild
    // on a settings change.
    const bool vertical = m_context.core().settings().state().explorerViewLayout == ExplorerViewLayout::vertical;
    return buildRibbon(
        {menuButton(QStringLiteral("rcloneConnections"), QStringLiteral("connections"), l10n.rcloneConnections(),
                    QStringLiteral("show_connection_manager"), {}, [this, &shell] { shell.showConnectionManager(this); }),
         menuButton(QStringLiteral("generalSettings"), QStringLiteral("settings"), l10n.generalSettings(),
                    QStringLiteral("show_settings_dialog"), {}, [this, &shell] { shell.showSettings(this); })},
        {menuButton(QStringLiteral("layout"), QStringLiteral("layout"), l10n.layout(), {}, {},
                    [this] { m_updateExplorerLayout(); }, false, vertical),
         menuButton(QStringLiteral("panelCount"),
                    m_panelCount > 1 ? QStringLiteral("view_split") : QStringLiteral("view_single"), l10n.panelCount(),
                    {}, {}, [this] { m_togglePanelCount(); })});
}

// The web addresses are read when a button is pressed, not when the ribbon is built.
QWidget* MainMenuBar::buildHelpMenu()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    ShellServices& shell = m_context.shellServices();
    return buildRibbon(
        {menuButton(QStringLiteral("checkForUpdates"), QStringLiteral("update"), l10n.checkForUpdates(),
                    QStringLiteral("click_check_for_updates"), {},
                    [&shell] { runDetached(shell.checkForUpdates(), QStringLiteral("The update check")); }),
         menuButton(QStringLiteral("feedback"), QStringLiteral("feedback"), l10n.feedback(),
                    QStringLiteral("click_feedback"), {},
                    [this, &shell] { launchURL(shell.webAddresses.feedbackMailto()); }),
         menuButton(QStringLiteral("guidesAndHelp"), QStringLiteral("help"), l10n.guidesAndHelp(),
                    QStringLiteral("click_guide_and_help"), {},
                    [this, &shell] { launchURL(shell.webAddresses.supportPage()); })},
        {menuButton(QStringLiteral("about"), QStringLiteral("about"), l10n.about(), QStringLiteral("click_about"), {},
                    [this, &shell] {
                        // The dialog object is a temporary and lives only until showAboutDialog()
                        // returns.
                        NimbaraAboutDialog(m_context.core().usage(), m_context.core().windowProcess().appVersion,
                                           shell.webAddresses, shell.openUrl)
                            .showAboutDialog(this);
                    })});
}

// Uses the same openUrl service that is handed to the About dialog.
void MainMenuBar::launchURL(const QString& address)
{
    openWebAddress(m_context.shellServices().openUrl, address);
}
