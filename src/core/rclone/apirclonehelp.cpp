// Runs of the rclone executable: the list of its commands and the help of one command.
#include "rclone/api.h"

#include "util/applog.h"
#include "util/boundedprocess.h"

QCoro::Task<std::optional<QString>> API::runRclone(QString operation, QStringList arguments)
{
    // A help text is a few KB; a program that prints without end is ended at the bound.
    auto run = boundedprocess::run(rcloneExecutable(), std::move(arguments));
    const boundedprocess::Result result = co_await std::move(run);
    if (!result.ran) {
        appLogError(operation + QStringLiteral(" - Error: ") + result.errorText);
        co_return std::nullopt;
    }
    if (result.exitCode != 0) {
        appLogError(operation + QStringLiteral(" - Command exited with code ") + QString::number(result.exitCode)
                    + QStringLiteral(": ") + QString::fromUtf8(result.err));
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(result.out);
}

QCoro::Task<QList<RcloneCommand>> API::getRcloneCommands()
{
    const QStringList arguments(QStringLiteral("help"));
    const std::optional<QString> help = co_await runRclone(QStringLiteral("getRcloneCommands"), arguments);
    co_return help ? RcloneCommand::parseHelp(*help) : QList<RcloneCommand>();
}

QCoro::Task<QString> API::getCommandHelp(QString command)
{
    const QStringList arguments{command, QStringLiteral("--help")};
    const std::optional<QString> help = co_await runRclone(QStringLiteral("getCommandHelp"), arguments);
    co_return help.value_or(QString());
}
