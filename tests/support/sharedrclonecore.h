#pragma once

#include "context/corecontext.h"
#include "rcloneconnection.h"
#include "temppreferences.h"

#include <memory>

// A core context of a test's own on the binary's shared rclone server, for the tests of
// requests: start() in init() gives fresh preferences, a context without the stored job
// groups or the session bus, and the shared server selected; end() in cleanup() fails the
// test when the server's password reached the log, then takes the context down.
struct SharedRcloneCore {
    std::unique_ptr<TempPreferences> prefs;
    std::unique_ptr<CoreContext> context;
    ConnectionInfoPtr connection;

    void start()
    {
        prefs = std::make_unique<TempPreferences>();
        context = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        connection = selectSharedRclone();
    }
    void end()
    {
        checkNoPasswordLogged();
        connection.reset();
        context.reset();
        prefs.reset();
    }
    QList<APICallLog> callLog() const { return context->callLog().state(); }
};
