#pragma once

class AppContext;

// Connects the window process's services to each other and to the application shell: the
// connection controller's reloads, the remote registry, rclone's provider list, the
// embedded rclone, the job scheduler, and the core's notices (failed requests, too many open
// files, a job's first error, finished syncs, the Run action's snack bar, file pickers) to
// the ui's dialogs and notifications. main() calls both once, after the application context
// is built.
namespace compositionroot {
// Makes the settings' language choice switch the texts of every open view (before the
// settings are loaded, so the stored language applies at start).
void followLanguageSetting(AppContext& context);
void wireServices(AppContext& context);
} // namespace compositionroot
