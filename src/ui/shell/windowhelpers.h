#pragma once

#include "platform/singleinstanceguard.h"
#include "shell/windowpositionandsize.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class AppLock;
class CommServer;
class CoreContext;
class QWidget;
class ShellWindows;
struct FileItem;

// Placing, showing, hiding and closing the windows of this process, starting secondary
// windows, handing a second start over to the running main window, and ending the process.
namespace windowhelpers {

// The size a window gets when nothing is saved, and the least size saved.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
// The least size of a window placed from a saved geometry.
constexpr int kSavedMinimumWidth = 800;
constexpr int kSavedMinimumHeight = 600;

// "display-config" followed by "-x-y-width-height" of each display's work area, in the order
// the platform lists the displays.
QString displayConfigurationId();
// A number as the saved geometry writes it: at least one digit after the point ("1024.0").
QString formatGeometryNumber(double value);
// A saved geometry "x-y-width-height": exactly four parts, each a finite decimal number.
// Anything else (a negative coordinate among them: it adds a part) gives none.
std::optional<WindowPositionAndSize> _parseWindowInfo(const QString& text);

// Writes the main window's geometry (at least 1024 x 768) under the current display key.
void saveWindowPositionAndSizeToPrefs(QWidget* window);
// How far each secondary window opens down and to the right of the main window's place.
constexpr int kCascadeStep = 32;

// Places the window from the geometry saved for the current display key (true) or with the
// default placement (false, centred on the primary screen); then hides it when
// "kvora.startMinimized" is on, otherwise shows and focuses it. Secondary window
// `windowNumber` opens `windowNumber` cascade steps down and right of that place. The window
// is kept inside the available area of its screen (the one under the saved geometry's centre,
// else the primary one): a larger size shrinks to that area, least size included, and a
// place partly or wholly outside it moves in.
bool restoreWindowPositionAndSizeFromPrefs(QWidget* window, bool isMainWindow, int windowNumber = 0);

// The close button of the last window: tells the user once per installation that the
// application keeps running in the tray. Always true.
QCoro::Task<bool> trayNotice(QWidget* context, CoreContext& core);
// Main window: no secondary window is connected. Secondary window: the main window counts
// exactly one visible window (this one).
QCoro::Task<bool> isLastWindow(CoreContext& core);
// The close button: a secondary window announces it and ends; the main window hides to the
// tray (locking the app while the app lock is on), or quits the way the tray's Exit does when
// the desktop has no tray.
QCoro::Task<void> closeWindow(AppContext& context);
// Shows the main window once the app is unlocked (at once while it is not locked); refused,
// nothing shows.
QCoro::Task<void> showMainWindow(AppLock& lock, const ShellWindows& windows);
// Once the app is unlocked (at once while it is not locked), tells every secondary window to
// show itself (through `server`, when there is one) and shows the main window; refused,
// nothing shows and no window is told anything. The tray's Show Window and a second start.
QCoro::Task<void> showAllWindows(AppLock& lock, CommServer* server, const ShellWindows& windows);
// The end of quitting: stops the embedded rclone with `killEmbeddedRclone` when asked,
// destroys the window and ends the process with code 0.
QCoro::Task<void> closeAppAndKillRclone(ShellWindows& windows, bool killRclone,
                                        std::function<QCoro::Task<void>()> killEmbeddedRclone);

// Opens a folder of this machine with the desktop's default handler; for a file, the folder
// that holds it. Nothing is ever launched. False when the path names nothing.
bool openInFileManager(const QString& localPath);
// A listing entry of the local disk ("/" remote or none): its folder, as above.
bool openInFileManager(const FileItem& fileItem);

// Starts `program` (empty: this application's executable) as secondary window `number` of
// the server on `port`, the key in its environment; returns once it has started. A failure
// is logged and gives false.
bool _launchStandaloneWindow(const QString& program, int number, int port, const QString& key);

// Whether this process has a display to show a box on (its platform is not the offscreen or
// the minimal one).
bool hasDisplay();
// Why a start ends: `reason` goes to stderr, and into a box where there is a display;
// completes once the box is closed.
QCoro::Task<void> tellWhyTheStartEnds(QString reason);
// A start that cannot go on, before the event loop runs: tellWhyTheStartEnds, the event loop
// running until the box is closed. Gives the exit code, 1.
int refuseStart(const QString& reason);

// A lock whose holder runs on another machine (SingleInstanceGuard::Claim::heldElsewhere),
// which cannot be checked from here: a box names it (the guard's failure()) and asks whether
// to take it over; yes takes it over (SingleInstanceGuard::takeOver). Gives the claim after
// the answer: heldElsewhere when the user declines.
QCoro::Task<SingleInstanceGuard::Claim> askToTakeOverLock(SingleInstanceGuard* guard);
// The start's answer to such a lock, before the event loop runs: the holder goes to stderr;
// where there is a display the user is asked (askToTakeOverLock, the event loop running
// until the answer), otherwise stderr also says how the lock can be taken over. Gives the
// claim after: heldElsewhere when the start cannot go on.
SingleInstanceGuard::Claim settleLockHeldElsewhere(SingleInstanceGuard& guard);

// A second start: connects to the running main window (the holder of the configuration's
// lock) at the port it recorded (else the default port) without a key and asks it to show
// itself with "activate_app". A holder that runs and has not recorded its port yet is still
// starting: it is asked again until it has, for a bounded while. Completes with the empty text
// once the message is sent, otherwise with why no window was reached (for the user): nothing,
// or another program than that window, listens, or the holder has ended.
QCoro::Task<QString> activateCurrentApp();

} // namespace windowhelpers
