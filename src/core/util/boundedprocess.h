#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// Runs a program to its end and keeps what it prints, bounded in time and in size. The
// output is taken from the program as it arrives; once the two channels together hold more
// than the limit, the program is killed, the rest of what it prints is thrown away and the
// run fails with a clear error. A program that does not end in time is killed as well.
// Every program the application runs in order to read its output goes through here.
namespace boundedprocess {

// Room for any help text or table the application reads from a program (rclone's list of
// flags, the longest, is some 66 KB).
inline constexpr qint64 kDefaultOutputLimit = qint64(4) * 1024 * 1024;

struct Options {
    // From the start to the end of the program.
    std::chrono::milliseconds timeout{10000};
    // The most the standard output and the standard error may hold together.
    qint64 outputLimit = kDefaultOutputLimit;
    // The standard error goes into the standard output.
    bool mergeChannels = false;
    // The program's environment (none: the application's).
    std::optional<QProcessEnvironment> environment;
};

struct Result {
    // The program started and ended on its own within the time, its output within the limit.
    bool ran = false;
    // Its exit code; -1 when it crashed or did not run.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Why it did not run: it could not be started, did not end in time or printed too much.
    QString errorText;

    bool succeeded() const { return ran && exitCode == 0; }
};

// Runs `program` with `arguments` (no shell), its standard input empty.
QCoro::Task<Result> run(QString program, QStringList arguments, Options options = {});

// "Output too large: more than 4 MiB"
QString tooLargeText(qint64 limit);
// "the command did not finish within 10 seconds"
QString timedOutText(std::chrono::milliseconds timeout);

} // namespace boundedprocess
