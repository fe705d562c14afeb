#pragma once

#include "model/apicalllog.h"
#include "statenotifier.h"

#include <QList>
#include <QObject>
#include <QPointer>

// The call log: entries newest first, for the life of the window process.
class APICallLogNotifier : public StateNotifier<QList<APICallLog>> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    void addLog(const APICallLog& entry);
    void clearLogs() { setState({}); }
};

// The process-wide call log, created empty at first use.
APICallLogNotifier& apiCallLogProvider();

// Records a request's outcome when `ref` (the requesting view) is given. With
// showErrorDialog, a failed or exception entry also opens the network error dialog.
void addAPICallLog(const QPointer<QObject>& ref, const QString& eventType, const QString& name,
                   OperationStatus status, const QString& message, bool showErrorDialog = false);
