#pragma once

#include "platform/socketholders.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ReplyBudget;

// What the embedded rclone manager reads from its surroundings. The composition root fills
// in the view hooks; tests choose the ports and folders. Empty members keep their defaults.
struct EmbeddedRcloneOptions {
    // The first port tried for a new server; the following ones are tried in turn.
    int startingPort = 5582;
    // The folder searched for an "rclone" beside the application (default: the folder of the
    // running executable).
    QString applicationDir;
    // The sockets listening on a loopback port, from one question to the kernel, asked off the
    // window's thread. Default: socketholders::listeners.
    std::function<socketholders::Listeners(int port)> listeners;
    // How long a started process may take to listen on its port.
    std::chrono::milliseconds startTimeout{10000};
    // How long ending the server waits for the jobs it was running to end once told to stop.
    std::chrono::milliseconds jobStopWait{10000};
    // Whether the main page has published its view context; until then the start messages
    // are fixed English texts. Default: false.
    std::function<bool()> hasViewContext;
    // A text for the user: the localized one once the view context is published, the fixed
    // English one before.
    QString shownText(const QString& fixedEnglish, const QString& localized) const
    {
        return hasViewContext && hasViewContext() ? localized : fixedEnglish;
    }
    // The busy indicator (shown during the restart action, and while ending the server waits
    // for its jobs or its end), with the text of what is awaited (none: a bare indicator;
    // called again while shown, it changes the text), and the restart action's closing
    // message dialog. Default: nothing shown.
    std::function<void(QString text)> showLoadingDialog;
    std::function<void()> hideLoadingDialog;
    std::function<void(QString title, QString text)> showMessageDialog;
    // Records a usage event. Default: nothing.
    std::function<void(QString event)> logUsageEvent;
    // The process's reply budget, which the manager's own requests to a server (whether it
    // is ours, core/quit) take their bytes from. None: only their size limits bound them.
    std::shared_ptr<ReplyBudget> replyBudget;
};
