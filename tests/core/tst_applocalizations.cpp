// The texts of every language: each English text exactly, the messages with their
// arguments and plural forms, the choice of table for a locale and for a stored language.
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "l10n/uilanguage.h"
#include "testmain.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// One row of the English table: a name, the method that gives the text, and the text expected from
// it. The table serves three tests: the count check, the exact English comparison, and the check
// that the other languages have a text too. A new plain text therefore needs just one row here.
struct TextCase {
    // The name under which a failure is reported, and the value used to find duplicate rows. It
    // equals the method name except for delete, export and import, whose methods are delete_,
    // export_ and import_; delete and export are C++ keywords and cannot name a method.
    const char* key;
    // A pointer to a const method without parameters. It names the text without tying it to a
    // language, so the same row can be applied to the English table with (en.*c.text)() and later
    // to the table of another language. Texts that take arguments do not fit this type and are
    // tested in message_data().
    QString (AppLocalizations::*text)() const;
    // UTF-16 text ending in a zero, which is how QString::fromUtf16 finds its length when no size
    // is given. It can hold characters outside ASCII, such as the curly apostrophe in
    // changeConfirmedFields or the ellipsis in quitEndingRclone.
    const char16_t* expected;
};

// Every plain key with its English text.
const TextCase kEnglishTexts[] = {
    {"about", &AppLocalizations::about, u"About"},
    {"actions", &AppLocalizations::actions, u"Actions"},
    {"add", &AppLocalizations::add, u"Add"},
    {"addJob", &AppLocalizations::addJob, u"Add Job"},
    {"addNewRemoteName", &AppLocalizations::addNewRemoteName, u"e.g. My [Provider Name]"},
    {"addRemote", &AppLocalizations::addRemote, u"Add Remote"},
    {"address", &AppLocalizations::address, u"Address"},
    {"addressLabel", &AppLocalizations::addressLabel, u"Address"},
    {"advancedOptions", &AppLocalizations::advancedOptions, u"Advanced Options"},
    {"advancedSettings", &AppLocalizations::advancedSettings, u"Advanced Settings"},
    {"advancedSettings1Subtitle", &AppLocalizations::advancedSettings1Subtitle, u"Set bigger if you have lots of bandwidth and a fast remote."},
    {"advancedSettings1Title", &AppLocalizations::advancedSettings1Title, u"Number of file transfers (1 ~ 64) :"},
    {"advancedSettings2Subtitle", &AppLocalizations::advancedSettings2Subtitle, u"This option is particularly useful for transferring large files\nit splits the file into chunks and transfers them in parallel."},
    {"advancedSettings2Title", &AppLocalizations::advancedSettings2Title, u"Number of multi thread transfers (0 ~ 8) :"},
    {"advancedSettings3Subtitle", &AppLocalizations::advancedSettings3Subtitle, u"Checkers do the equality checking of files during an operation."},
    {"advancedSettings3Title", &AppLocalizations::advancedSettings3Title, u"Number of equality checkers :"},
    {"advancedSettings4Subtitle", &AppLocalizations::advancedSettings4Subtitle, u"Some remotes can be unreliable and a few retries help pick\nup the files which didn't get transferred because of errors."},
    {"advancedSettings4Title", &AppLocalizations::advancedSettings4Title, u"Retry the entire operation if it fails this many times"},
    {"aliasName", &AppLocalizations::aliasName, u"Alias name"},
    {"allowedCharacters", &AppLocalizations::allowedCharacters, u"Allowed characters: a-z A-Z 0-9 - _ ( ) and spaces"},
    {"allowOther", &AppLocalizations::allowOther, u"Allow other"},
    {"applicationLog", &AppLocalizations::applicationLog, u"Application Log"},
    {"applicationLogSubtitle", &AppLocalizations::applicationLogSubtitle, u"This internal log helps with debugging and support.\nInclude it when reporting issues of unexpected behavior."},
    {"appEndedDuringJob", &AppLocalizations::appEndedDuringJob, u"the app ended while the job was running"},
    {"appLockNeedsPassword", &AppLocalizations::appLockNeedsPassword, u"Enter a password to turn the app lock on."},
    {"appLockPassword", &AppLocalizations::appLockPassword, u"App Lock Password"},
    {"appLockPasswordDescription", &AppLocalizations::appLockPasswordDescription, u"If you forget your password, you will need to reset the application."},
    {"appLockPasswordKept", &AppLocalizations::appLockPasswordKept, u"The app lock needs a password, so the previous one is kept."},
    {"appRunningInBackgroundTitle", &AppLocalizations::appRunningInBackgroundTitle, u"App Running in Background"},
    {"areYouSureYouWantToUpdateRclone", &AppLocalizations::areYouSureYouWantToUpdateRclone, u"Are you sure you want to update rclone?"},
    {"autoDetectSynologyNAS", &AppLocalizations::autoDetectSynologyNAS, u"Auto-detect Synology NAS"},
    {"autoDetectSynologyNASSubtitle", &AppLocalizations::autoDetectSynologyNASSubtitle, u"Automatically detect Synology NAS devices on the network."},
    {"autoMount", &AppLocalizations::autoMount, u"Auto mount"},
    {"autoMountDescription", &AppLocalizations::autoMountDescription, u"(Automatically mount the remote when the app starts)"},
    {"autoMountDescriptionTooltipMsg", &AppLocalizations::autoMountDescriptionTooltipMsg, u"If this option is enabled, the remote will be mounted again when Nimbara restarts, even if you unmounted it manually before.\nDisable this option if you don't want the remote to mount automatically."},
    {"bidirection", &AppLocalizations::bidirection, u"Bidirection"},
    {"bisync", &AppLocalizations::bisync, u"Bi-sync"},
    {"browse", &AppLocalizations::browse, u"Browse"},
    {"bytes", &AppLocalizations::bytes, u"Bytes"},
    {"cacheMaxAge", &AppLocalizations::cacheMaxAge, u"Cache max age"},
    {"cacheMaxAgeDescription", &AppLocalizations::cacheMaxAgeDescription, u"The time unit is in nanoseconds."},
    {"cacheMaxSize", &AppLocalizations::cacheMaxSize, u"Cache max size"},
    {"cacheMaxSizeDescription", &AppLocalizations::cacheMaxSizeDescription, u"The unit for Cache Max Size is bytes. -1 means there is no limit on the cache size."},
    {"cacheMode", &AppLocalizations::cacheMode, u"Cache mode"},
    {"cancel", &AppLocalizations::cancel, u"Cancel"},
    {"cancellingJobMsg", &AppLocalizations::cancellingJobMsg, u"Cancelling the job will cancel all tasks associated with the same Job ID. Do you wish to proceed?"},
    {"cannotDeleteMounted", &AppLocalizations::cannotDeleteMounted, u"Cannot delete mounted remote"},
    {"cannotDeleteSelectedConnection", &AppLocalizations::cannotDeleteSelectedConnection, u"Cannot delete selected connection"},
    {"cannotDropHere", &AppLocalizations::cannotDropHere, u"Cannot drop here"},
    {"cannotEditMounted", &AppLocalizations::cannotEditMounted, u"Cannot edit mounted remote"},
    {"cannotMountAliasRemote", &AppLocalizations::cannotMountAliasRemote, u"Cannot mount alias remote"},
    {"capacity", &AppLocalizations::capacity, u"Capacity"},
    {"changeConfirmedFields", &AppLocalizations::changeConfirmedFields, u"Only change the fields you’re sure about; leave the rest as they are."},
    {"checkForFileChangesWithSizeAndChecksumIfAvailable", &AppLocalizations::checkForFileChangesWithSizeAndChecksumIfAvailable, u"Check for file changes with size & checksum if available."},
    {"checkForUpdates", &AppLocalizations::checkForUpdates, u"Check for Updates"},
    {"clearAllLogs", &AppLocalizations::clearAllLogs, u"Clear All Logs"},
    {"clearCompletedJobs", &AppLocalizations::clearCompletedJobs, u"Clear All Completed Jobs"},
    {"clickOkWhenYouHaveCompletedTheConfiguration", &AppLocalizations::clickOkWhenYouHaveCompletedTheConfiguration, u"Click 'OK' when you have completed the configuration."},
    {"close", &AppLocalizations::close, u"Close"},
    {"commandLineConfiguresThisComputerOnly", &AppLocalizations::commandLineConfiguresThisComputerOnly, u"The command line configures the rclone of this computer only; the selected connection's rclone runs elsewhere."},
    {"compare", &AppLocalizations::compare, u"Compare"},
    {"compareMaxSizeTooLarge", &AppLocalizations::compareMaxSizeTooLarge, u"The size can be at most 8796093022207 MB. Nothing was saved."},
    {"compareSelectRemote", &AppLocalizations::compareSelectRemote, u"Input required"},
    {"compareSelectRemoteAndPath", &AppLocalizations::compareSelectRemoteAndPath, u"To perform a comparison, you must select two different remotes and paths."},
    {"compareTransferCancel", &AppLocalizations::compareTransferCancel, u"The ongoing Job will be stopped. Do you want to continue?"},
    {"comparisonCompleted", &AppLocalizations::comparisonCompleted, u"Comparison Completed"},
    {"completed", &AppLocalizations::completed, u"Completed"},
    {"completedAt", &AppLocalizations::completedAt, u"Completed at"},
    {"configNewRemote", &AppLocalizations::configNewRemote, u"Config new remote"},
    {"configureStorage", &AppLocalizations::configureStorage, u"Configure Storage"},
    {"confirmCloseAppWhenJobsRunning", &AppLocalizations::confirmCloseAppWhenJobsRunning, u"Active transfers will continue to run in the background.\n\nPlease avoid rebooting or logging out of your system, as this will interrupt the ongoing transfers."},
    {"confirmDelete", &AppLocalizations::confirmDelete, u"Confirm Delete"},
    {"confirmDeleteFilesCompare", &AppLocalizations::confirmDeleteFilesCompare, u"Show confirmation dialog before deleting files in compare"},
    {"confirmDeleteFilesCompareSubtitle", &AppLocalizations::confirmDeleteFilesCompareSubtitle, u"Show a warning before deleting files during comparison."},
    {"confirmDeleteMountConfig", &AppLocalizations::confirmDeleteMountConfig, u"Are you sure you want to delete the mount config?"},
    {"confirmQuitAppAndCancelAllActiveTransfers", &AppLocalizations::confirmQuitAppAndCancelAllActiveTransfers, u"Are you sure you want to quit the app and cancel all active transfers?"},
    {"confirmRestartRclone", &AppLocalizations::confirmRestartRclone, u"Are you sure you want to restart rclone? This will stop all active transfers."},
    {"confirmRun", &AppLocalizations::confirmRun, u"Confirm Run"},
    {"confirmRunBisyncJobWasFailedBefore", &AppLocalizations::confirmRunBisyncJobWasFailedBefore, u"The bisync job failed on the last run.\n\nDo you want to proceed with --resync?"},
    {"confirmRunBisyncJobWithResyncItIsFirstRun", &AppLocalizations::confirmRunBisyncJobWithResyncItIsFirstRun, u"This is the first run of the bisync job.\n\nDo you want to proceed with --resync?"},
    {"confirmSelfUpdate", &AppLocalizations::confirmSelfUpdate, u"Confirm Self Update"},
    {"connect", &AppLocalizations::connect, u"Connect"},
    {"connected", &AppLocalizations::connected, u"Connected"},
    {"connectedTo", &AppLocalizations::connectedTo, u"Connected to"},
    {"connectingToRclone", &AppLocalizations::connectingToRclone, u"Connecting to rclone"},
    {"connectionFailed", &AppLocalizations::connectionFailed, u"Connection failed"},
    {"connectionTest", &AppLocalizations::connectionTest, u"Connection Test"},
    {"continueMsg", &AppLocalizations::continueMsg, u"Continue"},
    {"copied", &AppLocalizations::copied, u"copied"},
    {"copiedToClipboard", &AppLocalizations::copiedToClipboard, u"Copied to clipboard"},
    {"copy", &AppLocalizations::copy, u"Copy"},
    {"copyFullPath", &AppLocalizations::copyFullPath, u"Copy Full Path (with Remote)"},
    {"copyTo", &AppLocalizations::copyTo, u"Copy to"},
    {"copyToClipboard", &AppLocalizations::copyToClipboard, u"Copy to Clipboard"},
    {"count", &AppLocalizations::count, u"Count"},
    {"create", &AppLocalizations::create, u"Create"},
    {"createAsAlias", &AppLocalizations::createAsAlias, u"Create as Alias"},
    {"createAsAliasFailedAlreadyExists", &AppLocalizations::createAsAliasFailedAlreadyExists, u"A remote with the same name already exists. Please enter a different remote name."},
    {"createAsAliasFailedMsg", &AppLocalizations::createAsAliasFailedMsg, u"Failed to register the alias. Please try again."},
    {"createdAt", &AppLocalizations::createdAt, u"Created At"},
    {"createEmptyDir", &AppLocalizations::createEmptyDir, u"Create empty src directories on destination if set"},
    {"cut", &AppLocalizations::cut, u"Cut"},
    {"darkMode", &AppLocalizations::darkMode, u"Dark mode"},
    {"darkModeDescription", &AppLocalizations::darkModeDescription, u"Toggle between light and dark theme."},
    {"databaseFolder", &AppLocalizations::databaseFolder, u"Database folder"},
    {"databaseFolderSubtitle", &AppLocalizations::databaseFolderSubtitle, u"Folder where nimbara.db will be stored. Please choose a writable folder."},
    {"databaseMovedAsideTitle", &AppLocalizations::databaseMovedAsideTitle, u"Database"},
    {"databaseSetPathPermissionErrorMsg", &AppLocalizations::databaseSetPathPermissionErrorMsg, u"Access denied while moving the database.\n\nPlease choose a writable folder (e.g., a folder in your home folder such as Documents)."},
    {"dateModified", &AppLocalizations::dateModified, u"Date Modified"},
    {"defaultDownloadFolder", &AppLocalizations::defaultDownloadFolder, u"Default download folder"},
    {"defaultDownloadFolderSubtitle", &AppLocalizations::defaultDownloadFolderSubtitle, u"Folder where downloads will be saved."},
    {"defaultUploadFolder", &AppLocalizations::defaultUploadFolder, u"Default upload folder"},
    {"defaultUploadFolderSubtitle", &AppLocalizations::defaultUploadFolderSubtitle, u"Default source folder for uploads."},
    {"delete", &AppLocalizations::delete_, u"Delete"},
    {"deleteAll", &AppLocalizations::deleteAll, u"Delete all"},
    {"deleteMountConfig", &AppLocalizations::deleteMountConfig, u"Delete mount config"},
    {"deleteTheFilesOnLeftSide", &AppLocalizations::deleteTheFilesOnLeftSide, u"Deletes the files on the left side from the selected items.\nDo you want to continue?"},
    {"deleteTheFilesOnRightSide", &AppLocalizations::deleteTheFilesOnRightSide, u"Deletes the files on the right side from the selected items.\nDo you want to continue?"},
    {"deletingItem", &AppLocalizations::deletingItem, u"Deleting item(s)"},
    {"destination", &AppLocalizations::destination, u"Destination"},
    {"details", &AppLocalizations::details, u"Details"},
    {"diagnostics", &AppLocalizations::diagnostics, u"Diagnostics"},
    {"dirCacheTime", &AppLocalizations::dirCacheTime, u"Dir cache time"},
    {"dirPermissions", &AppLocalizations::dirPermissions, u"Directory Permissions"},
    {"disableSSLVerification", &AppLocalizations::disableSSLVerification, u"Disable SSL verification"},
    {"discardChanges", &AppLocalizations::discardChanges, u"Discard Changes"},
    {"discardUnsavedJobInput", &AppLocalizations::discardUnsavedJobInput, u"This job has changes that are not saved. Close the dialog and discard them?"},
    {"display", &AppLocalizations::display, u"Display"},
    {"displayName", &AppLocalizations::displayName, u"Display Name*"},
    {"displayNameExists", &AppLocalizations::displayNameExists, u"Display name already exists. Please enter a different display name."},
    {"displayNameRequired", &AppLocalizations::displayNameRequired, u"Display name cannot be empty. Please enter a display name."},
    {"dontCompareFilesOver", &AppLocalizations::dontCompareFilesOver, u"Don't compare files over"},
    {"dontShowMsgAgain", &AppLocalizations::dontShowMsgAgain, u"Don't show this message again"},
    {"dontSyncFilesOlderThanThis", &AppLocalizations::dontSyncFilesOlderThanThis, u"Don't process files older than this :"},
    {"dontSyncFilesOlderThanThisSample", &AppLocalizations::dontSyncFilesOlderThanThisSample, u"y: years, d: days, h: hours, m: minutes,\ns: seconds (e.g. 2y30d12h30m45s)"},
    {"dontSyncFilesOver", &AppLocalizations::dontSyncFilesOver, u"Don't process files over :"},
    {"dontSyncFolderOverThisDepth", &AppLocalizations::dontSyncFolderOverThisDepth, u"Don't process folders over this depth"},
    {"download", &AppLocalizations::download, u"Download"},
    {"dryRun", &AppLocalizations::dryRun, u"Dry run"},
    {"duplicate", &AppLocalizations::duplicate, u"Duplicate"},
    {"duplicateNamesAskToRename", &AppLocalizations::duplicateNamesAskToRename, u"If you choose to rename them, Nimbara will automatically append a number to the end of each duplicate name to make them unique.\n\nFor example, if you have two files named 'example.txt', they will be renamed to 'example-1.txt' and 'example-2.txt'.\n\nFiles with the same size and hash will be considered identical and will be removed. Folders with the same name will be merged, and their contents will be combined.\n\nDo you want to proceed with renaming the duplicate names?"},
    {"duplicateNamesFound", &AppLocalizations::duplicateNamesFound, u"Duplicate names found"},
    {"duplicateNamesFoundMessage", &AppLocalizations::duplicateNamesFoundMessage, u"The following names are used by multiple files or folders.\n\nThis can lead to unexpected behavior during file operations, as Nimbara identifies items by name."},
    {"edit", &AppLocalizations::edit, u"Edit"},
    {"editConnection", &AppLocalizations::editConnection, u"Edit Connection"},
    {"editJob", &AppLocalizations::editJob, u"Edit Job"},
    {"editMount", &AppLocalizations::editMount, u"Edit mount"},
    {"editRemote", &AppLocalizations::editRemote, u"Edit Remote"},
    {"elapsedTime", &AppLocalizations::elapsedTime, u"Elapsed Time"},
    {"embeddedRclone", &AppLocalizations::embeddedRclone, u"Embedded Rclone"},
    {"embeddedRcloneLogEnabled", &AppLocalizations::embeddedRcloneLogEnabled, u"Enable rclone Logging"},
    {"embeddedRcloneLogEnabledSubtitle", &AppLocalizations::embeddedRcloneLogEnabledSubtitle, u"Log rclone operations to a file"},
    {"embeddedRcloneLogLevel", &AppLocalizations::embeddedRcloneLogLevel, u"Log level"},
    {"embeddedRcloneStopped", &AppLocalizations::embeddedRcloneStopped, u"The embedded rclone stopped unexpectedly."},
    {"embeddedRcloneStoppedRestarted", &AppLocalizations::embeddedRcloneStoppedRestarted, u"The embedded rclone stopped unexpectedly and has been started again."},
    {"enableAppLock", &AppLocalizations::enableAppLock, u"Enable App Lock"},
    {"enableAppLockSubtitle", &AppLocalizations::enableAppLockSubtitle, u"Enable app lock with a password to enhance security."},
    {"enableChecksumToCompareFiles", &AppLocalizations::enableChecksumToCompareFiles, u"Enable checksum to compare files"},
    {"error", &AppLocalizations::error, u"Error"},
    {"errorControl", &AppLocalizations::errorControl, u"Error control"},
    {"errorDetails", &AppLocalizations::errorDetails, u"Error Details"},
    {"errors", &AppLocalizations::errors, u"errors"},
    {"eventType", &AppLocalizations::eventType, u"Event Type"},
    {"executionType", &AppLocalizations::executionType, u"Execution Type"},
    {"exit", &AppLocalizations::exit, u"Exit"},
    {"export", &AppLocalizations::export_, u"Export"},
    {"exportFileName", &AppLocalizations::exportFileName, u"Export file name"},
    {"externalRcloneList", &AppLocalizations::externalRcloneList, u"External rclone list"},
    {"failedMount", &AppLocalizations::failedMount, u"Failed to mount"},
    {"failedToConnect", &AppLocalizations::failedToConnect, u"Failed to connect to the server"},
    {"failedToDeleteMountConfig", &AppLocalizations::failedToDeleteMountConfig, u"Failed to delete mount config"},
    {"failedToDeleteRemote", &AppLocalizations::failedToDeleteRemote, u"Failed to delete remote"},
    {"failedToLoadMountConfig", &AppLocalizations::failedToLoadMountConfig, u"Failed to load mount config"},
    {"failedToLoadRemoteList", &AppLocalizations::failedToLoadRemoteList, u"Failed to load remote list"},
    {"failedToOpenMountPath", &AppLocalizations::failedToOpenMountPath, u"Failed to open mount path"},
    {"failedToSaveMountConfig", &AppLocalizations::failedToSaveMountConfig, u"Failed to save mount config"},
    {"failedToSaveRemoteConfig", &AppLocalizations::failedToSaveRemoteConfig, u"Failed to save remote configuration"},
    {"failedToUpdateMountConfig", &AppLocalizations::failedToUpdateMountConfig, u"Failed to update mount config"},
    {"featureComing", &AppLocalizations::featureComing, u"Feature Coming Soon"},
    {"featureComingDescription", &AppLocalizations::featureComingDescription, u"This feature is coming soon. Please stay tuned!"},
    {"feedback", &AppLocalizations::feedback, u"Feedback"},
    {"file", &AppLocalizations::file, u"File"},
    {"fileCount", &AppLocalizations::fileCount, u"File Count"},
    {"fileName", &AppLocalizations::fileName, u"File name"},
    {"fileNameOrFileExtension", &AppLocalizations::fileNameOrFileExtension, u"File name or file extension (e.g. *.iso)"},
    {"fileNameOrFileExtensionTooltip", &AppLocalizations::fileNameOrFileExtensionTooltip, u"Exclude all .iso files: *.iso\nExclude only files inside the .git folder in the root, not subfolders: /.git/*\nExclude the entire .git folder in the root, including everything inside it:  /.git/\nExclude all .git folders and everything inside them, regardless of location: .git/"},
    {"filePermissions", &AppLocalizations::filePermissions, u"File Permissions"},
    {"files", &AppLocalizations::files, u"Files"},
    {"filesTransferred", &AppLocalizations::filesTransferred, u"Files transferred"},
    {"filter", &AppLocalizations::filter, u"Filter"},
    {"filteredOut", &AppLocalizations::filteredOut, u"filtered out"},
    {"filteringSettings", &AppLocalizations::filteringSettings, u"Filtering Settings"},
    {"findFolderMajorChange", &AppLocalizations::findFolderMajorChange, u"Find Folder with Major change"},
    {"findTheFolderLarger", &AppLocalizations::findTheFolderLarger, u"Find the folder with the next larger change in file size(count)"},
    {"findTheFolderLargest", &AppLocalizations::findTheFolderLargest, u"Find the folder with the largest change in file size(count)"},
    {"findTheFolderSmaller", &AppLocalizations::findTheFolderSmaller, u"Find the folder with the next smaller change in file size(count)"},
    {"findTheFolderSmallest", &AppLocalizations::findTheFolderSmallest, u"Find the folder with the smallest change in file size(count)"},
    {"folder", &AppLocalizations::folder, u"Folder"},
    {"forceSync", &AppLocalizations::forceSync, u"Force sync"},
    {"forceSyncSubTitle", &AppLocalizations::forceSyncSubTitle, u"Bypass --max-delete safety check and run the sync."},
    {"free", &AppLocalizations::free, u"Free"},
    {"from", &AppLocalizations::from, u"From"},
    {"fuseNotInstalled", &AppLocalizations::fuseNotInstalled, u"FUSE is not installed. Please install the fuse3 package (for example: sudo apt install fuse3) and try again."},
    {"general", &AppLocalizations::general, u"General"},
    {"generalSettings", &AppLocalizations::generalSettings, u"General settings"},
    {"getPublicLink", &AppLocalizations::getPublicLink, u"Get Public Link"},
    {"getSize", &AppLocalizations::getSize, u"Get Size"},
    {"globalFlag", &AppLocalizations::globalFlag, u"Global Rclone Flags"},
    {"globalFlagDescription", &AppLocalizations::globalFlagDescription, u"Additional flags to pass to rclone."},
    {"goBack", &AppLocalizations::goBack, u"Go back"},
    {"goToDownloadPage", &AppLocalizations::goToDownloadPage, u"Go to Download Page"},
    {"guidesAndHelp", &AppLocalizations::guidesAndHelp, u"Guides & Help"},
    {"help", &AppLocalizations::help, u"Help"},
    {"hideAdvancedOptions", &AppLocalizations::hideAdvancedOptions, u"Hide advanced options"},
    {"hideSecret", &AppLocalizations::hideSecret, u"Hide"},
    {"history", &AppLocalizations::history, u"History"},
    {"home", &AppLocalizations::home, u"Home"},
    {"import", &AppLocalizations::import_, u"Import"},
    {"interfacesAndNotifications", &AppLocalizations::interfacesAndNotifications, u"Interfaces & Notifications"},
    {"invalidMountConfig", &AppLocalizations::invalidMountConfig, u"Invalid mount config"},
    {"invalidMountData", &AppLocalizations::invalidMountData, u"Invalid mount data"},
    {"job", &AppLocalizations::job, u"Job"},
    {"jobAlreadyProgress", &AppLocalizations::jobAlreadyProgress, u"The job is already in progress. Do you still want to execute it again?"},
    {"jobDetails", &AppLocalizations::jobDetails, u"Job details"},
    {"jobExportImportNeedThisMachine", &AppLocalizations::jobExportImportNeedThisMachine, u"Export and import need rclone to run on this computer. The selected connection's rclone runs on another machine and cannot reach the files here."},
    {"jobGroupID", &AppLocalizations::jobGroupID, u"Job Group ID"},
    {"jobGroupInformation", &AppLocalizations::jobGroupInformation, u"Job Group Information"},
    {"jobGroupInformationNotFound", &AppLocalizations::jobGroupInformationNotFound, u"Job group information not found"},
    {"jobImportErrorMsg", &AppLocalizations::jobImportErrorMsg, u"Job import failed.\n\nPlease check the file format and try again."},
    {"jobManager", &AppLocalizations::jobManager, u"Job Manager"},
    {"jobName", &AppLocalizations::jobName, u"Job Name"},
    {"jobNameAlreadyExists", &AppLocalizations::jobNameAlreadyExists, u"Job name already exists. Please enter a different job name."},
    {"jobNameCannotBeEmpty", &AppLocalizations::jobNameCannotBeEmpty, u"Job name cannot be empty. Please enter a job name."},
    {"jobs", &AppLocalizations::jobs, u"Jobs"},
    {"jobScheduleInformation", &AppLocalizations::jobScheduleInformation, u"Job schedule information"},
    {"jobSchedulingUnchanged", &AppLocalizations::jobSchedulingUnchanged, u"The settings of this job cannot be read, so its scheduling was not changed."},
    {"jobStopFailed", &AppLocalizations::jobStopFailed, u"The running job could not be stopped, so it was not started again."},
    {"jobStopTimedOut", &AppLocalizations::jobStopTimedOut, u"The running job did not stop in time, so it was not started again."},
    {"jobType", &AppLocalizations::jobType, u"Job Type"},
    {"keepEditing", &AppLocalizations::keepEditing, u"Keep Editing"},
    {"language", &AppLocalizations::language, u"Language"},
    {"lastExecution", &AppLocalizations::lastExecution, u"Last execution"},
    {"lastMonth", &AppLocalizations::lastMonth, u"Last month"},
    {"lastWeek", &AppLocalizations::lastWeek, u"Last week"},
    {"launchAtLogin", &AppLocalizations::launchAtLogin, u"Launch at login"},
    {"launchAtLoginFailed", &AppLocalizations::launchAtLoginFailed, u"Nimbara could not change its start at login."},
    {"launchAtLoginSubtitle", &AppLocalizations::launchAtLoginSubtitle, u"Start Nimbara automatically on user login."},
    {"launchCLITerminal", &AppLocalizations::launchCLITerminal, u"Launch CLI Terminal"},
    {"layout", &AppLocalizations::layout, u"Layout"},
    {"loading", &AppLocalizations::loading, u"Loading..."},
    {"localDisk", &AppLocalizations::localDisk, u"Local Disk"},
    {"localRcloneConfigLocation", &AppLocalizations::localRcloneConfigLocation, u"Local Rclone config location"},
    {"localRcloneConfigLocationSubtitle", &AppLocalizations::localRcloneConfigLocationSubtitle, u"Path to your rclone.conf file containing remote info."},
    {"localRcloneLocation", &AppLocalizations::localRcloneLocation, u"Local Rclone location"},
    {"localRcloneLocationSubtitle", &AppLocalizations::localRcloneLocationSubtitle, u"Path to your local rclone binary."},
    {"localTransfersNeedThisMachine", &AppLocalizations::localTransfersNeedThisMachine, u"Upload, download and dropping files from your desktop need rclone to run on this computer. The selected connection's rclone runs on another machine and cannot read the files here."},
    {"log", &AppLocalizations::log, u"Log"},
    {"logFileName", &AppLocalizations::logFileName, u"Log file name"},
    {"logFileNameSubtitle", &AppLocalizations::logFileNameSubtitle, u"Name of the log file."},
    {"loggingConfiguration", &AppLocalizations::loggingConfiguration, u"Logging Configuration"},
    {"lowerFolder", &AppLocalizations::lowerFolder, u"Lower Folder"},
    {"macFUSENotInstalled", &AppLocalizations::macFUSENotInstalled, u"MacFUSE/FUSE-T is not installed. Please check MacFUSE/FUSE-T Driver."},
    {"mainWindow", &AppLocalizations::mainWindow, u"Main Window"},
    {"mainWindowDidNotAnswer", &AppLocalizations::mainWindowDidNotAnswer, u"The main window, which runs the embedded rclone, did not answer."},
    {"manual", &AppLocalizations::manual, u"Manual"},
    {"message", &AppLocalizations::message, u"Message"},
    {"minutes", &AppLocalizations::minutes, u"minutes"},
    {"modifyingDestinationOnly", &AppLocalizations::modifyingDestinationOnly, u"Modifying destination only"},
    {"mount", &AppLocalizations::mount, u"Mount"},
    {"mountConfigDeleted", &AppLocalizations::mountConfigDeleted, u"Mount config deleted"},
    {"mountFolderExistsAndNotEmpty", &AppLocalizations::mountFolderExistsAndNotEmpty, u"The mount folder already exists and is not empty. Please choose a different mount folder."},
    {"mountFolderName", &AppLocalizations::mountFolderName, u"Mount folder name"},
    {"mountFolderNameRequired", &AppLocalizations::mountFolderNameRequired, u"Mount folder name is required."},
    {"mountLocalPath", &AppLocalizations::mountLocalPath, u"Mount to local path"},
    {"mountManager", &AppLocalizations::mountManager, u"Mount Manager"},
    {"mountManagerMenuBar", &AppLocalizations::mountManagerMenuBar, u"Mount Manager"},
    {"mountOptionsUnavailable", &AppLocalizations::mountOptionsUnavailable, u"The mount options could not be read from rclone. Check the connection and try again."},
    {"mountSuccess", &AppLocalizations::mountSuccess, u"Drive mounted successfully."},
    {"mountType", &AppLocalizations::mountType, u"Mount type"},
    {"moveTo", &AppLocalizations::moveTo, u"Move to"},
    {"name", &AppLocalizations::name, u"Name"},
    {"navigate", &AppLocalizations::navigate, u"Navigate"},
    {"network", &AppLocalizations::network, u"Network"},
    {"networkAndMisc", &AppLocalizations::networkAndMisc, u"Network & Misc"},
    {"networkDrive", &AppLocalizations::networkDrive, u"Network drive"},
    {"newConnection", &AppLocalizations::newConnection, u"New Connection"},
    {"newFolder", &AppLocalizations::newFolder, u"New Folder"},
    {"newMount", &AppLocalizations::newMount, u"New mount"},
    {"newRemote", &AppLocalizations::newRemote, u"New Remote"},
    {"newRemoteMenuBar", &AppLocalizations::newRemoteMenuBar, u"New Remote"},
    {"newRemoteNameMsg", &AppLocalizations::newRemoteNameMsg, u"Remote name may only contain letters, numbers, _, -, ., +, @, and spaces.\nIt must not start or end with a space, and must not start with a -. "},
    {"newWindow", &AppLocalizations::newWindow, u"New Window"},
    {"next", &AppLocalizations::next, u"Next"},
    {"noAvailableDriveLetterForMount", &AppLocalizations::noAvailableDriveLetterForMount, u"No available drive letter for mount"},
    {"noConnection", &AppLocalizations::noConnection, u"No connection"},
    {"noDetailsAvailable", &AppLocalizations::noDetailsAvailable, u"No details available"},
    {"noFilesFound", &AppLocalizations::noFilesFound, u"No files found"},
    {"noJobs", &AppLocalizations::noJobs, u"No jobs"},
    {"noLogs", &AppLocalizations::noLogs, u"No logs"},
    {"noPublicLinkAvailable", &AppLocalizations::noPublicLinkAvailable, u"No public link available"},
    {"noSavedMounts", &AppLocalizations::noSavedMounts, u"No saved mount config"},
    {"notice", &AppLocalizations::notice, u"Notice"},
    {"noticeBisync", &AppLocalizations::noticeBisync, u"* Bisync is a bidirectional synchronization feature that keeps files and folders identical between the source and destination by synchronizing changes in both locations. This feature is currently in beta in Rclone, and unexpected behavior may occur. Please ensure you back up your data before using it."},
    {"noticeCopy", &AppLocalizations::noticeCopy, u"* Performing a copy operation will not delete any existing data in the destination folder. Only new or updated files from the source will be copied to the destination. If a file with the same name exists in the destination, it may be overwritten."},
    {"noticeSync", &AppLocalizations::noticeSync, u"* Performing a sync operation may delete existing data in the destination folder. This action is irreversible, and the destination folder's data will be modified to match the source folder."},
    {"notificationDialogs", &AppLocalizations::notificationDialogs, u"Notification Dialogs"},
    {"notificationDialogsSubtitle", &AppLocalizations::notificationDialogsSubtitle, u"Choose which notification dialogs to show."},
    {"notMeasured", &AppLocalizations::notMeasured, u"Not measured"},
    {"noValidConnection", &AppLocalizations::noValidConnection, u"No valid connection is selected or the connection is not working. Please check your connection settings."},
    {"ok", &AppLocalizations::ok, u"OK"},
    {"open", &AppLocalizations::open, u"Open"},
    {"otherRunsNotChecked", &AppLocalizations::otherRunsNotChecked, u"Whether another window runs a job on the same places could not be checked."},
    {"other", &AppLocalizations::other, u"Other"},
    {"panelCount", &AppLocalizations::panelCount, u"View count"},
    {"password", &AppLocalizations::password, u"Password*"},
    {"paste", &AppLocalizations::paste, u"Paste"},
    {"path", &AppLocalizations::path, u"Path"},
    {"pathSettings", &AppLocalizations::pathSettings, u"Path Settings"},
    {"percentage", &AppLocalizations::percentage, u"Percentage"},
    {"performance", &AppLocalizations::performance, u"Performance"},
    {"pleaseSelectARemote", &AppLocalizations::pleaseSelectARemote, u"Please select a remote"},
    {"previous", &AppLocalizations::previous, u"Previous"},
    {"proceed", &AppLocalizations::proceed, u"Proceed"},
    {"processJob", &AppLocalizations::processJob, u"Process Job"},
    {"progress", &AppLocalizations::progress, u"Progress"},
    {"proxySettings", &AppLocalizations::proxySettings, u"Proxy settings"},
    {"proxySettingsSubtitle", &AppLocalizations::proxySettingsSubtitle, u"Configure proxy for outbound connections"},
    {"publicLink", &AppLocalizations::publicLink, u"Public Link"},
    {"quitEndingRclone", &AppLocalizations::quitEndingRclone, u"Ending rclone…"},
    {"quitStoppingTransfers", &AppLocalizations::quitStoppingTransfers, u"Stopping the running transfers…"},
    {"rcloneConfigPassword", &AppLocalizations::rcloneConfigPassword, u"Config Password"},
    {"rcloneConfigPasswordDescription", &AppLocalizations::rcloneConfigPasswordDescription, u"Password if your config file is encrypted."},
    {"rcloneConnectionManager", &AppLocalizations::rcloneConnectionManager, u"Rclone connection manager"},
    {"rcloneConnectionManagerSubtitle", &AppLocalizations::rcloneConnectionManagerSubtitle, u"Manage or inspect your active Rclone connection."},
    {"rcloneConnections", &AppLocalizations::rcloneConnections, u"Rclone Connections"},
    {"rcloneExecutableNotFound", &AppLocalizations::rcloneExecutableNotFound, u"Rclone executable not found."},
    {"rcloneHasBeenRestartedWithoutGlobalFlags", &AppLocalizations::rcloneHasBeenRestartedWithoutGlobalFlags, u"Rclone has been restarted without global flags.\n\nPlease check if there are any invalid global flags specified."},
    {"rcloneHasBeenStartedSuccessfully", &AppLocalizations::rcloneHasBeenStartedSuccessfully, u"Rclone has been started successfully."},
    {"rcloneLogFolder", &AppLocalizations::rcloneLogFolder, u"Log folder"},
    {"rcloneLogFolderSubtitle", &AppLocalizations::rcloneLogFolderSubtitle, u"Path to rclone log folder."},
    {"rcloneLogLevelDebugWarning", &AppLocalizations::rcloneLogLevelDebugWarning,
     u"At DEBUG, rclone writes the values sent to it into its log, passwords included."},
    {"rcloneLogLevelSubtitle", &AppLocalizations::rcloneLogLevelSubtitle, u"Controls verbosity of log output."},
    {"rcloneNotReachable", &AppLocalizations::rcloneNotReachable, u"rclone is not reachable"},
    {"rcloneNotStartedWhileQuitting", &AppLocalizations::rcloneNotStartedWhileQuitting, u"Rclone was not started: the app is quitting."},
    {"rcloneRefusedCredentials", &AppLocalizations::rcloneRefusedCredentials, u"rclone refused the user name or password"},
    {"rcloneRestartRequired", &AppLocalizations::rcloneRestartRequired, u"Rclone needs to be restarted to apply recent changes"},
    {"rcloneRestartedDuringJob", &AppLocalizations::rcloneRestartedDuringJob, u"rclone was restarted while the job was running"},
    {"rcloneSelfUpdateSucceeded", &AppLocalizations::rcloneSelfUpdateSucceeded, u"Rclone selfupdate succeeded"},
    {"rcloneStoppedDuringJob", &AppLocalizations::rcloneStoppedDuringJob, u"rclone stopped while the job was running"},
    {"readOnly", &AppLocalizations::readOnly, u"Read only"},
    {"reload", &AppLocalizations::reload, u"Reload"},
    {"remote", &AppLocalizations::remote, u"Remote"},
    {"remoteAddress", &AppLocalizations::remoteAddress, u"Remote Address*"},
    {"remoteManager", &AppLocalizations::remoteManager, u"Remote Manager"},
    {"remoteManagerMenuBar", &AppLocalizations::remoteManagerMenuBar, u"Remote Manager"},
    {"remoteName", &AppLocalizations::remoteName, u"Remote name"},
    {"remoteSelRequired", &AppLocalizations::remoteSelRequired, u"Remote Selection Required"},
    {"remoteSelRequiredDescription", &AppLocalizations::remoteSelRequiredDescription, u"To proceed with the mount, you need to select a remote. Please select a remote and try again."},
    {"remove", &AppLocalizations::remove, u"Remove"},
    {"rename", &AppLocalizations::rename, u"Rename"},
    {"renameDuplicatesDone", &AppLocalizations::renameDuplicatesDone, u"Rename duplicates action executed"},
    {"replace", &AppLocalizations::replace, u"Replace"},
    {"replaceSavedMount", &AppLocalizations::replaceSavedMount, u"Replace saved mount"},
    {"reset", &AppLocalizations::reset, u"Reset"},
    {"resetAppMessage", &AppLocalizations::resetAppMessage, u"Resetting will remove all preferences and app data created by Nimbara.\n\nYour existing rclone configuration files remain untouched."},
    {"resetAppTitle", &AppLocalizations::resetAppTitle, u"Reset Nimbara?"},
    {"resetFilters", &AppLocalizations::resetFilters, u"Reset Filters"},
    {"resetFiltersMsg", &AppLocalizations::resetFiltersMsg, u"Are you sure you want to reset filters to default settings?"},
    {"resetToDefault", &AppLocalizations::resetToDefault, u"Reset to Default"},
    {"restartEmbeddedRclone", &AppLocalizations::restartEmbeddedRclone, u"Restart Embedded Rclone"},
    {"restartRcloneNow", &AppLocalizations::restartRcloneNow, u"Restart Rclone Now"},
    {"restoreDefault", &AppLocalizations::restoreDefault, u"Restore Default"},
    {"restoreDefaultSettings", &AppLocalizations::restoreDefaultSettings, u"Restore Default Settings"},
    {"restoreDefaultSettingsContent", &AppLocalizations::restoreDefaultSettingsContent, u"This action will reset all General settings to initial default values.\nRclone will also be restarted to apply the changes.\nAny running jobs may be interrupted.\n\nDo you want to continue?"},
    {"restoreDefaultSettingsSubtitle", &AppLocalizations::restoreDefaultSettingsSubtitle, u"Reset all settings to default values."},
    {"resyncSubTitle", &AppLocalizations::resyncSubTitle, u"1. It is your first bisync run (between these two paths)\n2. You've just made changes to your bisync settings (such as editing filters)\n3. There was an error on the prior run, and as a result, bisync now requires --resync"},
    {"resyncToVerifyPathsAreValid", &AppLocalizations::resyncToVerifyPathsAreValid, u"Resync to verify paths are valid"},
    {"retrievingData", &AppLocalizations::retrievingData, u"Retrieving data"},
    {"run", &AppLocalizations::run, u"Run"},
    {"runEndUnknown", &AppLocalizations::runEndUnknown, u"rclone no longer reports how this run ended"},
    {"runInBackgroundNotice", &AppLocalizations::runInBackgroundNotice, u"The application will continue running in the background.\n\nYou can access it anytime from the system tray.\n\nTo fully quit the app, please use the 'Exit' option in the tray menu."},
    {"running", &AppLocalizations::running, u"Running"},
    {"runningJobPleaseWait", &AppLocalizations::runningJobPleaseWait, u"Running job. Please wait..."},
    {"runWithoutResync", &AppLocalizations::runWithoutResync, u"Run without --resync"},
    {"runWithResync", &AppLocalizations::runWithResync, u"Run with --resync"},
    {"safetyAndIntegrity", &AppLocalizations::safetyAndIntegrity, u"Safety & Integrity"},
    {"save", &AppLocalizations::save, u"Save"},
    {"saveAndMount", &AppLocalizations::saveAndMount, u"Save and mount"},
    {"saveChanges", &AppLocalizations::saveChanges, u"Save changes"},
    {"saveError", &AppLocalizations::saveError, u"Save error"},
    {"saveToJobs", &AppLocalizations::saveToJobs, u"Save to Jobs"},
    {"scheduled", &AppLocalizations::scheduled, u"Scheduled"},
    {"scheduling", &AppLocalizations::scheduling, u"Scheduling"},
    {"schedulingDayOfMonth", &AppLocalizations::schedulingDayOfMonth, u"Day of Month"},
    {"schedulingDayOfWeek", &AppLocalizations::schedulingDayOfWeek, u"Day of Week"},
    {"schedulingHour", &AppLocalizations::schedulingHour, u"Hour"},
    {"schedulingLegends", &AppLocalizations::schedulingLegends, u"- (Empty value) matches any value\n- n1, n2, ... matches a list of values\n- n1-n2 matches a range of values\n- n1-n2/n3 matches a range with step\n    increment of n3\n\nExample)\nMinute=20, Hour=2, Day of Week=1,3,5,\nMonth=3-10/3 will run job at 2:20 AM\nevery Monday, Wednesday, Friday\nin March, June and September."},
    {"schedulingList", &AppLocalizations::schedulingList, u"Schedule for the first 10 runs"},
    {"schedulingMinute", &AppLocalizations::schedulingMinute, u"Minute"},
    {"schedulingMonth", &AppLocalizations::schedulingMonth, u"Month"},
    {"schedulingPleaseEnterValidValuesForScheduling", &AppLocalizations::schedulingPleaseEnterValidValuesForScheduling, u"Please enter valid values for scheduling."},
    {"schedulingSettings", &AppLocalizations::schedulingSettings, u"Scheduling settings"},
    {"schedulingSimulate", &AppLocalizations::schedulingSimulate, u"Simulate"},
    {"schedulingTimeTable", &AppLocalizations::schedulingTimeTable, u"Time table for the first 3 months"},
    {"schedulingToggleText", &AppLocalizations::schedulingToggleText, u"Run whenever time units match the specified values:"},
    {"secureSettingSaveFailed", &AppLocalizations::secureSettingSaveFailed, u"The value could not be stored in the encrypted settings. The previous value is kept."},
    {"seeDetails", &AppLocalizations::seeDetails, u"See details"},
    {"select", &AppLocalizations::select, u"Select"},
    {"selectDate", &AppLocalizations::selectDate, u"Select Date"},
    {"selected", &AppLocalizations::selected, u"Selected"},
    {"selectExportLocation", &AppLocalizations::selectExportLocation, u"Select export location"},
    {"selectFileToImport", &AppLocalizations::selectFileToImport, u"Select file to import"},
    {"selectFolder", &AppLocalizations::selectFolder, u"Select Folder"},
    {"selectLanguageSubtitle", &AppLocalizations::selectLanguageSubtitle, u"Select the language for the UI"},
    {"selectRemoteAndFolder", &AppLocalizations::selectRemoteAndFolder, u"Select Remote & Folder"},
    {"selfUpdate", &AppLocalizations::selfUpdate, u"Self Update"},
    {"settings", &AppLocalizations::settings, u"Settings"},
    {"settingsConfirmDragAndDrop", &AppLocalizations::settingsConfirmDragAndDrop, u"Confirm drag and drop"},
    {"settingsConfirmDragAndDropDescription", &AppLocalizations::settingsConfirmDragAndDropDescription, u"Show confirmation dialog when dragging and dropping files."},
    {"showAdvancedOptions", &AppLocalizations::showAdvancedOptions, u"Show advanced options"},
    {"showComparisonCompleted", &AppLocalizations::showComparisonCompleted, u"Show comparison completed"},
    {"showComparisonCompletedSubtitle", &AppLocalizations::showComparisonCompletedSubtitle, u"Show a popup when folder comparison is finished."},
    {"showJobStateLog", &AppLocalizations::showJobStateLog, u"Show job state log"},
    {"showJobStateLogSubtitle", &AppLocalizations::showJobStateLogSubtitle, u"Display a log dialog after each job completes."},
    {"showJobTypes", &AppLocalizations::showJobTypes, u"Show job types"},
    {"showJobTypesSubtitle", &AppLocalizations::showJobTypesSubtitle, u"Choose which job types to display in the Transfer Log panel."},
    {"showNetworkErrorDialog", &AppLocalizations::showNetworkErrorDialog, u"Show network error dialog"},
    {"showNetworkErrorDialogSubtitle", &AppLocalizations::showNetworkErrorDialogSubtitle, u"Alert when a network error occurs."},
    {"showRcloneHelp", &AppLocalizations::showRcloneHelp, u"Show rclone help text"},
    {"showRcloneHelpSubtitle", &AppLocalizations::showRcloneHelpSubtitle, u"Show rclone command help and autocompletion in terminal"},
    {"showSyncCompletionNotification", &AppLocalizations::showSyncCompletionNotification, u"Show sync completion notification"},
    {"showSyncCompletionNotificationSubtitle", &AppLocalizations::showSyncCompletionNotificationSubtitle, u"Show a popup when a sync job finishes."},
    {"showSecret", &AppLocalizations::showSecret, u"Show"},
    {"showWindow", &AppLocalizations::showWindow, u"Show Window"},
    {"size", &AppLocalizations::size, u"Size"},
    {"source", &AppLocalizations::source, u"Source"},
    {"specifyWhichFilesOrFileTypesToExclude", &AppLocalizations::specifyWhichFilesOrFileTypesToExclude, u"Specify which files(folders) or file types to exclude from operation :"},
    {"speed", &AppLocalizations::speed, u"Speed"},
    {"startRefusedTitle", &AppLocalizations::startRefusedTitle, u"Nimbara Cannot Start"},
    {"instanceLockHeldElsewhereTitle", &AppLocalizations::instanceLockHeldElsewhereTitle, u"Nimbara Is Locked by Another Computer"},
    {"takeOverLock", &AppLocalizations::takeOverLock, u"Take Over"},
    {"instanceHolderEnded", &AppLocalizations::instanceHolderEnded, u"The Nimbara that held this configuration ended before its window could be reached. Start Nimbara again."},
    {"startedAt", &AppLocalizations::startedAt, u"Started at"},
    {"startMinimized", &AppLocalizations::startMinimized, u"Start minimized"},
    {"startMinimizedSubtitle", &AppLocalizations::startMinimizedSubtitle, u"Start Nimbara in the system tray instead of opening a window."},
    {"startTime", &AppLocalizations::startTime, u"Start Time"},
    {"status", &AppLocalizations::status, u"Status"},
    {"step", &AppLocalizations::step, u"Step"},
    {"stop", &AppLocalizations::stop, u"Stop"},
    {"stopRcloneOnAppExit", &AppLocalizations::stopRcloneOnAppExit, u"Stop rclone on App Exit"},
    {"stopRcloneOnAppExitSubtitle", &AppLocalizations::stopRcloneOnAppExitSubtitle, u"Terminate embedded rclone process when Nimbara closes."},
    {"success", &AppLocalizations::success, u"Success"},
    {"successfullyConnected", &AppLocalizations::successfullyConnected, u"Successfully connected to the server"},
    {"sync", &AppLocalizations::sync, u"Sync"},
    {"syncDirection", &AppLocalizations::syncDirection, u"Sync direction"},
    {"target", &AppLocalizations::target, u"Target"},
    {"terminal", &AppLocalizations::terminal, u"Terminal"},
    {"terminalNotFound", &AppLocalizations::terminalNotFound, u"No terminal program was found (x-terminal-emulator or $TERMINAL)."},
    {"testConnection", &AppLocalizations::testConnection, u"Test connection"},
    {"testConnectionMustBeSuccessful", &AppLocalizations::testConnectionMustBeSuccessful, u"Test connection must be successful before saving."},
    {"themeColor", &AppLocalizations::themeColor, u"Theme color"},
    {"themeSubtitle", &AppLocalizations::themeSubtitle, u"Customize UI accent color."},
    {"thisConnectionUsesAnAccount", &AppLocalizations::thisConnectionUsesAnAccount, u"This connection uses an account"},
    {"thisFieldIsRequired", &AppLocalizations::thisFieldIsRequired, u"This field is required"},
    {"thisWillStopAllActiveTransfers", &AppLocalizations::thisWillStopAllActiveTransfers, u"This will stop all active transfers."},
    {"time", &AppLocalizations::time, u"Time"},
    {"timeLeft", &AppLocalizations::timeLeft, u"Time left"},
    {"timeSpent", &AppLocalizations::timeSpent, u"Time Spent"},
    {"to", &AppLocalizations::to, u"To"},
    {"today", &AppLocalizations::today, u"Today"},
    {"totalFileSize", &AppLocalizations::totalFileSize, u"Total file size"},
    {"totalSize", &AppLocalizations::totalSize, u"Total Size"},
    {"transfer", &AppLocalizations::transfer, u"Transfer"},
    {"transferredItems", &AppLocalizations::transferredItems, u"Transferred Items"},
    {"transferTime", &AppLocalizations::transferTime, u"Transfer time"},
    {"tryUsingPassword", &AppLocalizations::tryUsingPassword, u"If you encrypted your rclone config with a password, please set rclone config password in Settings and restart rclone. \n\nIf you don't remember the password, please delete the rclone config file and create a new one."},
    {"turnSchedulingOff", &AppLocalizations::turnSchedulingOff, u"Turn scheduling off"},
    {"turnSchedulingOn", &AppLocalizations::turnSchedulingOn, u"Turn scheduling on"},
    {"type", &AppLocalizations::type, u"Type"},
    {"unableToConnectPleaseCheck", &AppLocalizations::unableToConnectPleaseCheck, u"Unable to connect to the server. Please check your connection settings and server status and try again."},
    {"unchangedWhenEmpty", &AppLocalizations::unchangedWhenEmpty, u"Unchanged while empty"},
    {"unmount", &AppLocalizations::unmount, u"Unmount"},
    {"unmountAll", &AppLocalizations::unmountAll, u"Unmount all"},
    {"unmountAllFailed", &AppLocalizations::unmountAllFailed, u"Unmount all failed"},
    {"unmountAllSuccess", &AppLocalizations::unmountAllSuccess, u"Unmount all success"},
    {"unmountFailed", &AppLocalizations::unmountFailed, u"unmount failed"},
    {"unmountSuccess", &AppLocalizations::unmountSuccess, u"unmount success"},
    {"unsavedChangesToRcloneSettings", &AppLocalizations::unsavedChangesToRcloneSettings, u"Unsaved Changes to Rclone Settings"},
    {"unsavedChangesToRcloneSettingsMessage", &AppLocalizations::unsavedChangesToRcloneSettingsMessage, u"You have modified one or more settings in the Embedded Rclone tab.\nTo apply your changes, please restart Rclone.\n\nDo you want to restart now or discard changes?"},
    {"unscheduled", &AppLocalizations::unscheduled, u"Unscheduled"},
    {"upcomingFeatures", &AppLocalizations::upcomingFeatures, u"Upcoming Features"},
    {"upcomingSchedule", &AppLocalizations::upcomingSchedule, u"Upcoming Schedule"},
    {"upload", &AppLocalizations::upload, u"Upload"},
    {"upperFolder", &AppLocalizations::upperFolder, u"Upper Folder"},
    {"useCLIInstead", &AppLocalizations::useCLIInstead, u"Use CLI instead"},
    {"used", &AppLocalizations::used, u"Used"},
    {"useHashesForComparison", &AppLocalizations::useHashesForComparison, u"Use hashes for comparison"},
    {"userName", &AppLocalizations::userName, u"User name*"},
    {"userNameLabel", &AppLocalizations::userNameLabel, u"User name"},
    {"validationError", &AppLocalizations::validationError, u"Validation error"},
    {"version", &AppLocalizations::version, u"Version"},
    {"volumeName", &AppLocalizations::volumeName, u"Volume name"},
    {"warning", &AppLocalizations::warning, u"Warning"},
    {"winFSPNotInstalled", &AppLocalizations::winFSPNotInstalled, u"WinFSP is not installed. Please check WinFSP Driver."},
    {"yesterday", &AppLocalizations::yesterday, u"Yesterday"},
};

// Gives the table of texts for a language by way of its locale, the same two steps that
// languageIndex() checks one by one. German, for example, becomes de_DE and then the table named
// de. Callers keep the returned reference for a whole function, so the table must outlive that
// call.
const AppLocalizations& forLanguage(UILanguage language)
{
    // The lookup throws std::invalid_argument for a locale without texts. A language added to the
    // enumeration therefore needs a supported locale, or the tests that go through this helper end
    // with an exception.
    return lookupAppLocalizations(uilanguage::locale(language));
}

} // namespace

// Checks the texts from two sides. The data functions compute the actual text while they build
// their rows, and the matching test functions merely compare the two columns. The remaining tests
// check the way to a table: from a locale, from an index, and through a Localization object that
// switches the current language. Except for that last test, the functions ask for their tables
// directly and do not depend on the language in force.
class TestAppLocalizations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Guards the table itself, since the other tests can check no more than it lists. It shows
    // that the names are unique, that their number equals the number the class declares, and that
    // this number is the expected one.
    void everyKeyIsTested()
    {
        // A set drops duplicates. If a copied row kept its old name, the set would end up one
        // smaller than the table, and the first comparison below would fail.
        QSet<QString> keys;
        for (const TextCase& c : kEnglishTexts)
            keys.insert(QString::fromLatin1(c.key));
        // The cast turns the unsigned result of std::size into a signed number, so the comparison
        // is between signed values.
        QCOMPARE(keys.size(), int(std::size(kEnglishTexts)));
        // Ties the table to the class: a text that is counted in kTextCount but has no row here
        // fails at this line, as does a row too many.
        QCOMPARE(AppLocalizations::kTextCount, int(std::size(kEnglishTexts)));
        // The written number catches a change that the line above cannot see. If a text and its
        // row vanished together, the two counts would still agree, but not with 505. Adding or
        // removing a plain text on purpose means changing this number as well.
        QCOMPARE(AppLocalizations::kTextCount, 505);
        // Messages with arguments are counted apart from the plain texts. This number is compared
        // with the constant alone; the rows of message_data() are not counted against it, so a new
        // message needs its own row there as well as a new number here.
        QCOMPARE(AppLocalizations::kMessageCount, 97);
    }

    // Builds one row per entry of the table, named after its key. A single text can thus be run
    // from the command line as englishText:addJob, and one wrong text does not hide the others, as
    // a loop with QCOMPARE in one function would.
    void englishText_data()
    {
        // The column names and types must match the QFETCH lines of englishText(), because they
        // are looked up by name at run time and not checked by the compiler.
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Taken once for the loop below. English is requested by name, so the language of the
        // machine that runs the test has no influence.
        const AppLocalizations& en = forLanguage(UILanguage::english);
        // The method pointer is applied to the English table here, while the rows are built. The
        // row then holds two finished strings, and englishText() does not need to know about
        // AppLocalizations.
        for (const TextCase& c : kEnglishTexts)
            QTest::newRow(c.key) << (en.*c.text)() << QString::fromUtf16(c.expected);
    }

    // Runs once per row of englishText_data(). The comparison is exact, so a line break, a
    // trailing space or the kind of an apostrophe counts. The text of newRemoteNameMsg, for
    // example, ends in a space that has to be there.
    void englishText()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Looks for gaps in the translations. It asks for a text that is not empty and does not
    // compare its wording, so a text taken over from another table passes as well. That suits
    // Chinese for Taiwan, which answers some keys with the texts of the zh table.
    void everyLanguageAnswersEveryKey()
    {
        // Goes through the languages by index up to kCount, so a language added there is included
        // without a change to this test.
        for (int index = 0; index < uilanguage::kCount; ++index) {
            // The index is turned into a language by fromIndex(), the function that
            // languageIndex() checks with its own rows. An index it did not know would give
            // English there, so the bound kCount matters for testing the real languages.
            const AppLocalizations& texts = forLanguage(uilanguage::fromIndex(index));
            // The rows are used here for their method alone; the English text in them is ignored.
            // The key is the failure message. QVERIFY2 leaves the function, so the first empty
            // text ends the test.
            for (const TextCase& c : kEnglishTexts)
                QVERIFY2(!(texts.*c.text)().isEmpty(), c.key);
        }
    }

    // Collects the messages that take arguments. The rows show which argument lands where, how
    // numbers are written, and which messages have a form of their own for zero or one. The
    // English messages come first, then the plural forms of the other languages, then translated
    // sentences whose word order differs from the English one.
    void message_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The rows up to the plural forms use this table. Tables of other languages are fetched
        // further down, where they are needed.
        const AppLocalizations& en = forLanguage(UILanguage::english);
        // A short form of newRow for two strings. Both texts are complete when the lambda is
        // called, so a message that throws would end this data function before its row exists.
        const auto row = [](const char* name, const QString& actual, const QString& expected) {
            // The order of the two values must be that of the addColumn calls above. Swapping them
            // would still compile, since both are strings, but a failure would then report the
            // expected text as the actual one.
            QTest::newRow(name) << actual << expected;
        };
        // A stand-alone word used as the name in several rows. It occurs in none of the fixed
        // English sentences, so finding it in a result means that the argument was inserted.
        const QString a = QStringLiteral("alpha");
        // The name of the provider stands in the middle of the sentence, so the row also covers
        // the spaces on both sides of an inserted argument.
        row("addRemoteCLIMsg", en.addRemoteCLIMsg(QStringLiteral("Mega")),
            u"Currently, Mega can only added via the command-line interface (CLI)"_s);
        // The number compared so far comes first and the total second. 3400 is written without a
        // thousands separator, so the expected text is the same on a machine with other number
        // settings.
        row("allDataRetrieved", en.allDataRetrieved(12, 3400), u"All data retrieved (12 / 3400 compared)"_s);
        // The order of the arguments is not the order in the sentence. The details, timeout, are
        // passed first and printed last; the third argument, Copy, and the fourth, the status,
        // come before them. The INFO passed second does not occur in the expected text.
        row("apiCallError", en.apiCallError(QStringLiteral("timeout"), QStringLiteral("INFO"), QStringLiteral("Copy"), QStringLiteral("OperationStatus.failed")),
            u"API Call: ERROR for Copy with status OperationStatus.failed.\n\nDetails: timeout"_s);
        // The destination is the first argument and the source the second, although the sentence
        // names the source first. Both are strings, so a call with the two exchanged compiles and
        // reports the transfer in the wrong direction; this row holds the order.
        row("completedSyncFromTo", en.completedSyncFromTo(QStringLiteral("right:/b"), QStringLiteral("left:/a")),
            u"Completed sync from left:/a to right:/b"_s);
        // This message has a singular: with 1 it says job, and with 3 in the next row it says
        // jobs. The row names carry the number because a row name should be unique within a data
        // function.
        row("confirmDeleteConnectionJobs 1", en.confirmDeleteConnectionJobs(QStringLiteral("NAS"), 1),
            u"Delete the connection \"NAS\"? Its 1 saved job will be deleted with it."_s);
        row("confirmDeleteConnectionJobs 3", en.confirmDeleteConnectionJobs(QStringLiteral("NAS"), 3),
            u"Delete the connection \"NAS\"? Its 3 saved jobs will be deleted with it."_s);
        // Here one wording with item(s) serves one item as well as several, so a single row covers
        // the sentence and no plural rows are needed.
        row("confirmDeleteItems", en.confirmDeleteItems(3), u"Are you sure you want to delete 3 item(s)?"_s);
        // The English text equals that of sureToDelete further down. They are two keys, and a
        // translation may word them differently: the Japanese one of this key leaves the name out.
        row("confirmDeleteThisJob", en.confirmDeleteThisJob(a), u"Are you sure you want to delete alpha?"_s);
        // The number comes first and the target second. The types differ, so the compiler would
        // refuse exchanged arguments here, unlike in the messages that take two strings.
        row("confirmDragAndDropCopyText", en.confirmDragAndDropCopyText(2, QStringLiteral("left:/x")),
            u"Are you sure you want to copy 2 item(s) to left:/x?"_s);
        // The counterpart for moving. The two sentences differ in a single word, and a
        // confirmation that said copy before a move would mislead the user, so both are written
        // out in full.
        row("confirmDragAndDropMoveText", en.confirmDragAndDropMoveText(1, QStringLiteral("left:/x")),
            u"Are you sure you want to move 1 item(s) to left:/x?"_s);
        // The count is passed as a number and inserted as digits. The two messages for left and
        // right have no separate singular: the next row passes 1 and still expects the word items.
        row("copyItemsLeft", en.copyItemsLeft(5), u"Copy 5 items to left."_s);
        row("copyItemsRight", en.copyItemsRight(1), u"Copy 1 items to right."_s);
        // In contrast to copyItemsLeft(5), this message takes its count as text. The caller
        // decides how the number is written, and the message inserts it unchanged. The messages
        // for cutting, deleting and pasting below take text in the same way.
        row("copyMultipleItems", en.copyMultipleItems(QStringLiteral("12")), u"Copy 12 item(s)"_s);
        // The number done comes first and the total second: 4 and 10 give 4/10. Both are numbers,
        // so exchanged arguments would compile and show 10/4.
        row("copyingItems", en.copyingItems(4, 10), u"Copying 4/10 items."_s);
        row("createDirectoryUnder", en.createDirectoryUnder(QStringLiteral("/data")), u"Create directory under /data"_s);
        row("cutMultipleItems", en.cutMultipleItems(QStringLiteral("2")), u"Cut 2 item(s)"_s);
        // Zero is written as the digit 0 here. The messages nFiles and nFolders further down
        // differ, as they have a wording of their own for zero.
        row("dataRetrieved", en.dataRetrieved(0, 7), u"Data retrieved (0 / 7 compared)"_s);
        // The path stands on a line of its own, between two line breaks that belong to the
        // message. The caller passes the bare path, and the user can select it as a whole line.
        row("databaseDamagedMovedAside", en.databaseDamagedMovedAside(QStringLiteral("/d/nimbara.db.damaged-1")),
            u"The database file is damaged and could not be opened. It was kept as\n/d/nimbara.db.damaged-1\nand a new, empty database was created."_s);
        // Same layout as the row above, but with another cause: the file is intact and was written
        // by a newer version. The two are separate messages so that the user learns whether the
        // file kept aside is damaged or can still be opened by that newer version.
        row("databaseNewerMovedAside", en.databaseNewerMovedAside(QStringLiteral("/d/nimbara.db.newer-1")),
            u"The database file was written by a newer version of Nimbara. It was kept as\n/d/nimbara.db.newer-1\nand a new, empty database was created."_s);
        // The pattern itself has double braces, the marks that message formats often use for
        // placeholders. The expected text shows them unchanged, so the inserted argument is not
        // searched for placeholders again.
        row("compareFilterPatternDropped", en.compareFilterPatternDropped(QStringLiteral("{{(a+)+}}")),
            u"The exclusion pattern \"{{(a+)+}}\" took too long to match and is ignored for the rest of this comparison."_s);
        // The argument is the reason, as one finished sentence, and follows after an empty line.
        // Several of the failure messages below have this form: a fixed sentence first, then the
        // reason received from elsewhere.
        row("compareFilterPatternInvalid", en.compareFilterPatternInvalid(QStringLiteral("Too many stars in glob: ***")),
            u"The comparison did not start because an exclusion pattern cannot be used.\n\nToo many stars in glob: ***"_s);
        // The place comes first and the reason second. The place is quoted inside the sentence,
        // while the reason stands in a paragraph of its own at the end.
        row("compareListingFailed", en.compareListingFailed(QStringLiteral("left:docs"), QStringLiteral("directory not found")),
            u"The comparison stopped because \"left:docs\" could not be listed.\n\ndirectory not found"_s);
        // This message names the remote alone, because the cause is already in the sentence. It
        // differs from the listing failure above, where the remote may exist and a folder could
        // not be read.
        row("compareRemoteNotFound", en.compareRemoteNotFound(QStringLiteral("gone")),
            u"The comparison stopped because the remote \"gone\" was not found, so its hashes cannot be compared."_s);
        // The reason is attached after an empty line and gets no full stop from the message, so
        // the caller's text appears as it was received.
        row("databaseSetPathUnableMoveMsg", en.databaseSetPathUnableMoveMsg(QStringLiteral("disk full")),
            u"Unable to move database to the selected folder.\n\ndisk full"_s);
        row("deleteAllHistory", en.deleteAllHistory(a), u"Are you sure you want to delete all history of alpha?"_s);
        row("deleteItems", en.deleteItems(9), u"Delete 9 items."_s);
        // The sentence starts with the number. The wording file(s) covers one file and several, so
        // no separate singular is expected.
        row("compareOverwriteDifferentFiles", en.compareOverwriteDifferentFiles(3),
            u"3 file(s) differ on the two sides and will be overwritten on the other side. Do you want to continue?"_s);
        row("deleteMultipleItems", en.deleteMultipleItems(QStringLiteral("3")), u"Delete 3 item(s)"_s);
        // Two counts on two lines, the different files first. 1234567 is expected without
        // separators, which shows that a large number is not grouped by the English locale.
        row("differIdenticalFiles", en.differIdenticalFiles(4, 1234567),
            u"Different Files: 4 files\nIdentical Files: 1234567 files"_s);
        // A port is an identifier and must not be grouped: 5572 and not 5,572. The rows for the
        // running rclone and the Spanish port further down hold the same rule.
        row("failedToStartRcloneOnPort", en.failedToStartRcloneOnPort(5572), u"Failed to start rclone process on port 5572."_s);
        // The folders come as one string that already has its line breaks. The message puts an
        // empty line before the list and does not format the single entries, so the caller joins
        // them with a line break.
        row("foldersLeftMounted", en.foldersLeftMounted(QStringLiteral("/mnt/a\n/mnt/b")),
            u"These folders were mounted by the embedded rclone and could not be unmounted. Run \"fusermount -u\" on each folder before using it again:\n\n/mnt/a\n/mnt/b"_s);
        // This and the next two rows are the three reasons why a folder is refused as a mount
        // point: it has content, it is a file, or it could not be created. The same path is used
        // in the three rows, so the sentences are what differs.
        row("mountPointNotEmpty", en.mountPointNotEmpty(QStringLiteral("/mnt/a")),
            u"The mount point /mnt/a is not empty. A remote is mounted only on an empty folder: empty it or choose another mount point."_s);
        row("mountPointIsAFile", en.mountPointIsAFile(QStringLiteral("/mnt/a")),
            u"The mount point /mnt/a is a file, not a folder. Choose another mount point."_s);
        row("mountPointCannotBeCreated", en.mountPointCannotBeCreated(QStringLiteral("/mnt/a")),
            u"The mount point /mnt/a does not exist and could not be created."_s);
        // This message is about a job and not about a mount attempt. Its sentence starts with the
        // path itself, so the first word of the message is an argument.
        row("mountPointNotMounted", en.mountPointNotMounted(QStringLiteral("/mnt/a")),
            u"/mnt/a is the mount point of a saved mount that is not mounted now, so the job did not run (it would have worked on an empty folder). Mount it and run the job again."_s);
        // The path is passed without a leading slash because this message is about relative mount
        // points. The expected text repeats it as mnt/a and does not turn it into an absolute
        // path.
        row("mountPointNotPlaced", en.mountPointNotPlaced(QStringLiteral("mnt/a")),
            u"The saved mount point mnt/a is a relative folder, and the rclone that mounts it did not say where it lies, so the job did not run (it might have worked on an empty folder). Start that rclone, or save the mount again with a full path, and run the job again."_s);
        // The address comes first and the user second; both are strings. The address contains a
        // colon and is followed by another one from the message, and the row shows that the two do
        // not get in each other's way.
        row("listenerOfAnotherUser", en.listenerOfAnotherUser(QStringLiteral("127.0.0.1:5572"), QStringLiteral("nobody")),
            u"Nothing was sent to 127.0.0.1:5572: the program listening there belongs to the user \"nobody\", not to you nor to the user this connection was saved with."_s);
        // The case in which the owner of the listening program cannot be found out. The second
        // argument is a reason, set in parentheses, where the row above has a user name.
        row("listenerOwnerUnknown", en.listenerOwnerUnknown(QStringLiteral("127.0.0.1:5572"), QStringLiteral("no socket table")),
            u"Nothing was sent to 127.0.0.1:5572: who listens there cannot be told (no socket table)."_s);
        // The account occurs twice in the sentence, near the beginning and in the closing
        // question, though it is passed once. The expected text is split over three literals; the
        // compiler joins neighbouring literals first, and the _s at the end of the last one
        // applies to the whole text.
        row("listenerOfAnotherAccountQuestion",
            en.listenerOfAnotherAccountQuestion(QStringLiteral("http://127.0.0.1:5572"), QStringLiteral("nobody")),
            u"The program listening at http://127.0.0.1:5572 belongs to the account \"nobody\" on this computer, not to "
            u"you. The test sends it this connection's user name and password, and once saved, the connection sends "
            u"everything to that account. Send them to \"nobody\"?"_s);
        row("trustedListenerAccount", en.trustedListenerAccount(QStringLiteral("nobody")), u"Trusted account: nobody"_s);
        // This row and the next tell two failures of unmounting apart: a program has something
        // open in the folder, or the system still lists the mount after rclone was asked to end
        // it. The first tells the user what to do, the second reports a state.
        row("mountPointInUse", en.mountPointInUse(QStringLiteral("/mnt/a")),
            u"The folder /mnt/a is in use: a program still has a file or folder open in it. Close it and unmount again."_s);
        row("mountPointStillMounted", en.mountPointStillMounted(QStringLiteral("/mnt/a")),
            u"The folder /mnt/a is still mounted: the system still holds it after rclone was asked to unmount it."_s);
        // The colon belongs to the drive letter passed in, and the message does not add one. A
        // caller that passed X alone would get a sentence about the drive X.
        row("driveLetterInUse", en.driveLetterInUse(QStringLiteral("X:")),
            u"The drive X: is in use on the rclone host. Choose a free drive letter."_s);
        // The doubled backslashes are C++ escapes: the path in the text is C:\mnt\a. Single ones
        // would be read as escape sequences, and the two literals would no longer hold that path.
        // The row also shows that backslashes in an argument are inserted unchanged.
        row("mountPointExistsOnWindows", en.mountPointExistsOnWindows(QStringLiteral("C:\\mnt\\a")),
            u"The mount point C:\\mnt\\a exists already. On a Windows host rclone mounts only on a folder that does not exist yet: remove it or choose another mount point."_s);
        // The mount point is part of the first sentence, and the reason follows after an empty
        // line.
        row("autoMountFailed", en.autoMountFailed(QStringLiteral("/mnt/a"), QStringLiteral("refused")),
            u"The automatic mount on /mnt/a failed.\n\nrefused"_s);
        // Again a list joined by the caller with line breaks. In contrast to the folders left
        // mounted above, these are no longer mounted, so the message names no command to run.
        row("mountsUnmountedAfterStop", en.mountsUnmountedAfterStop(QStringLiteral("/mnt/a\n/mnt/b")),
            u"The embedded rclone stopped, and these folders are no longer mounted:\n\n/mnt/a\n/mnt/b"_s);
        // The last argument is itself a message: ageDays(2) gives 2 days, and this sentence adds
        // the word ago and the parentheses. The time is passed as finished text, so its format is
        // the caller's choice. The process number 4242 is a number and is written without a
        // separator.
        row("instanceLockHeldElsewhere", en.instanceLockHeldElsewhere(QStringLiteral("/h/nimbara.instance.lock"), 4242, QStringLiteral("old-laptop"), QStringLiteral("1/2/25 10:00"), en.ageDays(2)),
            u"The lock /h/nimbara.instance.lock was taken by process 4242 on the computer \"old-laptop\" on 1/2/25 10:00 (2 days ago). Whether Nimbara still runs there cannot be checked from this computer."_s);
        // The computer name is inserted in quotes at the end of the sentence. It should be the
        // same name that the message above shows, since the user compares the two.
        row("instanceLockTakeOverQuestion", en.instanceLockTakeOverQuestion(QStringLiteral("old-laptop")),
            u"Take the lock over and start Nimbara here? Do this only when Nimbara no longer runs with this configuration on \"old-laptop\"."_s);
        // This text takes the path of the lock file and not the computer name, because it tells
        // the user which file to remove.
        row("instanceLockRemoveHint", en.instanceLockRemoveHint(QStringLiteral("/h/nimbara.instance.lock")),
            u"Once Nimbara no longer runs there, start Nimbara on a display to take the lock over, or remove /h/nimbara.instance.lock."_s);
        // The ports are one finished string with commas, so the message does not depend on how
        // many were tried. The process is passed as a number.
        row("instanceWindowNotReached", en.instanceWindowNotReached(4242, QStringLiteral("13550, 13542")),
            u"Nimbara already runs with this configuration (process 4242), but its window could not be reached (ports tried: 13550, 13542). Start Nimbara again once that window runs, or end that process."_s);
        // Zero minutes have a wording without a digit. The three age messages return a piece of a
        // sentence without a full stop, meant to be inserted in another message, as the lock
        // message above does with days.
        row("ageMinutes 0", en.ageMinutes(0), u"less than a minute"_s);
        // The singular: 1 gives hour, without the s. Its neighbours show the zero form of the
        // minutes and the plural of the days.
        row("ageHours 1", en.ageHours(1), u"1 hour"_s);
        row("ageDays 3", en.ageDays(3), u"3 days"_s);
        row("historyOfJobName", en.historyOfJobName(a), u"History of alpha"_s);
        // Zero stays a digit and the wording does not change, so an empty selection reads 0
        // item(s) selected.
        row("itemsSelected", en.itemsSelected(0), u"0 item(s) selected."_s);
        // The number identifies the job and is not a count, so it has no plural form; 4711 is
        // written without a separator.
        row("jobError", en.jobError(4711), u"Job 4711 encountered error(s). Please check the logs."_s);
        // The arguments are file, path and remote, but the lines of the text are file, remote and
        // path. The third argument, left, therefore appears above the second, backup/jobs. The
        // three are strings, so this row is what notices an exchange.
        row("jobExportSuccessMsg", en.jobExportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("backup/jobs"), QStringLiteral("left")),
            u"Current job configs saved successfully.\n\nFile Name: jobs.json\nRemote: left\nPath: backup/jobs"_s);
        // The same order of arguments as for the export, followed by a paragraph that has no
        // argument. It tells the user that scheduling is switched off for the imported jobs, so a
        // change to that behaviour needs a change to this text as well.
        row("jobImportSuccessMsg", en.jobImportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("backup/jobs"), QStringLiteral("left")),
            u"Job imported successfully.\n\nFile Name: jobs.json\nRemote: left\nPath: backup/jobs\n\nScheduling is switched off for the imported jobs. Switch it on in the job manager."_s);
        // The first sentence promises that nothing was changed. The message therefore fits just
        // those failures after which the stored jobs are as they were before.
        row("jobActionFailed", en.jobActionFailed(QStringLiteral("disk I/O error")),
            u"The job database reported an error, so nothing was changed.\n\ndisk I/O error"_s);
        // This and the next message differ in what cannot be read: an extra destination, or the
        // settings of the job. Both end with the same promise about the stored job, and both
        // insert the job name without quotes.
        row("jobExtraDestinationUnreadable", en.jobExtraDestinationUnreadable(a),
            u"An extra destination of the job alpha cannot be read, so it is not opened for editing. The stored job is left as it is."_s);
        row("jobSettingsUnreadable", en.jobSettingsUnreadable(a),
            u"The settings of the job alpha cannot be read, so it is not opened for editing. The stored job is left as it is."_s);
        // The argument is the label of a field and becomes the subject of the sentence, so it is
        // passed without a colon or other punctuation.
        row("jobNumberNotWhole", en.jobNumberNotWhole(QStringLiteral("Retries")), u"Retries must be a whole number."_s);
        // The label is passed without a colon, and the message adds one. The plain text
        // dontSyncFilesOver ends in a space and a colon, so it could not be inserted unchanged
        // without showing two colons. The second argument is what the user typed, repeated in
        // quotes.
        row("jobSizeLimitNotASize", en.jobSizeLimitNotASize(QStringLiteral("Don't process files over"), QStringLiteral("*.tmp")),
            u"Don't process files over: \"*.tmp\" is not a size. Enter a number of megabytes, such as 500 or 1.5."_s);
        // The label again starts the sentence, and the colon after it comes from the message.
        row("jobPlaceMissing", en.jobPlaceMissing(QStringLiteral("Destination")),
            u"Destination: no folder is chosen yet. Choose one first."_s);
        // The file name is in quotes at the beginning. The sentence is a question, so the text
        // belongs to a dialog in which the user can refuse.
        row("jobExportFileExists", en.jobExportFileExists(QStringLiteral("backup.json")),
            u"\"backup.json\" already exists in this folder. Replace it with the exported jobs?"_s);
        // The value 1-10/0 is a range with a step of zero, an example of an entry that is refused.
        // The label and the value come from the caller, while the valid forms, such as 0-59/15,
        // are a fixed part of the message.
        row("schedulingInvalidValue", en.schedulingInvalidValue(QStringLiteral("Minute"), QStringLiteral("1-10/0")),
            u"Minute: \"1-10/0\" is not a valid value. Use numbers, ranges such as 1-5 and stepped ranges such as 0-59/15 within the field's range, separated by commas."_s);
        // The same reason as in the row for a failed job action, but another first sentence: here
        // a job was to be saved. The reason alone would not tell the user which of the two steps
        // failed.
        row("jobSaveFailed", en.jobSaveFailed(QStringLiteral("disk I/O error")),
            u"The job could not be saved. The stored jobs are left as they were.\n\ndisk I/O error"_s);
        row("jobStartedMessage", en.jobStartedMessage(a), u"Job alpha started."_s);
        // The left count comes first: 1 and 22 give 1 files on the left line and 22 files on the
        // right one. Different numbers are used so that exchanged sides would show.
        row("leftRightOnlyFiles", en.leftRightOnlyFiles(1, 22), u"Left Only: 1 files\nRight Only: 22 files"_s);
        // The remote is the first argument and the mount point the second. The sentence starts
        // with the remote, without quotes.
        row("mountSavedWithOtherOptions", en.mountSavedWithOtherOptions(QStringLiteral("gdrive"), QStringLiteral("/mnt/g")),
            u"gdrive is already saved as a mount at /mnt/g, with other options. Replace the saved mount with the options shown here?"_s);
        // For files and folders: the name is quoted and the sentence speaks of the folder. The row
        // for a remote name further down has its own message, which speaks of remotes.
        row("nameAlreadyExists", en.nameAlreadyExists(QStringLiteral("b.txt")),
            u"\"b.txt\" already exists in this folder. Choose another name."_s);
        // Used when the check itself failed, so the name may or may not be taken. The text says
        // that nothing was changed and gives the reason in a paragraph of its own.
        row("nameCheckFailed", en.nameCheckFailed(QStringLiteral("directory not found")),
            u"The folder could not be read to check the new name, so nothing was changed.\n\ndirectory not found"_s);
        // This and the next two rows are the three ends of a request: an error during it, a
        // failure, and success. They take the same label, here Copy, so the caller can pick the
        // message by outcome and pass one name.
        row("operationError", en.operationError(QStringLiteral("Copy")), u"Error during Copy request."_s);
        row("operationFail", en.operationFail(QStringLiteral("Copy")), u"Failed to complete Copy request."_s);
        row("operationSuccess", en.operationSuccess(QStringLiteral("Copy")), u"Copy request completed successfully."_s);
        // The count is text again, as for copying and cutting above.
        row("pasteMultipleItems", en.pasteMultipleItems(QStringLiteral("2")), u"Paste 2 item(s)"_s);
        // The place has colons at its start and in its middle, and the row shows that they are
        // kept. The expected text is once more split over neighbouring literals with a single _s
        // at the end.
        row("placeOptionsKeptOffCommandLines", en.placeOptionsKeptOffCommandLines(QStringLiteral(":webdav:docs")),
            u"\":webdav:docs\" carries its connection's options, passwords among them, in its text. This would run as a "
            u"command whose line every user of this computer can read, so it is not run. Save the place as a named "
            u"remote and use that instead."_s);
        // Like the failed start above, the port is a number and appears as the plain digits 5572.
        row("rcloneIsAlreadyRunningOnPort", en.rcloneIsAlreadyRunningOnPort(5572), u"Rclone is already running on port 5572."_s);
        // The minus sign of -1 is kept. The message shows the number after the colon and does not
        // explain it.
        row("rcloneSelfUpdateFailed", en.rcloneSelfUpdateFailed(-1), u"Rclone selfupdate failed: -1"_s);
        // The names of the aliases come as one string that the caller has joined with a comma, so
        // the message has the wording remote(s) for one name or several.
        row("remoteDeleteAliasWarning", en.remoteDeleteAliasWarning(QStringLiteral("a1, a2")),
            u"This remote is used to create the Alias remote(s): a1, a2.\n\nPlease delete the Alias remote(s) first before deleting this remote."_s);
        // The counterpart of the message about a name in a folder. The name stands without quotes
        // here.
        row("remoteNameAlreadyExists", en.remoteNameAlreadyExists(QStringLiteral("gd")),
            u"A remote named gd already exists. Choose another name."_s);
        // The reason follows the colon in the same line, unlike the messages that put it after an
        // empty line. The argument is therefore expected to be short and without line breaks.
        row("renameDuplicatesFailed", en.renameDuplicatesFailed(QStringLiteral("exit status 1")),
            u"Renaming the duplicates failed: exit status 1"_s);
        // The second sentence tells the user where to look, because the advanced options can be
        // hidden and the empty field might not be visible.
        row("requiredOptionIsEmpty", en.requiredOptionIsEmpty(QStringLiteral("endpoint")),
            u"The required field endpoint is empty. It is among the advanced options."_s);
        // The name of the job is quoted, because a job name can be an ordinary word such as
        // Nightly and would otherwise read as part of the sentence.
        row("runOfAnotherWindowInTheWay", en.runOfAnotherWindowInTheWay(QStringLiteral("Nightly")),
            u"A run of \"Nightly\" in another window works on the same places and has not ended yet."_s);
        // In English the same sentence as for confirmDeleteThisJob. Both keys have their own row,
        // so a change to one of the texts is noticed separately.
        row("sureToDelete", en.sureToDelete(a), u"Are you sure you want to delete alpha?"_s);
        // An argument that looks like a placeholder is inserted as it is.
        row("argument with braces", en.jobStartedMessage(QStringLiteral("{name} {count}")), u"Job {name} {count} started."_s);

        // Plural forms: zero, one, other (with the digits, no separators).
        row("nFiles en 0", en.nFiles(0), u"No files"_s);
        // Exactly one takes the singular. The row before has the zero form, No files, in which no
        // digit appears.
        row("nFiles en 1", en.nFiles(1), u"1 file"_s);
        row("nFiles en 2", en.nFiles(2), u"2 files"_s);
        // The number is a qint64 and is written as plain digits: 1000000 and not 1,000,000. The
        // same holds for the translated forms below, which insert 42.
        row("nFiles en 1000000", en.nFiles(1000000), u"1000000 files"_s);
        // Folders have their own set of forms. They are tested separately because they are not
        // derived from the forms for files, as the gender and the ending change in several
        // languages.
        row("nFolders en 0", en.nFolders(0), u"No folders"_s);
        row("nFolders en 1", en.nFolders(1), u"1 folder"_s);
        row("nFolders en 7", en.nFolders(7), u"7 folders"_s);
        // A local table of the plural forms in the other seven languages. It is an unnamed type
        // because it is used in this one loop.
        const struct {
            UILanguage language;
            // The three texts stand for the counts 0, 1 and 42, in that order. The position is the
            // sole link between a text and its count, so the order must match the array in the
            // loop below.
            const char16_t* files[3];
            // The same three counts for folders. German shows why the forms are written out:
            // Ordner is the same word in the singular and the plural, while Datei becomes Dateien.
            const char16_t* folders[3];
        } plurals[] = {
            {UILanguage::german, {u"Keine Dateien", u"1 Datei", u"42 Dateien"}, {u"Keine Ordner", u"1 Ordner", u"42 Ordner"}},
            {UILanguage::spanish, {u"No hay archivos", u"1 archivo", u"42 archivos"}, {u"No hay carpetas", u"1 carpeta", u"42 carpetas"}},
            {UILanguage::french, {u"Aucun fichier", u"1 fichier", u"42 fichiers"}, {u"Aucun dossier", u"1 dossier", u"42 dossiers"}},
            {UILanguage::japanese, {u"ファイルなし", u"1ファイル", u"42ファイル"}, {u"フォルダーなし", u"1フォルダー", u"42フォルダー"}},
            {UILanguage::korean, {u"파일 없음", u"1 파일", u"42 파일"}, {u"폴더 없음", u"1 폴더", u"42 폴더"}},
            {UILanguage::chineseSimplified, {u"没有文件", u"1个文件", u"42个文件"}, {u"没有文件夹", u"1个文件夹", u"42个文件夹"}},
            {UILanguage::chineseTraditional, {u"沒有文件", u"1個文件", u"42個文件"}, {u"沒有文件夾", u"1個文件夾", u"42個文件夾"}},
        };
        // Seven languages with three counts and two kinds of item give 42 rows. English is not in
        // the table, as its forms are tested above with more counts.
        for (const auto& p : plurals) {
            const AppLocalizations& texts = forLanguage(p.language);
            // qint64 is long long in Qt, so the values fit the %lld used in the row names. 42
            // stands for the plural; these languages have no further forms among the texts tested
            // here.
            const qint64 counts[] = {0, 1, 42};
            // The index selects the count and the expected text together. For German and i = 2,
            // the count is 42 and the expected text is files[2], 42 Dateien.
            for (int i = 0; i < 3; ++i) {
                // addRow builds its name as printf does, which gives nFiles de 42 for example. The
                // name carries the language and the count, so a failing row says which form is
                // wrong. The byte arrays made by qPrintable live until the end of the statement,
                // long enough for the name to be built.
                QTest::addRow("nFiles %s %lld", qPrintable(texts.localeName()), counts[i])
                    << texts.nFiles(counts[i]) << QString::fromUtf16(p.files[i]);
                // The prefix nFolders keeps these names apart from the rows for files, which have
                // the same language and count.
                QTest::addRow("nFolders %s %lld", qPrintable(texts.localeName()), counts[i])
                    << texts.nFolders(counts[i]) << QString::fromUtf16(p.folders[i]);
            }
        }

        // Word order of the translated tables.
        const AppLocalizations& de = forLanguage(UILanguage::german);
        const AppLocalizations& ja = forLanguage(UILanguage::japanese);
        const AppLocalizations& ko = forLanguage(UILanguage::korean);
        const AppLocalizations& zh = forLanguage(UILanguage::chineseSimplified);
        // Fetched as a table of its own, although it shares some texts with the zh table. The rows
        // below ask both tables, so that it shows which text each of them gives.
        const AppLocalizations& zhTw = forLanguage(UILanguage::chineseTraditional);
        // The letters A and B make the direction visible in sentences whose word order differs.
        // They are passed in the order destination, source, so B is the first argument.
        const QString dst = QStringLiteral("B");
        const QString src = QStringLiteral("A");
        // German names the source first, as English does, and puts the verb at the end.
        row("completedSyncFromTo de", de.completedSyncFromTo(dst, src), u"Synchronisierung von A nach B abgeschlossen"_s);
        // Japanese puts the particles for from and to after the two places, so the sentence starts
        // with an argument. The row shows that the source A still comes first, even though it is
        // the second argument.
        row("completedSyncFromTo ja", ja.completedSyncFromTo(dst, src), u"A から B への同期が完了しました"_s);
        // In Korean the particles follow the places directly, without a space, so A and B must be
        // inserted without padding.
        row("completedSyncFromTo ko", ko.completedSyncFromTo(dst, src), u"A에서 B로 동기화가 완료되었습니다"_s);
        row("completedSyncFromTo zh", zh.completedSyncFromTo(dst, src), u"已完成從 A 到 B 的同步"_s);
        row("completedSyncFromTo zh_TW", zhTw.completedSyncFromTo(dst, src), u"已完成從 A 到 B 的同步"_s);
        // The German sentence follows the English order, and the status is inserted as the
        // technical name that was passed in. It is not translated.
        row("apiCallError de", de.apiCallError(QStringLiteral("x"), QStringLiteral("INFO"), QStringLiteral("Mount"), QStringLiteral("OperationStatus.exception")),
            u"API-Aufruf: ERROR für Mount mit Status OperationStatus.exception.\n\nDetails: x"_s);
        // Here the name comes before the word ERROR, and the details follow after an empty line,
        // as in English. The punctuation is the full-width kind of Japanese and must match
        // exactly.
        row("apiCallError ja", ja.apiCallError(QStringLiteral("x"), QStringLiteral("ERROR"), QStringLiteral("Mount"), QStringLiteral("OperationStatus.failed")),
            u"API コール: Mount の ERROR、ステータス: OperationStatus.failed。\n\n詳細: x"_s);
        // Simplified Chinese also has the name first. Its colons, commas and full stop are
        // full-width characters, and no space follows them, so an edit that puts in ASCII
        // punctuation would fail here.
        row("apiCallError zh", zh.apiCallError(QStringLiteral("x"), QStringLiteral("ERROR"), QStringLiteral("Mount"), QStringLiteral("OperationStatus.failed")),
            u"API 调用：Mount 的 ERROR，状态：OperationStatus.failed。\n\n详细信息：x"_s);
        // The name comes first and the particle is attached to it without a space, whereas in
        // English the name ends the sentence.
        row("historyOfJobName ko", ko.historyOfJobName(a), u"alpha의 이력"_s);
        row("confirmDeleteThisJob ja shows no name", ja.confirmDeleteThisJob(a), u"ジョブを削除してもよろしいですか？"_s);
        // The particle is written as 을(를) because the right form depends on the last sound of the
        // inserted name, which the message cannot know. The text therefore shows both forms.
        row("confirmDeleteThisJob ko", ko.confirmDeleteThisJob(a), u"alpha을(를) 정말로 삭제하시겠습니까?"_s);
        // As in English, the two questions about deleting have the same wording in Korean. They
        // are still two keys, and each is checked.
        row("sureToDelete ko", ko.sureToDelete(a), u"alpha을(를) 정말로 삭제하시겠습니까?"_s);
        // This text ends with an ASCII question mark, while the Japanese question above has a
        // full-width one. The comparison is exact, so the two kinds are not interchangeable.
        row("sureToDelete zh_TW", zhTw.sureToDelete(a), u"你確定要刪除 alpha 嗎?"_s);
        // The counts carry a Korean counter in place of the word files, so this message does not
        // reuse the forms of nFiles.
        row("leftRightOnlyFiles ko", ko.leftRightOnlyFiles(3, 4), u"왼쪽만: 3개\n오른쪽만: 4개"_s);
        // German puts the noun before the colon and ends each line with the number. The English
        // text repeats the word files after the count, so the two lines are built differently and
        // not translated piece by piece.
        row("differIdenticalFiles de", de.differIdenticalFiles(3, 4), u"Unterschiedliche Dateien: 3\nIdentische Dateien: 4"_s);
        // Spanish usually groups digits with a point, which would turn the port into 51.900. The
        // expected 51900 shows that the number is not formatted by the rules of the language.
        row("rcloneIsAlreadyRunningOnPort es", forLanguage(UILanguage::spanish).rcloneIsAlreadyRunningOnPort(51900),
            u"rclone ya se está ejecutando en el puerto 51900."_s);
    }

    // Compares one row of message_data(). The calls with their arguments are in the data function,
    // so a failure here is traced by the row name.
    void message()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Samples of the translations, not a full list: a text with a line break, texts that a table
    // has of its own or takes from another, and names that must stay the same in the different
    // languages. That no key is empty is checked by everyLanguageAnswersEveryKey().
    void translatedTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const AppLocalizations& de = forLanguage(UILanguage::german);
        const AppLocalizations& zh = forLanguage(UILanguage::chineseSimplified);
        const AppLocalizations& zhTw = forLanguage(UILanguage::chineseTraditional);
        // The German label contains a line break, so it takes two lines. Code that shows this text
        // must allow for that, and the next row shows that the Japanese label has none.
        QTest::newRow("de newRemoteMenuBar on two lines") << de.newRemoteMenuBar() << u"Neues\nRemote"_s;
        QTest::newRow("ja newRemoteMenuBar on one line") << forLanguage(UILanguage::japanese).newRemoteMenuBar() << u"新しいリモート"_s;
        QTest::newRow("de mount") << de.mount() << u"Einbinden"_s;
        // The first half of a pair about fallback: here the Taiwanese table has its own text, in
        // traditional characters.
        QTest::newRow("zh_TW own text") << zhTw.mount() << u"掛載"_s;
        // The second half: the key save has no text of its own for Taiwan, and the one of the zh
        // table is returned. The next row asks that table for the same key and expects the same
        // characters, so a change to the zh text would show in both rows.
        QTest::newRow("zh_TW falls back to zh") << zhTw.save() << u"保存"_s;
        QTest::newRow("zh save") << zh.save() << u"保存"_s;
        // The space before the question mark is part of the French text, as French spelling asks
        // for it. The English title has none.
        QTest::newRow("fr resetAppTitle") << forLanguage(UILanguage::french).resetAppTitle() << u"Réinitialiser Nimbara ?"_s;
        // Goes through the languages by index and checks two words that are not to be translated:
        // the name of the bisync operation and the name of the app.
        for (int index = 0; index < uilanguage::kCount; ++index) {
            const AppLocalizations& texts = forLanguage(uilanguage::fromIndex(index));
            // The name of the row contains the locale, because the key is the same in the whole
            // loop and the rows could not be told apart otherwise.
            QTest::addRow("bisync %s", qPrintable(texts.localeName())) << texts.bisync() << u"Bi-sync"_s;
            // Checked at once and not as a row, because the title merely has to contain the name
            // and the rows compare whole texts. If it fails, QVERIFY leaves this data function and
            // the languages after it get no row.
            QVERIFY(texts.resetAppTitle().contains(u"Nimbara"));
        }
    }

    // The same comparison as for the messages. It is a function of its own because Qt Test pairs a
    // test with its data by name: translatedTexts takes its rows from translatedTexts_data.
    void translatedTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Lists system locales and the table they should lead to. The columns hold the locale itself
    // and the name of the table, so the rows can build a locale in different ways: from language
    // and territory, from a script, or from a name.
    void lookup_data()
    {
        // QLocale is a type that Qt knows as a meta type, so it can be a column without a
        // registration in this test.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("localeName");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << u"en"_s;
        // The territory does not matter for English: the United Kingdom gets the same table as the
        // United States.
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"en"_s;
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << u"de"_s;
        // The same for a territory other than the main one of the language: Canadian French leads
        // to the table fr.
        QTest::newRow("fr_CA") << QLocale(QLocale::French, QLocale::Canada) << u"fr"_s;
        QTest::newRow("es_ES") << QLocale(QLocale::Spanish, QLocale::Spain) << u"es"_s;
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << u"ja"_s;
        QTest::newRow("ko_KR") << QLocale(QLocale::Korean, QLocale::SouthKorea) << u"ko"_s;
        // Chinese is the one language here with two tables. China gives zh, and the rows below
        // show which locales give the other one.
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << u"zh"_s;
        // Without a territory QLocale fills in its default for the language, and the result is the
        // general Chinese table. A locale thus does not need a territory to be supported.
        QTest::newRow("zh without country") << QLocale(QLocale::Chinese, QLocale::AnyTerritory) << u"zh"_s;
        // Taiwan is the territory that leads to the second Chinese table.
        QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << u"zh_TW"_s;
        // The same locale built from its name, as it would be read from a setting or from the
        // system. Both ways must end at the same table.
        QTest::newRow("zh_TW by name") << QLocale(u"zh_TW"_s) << u"zh_TW"_s;
        // Naming the script as well changes nothing, since the territory is still Taiwan.
        QTest::newRow("zh_Hant_TW") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan) << u"zh_TW"_s;
        // Hong Kong writes traditional characters too, but gets the general table. The choice
        // follows the territory and not the script; a lookup that went by script would give zh_TW
        // and fail in this row and the next.
        QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << u"zh"_s;
        QTest::newRow("zh_HK by name") << QLocale(u"zh_HK"_s) << u"zh"_s;
    }

    // Asks both functions about the same locale, so that they cannot disagree: what isSupported()
    // accepts must also lead to a table.
    void lookup()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, localeName);
        // Checked first, because the lookup throws for a locale without texts. A locale that is
        // wrongly refused then fails with a plain message and not with an exception.
        QVERIFY(AppLocalizations::isSupported(locale));
        // The name of the table is compared and not one of its texts, so a changed translation
        // does not affect this test. It also tells zh and zh_TW apart, which have some texts in
        // common.
        QCOMPARE(lookupAppLocalizations(locale).localeName(), localeName);
    }

    // Locales of languages without a table. Their tables are not replaced by English at this
    // level: the lookup reports them as an error, and falling back is left to the caller.
    void unsupportedLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil);
        QTest::newRow("it_IT") << QLocale(QLocale::Italian, QLocale::Italy);
        // The code iw is the old one for Hebrew, which Qt reads as he. The row covers a locale
        // whose name differs from the text it was built from.
        QTest::newRow("he (iw)") << QLocale(u"iw"_s);
    }

    // The counterpart of lookup(): isSupported() must say no, and the lookup must throw the
    // expected exception with a message that names the locale.
    void unsupportedLocale()
    {
        QFETCH(QLocale, locale);
        QVERIFY(!AppLocalizations::isSupported(locale));
        // Written as try and catch and not with a macro that checks just the type, because the
        // message of the exception is examined as well.
        try {
            // The returned table is not needed. The call is made for its exception, and the next
            // line is reached just when there was none.
            lookupAppLocalizations(locale);
            // QFAIL records the failure and returns from the function, so a lookup that gives
            // texts for such a locale cannot pass unnoticed.
            QFAIL("an unsupported locale gave texts");
        } catch (const std::invalid_argument& error) {
            // what() gives a C string. It is turned into a QString so that it can be compared with
            // the text built from the locale name.
            const QString message = QString::fromStdString(error.what());
            // The name is taken from the locale object and not from the row, so the Hebrew row
            // expects the name Qt uses and not iw. For Brazil the text ends in the name pt_BR in
            // quotes, a full stop and a space.
            const QString start = u"AppLocalizations.delegate failed to load unsupported locale \""_s + locale.name() + u"\". "_s;
            // The beginning is compared and the rest is left open, so an explanation after the
            // first sentence can change freely. The whole message is printed if the beginning does
            // not match.
            QVERIFY2(message.startsWith(start),
                     qPrintable(message));
        }
    }

    // Fixes the list of supported locales and its order, which is alphabetical by code. This order
    // is not that of the language index, where English is 0 and Korean is 1, so a position in this
    // list must not be used as an index.
    void supportedLocalesInOrder()
    {
        QStringList names;
        // The locales are sent through the lookup and not compared directly. The test thus also
        // shows that each listed locale has a table, and that no two entries lead to the same one,
        // since the expected names are all different.
        for (const QLocale& locale : AppLocalizations::supportedLocales())
            names.append(lookupAppLocalizations(locale).localeName());
        QCOMPARE(names, (QStringList{u"de"_s, u"en"_s, u"es"_s, u"fr"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s}));
    }

    // Fixes the number that belongs to each language. A stored choice is such a number, so the
    // order of the languages must not change: if two of them changed places, a user who had chosen
    // one would be shown the other after an update.
    void languageIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("localeName");
        // English has the index 0 and is also the answer for an index out of range, as the last
        // two rows show.
        QTest::newRow("0 english") << 0 << u"en_US"_s << u"en"_s;
        QTest::newRow("1 korean") << 1 << u"ko_KR"_s << u"ko"_s;
        QTest::newRow("2 french") << 2 << u"fr_FR"_s << u"fr"_s;
        QTest::newRow("3 german") << 3 << u"de_DE"_s << u"de"_s;
        // The two kinds of Chinese have neighbouring numbers and different territories. The
        // territory in the locale name is what leads the lookup to zh for 4 and to zh_TW for 5.
        QTest::newRow("4 chineseSimplified") << 4 << u"zh_CN"_s << u"zh"_s;
        QTest::newRow("5 chineseTraditional") << 5 << u"zh_TW"_s << u"zh_TW"_s;
        QTest::newRow("6 japanese") << 6 << u"ja_JP"_s << u"ja"_s;
        QTest::newRow("7 spanish") << 7 << u"es_ES"_s << u"es"_s;
        // The first number after the last language. A stored value from a setting with more
        // languages gives English and no error. If a ninth language is added, this row has to move
        // to the next free number.
        QTest::newRow("8 out of range") << 8 << u"en_US"_s << u"en"_s;
        // A negative number is caught too. Used as a position in an array it would read before the
        // beginning, so both ends of the range have a row.
        QTest::newRow("-1 out of range") << -1 << u"en_US"_s << u"en"_s;
    }

    // Follows a number through the three steps from a stored value to a table: number to language,
    // language to locale, and locale to table.
    void languageIndex()
    {
        QFETCH(int, index);
        QFETCH(QString, locale);
        QFETCH(QString, localeName);
        // The locale is kept in a variable because it is checked by itself and then used for the
        // lookup. If one step is wrong, the failing line tells whether it was the locale or the
        // table.
        const QLocale qlocale = uilanguage::locale(uilanguage::fromIndex(index));
        // The full name with the territory is compared. A table name alone would not do: en_US and
        // en_GB give the same table but format dates and numbers differently.
        QCOMPARE(qlocale.name(), locale);
        QCOMPARE(lookupAppLocalizations(qlocale).localeName(), localeName);
    }

    // Follows one Localization object through its life: a first language, the same one again, two
    // others, and its destruction. What it changes is global, namely the current texts and the
    // default locale, so the checks read those and not just the object.
    void applySwitchesTextsAndLocale()
    {
        // Held by a pointer so that the test can destroy the object before the function ends and
        // look at what remains. A plain local variable would live until the closing brace.
        auto owned = std::make_unique<Localization>();
        // A reference for shorter calls. It must not be used after owned.reset() below, when the
        // object no longer exists.
        Localization& localization = *owned;
        // The spy has to exist before the first apply(), since it counts just the signals sent
        // after it was connected. Its size is the running total that is compared below.
        QSignalSpy changed(&localization, &Localization::languageChanged);
        localization.apply(UILanguage::chineseTraditional);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(localization.language(), UILanguage::chineseTraditional);
        // of() takes no argument and gives the texts of the language in force. This is what the
        // rest of a program would see after the switch.
        QCOMPARE(AppLocalizations::of().localeName(), u"zh_TW"_s);
        // A QLocale built without arguments is a copy of the default locale, so this shows that
        // apply() changed the default as well. Dates and numbers then follow the chosen language
        // together with the texts.
        QCOMPARE(QLocale().territory(), QLocale::Taiwan);
        // The language in force is applied a second time. The count stays at 1, so listeners do
        // not rebuild their texts when nothing has changed.
        localization.apply(UILanguage::chineseTraditional);
        QCOMPARE(changed.size(), 1);
        localization.apply(UILanguage::english);
        // A real change raises the count by one, from 1 to 2. The signal was thus held back for
        // the repeated language and not switched off.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(AppLocalizations::of().localeName(), u"en"_s);
        // The full name is checked here: English comes with the territory United States, as in the
        // row for index 0.
        QCOMPARE(QLocale().name(), u"en_US"_s);

        // The texts follow the instance that applied last, and English once it is gone.
        localization.apply(UILanguage::german);
        // German is applied so that the step after it can be seen. If English were still in force,
        // the fallback to English would look the same as no change.
        QCOMPARE(AppLocalizations::of().localeName(), u"de"_s);
        // Destroys the object while its language is the current one. of() must then no longer rely
        // on it, and the next line expects the English texts.
        owned.reset();
        QCOMPARE(AppLocalizations::of().localeName(), u"en"_s);
        // The default locale belongs to the process and not to this test. It is set back
        // explicitly, so that a test running afterwards does not depend on the German locale
        // applied above.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it
// has to be included below, after the class. Without that include the program would not link.
NIMBARA_TEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_applocalizations.moc"
