/*
 * Builds the services of one window process and takes them down again. The constructor goes from
 * settings and the request layer to connections, jobs and the inter-window channel, and gives
 * later services pointers to, or callbacks over, earlier ones, so the order of creation follows
 * their dependencies. Several objects are also installed as process-wide hooks of API, which the
 * destructor clears before it frees the object behind them. A main window gets a server, a
 * secondary window a client, and a main window without the instance lock gets both, its client
 * reaching the lock's holder.
 */
#include "context/corecontext.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/compareretrievingnotifier.h"
#include "compare/filtersettingsnotifier.h"
#include "compare/transferitemsnotifier.h"
#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/embeddedrclonesharing.h"
#include "connections/providers.h"
#include "db/databaseworker.h"
#include "explorer/copycutpastestatenotifier.h"
#include "explorer/dragtargetnotifier.h"
#include "explorer/fileoperation.h"
#include "jobs/alertnotifier.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/embeddedjobsending.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/openrunswatch.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "jobs/runclaims.h"
#include "jobs/taskscheduler.h"
#include "mounts/mountcontroller.h"
#include "l10n/localization.h"
#include "platform/cloudfolder.h"
#include "platform/desktopnotifications.h"
#include "platform/windowsdrive.h"
#include "explorer/localroots.h"
#include "platform/keychaincredentialstore.h"
#include "platform/singleinstanceguard.h"
#include "platform/terminationsignal.h"
#include "rclone/api.h"
#include "rclone/endedjobs.h"
#include "rclone/apicalllognotifier.h"
#include "rclone/folderlisting.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remotecontroller.h"
#include "remotes/synologydiscoveryservice.h"
#include "settings/applock.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingscontroller.h"
#include "telemetry/usagedatacollector.h"
#include "explorer/cutcopypaste.h"
#include "util/applog.h"
#include "explorer/localroots.h"
#include "util/global.h"

#include <QDBusConnection>
#include <QPointer>

namespace {

// Why a run of `places` may not start: the reason of the mount guard (none: it may).
QCoro::Task<std::optional<QString>> mountGuardReason(MountController* mounts, QStringList places)
{
    // The check reports its text through this shared string, which is read only after the check
    // has answered true. Both parameters are taken by value, so the coroutine keeps its own copies
    // after the lambda that called it has returned.
    const auto reason = std::make_shared<QString>();
    auto check = mounts->unmountedMountPointOf(std::move(places), reason);
    if (!co_await std::move(check))
        co_return std::nullopt;
    co_return *reason;
}

// False once the controller is gone: a listing that ends after its window's core was torn
// down (a view waiting for its deferred delete) must not read a freed controller.
bool embeddedSelected(const QPointer<const ConnectionController>& connections)
{
    if (!connections)
        return false;
    const ConnectionInfoPtr selected = connections->selectedConnection();
    return selected && selected->isInternal;
}

QCoro::Task<QStringList> driveLetters(bool embedded)
{
    // Held in a local so that the task outlives the loop over its awaited result.
    auto drives = WindowsDrive::getDrives(embedded);
    QStringList letters;
    for (const WindowsDrive& drive : co_await std::move(drives))
        letters.append(drive.driveLetter);
    co_return letters;
}

// The drives of the rclone host, and this machine's cloud-sync folders while the selected
// connection is the embedded rclone (another connection's host is another machine).
localroots::Sources machineRootSources(const ConnectionController& controller)
{
    // The callbacks below are stored and run later, so they capture a QPointer, which turns null
    // when the controller is destroyed, instead of the reference.
    const QPointer<const ConnectionController> connections(&controller);
    localroots::Sources sources;
    sources.drives = [](bool embedded) { return driveLetters(embedded); };
    sources.cloudFolders = [connections] {
        QList<localroots::CloudFolderRoots> roots;
        // Asked on each call, so a change of the selected connection shows in the next listing
        // without building the sources anew.
        if (!embeddedSelected(connections))
            return roots;
        for (const CloudFolder& found : CloudFolder::getLocalCloudFolders(CloudFolder::profileFolder())) {
            localroots::CloudFolderRoots service;
            service.service = CloudFolder::label(found.type);
            service.label = service.service;
            service.remoteType = CloudFolder::cloudFolderTypeRemoteType(found.type);
            service.paths = found.path;
            service.displayNames = found.displayName;
            roots.append(std::move(service));
        }
        return roots;
    };
    sources.profileFolder = [connections] {
        // An empty path stands for no profile folder, both for another host's connection and for a
        // controller that is gone.
        return embeddedSelected(connections) ? CloudFolder::profileFolder() : QString();
    };
    return sources;
}

// How long the jobs of the embedded rclone are waited for when it ends: the stop of its jobs,
// and one more look at each.
std::chrono::milliseconds jobsEndingBound(const EmbeddedRcloneOptions& options)
{
    return options.jobStopWait + JobStatusNotifier::kEndingLook;
}

} // namespace

CoreContext::CoreContext() : CoreContext(Options{}) {}

// m_windowProcess starts as a copy of the options' values; later changes made through
// windowProcess() do not reach m_options. The initializers rely on m_options being declared first,
// because members are initialized in the order of their declaration.
CoreContext::CoreContext(Options options)
    : m_options(options), m_replyBudget(std::make_shared<ReplyBudget>()), m_windowProcess(m_options.process)
{
    // standalonewindow::parse refuses an empty key, so without a generated one the main window
    // could not pass a usable key to its secondary windows.
    if (m_windowProcess.commClientAuthKey.isEmpty())
        m_windowProcess.commClientAuthKey = Global::randomKey();
    m_localization = std::make_unique<Localization>();
    m_securePreferences = std::make_unique<SecureSharedPreferences>();
    m_appLock = std::make_unique<AppLock>();
    m_settings = std::make_unique<SettingsController>(m_securePreferences.get(),
                                                      std::make_unique<KeychainCredentialStore>());
    m_databaseWorker = std::make_unique<DatabaseWorker>();
    m_callLog = std::make_unique<APICallLogNotifier>();
    // API is given a plain pointer, so the destructor sets it back to null before it frees the
    // log.
    API::setCallLog(m_callLog.get());
    // These limits belong to the whole process and not to this object. Setting them here, and
    // again in the destructor, gives a context built later in the same process the same starting
    // values.
    API::setResponseHeaderLimit(API::kDefaultResponseHeaderLimit);
    API::setWorkHeaderLimit(API::kDefaultWorkHeaderLimit);
    API::setTransferIdleLimit(HttpClient::kDefaultTransferIdleLimit);
    API::setMaxReplyBodySize(HttpClient::kLargeMaxBodySize);
    API::setSmallReplyBodySize(HttpClient::kDefaultMaxBodySize);
    API::setSmallReplyReadLimit(API::kDefaultSmallReplyReadLimit);
    API::setReplyBudget(m_replyBudget);
    API::setEndedJobs(std::make_shared<EndedJobs>());
    API::setAuthWebServerAddress(QString::fromLatin1(API::kDefaultAuthWebServerAddress));
    m_folderListing = std::make_unique<FolderListing>(m_callLog.get());
    m_alerts = std::make_unique<AlertNotifier>();

    UsageCollectorOptions usage;
    // The address is read from the settings on each call, so a changed service address is picked
    // up without a new collector.
    usage.baseUrl = [settings = m_settings.get()] { return settings->state().usageServiceUrl; };
    usage.replyBudget = m_replyBudget;
    m_usage = std::make_unique<UsageDataCollector>(usage);

    ConnectionServices connectionServices;
    // The callback holds a plain pointer to the collector, which is therefore created before the
    // connections and freed after them.
    connectionServices.logUsageEvent = [usage = m_usage.get()](QString event, UsageParameters parameters) {
        usage->logEvent(std::move(event), std::move(parameters));
    };
    m_connections = std::make_unique<ConnectionController>(*m_securePreferences, m_windowProcess.windowId,
                                                           std::move(connectionServices));
    m_connections->installAsConnectionSource();
    // Works on a copy of the caller's options, so that the usage callback and the shared reply
    // budget are added without touching m_options.
    EmbeddedRcloneOptions embeddedOptions = m_options.embeddedRclone;
    embeddedOptions.logUsageEvent = [usage = m_usage.get()](QString event) { usage->logEvent(std::move(event)); };
    embeddedOptions.replyBudget = m_replyBudget;
    m_embeddedRclone =
        std::make_unique<EmbeddedRcloneManager>(m_connections.get(), m_settings.get(), std::move(embeddedOptions));
    // Evaluated on each call: the manager's current path wins, and only while that is empty is the
    // executable looked up from the saved path.
    API::setRcloneExecutableResolver([embedded = m_embeddedRclone.get()] {
        return embedded->rclonePath().isEmpty() ? embedded->getRcloneExecutablePath(embedded->savedRclonePath())
                                                : embedded->rclonePath();
    });
    m_providers = std::make_unique<Providers>();
    m_mounts = std::make_unique<MountController>(*m_connections);
    m_remotes = std::make_unique<FetchRemoteList>();
    m_mounts->setFolderListing(m_folderListing.get());
    // The remote list is created after the mount controller, so the alias lookup is handed over by
    // a setter and not through the constructor.
    m_mounts->setAliasTargets([remotes = m_remotes.get()](const QString& name) { return remotes->aliasTarget(name); });
    // Captures a plain pointer to the remote list; the destructor clears this check before it
    // frees the list.
    API::setDropboxBusinessCheck([remotes = m_remotes.get()](const QString& name) {
        return remotes->isDropboxBusiness(name);
    });
    m_remoteController = std::make_unique<RemoteController>(
        *m_remotes, [providers = m_providers.get()] { return providers->providers(); }, m_usage.get());
    m_nasDiscovery = std::make_unique<SynologyDiscoveryService>();

    m_jobGroups = std::make_unique<JobGroupManager>();
    // The job services build on each other: the statistics and the transferred list refer to the
    // groups, the job status to all three, and the runner to the job status and the groups.
    // Rearranging these lines would dereference a pointer that is still empty.
    m_coreStats = std::make_unique<CoreStatsNotifier>(*m_jobGroups);
    m_coreTransferred = std::make_unique<CoreTransferredNotifier>(
        *m_jobGroups, CoreTransferredNotifier::Options{.loadFromDatabase = m_options.loadStoredJobGroups,
                                                       .usage = m_usage.get()});
    m_jobStatus = std::make_unique<JobStatusNotifier>(*m_coreStats, *m_coreTransferred, *m_jobGroups);
    m_jobTransfers = std::make_unique<JobTransferNotifier>(*m_coreTransferred);
    m_transfersFilter = std::make_unique<TransfersFilterNotifier>(TransfersFilter::all);
    m_jobRunner = std::make_unique<JobRunner>(*m_settings, *m_jobStatus, *m_jobGroups, *m_alerts, *m_remotes, *m_usage);
    // Every window process of the configuration (the main window, a secondary window, a second
    // main window) claims its runs in the database they share.
    m_runClaims = std::make_unique<RunClaims>(*m_connections);
    m_jobRunner->setOtherWindowRuns(m_runClaims->forRunner());
    // The servers are worked out anew on each call. In a secondary window the pointer stays null,
    // so users of openRunsWatch() have to check it.
    if (m_windowProcess.isMainWindow())
        m_openRunsWatch = std::make_unique<OpenRunsWatch>(
            [connections = m_connections.get(), embedded = m_embeddedRclone.get()] {
                return openruns::serversNow(*connections, *embedded);
            },
            m_jobRunner.get());
    // The runner takes the guard as a callback that starts a coroutine; a returned text is the
    // reason the run may not start, and nullopt lets it go ahead.
    m_jobRunner->setUnmountedMountCheck(
        [mounts = m_mounts.get()](QStringList places) { return mountGuardReason(mounts, std::move(places)); });
    m_fileOperations = std::make_unique<FileOperation>(*m_jobStatus, *m_remotes, *m_settings);
    TaskScheduler::Options scheduling;
    scheduling.runJob = TaskScheduler::runThrough(*m_jobRunner);
    scheduling.runningOverlap = TaskScheduler::overlapThrough(*m_jobRunner);
    // Every window shares the database: only the holder of the configuration's instance lock
    // schedules (without a lock check, the main window).
    const bool mainWindow = m_windowProcess.isMainWindow();
    // The lock is asked on each call and not remembered, so the answer follows a change of holder.
    // A secondary window gets false whatever the lock says, a main window without a lock check
    // gets true, and a main window with one gets the lock's answer.
    scheduling.schedulingProcess = [mainWindow, holdsLock = m_options.holdsInstanceLock] {
        return mainWindow && (!holdsLock || holdsLock());
    };
    m_scheduler = std::make_unique<TaskScheduler>(std::move(scheduling));

    m_copyCutPaste = std::make_unique<CopyCutPasteStateNotifier>(CopyCutPasteState{});
    m_clipboard = std::make_unique<CutCopyPaste>();
    m_localRootSources = std::make_unique<localroots::Sources>(machineRootSources(*m_connections));
    m_dragTarget = std::make_unique<DragTargetNotifier>();
    // With the session bus off, the connection is made from a name under which no bus was opened;
    // Qt treats such a connection as not connected.
    m_notifications = std::make_unique<DesktopNotifications>(
        m_options.sessionBusNotifications ? QDBusConnection::sessionBus()
                                          : QDBusConnection(QStringLiteral("nimbara-no-bus")));
    m_compareRetrieving = std::make_unique<CompareRetrievingNotifier>();
    m_compareFilters = std::make_unique<FilterSettingsNotifier>();
    // The comparison's copy queue and delete jobs run through the same file operations as the rest
    // of the window, so those have to exist by now.
    m_compareTransfers = std::make_unique<TransferItemsNotifier>(*m_fileOperations, *m_coreStats);
    m_compareDeletes = std::make_unique<CompareDeleteItemNotifier>(*m_fileOperations);
    // The inter-window channel: created here, started by main() once the window may be reached.
    // Over it every window keeps to the main window's embedded rclone.
    if (m_windowProcess.isMainWindow()) {
        // The sharing and jobs-ending services come in two forms, built here around the server and
        // in the other branch around the client. Both keep to the channel created just before
        // them.
        m_commServer = std::make_unique<CommServer>(m_windowProcess, m_windowProcess.serverPort);
        m_embeddedSharing = std::make_unique<EmbeddedRcloneSharing>(*m_connections, *m_embeddedRclone, *m_commServer);
        m_embeddedJobsEnding = std::make_unique<EmbeddedJobsEnding>(*m_embeddedRclone, *m_jobStatus, m_commServer.get(),
                                                                    jobsEndingBound(embeddedOptions));
        // Another main process holds the configuration's lock: its embedded rclone is the one
        // every window uses, and this window follows it as a secondary window does (its own
        // secondary windows follow this one).
        if (m_options.holdsInstanceLock && !m_options.holdsInstanceLock())
            followLockHolder(jobsEndingBound(embeddedOptions));
    } else {
        m_commClient = std::make_unique<CommClient>(m_windowProcess.windowId, QHostAddress(QHostAddress::LocalHost),
                                                    m_windowProcess.serverPort, m_windowProcess.serverProcess, 0,
                                                    CommClient::kDefaultMaxRetries);
        m_embeddedSharing = std::make_unique<EmbeddedRcloneSharing>(*m_connections, *m_embeddedRclone, *m_commClient);
        m_embeddedJobsEnding = std::make_unique<EmbeddedJobsEnding>(*m_jobStatus, *m_commClient, *m_connections,
                                                                    jobsEndingBound(embeddedOptions));
    }
    if (m_options.terminationSignals) {
        m_terminationSignal = std::make_unique<TerminationSignal>();
        // Dropping a watcher that could not be set up makes terminationSignal() return null, so
        // callers have one test for both "not asked for" and "not available".
        if (!m_terminationSignal->isWatching())
            m_terminationSignal.reset();
    }
}

void CoreContext::followLockHolder(std::chrono::milliseconds jobsEnding)
{
    // The holder's process, and the port and key it recorded; without a record, the default
    // port, where the holder's process alone is talked to, and no key (nothing is sent).
    const SingleInstanceGuard lock;
    const std::optional<qint64> holder = lock.holderProcess();
    // Without a recorded port this gives 13542, the default server port.
    const int port = lock.recordedServerPort().value_or(WindowProcess::kDefaultServerPort);
    m_lockHolderKey = lock.recordedServerKey().value_or(QString());
    appLogInfo(QStringLiteral("Another main window holds this configuration; following its embedded rclone"));
    m_connections->followStoredRecord();
    // Kept apart from m_commClient, which stays null in a main window, so that commClient() still
    // tells the two kinds of window apart.
    m_lockHolderChannel = std::make_unique<CommClient>(m_windowProcess.windowId, QHostAddress(QHostAddress::LocalHost),
                                                       port, holder.value_or(0), 0, CommClient::kDefaultMaxRetries);
    m_lockHolderSharing = std::make_unique<EmbeddedRcloneSharing>(*m_connections, *m_embeddedRclone, *m_lockHolderChannel);
    m_lockHolderJobsEnding = std::make_unique<EmbeddedJobsEnding>(*m_jobStatus, *m_lockHolderChannel, *m_connections,
                                                                  jobsEnding);
}

// The resets are written out because the hooks in API have to be cleared at exact points between
// them, which the implicit destruction of members could not do. Whatever uses a service goes
// before that service; resetting a pointer that was never filled does nothing.
CoreContext::~CoreContext()
{
    m_terminationSignal.reset();
    // Both services were built on the channel to the holder, so they go before it.
    m_lockHolderJobsEnding.reset();
    m_lockHolderSharing.reset();
    m_lockHolderChannel.reset();
    // The same order for the window's own channel; only one of the client and the server exists,
    // depending on the kind of window.
    m_embeddedJobsEnding.reset();
    m_embeddedSharing.reset();
    m_commClient.reset();
    m_commServer.reset();
    // The delete jobs and the copy queue refer to the file operations, and the queue also to the
    // statistics, so they go while those still exist.
    m_compareDeletes.reset();
    m_compareTransfers.reset();
    m_compareFilters.reset();
    m_compareRetrieving.reset();
    m_notifications.reset();
    m_dragTarget.reset();
    m_localRootSources.reset();
    m_clipboard.reset();
    m_copyCutPaste.reset();
    // The scheduler starts jobs and checks overlaps through the runner, so it must be gone before
    // the runner is.
    m_scheduler.reset();
    m_fileOperations.reset();
    // The watch holds a pointer to the runner, and the runner holds what the claims gave it
    // through forRunner(). So the order is watch, runner, claims, although the runner was created
    // before the claims.
    m_openRunsWatch.reset();
    m_jobRunner.reset();
    m_runClaims.reset();
    m_transfersFilter.reset();
    m_jobTransfers.reset();
    m_jobStatus.reset();
    m_coreTransferred.reset();
    m_coreStats.reset();
    m_jobGroups.reset();
    m_nasDiscovery.reset();
    m_remoteController.reset();
    // From here on API can no longer call into the remote list, which is freed next.
    API::setDropboxBusinessCheck({});
    m_remotes.reset();
    m_mounts.reset();
    m_providers.reset();
    // The resolver captured a plain pointer to the embedded rclone's manager, so it is cleared
    // first.
    API::setRcloneExecutableResolver({});
    m_embeddedRclone.reset();
    // The manager was built on the connections and is already gone; with the source cleared, API
    // no longer reaches the controller either.
    API::setConnectionSource({});
    m_connections.reset();
    // Freed only now because the connections and the embedded rclone log their usage events
    // through it, yet before the settings, from which it reads its service address.
    m_usage.reset();
    m_alerts.reset();
    // The listing was given the call log, so it goes before the log does.
    m_folderListing.reset();
    API::setAuthWebServerAddress(QString::fromLatin1(API::kDefaultAuthWebServerAddress));
    // API gives up its share of the budget; m_replyBudget keeps this object's share until the
    // members are destroyed after this body.
    API::setReplyBudget({});
    API::setEndedJobs({});
    API::setSmallReplyReadLimit(API::kDefaultSmallReplyReadLimit);
    API::setSmallReplyBodySize(HttpClient::kDefaultMaxBodySize);
    API::setMaxReplyBodySize(HttpClient::kLargeMaxBodySize);
    API::setTransferIdleLimit(HttpClient::kDefaultTransferIdleLimit);
    API::setResponseHeaderLimit(API::kDefaultResponseHeaderLimit);
    API::setWorkHeaderLimit(API::kDefaultWorkHeaderLimit);
    API::setCallLog(nullptr);
    m_callLog.reset();
    m_databaseWorker.reset();
    // The settings controller was given a pointer to the secure preferences, so those are freed
    // after it.
    m_settings.reset();
    m_appLock.reset();
    m_securePreferences.reset();
    m_localization.reset();
}

