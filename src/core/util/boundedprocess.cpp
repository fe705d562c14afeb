#include "util/boundedprocess.h"

#include "util/filesizeformatter.h"
#include "util/signalwait.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <qcoro/qcoroprocess.h>

namespace boundedprocess {

namespace {

using namespace std::chrono_literals;

// How long a killed program may take to be gone.
constexpr std::chrono::milliseconds kKillWait = 1000ms;

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()), 1ms);
}

// Takes what the program has printed as it arrives, within the limit.
class OutputTaker {
public:
    OutputTaker(QProcess& process, qint64 limit, bool merged) : m_process(process), m_limit(limit), m_merged(merged) {}

    void takeAvailable()
    {
        take(QProcess::StandardOutput, m_out);
        if (!m_merged)
            take(QProcess::StandardError, m_err);
    }
    bool overflowed() const { return m_overflowed; }
    QByteArray& out() { return m_out; }
    QByteArray& err() { return m_err; }

private:
    void take(QProcess::ProcessChannel channel, QByteArray& into)
    {
        if (m_overflowed)
            return;
        // What the process holds is what it read from the pipe since the last time: at most
        // the pipe's size.
        const QByteArray piece =
            channel == QProcess::StandardOutput ? m_process.readAllStandardOutput() : m_process.readAllStandardError();
        if (m_held + piece.size() <= m_limit) {
            m_held += piece.size();
            into.append(piece);
            return;
        }
        m_overflowed = true;
        m_out.clear();
        m_err.clear();
        m_out.squeeze();
        m_err.squeeze();
        // Whatever still comes is read from the pipes and dropped at once, so that the
        // program is not held up on a full pipe before it dies.
        m_process.closeReadChannel(QProcess::StandardOutput);
        m_process.closeReadChannel(QProcess::StandardError);
        m_process.kill();
    }

    QProcess& m_process;
    const qint64 m_limit;
    const bool m_merged;
    qint64 m_held = 0;
    bool m_overflowed = false;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("Output too large: more than ") + FileSizeFormatter::exactSize(limit);
}

QString timedOutText(std::chrono::milliseconds timeout)
{
    const qint64 ms = timeout.count();
    const QString span = ms % 1000 == 0 ? QStringLiteral("%1 seconds").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("the command did not finish within ") + span;
}

QCoro::Task<Result> run(QString program, QStringList arguments, Options options)
{
    Result result;
    const QDeadlineTimer deadline(options.timeout);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    OutputTaker taker(process, options.outputLimit, options.mergeChannels);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&taker] { taker.takeAvailable(); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&taker] { taker.takeAvailable(); });

    process.start();
    auto waiter = qCoro(process);
    auto starting = signalwait::untilStarted(&process, remaining(deadline));
    if (!co_await std::move(starting)) {
        const bool failed = process.state() == QProcess::NotRunning;
        result.errorText = failed ? process.errorString() : timedOutText(options.timeout);
        if (!failed) {
            process.kill();
            auto gone = waiter.waitForFinished(kKillWait);
            co_await std::move(gone);
        }
        co_return result;
    }
    // A short program may have ended already; the wait for the end would not see it.
    bool ended = process.state() == QProcess::NotRunning;
    if (!ended) {
        auto finished = waiter.waitForFinished(remaining(deadline));
        ended = co_await std::move(finished);
    }
    if (!ended) {
        process.closeReadChannel(QProcess::StandardOutput);
        process.closeReadChannel(QProcess::StandardError);
        process.kill();
        auto gone = waiter.waitForFinished(kKillWait);
        co_await std::move(gone);
        result.errorText = taker.overflowed() ? tooLargeText(options.outputLimit) : timedOutText(options.timeout);
        co_return result;
    }
    // The last pieces may come with the end.
    taker.takeAvailable();
    if (taker.overflowed()) {
        result.errorText = tooLargeText(options.outputLimit);
        co_return result;
    }
    result.ran = true;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = std::move(taker.out());
    result.err = std::move(taker.err());
    co_return result;
}

} // namespace boundedprocess
