// Database figures: 100,000 history rows inserted in one transaction, one job's history read
// back, and the cost of one single-row commit with the journal settings in use against
// SQLite's default journal.
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Opens a file of its own directly, without the Database class, and returns the average time of
// one insert in microseconds. No transaction is opened, so SQLite commits every insert by itself.
// The number of rows must be above zero.
double commitMicros(const QString& path, const QStringList& pragmas, int rows)
{
    SqliteConnection connection;
    connection.open(path);
    // The synchronous setting belongs to the connection, so it is made on the one that does the
    // inserts. An empty list keeps SQLite's defaults.
    for (const QString& pragma : pragmas)
        connection.exec(pragma);
    connection.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)");
    // Started after the table exists, so opening and setup are not counted. 200 inserts in 10 ms
    // give 50 us each.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rows; ++i)
        connection.execute("INSERT INTO t (v) VALUES (?)", {QString::number(i)});
    return double(clock.nsecsElapsed()) / 1000.0 / rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempPreferences prefs;
    QTemporaryDir dir;
    // The folder has to be set before the first use of the database, which opens it there.
    Preferences::store().setValue(Database::folderSettingKey(), dir.path());
    constexpr int kRows = 100000;
    constexpr int kJobs = 100;

    QElapsedTimer clock;
    clock.start();
    awaitTask(Database::database());
    std::printf("open and create:                      %8.1f ms\n", clock.nsecsElapsed() / 1e6);

    clock.restart();
    awaitTask(Database::transaction([](SqliteConnection& c) {
        for (int i = 0; i < kRows; ++i) {
            History run;
            // The runs are dealt out in turn to jobs 0 to 99, 1,000 each, so the read of job 42
            // below returns 1,000 rows.
            run.jobId = qint64(i % kJobs);
            run.startTime = QStringLiteral("2025-03-01T09:00:00.000");
            run.elapsedTime = qint64(12);
            run.status = QStringLiteral("completed");
            run.numFiles = qint64(3);
            run.numBytes = qint64(4096);
            run.executionType = qint64(0);
            History::insert(c, run);
        }
    }));
    const double insertMs = clock.nsecsElapsed() / 1e6;
    std::printf("insert %d history rows (one commit): %8.1f ms (%.2f us a row)\n", kRows, insertMs,
                insertMs * 1000.0 / kRows);

    clock.restart();
    const QList<History> runs = awaitTask(History::getHistoryOfJob(42));
    std::printf("read one job's history (%lld rows):   %8.1f ms\n", qint64(runs.size()), clock.nsecsElapsed() / 1e6);

    clock.restart();
    constexpr int kCommits = 200;
    // Each insert is awaited before the next, so this figure holds the way to the worker and back
    // as well as the commit.
    for (int i = 0; i < kCommits; ++i) {
        History run;
        run.jobId = qint64(1);
        run.status = QStringLiteral("running");
        awaitTask(History::insert(run));
    }
    std::printf("one single-row commit through the worker: %8.1f us\n", clock.nsecsElapsed() / 1e3 / kCommits);

    // Each variant gets a new file, because WAL mode is stored in the database file and would
    // carry over to the next measurement.
    const double wal = commitMicros(dir.filePath("wal.db"), {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}, kCommits);
    const double walFull = commitMicros(dir.filePath("walfull.db"), {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}, kCommits);
    const double rollback = commitMicros(dir.filePath("default.db"), {}, kCommits);
    std::printf("single-row commit, WAL + synchronous NORMAL (in use): %8.1f us\n", wal);
    std::printf("single-row commit, WAL + synchronous FULL:            %8.1f us\n", walFull);
    std::printf("single-row commit, default rollback journal:          %8.1f us (%.0fx the one in use)\n", rollback,
                rollback / wal);
    return 0;
}
