/*
 * Holds the process-wide call log and records request outcomes in it. addAPICallLog() builds the
 * entry, stores it through addLog(), and only then opens the error dialog if one is asked for.
 */
#include "apicalllognotifier.h"

#include "util/errordialogs.h"

void APICallLogNotifier::addLog(const APICallLog& entry)
{
    // A new list is built and set whole: adding C to [B, A] gives [C, B, A].
    QList<APICallLog> list;
    list.reserve(state().size() + 1);
    list.append(entry);
    list.append(state());
    setState(std::move(list));
}

APICallLogNotifier& apiCallLogProvider()
{
    static APICallLogNotifier* provider = new APICallLogNotifier();
    return *provider;
}

void addAPICallLog(const QPointer<QObject>& ref, const QString& eventType, const QString& name,
                   OperationStatus status, const QString& message, bool showErrorDialog)
{
    // The pointer also turns null when the view is destroyed, so a request that outlives its view
    // adds no entry and opens no dialog.
    if (!ref)
        return;
    const APICallLog entry{QDateTime::currentDateTime(), eventType, name, status, message};
    apiCallLogProvider().addLog(entry);
    if (showErrorDialog && status != OperationStatus::success) {
        if (ErrorDialogs* dialogs = errorDialogs())
            dialogs->showNetworkErrorDialog(entry);
    }
}
