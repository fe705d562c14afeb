#pragma once

#include "context/corecontext.h"

#include <memory>

class DesktopJobRunnerViews;
class DialogRules;
class ExplorerServices;
class ExplorerSession;
class ExplorerTableServices;
class PanelOperations;
class QtLocalFileDialogs;
class SettingsActions;
class SettingsCommon;
struct ShellServices;
class ShellWindows;
class ThemeNotifier;
class TrayMenu;

// The application context of one window process: the core services and what the ui adds to
// them (the shell's, the explorer's and the panels' operations, the theme, the tray, the file
// pickers and the job runner's notices). main()
// builds one after the QApplication and lets it go before the QApplication ends; views get
// it, or the parts they use, through their constructors. A ui test builds its own.
//
// Creation runs in the order of the members below and the destructor in the reverse order. The
// rules of every dialog come first, before anything can show one.
class AppContext {
public:
    explicit AppContext(CoreContext::Options coreOptions = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    CoreContext& core() const { return *m_core; }
    ShellServices& shellServices() const { return *m_shellServices; }
    ExplorerServices& explorerServices() const { return *m_explorerServices; }
    ExplorerTableServices& explorerTableServices() const { return *m_explorerTableServices; }
    PanelOperations& panelOperations() const { return *m_panelOperations; }
    ExplorerSession& explorerSession() const { return *m_explorerSession; }
    ThemeNotifier& theme() const { return *m_theme; }
    TrayMenu& tray() const { return *m_tray; }
    // The root window, how the process ends, and the secondary windows it starts.
    ShellWindows& windows() const { return *m_windows; }
    // The ui's file pickers, and the job runner's notices on the desktop; the composition
    // root hands them to the core services.
    QtLocalFileDialogs& localFileDialogs() const { return *m_localFileDialogs; }
    DesktopJobRunnerViews& jobRunnerViews() const { return *m_jobRunnerViews; }
    // Whether the embedded rclone runs with the settings shown (the restart baseline), and
    // what the settings dialog does beyond writing a setting; both outlive the dialog.
    SettingsCommon& settingsCommon() const { return *m_settingsCommon; }
    SettingsActions& settingsActions() const { return *m_settingsActions; }


private:
    std::unique_ptr<DialogRules> m_dialogRules;
    std::unique_ptr<CoreContext> m_core;
    std::unique_ptr<ShellWindows> m_windows;
    std::unique_ptr<ShellServices> m_shellServices;
    std::unique_ptr<ExplorerServices> m_explorerServices;
    std::unique_ptr<ExplorerTableServices> m_explorerTableServices;
    std::unique_ptr<PanelOperations> m_panelOperations;
    std::unique_ptr<ExplorerSession> m_explorerSession;
    std::unique_ptr<ThemeNotifier> m_theme;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<QtLocalFileDialogs> m_localFileDialogs;
    std::unique_ptr<DesktopJobRunnerViews> m_jobRunnerViews;
    std::unique_ptr<SettingsCommon> m_settingsCommon;
    std::unique_ptr<SettingsActions> m_settingsActions;
};
