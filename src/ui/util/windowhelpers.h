#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Starting secondary windows and handing a second start over to the running main window.
namespace windowhelpers {

// Main window: starts the next secondary window (numbers 1, 2, ... within one run) for the
// inter-window server's bound port and the per-run key. False when it could not be started.
bool createClientWindow();

// Starts this application's executable (or the program set with setStandaloneWindowProgram)
// as secondary window `number` of the server on `port`, the key in its environment; returns
// once it has started. A failure is logged and gives false.
bool _launchStandaloneWindow(int number, int port, const QString& key);

// A second start: connects to the running main window on Global::serverPort without a key
// (the new client becomes Global::commClient) and asks it to show itself with
// "activate_app". Completes when the message is sent, or at once when nothing listens.
QCoro::Task<> activateCurrentApp();

// The number the next secondary window gets.
int nextWindowNumber();

// The executable started as a secondary window; empty (the default) means this application's
// own executable.
void setStandaloneWindowProgram(const QString& program);

// Restores the window numbering and the program (tests only).
void resetForTests();

} // namespace windowhelpers
