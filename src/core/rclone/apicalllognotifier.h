#pragma once

#include "rclone/apicalllog.h"
#include "rclone/viewhandle.h"
#include "util/statenotifier.h"

#include <QList>
#include <QObject>
#include <QString>

// The call log: entries newest first, for the life of the window process. It also tells
// the ui what a failed request needs shown (a network error, too many open files); the ui
// decides whether and how to show it.
class APICallLogNotifier : public StateNotifier<QList<APICallLog>> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    void addLog(const APICallLog& entry);
    void clearLogs() { setState({}); }

    // Records a request's outcome while `ref` (the requesting view) is shown. With
    // showErrorDialog, a failed or exception entry is also told with networkErrorRaised.
    void addAPICallLog(const ViewHandle& ref, const QString& eventType, const QString& name, OperationStatus status,
                       const QString& message, bool showErrorDialog = false);

Q_SIGNALS:
    // A request failed and its entry asks for the network error dialog.
    void networkErrorRaised(const APICallLog& entry);
    // A request failed with "Too many open files".
    void tooManyOpenFilesRaised();
};
