#pragma once

#include <QString>

// A database file that could not be used: renamed aside (with its -wal and -shm), never
// deleted, and a new file created in its place.
struct DatabaseMovedAside {
    enum class Reason {
        // SQLite found it not to be a database, or its content damaged.
        Damaged,
        // It was written by a newer version of the application.
        NewerVersion,
    };
    Reason reason = Reason::Damaged;
    // The file in use now (a new one).
    QString path;
    // Where the old file went.
    QString asidePath;
    // SQLite's message, or the version the file was written with.
    QString detail;
};
