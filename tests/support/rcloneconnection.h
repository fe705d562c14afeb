#pragma once

#include "model/connectioninfo.h"
#include "rcloneserver.h"

// A connection to the binary's shared rclone server, with its address and credentials.
inline ConnectionInfoPtr rcloneConnection()
{
    auto& rclone = RcloneServer::shared();
    ConnectionInfo::Fields fields;
    fields.remoteAddress = rclone.url().chopped(1);
    fields.userName = rclone.user();
    fields.password = rclone.password();
    return ConnectionInfo::create(fields);
}
