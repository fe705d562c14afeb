// rclone's help text, read for its list of commands: each command has a name.
#include "fuzzinput.h"

#include "rclone/rclonecommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<RcloneCommand> commands = RcloneCommand::parseHelp(QString::fromUtf8(fuzzinput::bytes(data, size)));
    for (const RcloneCommand& command : commands)
        fuzzinput::check(!command.name.isEmpty(), "a command has a name");
    return 0;
}
