#pragma once

// Connects the window process's services to each other and to the application shell: the
// connection controller's reloads, the remote registry, rclone's provider list and the
// embedded rclone. Called once by main() after the settings are loaded.
namespace compositionroot {
// Makes the settings' language choice switch the texts of every open view (before the
// settings are loaded, so the stored language applies at start).
void followLanguageSetting();
void wireServices();
} // namespace compositionroot
