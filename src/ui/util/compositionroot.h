#pragma once

class DesktopNotifications;

// Connects the window process's services to each other and to the application shell: the
// connection controller's reloads, the remote registry, rclone's provider list, the
// embedded rclone, the job scheduler and the job runner's notices. Called once by main()
// after the settings are loaded.
namespace compositionroot {
// Makes the settings' language choice switch the texts of every open view (before the
// settings are loaded, so the stored language applies at start).
void followLanguageSetting();
void wireServices();
// The window process's desktop notifications, created at first use: the job runner posts
// through it; the main page initialises it and follows its responses, the tray gives it
// its fallback.
DesktopNotifications& desktopNotifications();
} // namespace compositionroot
