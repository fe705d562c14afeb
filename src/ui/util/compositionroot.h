#pragma once

// Connects the window process's services to each other and to the application shell: the
// connection controller's reloads, the remote registry, rclone's provider list and the
// embedded rclone. Called once by main() after the settings are loaded.
namespace compositionroot {
void wireServices();
} // namespace compositionroot
