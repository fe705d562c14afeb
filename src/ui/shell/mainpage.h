#pragma once

#include "db/dbjobgroupinfo.h"
#include "db/dbtransferreditem.h"
#include "connections/connectioninfo.h"
#include "platform/desktopnotifications.h"
#include "explorer/explorerpanelview.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class InfoView;
class MainMenuBar;
class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QStackedWidget;

// The page that fills the window of every window process. At creation it tests the selected
// connection and loads rclone's provider list, the remotes
// and the mount options (the no-connection dialog when that fails), reads the panel count,
// and in the main window runs the delayed steps: the tray after 1 s, the automatic mounts
// after 2 s, the NAS offer after 10 s and the monthly update check after 300 s. It lays out
// the frameless window's title bar, the place of the ribbon menu, one or two explorer panels,
// the information panel under them with its resize handle, and the status bar (the log viewer
// alone while there is no connection). It carries out the tray's actions, the quit sequence,
// and the "See details" action of completion notifications.
class MainPage : public QWidget {
    Q_OBJECT
public:
    // The pauses of the delayed steps, counted from the first turn of the event loop after
    // creation (tests shorten them).
    struct Timing {
        int trayMs = 1000;
        int autoMountMs = 2000;
        int autoMountStepMs = 1000;
        int nasOfferMs = 10000;
        int updateCheckMs = 300000;
        int telemetryIntervalMs = 86400 * 1000;
    };

    static constexpr double kInitialInfoViewHeight = 240;

    explicit MainPage(AppContext& context, QWidget* parent = nullptr);
    ~MainPage() override;

    // The pauses in use; a change before the event loop turns applies to every delayed step.
    const Timing& timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }

    // Whether the page answers the tray (from one second after the main window's first frame).
    bool isTrayListener() const { return m_trayListener; }

    int viewCount() const { return m_viewCount; }
    double infoViewHeight() const { return m_infoViewHeight; }
    // The height the information panel is shown at (the height asked for while hidden).
    double shownInfoViewHeight() const;
    bool isShellMaximized() const { return m_isShellMaximized; }
    ConnectionInfoPtr currentConnection() const { return m_currentConnection; }
    InfoView* infoView() const { return m_infoView; }
    // Where the ribbon menu goes, and the menu in it.
    QWidget* menuBarPlace() const { return m_menuBarPlace; }
    MainMenuBar* menuBar() const { return m_menuBar; }

    // Start-up.
    QCoro::Task<void> initializeControllers();
    QCoro::Task<bool> testSelectedConnection();
    void showNoConnectionDialog(QWidget* context);
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> loadPanelCount();
    QCoro::Task<void> savePanelCount(int count);
    void togglePanelCount();
    QCoro::Task<void> _autoMount();
    QCoro::Task<void> offerNasDevice();
    QCoro::Task<void> checkForMonthlyUpdate();
    // Whether an update check is due: never checked, or at least 30 whole days since the last.
    static bool isUpdateCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now);
    // The keyboard handler; always false, so the event also reaches the focused control.
    bool onKeyEvent(QKeyEvent* event);

    // Layout actions.
    void moveTabBetweenPanels(const TabDragData& dragData, int targetPanelIndex, std::optional<int> atIndex);
    void openSourceAndDestinationRemote(const QString& source, const QString& destination);
    void _toggleShellMaximized();
    void updateExplorerLayout();
    // One drag update of the handle above the information panel (dy > 0: downward).
    void dragInfoViewHandle(double dy);
    // "Connected to rclone <version> (<address>, <os>)" for the selected connection; empty without one.
    static QString showCurrentConnectionInfo(const ConnectionInfoPtr& connection);

    // Tray actions and quitting.
    void _handleOpenRemote(const QString& remoteName);
    void openNewMountDialog();
    // Whether the quit asks before it cancels transfers that run: the user's quit does; the
    // end of the session and the quit of the main window this one follows do not, as if the
    // question had been confirmed.
    enum class QuitQuestion { askWhenTransfersRun, none };
    QCoro::Task<void> processMainAppQuit(QuitQuestion question = QuitQuestion::askWhenTransfersRun);
    static QString _prepareDialogContent(bool killRclone);

    // Notifications and the job-group details.
    QCoro::Task<void> initLocalNotification();
    QCoro::Task<void> handleNotificationResponse(NotificationResponse response);
    QDialog* showJobGroupInfoDialog(QWidget* context, const std::optional<DbJobGroupInfo>& groupInfo,
                                    const std::optional<QList<DbTransferredItem>>& transferredItems);
    static QString formatBytes(qint64 count);

Q_SIGNALS:
    // The three loads after a successful connection test have completed.
    void controllersLoaded();
    void noConnectionDialogShown(QDialog* dialog);
    void panelCountLoaded(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void onConnectionChanged();
    void onAlert();
    void startDelayedSteps();
    void registerAsTrayListener();
    void setViewCount(int count);

    QWidget* buildMainView();
    QWidget* buildMainViewNoConnection();
    QWidget* buildCustomTitleBar();
    QWidget* buildStatusBar();
    QWidget* buildMainViewContent();
    void buildExplorerPanelView();
    QWidget* createDivider();
    QWidget* buildResizeHandle();
    void applyInfoViewLayout();
    // The information panel's height until the user sizes it: the height it starts with, less
    // what the explorer panels need to show their least rows.
    double infoViewRoom() const;
    void updateStatusBar();
    // Every panel's tabs built anew, each listing its folder again (another connection).
    void resetAllTabs();
    // Every panel keeps its tabs, each listing its folder again (the same connection's
    // server started again).
    void reloadAllTabs();

    AppContext& m_context;
    Timing m_timing;
    bool m_trayListener = false;
    int m_viewCount = 1;
    double m_infoViewHeight = kInitialInfoViewHeight;
    bool m_infoViewSized = false;  // the user has dragged the panel's edge
    bool m_isShellMaximized = false;
    ConnectionInfoPtr m_currentConnection;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_mainView = nullptr;
    QWidget* m_noConnectionView = nullptr;
    QWidget* m_menuBarPlace = nullptr;
    MainMenuBar* m_menuBar = nullptr;
    QWidget* m_panelsRow = nullptr;
    QHBoxLayout* m_panelsLayout = nullptr;
    QWidget* m_resizeHandle = nullptr;
    QWidget* m_infoGap = nullptr;
    QBoxLayout* m_contentLayout = nullptr;
    InfoView* m_infoView = nullptr;
    QLabel* m_connectionInfo = nullptr;
    // The embedded rclone's start, which runs beside the shown window, has not ended yet.
    bool m_waitingForEmbeddedStart = false;
    QTimer m_telemetryTimer;
};
