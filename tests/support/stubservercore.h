#pragma once

#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "connections/connectioninfo.h"
#include "stubhttpserver.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

// What the call log told the ui: network errors and "Too many open files".
struct ToldErrors {
    explicit ToldErrors(APICallLogNotifier& log)
        : networkErrors(&log, &APICallLogNotifier::networkErrorRaised),
          tooManyOpenFiles(&log, &APICallLogNotifier::tooManyOpenFilesRaised)
    {
    }
    QSignalSpy networkErrors;
    QSignalSpy tooManyOpenFiles;
};

// A core context of a test's own whose selected connection is a stub server that answers as
// the test tells it, with an account (kUser, kPassword) and a short limit on the response
// headers. start() in init() (false when the stub cannot listen), end() in cleanup().
struct StubServerCore {
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "s3cr3t-Pass";

    std::unique_ptr<StubHttpServer> stub;
    ConnectionInfoPtr connection;
    std::unique_ptr<TempPreferences> prefs;
    std::unique_ptr<CoreContext> context;
    std::unique_ptr<ToldErrors> told;

    // The stub's address as a connection holds it (no trailing "/").
    QString address() const { return stub->url().chopped(1); }

    bool start(std::chrono::milliseconds headerLimit = std::chrono::milliseconds(400))
    {
        stub = std::make_unique<StubHttpServer>();
        if (!stub->listen())
            return false;
        ConnectionInfo::Fields fields;
        fields.remoteAddress = address();
        fields.userName = QString::fromLatin1(kUser);
        fields.password = QString::fromLatin1(kPassword);
        connection = ConnectionInfo::create(fields);
        prefs = std::make_unique<TempPreferences>();
        context = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        API::setConnectionSource([this] { return connection; });
        API::setResponseHeaderLimit(headerLimit);
        told = std::make_unique<ToldErrors>(context->callLog());
        Global::logger()->clear();
        return true;
    }
    void end()
    {
        told.reset();
        context.reset();
        prefs.reset();
        connection.reset();
        stub.reset();
    }
};
