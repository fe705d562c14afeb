#pragma once

#include "connections/embeddedrcloneoptions.h"
#include "connections/windowprocess.h"
#include "jobs/transfersfilter.h"
#include "util/statenotifier.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AlertNotifier;
class AppLock;
class CutCopyPaste;
namespace localroots {
struct Sources;
}
class APICallLogNotifier;
class CommClient;
class CompareDeleteItemNotifier;
class CompareRetrievingNotifier;
class CommServer;
class ConnectionController;
class CopyCutPasteStateNotifier;
class DatabaseWorker;
class CoreStatsNotifier;
class CoreTransferredNotifier;
class DesktopNotifications;
class DragTargetNotifier;
class EmbeddedRcloneManager;
class EmbeddedJobsEnding;
class EmbeddedRcloneSharing;
class FetchRemoteList;
class FilterSettingsNotifier;
class FolderListing;
class FileOperation;
class JobGroupManager;
class JobRunner;
class JobStatusNotifier;
class JobTransferNotifier;
class Localization;
class MountController;
class OpenRunsWatch;
class Providers;
class RemoteController;
class ReplyBudget;
class RunClaims;
class SecureSharedPreferences;
class SettingsController;
class SynologyDiscoveryService;
class TaskScheduler;
class TransferItemsNotifier;
class TerminationSignal;
class UsageDataCollector;

using TransfersFilterNotifier = StateNotifier<TransfersFilter>;

// The services of one window process that run without a window, created in one visible
// order by the constructor and destroyed in the reverse order by the destructor. main()
// builds one (inside the application context); a test builds one, or only the pieces it
// needs, and lets it go at the end of the test.
//
// Creating the context starts nothing: no request is sent, no rclone is started and the
// database is not opened until a service is asked to (or, with `loadStoredJobGroups`,
// the stored job groups are read).
class CoreContext {
public:
    struct Options {
        // Read the stored job groups into the transfers list at creation.
        bool loadStoredJobGroups = true;
        // Post notifications on the session bus (off: the service answers that none is
        // available, and the tray's fallback shows them).
        bool sessionBusNotifications = true;
        // The values of this window process (main() fills them from the command line). The
        // main window (windowId 0) gets the inter-window server, a secondary window the
        // connection to it; neither listens or connects before it is told to. An empty key
        // is replaced by a random one.
        WindowProcess process = {};
        // Turn SIGTERM and SIGINT into terminationSignal()'s `received` (the main window).
        bool terminationSignals = false;
        // Where the embedded rclone starts (its first port, the folder searched for rclone).
        EmbeddedRcloneOptions embeddedRclone = {};
        // Whether this process holds the configuration's instance lock (main() asks the lock,
        // and may take it over from a process that has ended); only its holder schedules
        // jobs and runs the embedded rclone. A main window that does not hold it follows the
        // holder's embedded rclone over the holder's inter-window channel (found through the
        // record beside the lock), as a secondary window does. None: the main window is the
        // holder.
        std::function<bool()> holdsInstanceLock = {};
    };

    CoreContext();
    explicit CoreContext(Options options);
    ~CoreContext();
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    // The room the bodies of the replies being received take together: one budget for every
    // client of the process (the rclone requests, the embedded rclone's own checks, the usage
    // service, the forum, the update feed).
    const std::shared_ptr<ReplyBudget>& replyBudget() const { return m_replyBudget; }
    WindowProcess& windowProcess() { return m_windowProcess; }
    const WindowProcess& windowProcess() const { return m_windowProcess; }
    Localization& localization() const { return *m_localization; }
    SecureSharedPreferences& securePreferences() const { return *m_securePreferences; }
    // Whether the app is locked, and the one way to unlock it (main() reads the switch at the start).
    AppLock& appLock() const { return *m_appLock; }
    SettingsController& settings() const { return *m_settings; }
    DatabaseWorker& databaseWorker() const { return *m_databaseWorker; }
    APICallLogNotifier& callLog() const { return *m_callLog; }
    FolderListing& folderListing() const { return *m_folderListing; }
    AlertNotifier& alerts() const { return *m_alerts; }
    UsageDataCollector& usage() const { return *m_usage; }
    ConnectionController& connections() const { return *m_connections; }
    EmbeddedRcloneManager& embeddedRclone() const { return *m_embeddedRclone; }
    Providers& providers() const { return *m_providers; }
    // Mounts, unmounts, the saved mounts' status and rclone's mount options.
    MountController& mounts() const { return *m_mounts; }
    FetchRemoteList& remotes() const { return *m_remotes; }
    RemoteController& remoteController() const { return *m_remoteController; }
    // Synology NAS devices on the local network.
    SynologyDiscoveryService& nasDiscovery() const { return *m_nasDiscovery; }
    JobGroupManager& jobGroups() const { return *m_jobGroups; }
    CoreStatsNotifier& coreStats() const { return *m_coreStats; }
    CoreTransferredNotifier& coreTransferred() const { return *m_coreTransferred; }
    JobStatusNotifier& jobStatus() const { return *m_jobStatus; }
    JobTransferNotifier& jobTransfers() const { return *m_jobTransfers; }
    TransfersFilterNotifier& transfersFilter() const { return *m_transfersFilter; }
    JobRunner& jobRunner() const { return *m_jobRunner; }
    FileOperation& fileOperations() const { return *m_fileOperations; }
    TaskScheduler& scheduler() const { return *m_scheduler; }
    CopyCutPasteStateNotifier& copyCutPaste() const { return *m_copyCutPaste; }
    DragTargetNotifier& dragTarget() const { return *m_dragTarget; }
    // Where the local tab's drives and cloud-sync folders come from.
    localroots::Sources& localRootSources() const { return *m_localRootSources; }
    // The listing entries copied or cut in this window, for the next paste.
    CutCopyPaste& clipboard() const { return *m_clipboard; }
    DesktopNotifications& notifications() const { return *m_notifications; }
    // The folder comparison's expected file count, fed by the size requests of its trees.
    CompareRetrievingNotifier& compareRetrieving() const { return *m_compareRetrieving; }
    // The folder comparison's stored exclusion rules.
    FilterSettingsNotifier& compareFilters() const { return *m_compareFilters; }
    // The folder comparison's copy queue and delete jobs; they outlive the comparison window.
    TransferItemsNotifier& compareTransfers() const { return *m_compareTransfers; }
    CompareDeleteItemNotifier& compareDeletes() const { return *m_compareDeletes; }
    // The main window's inter-window server (nullptr in a secondary window).
    CommServer* commServer() const { return m_commServer.get(); }
    // A secondary window's connection to the main window (nullptr in the main window).
    CommClient* commClient() const { return m_commClient.get(); }
    // In a main window beside the holder of the configuration's lock: its connection to the
    // holder's inter-window server, and the key it authenticates with (nullptr and empty
    // otherwise). main() connects it once the window may be reached.
    CommClient* lockHolderChannel() const { return m_lockHolderChannel.get(); }
    const QString& lockHolderKey() const { return m_lockHolderKey; }
    // The claims of this window's runs, which every window of the configuration sees.
    RunClaims& runClaims() const { return *m_runClaims; }
    // The main window's watch over the runs whose own process has ended (nullptr in a
    // secondary window); main() starts it once the embedded rclone's start has ended.
    OpenRunsWatch* openRunsWatch() const { return m_openRunsWatch.get(); }
    // nullptr unless the options asked for it (or the signals could not be watched).
    TerminationSignal* terminationSignal() const { return m_terminationSignal.get(); }


private:
    // Follows the embedded rclone of the main process that holds the configuration's lock.
    void followLockHolder(std::chrono::milliseconds jobsEnding);

    Options m_options;
    std::shared_ptr<ReplyBudget> m_replyBudget;
    WindowProcess m_windowProcess;
    std::unique_ptr<Localization> m_localization;
    std::unique_ptr<SecureSharedPreferences> m_securePreferences;
    std::unique_ptr<AppLock> m_appLock;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<DatabaseWorker> m_databaseWorker;
    std::unique_ptr<APICallLogNotifier> m_callLog;
    std::unique_ptr<FolderListing> m_folderListing;
    std::unique_ptr<AlertNotifier> m_alerts;
    std::unique_ptr<UsageDataCollector> m_usage;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_embeddedRclone;
    std::unique_ptr<Providers> m_providers;
    std::unique_ptr<MountController> m_mounts;
    std::unique_ptr<FetchRemoteList> m_remotes;
    std::unique_ptr<RemoteController> m_remoteController;
    std::unique_ptr<SynologyDiscoveryService> m_nasDiscovery;
    std::unique_ptr<JobGroupManager> m_jobGroups;
    std::unique_ptr<CoreStatsNotifier> m_coreStats;
    std::unique_ptr<CoreTransferredNotifier> m_coreTransferred;
    std::unique_ptr<JobStatusNotifier> m_jobStatus;
    std::unique_ptr<JobTransferNotifier> m_jobTransfers;
    std::unique_ptr<TransfersFilterNotifier> m_transfersFilter;
    std::unique_ptr<RunClaims> m_runClaims;
    std::unique_ptr<JobRunner> m_jobRunner;
    std::unique_ptr<OpenRunsWatch> m_openRunsWatch;
    std::unique_ptr<FileOperation> m_fileOperations;
    std::unique_ptr<TaskScheduler> m_scheduler;
    std::unique_ptr<CopyCutPasteStateNotifier> m_copyCutPaste;
    std::unique_ptr<DragTargetNotifier> m_dragTarget;
    std::unique_ptr<localroots::Sources> m_localRootSources;
    std::unique_ptr<CutCopyPaste> m_clipboard;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<CompareRetrievingNotifier> m_compareRetrieving;
    std::unique_ptr<FilterSettingsNotifier> m_compareFilters;
    std::unique_ptr<TransferItemsNotifier> m_compareTransfers;
    std::unique_ptr<CompareDeleteItemNotifier> m_compareDeletes;
    std::unique_ptr<CommServer> m_commServer;
    std::unique_ptr<CommClient> m_commClient;
    std::unique_ptr<EmbeddedRcloneSharing> m_embeddedSharing;
    std::unique_ptr<EmbeddedJobsEnding> m_embeddedJobsEnding;
    std::unique_ptr<CommClient> m_lockHolderChannel;
    QString m_lockHolderKey;
    std::unique_ptr<EmbeddedRcloneSharing> m_lockHolderSharing;
    std::unique_ptr<EmbeddedJobsEnding> m_lockHolderJobsEnding;
    std::unique_ptr<TerminationSignal> m_terminationSignal;
};
