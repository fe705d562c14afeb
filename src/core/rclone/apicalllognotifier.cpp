/*
 * Builds a fresh list for each entry, newest first, and hands it to setState. An outcome whose
 * view is not shown is dropped whole: it leaves no entry and raises no signal.
 */
#include "rclone/apicalllognotifier.h"

void APICallLogNotifier::addLog(const APICallLog& entry)
{
    QList<APICallLog> list;
    list.reserve(state().size() + 1);
    list.append(entry);
    list.append(state());
    setState(std::move(list));
}

void APICallLogNotifier::addAPICallLog(const ViewHandle& ref, const QString& eventType, const QString& name,
                                       OperationStatus status, const QString& message, bool showErrorDialog)
{
    if (!ref.isShown())
        return;
    const APICallLog entry{QDateTime::currentDateTime(), eventType, name, status, message};
    addLog(entry);
    if (showErrorDialog && status != OperationStatus::success)
        Q_EMIT networkErrorRaised(entry);
}
