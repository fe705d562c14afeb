#pragma once

#include "telemetry/usagedatacollector.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppContext;
class QHBoxLayout;
class QParallelAnimationGroup;
class QStackedWidget;
class QToolButton;

// The main window's menu: a row of four tabs (Home, Remote, Settings, Help) and under it the
// ribbon of buttons of the selected tab. The ribbon is pinned open or collapsed; while
// collapsed a tab opens its ribbon for one use. The pin is kept in the preference store under
// "isMenuVisible" and shared by every window. Each ribbon button closes a ribbon opened for
// one use, records its usage event and opens its window or carries out its action.
//
// States: pinned on a tab, collapsed (no tab selected), open once on a tab.
class MainMenuBar : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kMenuVisibleKey = "isMenuVisible";
    static constexpr int kTabRowHeight = 30;
    static constexpr int kRibbonHeight = 52;

    // `togglePanelCount` and `updateExplorerLayout` are the main page's.
    MainMenuBar(AppContext& context, int panelCount, std::function<void()> togglePanelCount,
                std::function<void()> updateExplorerLayout, QWidget* parent = nullptr);

    int panelCount() const { return m_panelCount; }
    // The main page shows another number of panels (the View count button's icon follows).
    void setPanelCount(int count);

    // 0 Home, 1 Remote, 2 Settings, 3 Help; -1 none.
    int selectedMenuIndex() const { return m_selectedMenuIndex; }
    bool isMenuVisible() const { return m_isMenuVisible; }
    bool isMenuTemporarilyOpen() const { return m_isMenuTemporarilyOpen; }
    // Whether a ribbon shows: pinned or open once, with a tab selected.
    bool isRibbonShown() const;
    const QStringList& menuTitles() const { return m_menuTitles; }

    // A click on tab `index`.
    void selectMenu(int index);
    // A click on the pin button.
    void toggleMenuVisibility();
    // A click on the ribbon's empty area: closes a ribbon opened for one use.
    void collapseTemporaryMenu();

    // The width of `text` on one line in 12-point bold type.
    static int calculateTextWidth(const QString& text);

    // The remote and folder of the selected tab of each side for the comparison: the left
    // panel, and the right panel when two are shown (else the left one again).
    struct CompareSides {
        QString leftRemote;
        QString leftPath;
        QString rightRemote;
        QString rightPath;
    };
    CompareSides compareSides() const;

private:
    void loadMenuVisibility();
    void saveMenuVisibility(bool visible);
    void rebuild();
    void rebuildTabs();
    void rebuildRibbons();
    void applyRibbonVisibility(bool animate);
    QWidget* buildMenuToggleButton();
    QWidget* buildHomeMenu();
    QWidget* buildRemoteMenu();
    QWidget* buildSettingsMenu();
    QWidget* buildHelpMenu();
    // One ribbon: the two groups of buttons, the empty area and the pin button.
    QWidget* buildRibbon(const QList<QWidget*>& first, const QList<QWidget*>& second);
    // A ribbon button: closes a ribbon opened for one use, records `event` (when given) and acts.
    QWidget* menuButton(const QString& name, const QString& icon, const QString& label, const QString& event,
                        std::optional<UsageParameters> parameters, std::function<void()> action,
                        bool tinted = false, bool rotateIcon = false);
    void launchURL(const QString& address);

    AppContext& m_context;
    int m_panelCount;
    std::function<void()> m_togglePanelCount;
    std::function<void()> m_updateExplorerLayout;

    int m_selectedMenuIndex = 0;
    QStringList m_menuTitles;
    bool m_isMenuVisible = true;
    bool m_isMenuTemporarilyOpen = false;

    QWidget* m_tabRow = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QWidget* m_ribbonArea = nullptr;
    QStackedWidget* m_ribbons = nullptr;
    QParallelAnimationGroup* m_animation = nullptr;
    bool m_ribbonShown = false;
};
