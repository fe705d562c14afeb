#pragma once

#include <QString>

// The user's documents folder, the default folder of the embedded rclone's log file.
// Created, with its parents, when it does not exist yet.
QString getDefaultLogFolderPath();
