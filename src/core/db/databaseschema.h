#pragma once

#include <QString>
#include <QStringList>

class SqliteConnection;

// The tables of "nimbara.db" and the steps that bring an older file to the current version.
// All of it runs on the database worker.
namespace databaseschema {

inline constexpr int kVersion = 11;
// The connection name that older jobs are moved to (the embedded connection's name).
inline constexpr const char* kEmbeddedConnectionName = "Embedded Rclone";

// The five creation statements of a new file: job, history, mounts, JobGroupInfo, TransferredItem.
QStringList initialScript();
QString createMountsTable();
QString createJobGroupInfoTable();
QString createTransferredItemTable();

// Every open: foreign keys on.
void configure(SqliteConnection& connection);
// A new file (stored version 0): all tables and the version, in one transaction.
void create(SqliteConnection& connection);
// From `fromVersion` (below the current one) to the current version, in one transaction:
// a failure leaves the file at its old version.
void upgrade(SqliteConnection& connection, int fromVersion);
// Every open, after create or upgrade: the indexes the lookups need, created when missing
// (the stored version does not change for them).
void ensureIndexes(SqliteConnection& connection);
// Every open: the table of the runs under way in every window of the app (see RunClaims),
// created when missing, and the columns later versions added to it, added when missing. It
// holds nothing that outlives the runs, so it is no part of the stored version: a file of
// this version with or without it (or with more columns) is the same file to every version
// that reads it.
QString createRunClaimTable();
void ensureRunClaimTable(SqliteConnection& connection);
// Whether the JobGroupInfo table has `column`.
bool columnExists(SqliteConnection& connection, const QString& column);

} // namespace databaseschema
