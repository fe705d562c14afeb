#pragma once

#include <QString>

struct APICallLog;

// The error dialogs that requests may open. Core never opens a window: the ui registers its
// implementation once at start-up (registerErrorDialogs); until then nothing is shown.
class ErrorDialogs {
public:
    virtual ~ErrorDialogs() = default;
    // The network error dialog for a failed request; the implementation words the text
    // (apiCallError) and decides whether it may show (setting, one at a time).
    virtual void showNetworkErrorDialog(const APICallLog& entry) = 0;
    virtual void showTooManyOpenFilesDialog() = 0;
    // The network error dialog with a text of its own (the job monitor's first error of a
    // job: "Job <id> encountered error(s). ..." or "Job <id> was canceled by user" under the
    // title "Job Canceled"), under the same rules as above. The ui must override it; the
    // default shows nothing.
    virtual void showNetworkErrorMessage(const QString& message, const QString& title)
    {
        Q_UNUSED(message);
        Q_UNUSED(title);
    }
};

// The registered implementation, or nullptr. Not owned.
ErrorDialogs* errorDialogs();
void registerErrorDialogs(ErrorDialogs* dialogs);
