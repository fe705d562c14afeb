/*
 * Builds the services of a window process in dependency order and takes them down in reverse. The
 * core comes early because the explorer services, the tray, the job runner's views and the
 * settings objects are all made from parts of it. The settings actions come last and get two
 * callbacks that lead back into the core, one to restart rclone and one to record usage events.
 */
#include "shell/appcontext.h"

#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "explorer/explorertableservices.h"
#include "explorer/paneloperations.h"
#include "explorer/fileoperation.h"
#include "connections/embeddedrclonemanager.h"
#include "kit/apptheme.h"
#include "kit/dialogrules.h"
#include "kit/dlgutil.h"
#include "kit/qtlocalfiledialogs.h"
#include "shell/desktopjobrunnerviews.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "shell/traymenu.h"
#include "settings/settingsactions.h"
#include "settings/settingscommon.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

namespace {

// The embedded rclone's restart from the settings shows the standard busy and message
// dialogs unless the caller chose others.
void fillRestartViews(EmbeddedRcloneOptions& options)
{
    // Each view is tested by itself, so a caller may replace one, such as the message dialog in a
    // test, and still get the standard other two.
    if (!options.showLoadingDialog)
        options.showLoadingDialog = [](QString text) { showLoadingDialog(text); };
    if (!options.hideLoadingDialog)
        options.hideLoadingDialog = [] { hideLoadingDialog(); };
    if (!options.showMessageDialog)
        options.showMessageDialog = [](QString title, QString text) { showMessageDialog(title, text); };
}

} // namespace

AppContext::AppContext(CoreContext::Options coreOptions)
{
    m_dialogRules = std::make_unique<DialogRules>();
    // Must precede the creation of the core, which receives these options on the next line.
    fillRestartViews(coreOptions.embeddedRclone);
    m_core = std::make_unique<CoreContext>(coreOptions);
    m_windows = std::make_unique<ShellWindows>();
    // The defaults are made from the windows object, so that one has to exist first.
    m_shellServices = std::make_unique<ShellServices>(ShellServices::defaults(*m_windows));
    m_explorerServices = std::make_unique<ExplorerServices>(ExplorerServices::defaults(m_core->fileOperations()));
    m_explorerTableServices = std::make_unique<ExplorerTableServices>(ExplorerTableServices::defaults());
    m_panelOperations = std::make_unique<PanelOperations>(PanelOperations::defaults());
    m_explorerSession = std::make_unique<ExplorerSession>();
    m_theme = std::make_unique<ThemeNotifier>();
    m_tray = std::make_unique<TrayMenu>(*m_shellServices, *m_core, *m_windows);
    m_localFileDialogs = std::make_unique<QtLocalFileDialogs>();
    m_jobRunnerViews = std::make_unique<DesktopJobRunnerViews>(&m_core->notifications());
    m_settingsCommon = std::make_unique<SettingsCommon>(m_core->settings());
    SettingsActions::Services settingsServices;
    // The callback holds a bare pointer into the core, so it must not be called once m_core is
    // gone. The destructor keeps to this by dropping m_settingsActions well before m_core.
    settingsServices.restartRclone = [embedded = &m_core->embeddedRclone()](SettingsState state) {
        return embedded->handleProceedRestart(std::move(state));
    };
    settingsServices.logUsageEvent = [usage = &m_core->usage()](QString event) {
        // The settings actions do not wait for the event to be recorded; the text names the task
        // for runDetached().
        runDetached(usage->logEvent(std::move(event)), QStringLiteral("Recording a usage event"));
    };
    m_settingsActions = std::make_unique<SettingsActions>(m_core->settings(), m_core->securePreferences(),
                                                          m_core->appLock(), *m_settingsCommon,
                                                          std::move(settingsServices));
}

AppContext::~AppContext()
{
    // The file operations outlive the pickers they were handed.
    m_core->fileOperations().setLocalFileDialogs(nullptr);
    // The resets spell out the reverse of the constructor's order, so a new member needs a line in
    // both places. Users go before what they were built from: the actions before the common state,
    // and both before the core.
    m_settingsActions.reset();
    m_settingsCommon.reset();
    m_jobRunnerViews.reset();
    m_localFileDialogs.reset();
    m_tray.reset();
    m_theme.reset();
    m_explorerSession.reset();
    m_panelOperations.reset();
    m_explorerTableServices.reset();
    m_explorerServices.reset();
    m_shellServices.reset();
    m_windows.reset();
    m_core.reset();
    // Last, so that the dialog rules are still there while everything else is taken down.
    m_dialogRules.reset();
}

