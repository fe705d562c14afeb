/*
 * Builds the SQLite tables and brings older files to the current version. A connection needs
 * configure() first, since foreign keys are off by default; then a new file goes through create()
 * and an older one through upgrade(), both of which end by storing kVersion in the same
 * transaction as their table changes. The history index and the runClaim table stand outside that
 * numbering: their ensure functions look at what the file holds and add what is absent, so they
 * can be repeated on a file of the current version.
 */
#include "db/databaseschema.h"

#include "db/sqliteconnection.h"

namespace databaseschema {

// The ids that tie jobs together (anotherAddTargetList, parentId) are plain text without a foreign
// key, so SQLite doesn't check them. AUTOINCREMENT keeps a deleted job's id from being given to a
// later job, which such a leftover reference would then point to.
static QString createJobTable()
{
    // The SQL comments run to the end of their line, so each "\n" after one is needed: without it
    // the next column would become part of the comment. For the same reason the comma stands
    // before the comment.
    return QStringLiteral(
        "CREATE TABLE job (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  title TEXT, -- job name, unique among jobs\n"
        "  type INTEGER, -- 7 one-way sync, 8 bidirectional sync, 9 copy\n"
        "  lastUpdated TEXT, -- yyyy-MM-dd HH:mm:ss\n"
        "  lastExecution TEXT, -- yyyy-MM-dd HH:mm:ss of the last finished run\n"
        "  created TEXT, -- yyyy-MM-dd HH:mm:ss\n"
        "  srcRemote TEXT,\n"
        "  srcPath TEXT,\n"
        "  dstRemote TEXT,\n"
        "  dstPath TEXT,\n"
        "  configJson TEXT, -- the job's settings as JSON\n"
        "  anotherAddTargetList TEXT, -- JSON array of the child jobs' ids\n"
        "  isChildJob TEXT, -- 'true' or 'false'\n"
        "  parentId TEXT, -- the parent job's id as decimal text\n"
        "  connectionName TEXT -- display name of the owning connection\n"
        ")");
}

// jobId has no foreign key: deleting a job leaves its history rows in place.
static QString createHistoryTable()
{
    return QStringLiteral(
        "CREATE TABLE history (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  jobId INTEGER,\n"
        "  startTime TEXT, -- ISO 8601 local time\n"
        "  elapsedTime INTEGER, -- seconds\n"
        "  status TEXT, -- running, completed or error\n"
        "  numFiles INTEGER,\n"
        "  numBytes INTEGER,\n"
        "  executionType INTEGER DEFAULT 0, -- 0 user, 1 scheduler\n"
        "  failureDetails TEXT\n"
        ")");
}

// Used for new files and by the upgrade from versions below 7, so both get the same columns. A
// column added here also needs its own upgrade step for files that already have the table.
QString createMountsTable()
{
    return QStringLiteral(
        "CREATE TABLE mounts (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  rcloneInfo TEXT, -- the rclone server the mount was saved for\n"
        "  remoteName TEXT,\n"
        "  remotePath TEXT,\n"
        "  mountPoint TEXT,\n"
        "  mountCmdType TEXT,\n"
        "  volumeName TEXT,\n"
        "  networkMode INTEGER DEFAULT 0, -- boolean 0 or 1\n"
        "  allowOther INTEGER DEFAULT 0,\n"
        "  allowNonEmpty INTEGER DEFAULT 0,\n"
        "  vfsCacheMode TEXT,\n"
        "  vfsCacheMaxSize TEXT,\n"
        "  vfsCacheMaxAge TEXT,\n"
        "  vfsDirCacheTime TEXT,\n"
        "  readOnly INTEGER DEFAULT 0,\n"
        "  vfsFilePerms TEXT,\n"
        "  vfsDirPerms TEXT,\n"
        "  status TEXT, -- configured, mounted, unmounted or error\n"
        "  lastError TEXT,\n"
        "  autoMount INTEGER DEFAULT 0\n"
        ")");
}

// jobGroupIdString is unique across the whole table, not per sessionId: a plain insert of "job/5"
// fails while a row of another session still holds it.
QString createJobGroupInfoTable()
{
    return QStringLiteral(
        "CREATE TABLE JobGroupInfo (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  sessionId TEXT NOT NULL, -- the run that stored the row\n"
        "  jobGroupIdString TEXT UNIQUE NOT NULL, -- job/<rclone job id>\n"
        "  srcRemote TEXT,\n"
        "  srcPath TEXT,\n"
        "  dstRemote TEXT,\n"
        "  dstPath TEXT,\n"
        "  jobGroupType TEXT, -- display value of the job group type\n"
        "  startTime TEXT NOT NULL, -- ISO 8601\n"
        "  bytes INTEGER DEFAULT 0,\n"
        "  totalBytes INTEGER DEFAULT 0,\n"
        "  speed REAL DEFAULT 0.0,\n"
        "  transfers INTEGER DEFAULT 0,\n"
        "  totalTransfers INTEGER DEFAULT 0,\n"
        "  transferTime REAL DEFAULT 0.0, -- seconds\n"
        "  errors INTEGER DEFAULT 0,\n"
        "  isCancelJob INTEGER DEFAULT 0, -- boolean 0 or 1\n"
        "  visible INTEGER DEFAULT 1 -- boolean 0 or 1\n"
        ")");
}

// Deleting a JobGroupInfo row deletes its items too, but only on a connection where configure()
// has turned foreign keys on. The group row must exist before its items are inserted.
QString createTransferredItemTable()
{
    return QStringLiteral(
        "CREATE TABLE TransferredItem (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  jobGroupInfoId INTEGER NOT NULL,\n"
        "  error TEXT,\n"
        "  name TEXT,\n"
        "  size INTEGER,\n"
        "  bytes INTEGER,\n"
        "  checked INTEGER, -- boolean 0 or 1\n"
        "  started_at TEXT, -- ISO 8601\n"
        "  completed_at TEXT, -- ISO 8601\n"
        "  original_group_field TEXT, -- rclone's group of the entry: job/<n> or global_stats\n"
        "  FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo(id) ON DELETE CASCADE\n"
        ")");
}

QStringList initialScript()
{
    return {createJobTable(), createHistoryTable(), createMountsTable(), createJobGroupInfoTable(),
            createTransferredItemTable()};
}

void configure(SqliteConnection& connection)
{
    connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    connection.log(LogLevel::Debug, QStringLiteral("database onConfigure: Foreign keys enabled."));
}

// Expects a file without these tables: the statements have no IF NOT EXISTS, so an existing table
// makes them throw.
void create(SqliteConnection& connection)
{
    connection.log(LogLevel::Debug, QStringLiteral("database onCreate: Creating tables for version %1").arg(kVersion));
    SqliteTransaction transaction(connection);
    for (const QString& statement : initialScript())
        connection.exec(statement);
    // Stored before the commit, so a failure part way can't leave a file that carries the version
    // but lacks tables.
    connection.setUserVersion(kVersion);
    transaction.commit();
    connection.log(LogLevel::Debug, QStringLiteral("database onCreate: Tables created successfully."));
}

// SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate, hence the check first. Column
// and definition are joined into the SQL because identifiers can't be bound as parameters; pass
// fixed text only.
static void addJobGroupColumnOnce(SqliteConnection& connection, const QString& column, const QString& definition)
{
    if (!columnExists(connection, column)) {
        connection.exec(QStringLiteral("ALTER TABLE JobGroupInfo ADD COLUMN ") + column + QLatin1Char(' ') + definition);
        connection.log(LogLevel::Debug, QStringLiteral("database onUpgrade: Added JobGroupInfo.") + column);
    } else {
        connection.log(LogLevel::Debug,
                       QStringLiteral("database onUpgrade: JobGroupInfo.") + column + QStringLiteral(" already exists, skip"));
    }
}

// `v` is the version the file has now. The steps run in ascending order and build on each other:
// from 5, the history columns, the mounts table and the two job group tables are added. Pass only
// versions below kVersion, because the version is written at the end whatever `v` was, and a newer
// file would be marked as older.
void upgrade(SqliteConnection& connection, int v)
{
    connection.log(LogLevel::Debug,
                   QStringLiteral("database onUpgrade: Upgrading from version %1 to %2").arg(v).arg(kVersion));
    const QString embedded = QString::fromLatin1(kEmbeddedConnectionName);
    SqliteTransaction transaction(connection);
    if (v < 2) {
        connection.exec(QStringLiteral("ALTER TABLE job ADD COLUMN anotherAddTargetList TEXT"));
        // Rows that existed before the ALTER hold NULL in the new column; they get an empty JSON
        // array, the form the column is read in.
        connection.exec(QStringLiteral("UPDATE job SET anotherAddTargetList = '[]' WHERE anotherAddTargetList IS NULL"));
    }
    if (v < 3) {
        connection.exec(QStringLiteral("ALTER TABLE job ADD COLUMN isChildJob TEXT"));
        connection.exec(QStringLiteral("ALTER TABLE job ADD COLUMN parentId TEXT"));
        connection.exec(QStringLiteral("UPDATE job SET isChildJob = 'false' WHERE isChildJob IS NULL"));
        connection.exec(QStringLiteral("UPDATE job SET parentId = NULL WHERE parentId IS NULL"));
    }
    if (v < 4) {
        connection.exec(QStringLiteral("ALTER TABLE job ADD COLUMN connectionName TEXT"));
        // Runs after the ALTER of the same step, so here every existing job has NULL and gets the
        // embedded connection's name.
        connection.execute(QStringLiteral("UPDATE job SET connectionName = ? WHERE connectionName IS NULL"), {embedded});
    }
    // LOWER makes the match ignore ASCII case, so "Internal Rclone" is renamed as well.
    if (v < 5)
        connection.execute(QStringLiteral("UPDATE job SET connectionName = ? WHERE LOWER(connectionName) = 'internal rclone'"),
                           {embedded});
    if (v < 6) {
        // No UPDATE is needed here: SQLite gives existing rows the default, so older runs count as
        // started by the user (0).
        connection.exec(QStringLiteral("ALTER TABLE history ADD COLUMN executionType INTEGER DEFAULT 0"));
        connection.exec(QStringLiteral("ALTER TABLE history ADD COLUMN failureDetails TEXT"));
    }
    if (v < 7)
        connection.exec(createMountsTable());
    // These create the tables in their present form, with bytes, speed and isCancelJob already
    // included; the later steps have to allow for that.
    if (v < 8) {
        connection.exec(createJobGroupInfoTable());
        connection.exec(createTransferredItemTable());
    }
    // Equality, not "below 9": a file from before 8 has just received the table with bytes, and
    // adding it again would fail and undo the whole upgrade.
    if (v == 8)
        connection.exec(QStringLiteral("ALTER TABLE JobGroupInfo ADD COLUMN bytes INTEGER DEFAULT 0"));
    // From 7, the table made above already has speed, so the helper skips it; from 9, the column
    // is added.
    if (v < 10)
        addJobGroupColumnOnce(connection, QStringLiteral("speed"), QStringLiteral("REAL DEFAULT 0.0"));
    if (v < 11)
        addJobGroupColumnOnce(connection, QStringLiteral("isCancelJob"), QStringLiteral("INTEGER DEFAULT 0"));
    connection.setUserVersion(kVersion);
    transaction.commit();
    connection.log(LogLevel::Debug, QStringLiteral("database onUpgrade: Upgrade process completed."));
}

// Safe to repeat, and needs the history table to exist already.
void ensureIndexes(SqliteConnection& connection)
{
    // A job's runs are read by jobId (its history, its last run): without the index every
    // read scans the whole table.
    connection.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS history_jobId ON history(jobId)"));
}

// Not part of initialScript(); ensureRunClaimTable() runs it. IF NOT EXISTS leaves an existing
// table untouched even when its columns differ, so a column added here also needs a check there.
QString createRunClaimTable()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS runClaim (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  jobId INTEGER, -- the saved job, -1 for a run of no saved job\n"
        "  srcFs TEXT, -- fingerprint of the run's source\n"
        "  dstFs TEXT, -- fingerprint of the run's destination\n"
        "  bisync INTEGER DEFAULT 0, -- boolean 0 or 1: both places are written\n"
        "  title TEXT, -- the job's title, to name the run in the way\n"
        "  ownerPid INTEGER, -- the window process that runs it\n"
        "  ownerMark TEXT, -- that process's boot and start time\n"
        "  ownerToken TEXT, -- the runner in that process\n"
        "  server TEXT, -- address of the rclone server that runs its job\n"
        "  rcloneJobId INTEGER DEFAULT -1, -- rclone's job, -1 until known\n"
        "  claimedAt INTEGER, -- milliseconds since the epoch\n"
        "  historyId INTEGER DEFAULT -1, -- the run's history row, -1 for a run without one\n"
        "  embedded INTEGER DEFAULT 0 -- boolean 0 or 1: the server is the embedded rclone\n"
        ")");
}

// Brings the table to its present columns without using the version number.
void ensureRunClaimTable(SqliteConnection& connection)
{
    connection.exec(createRunClaimTable());
    // A table of an earlier version: the columns that record a run of the history are added
    // (its claims have none: their runs record themselves elsewhere).
    const QStringList columns = connection.columnNames(QStringLiteral("runClaim"));
    // The names were read after the CREATE, so a table just made has both columns and skips both
    // ALTERs. In an older table, existing claims get -1 and 0.
    if (!columns.contains(QLatin1String("historyId")))
        connection.exec(QStringLiteral("ALTER TABLE runClaim ADD COLUMN historyId INTEGER DEFAULT -1"));
    if (!columns.contains(QLatin1String("embedded")))
        connection.exec(QStringLiteral("ALTER TABLE runClaim ADD COLUMN embedded INTEGER DEFAULT 0"));
}

// Looks only in JobGroupInfo, whatever the name suggests. The comparison is case-sensitive, so
// give the column as it is spelled in the table.
bool columnExists(SqliteConnection& connection, const QString& column)
{
    return connection.columnNames(QStringLiteral("JobGroupInfo")).contains(column);
}

} // namespace databaseschema
