/*
 * Tells a damaged file from other failures by SQLite's code.
 */
#include "db/databaseerror.h"

#include <sqlite3.h>

bool DatabaseError::isDamagedFile() const
{
    // The low byte holds the primary code: 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = m_sqliteCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}
