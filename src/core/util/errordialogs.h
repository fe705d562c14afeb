#pragma once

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
};

// The registered implementation, or nullptr. Not owned.
ErrorDialogs* errorDialogs();
void registerErrorDialogs(ErrorDialogs* dialogs);
