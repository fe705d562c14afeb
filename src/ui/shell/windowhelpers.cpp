/*
 * Carries out what the windows do as a whole: take and save their place, come to the front, close,
 * start further processes, and settle a start that finds the configuration's lock held. Closing
 * takes one of three ways, by kind of window and presence of a tray: end the process, quit the
 * app, or lock and hide. Showing goes through the app's lock first. The start functions run before
 * the application's own event loop, so refuseStart and settleLockHeldElsewhere run a loop of their
 * own, which their coroutines end with exit().
 */
#include "shell/windowhelpers.h"

#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "l10n/applocalizations.h"
#include "rclone/fileitem.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/global.h"
#include "settings/applock.h"
#include "settings/preferences.h"
#include "connections/standalonewindow.h"
#include "platform/processidentity.h"
#include "platform/singleinstanceguard.h"
#include "telemetry/usagedatacollector.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "shell/traymenu.h"
#include "connections/windowprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace windowhelpers {

namespace {
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
const QString kStartMinimizedKey = QStringLiteral("kvora.startMinimized");

// The window is shown first, as a hidden one can be neither raised nor made active.
void showAndFocus(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// Gives the window the size of `frame` and, when `move`, its place, both kept inside
// `area` (the part of a screen that windows may use; invalid: no limit) so that the whole
// window and its title bar can be seen; the least size `minimum` shrinks to fit as well.
void placeWithin(QWidget* window, const QRect& frame, const QSize& minimum, const QRect& area, bool move)
{
    const bool limited = area.isValid();
    // The least size gives way to the screen: a minimum of 800 x 600 on an area 700 high and 640
    // wide becomes 640 x 600.
    const QSize least = limited ? minimum.boundedTo(area.size()) : minimum;
    QSize size = frame.size().expandedTo(least);
    if (limited)
        size = size.boundedTo(area.size());
    QPoint position = frame.topLeft();
    if (limited) {
        // right() is the last column inside the area, hence the + 1. With an area from 0 to 1919
        // and a width of 800, x is kept between 0 and 1120. The size was bounded above, so the
        // upper limit is never below the lower one, which std::clamp requires.
        position.setX(std::clamp(position.x(), area.left(), area.right() + 1 - size.width()));
        position.setY(std::clamp(position.y(), area.top(), area.bottom() + 1 - size.height()));
    }
    // Set before resize(), which would otherwise be held to a larger minimum set earlier.
    window->setMinimumSize(least);
    window->resize(size);
    if (move)
        window->move(position);
}

// A modal notice over `parent` with one button; completes when it is closed.
QCoro::Task<void> showNotice(QWidget* parent, QString title, QString text, QString buttonText)
{
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("noticeText"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // The dialog takes the button when it is made, so the button comes first. Its handler refers
    // to this variable and finds the dialog there once it is assigned.
    QPointer<CustomDialog> dialog;
    auto* button = new CustomFilledButton(buttonText, [&dialog] {
        if (dialog)
            dialog->accept();
    });
    button->setObjectName(QStringLiteral("noticeButton"));
    dialog = new CustomDialog(title, message, {button}, 25, parent);
    dialog->setObjectName(QStringLiteral("trayNoticeDialog"));
    // Its one button is the confirming one: Enter presses it.
    dialogkeys::setConfirmButton(dialog, button);
    // The wait is set up before the dialog opens, so that its end cannot be missed. Afterwards the
    // dialog may already be gone together with its parent, hence the test before deleteLater.
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    co_await std::move(finished);
    if (dialog)
        dialog->deleteLater();
}
} // namespace

// Whole numbers get ".0", others their shortest exact form: 120 gives "120.0" and 0.5 gives "0.5".
// Below 1e15 a whole double is exact and fits a qint64, so the cast loses nothing; larger values,
// infinities and NaN take the second way.
QString formatGeometryNumber(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Builds the settings key under which a window's place is stored. One screen with 1920 x 1040
// usable pixels at the origin gives "display-config-0.0-0.0-1920.0-1040.0". Another screen,
// another order of screens or a changed usable area gives another key, and so a place of its own.
QString displayConfigurationId()
{
    QString id = QStringLiteral("display-config");
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        if (!area.isValid())
            continue;
        for (int number : {area.x(), area.y(), area.width(), area.height()})
            id += QStringLiteral("-") + formatGeometryNumber(number);
    }
    return id;
}

// Reads what saveWindowPositionAndSizeToPrefs writes, in the order x, y, width, height:
// "100.0-50.0-1300.0-800.0" gives 100, 50, 1300 and 800. A text with other than four parts is
// refused as a whole.
std::optional<WindowPositionAndSize> _parseWindowInfo(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 4)
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i]))
            return std::nullopt;
    }
    return WindowPositionAndSize{numbers[0], numbers[1], numbers[2], numbers[3]};
}

void saveWindowPositionAndSizeToPrefs(QWidget* window)
{
    if (!window)
        return;
    const QPoint position = window->pos();
    // A window smaller than the default size is saved with the default size, each side on its own.
    const int width = std::max(window->width(), kDefaultWidth);
    const int height = std::max(window->height(), kDefaultHeight);
    const QString value = formatGeometryNumber(position.x()) + QStringLiteral("-") + formatGeometryNumber(position.y()) +
                          QStringLiteral("-") + formatGeometryNumber(width) + QStringLiteral("-") +
                          formatGeometryNumber(height);
    Preferences::store().setValue(displayConfigurationId(), value);
}

// Sets title, size and place, then shows the window or keeps it hidden. The result tells whether a
// saved place was used, not whether the window is visible. A saved text that cannot be read is
// logged and handled like none.
bool restoreWindowPositionAndSizeFromPrefs(QWidget* window, bool isMainWindow, int windowNumber)
{
    if (!window)
        return false;
    QSettings& store = Preferences::store();
    const QString key = displayConfigurationId();
    const QVariant stored = store.value(kStartMinimizedKey);
    const bool hidden = stored.isValid() && stored.toBool();
    std::optional<WindowPositionAndSize> saved;
    const QVariant savedValue = store.value(key);
    if (savedValue.isValid()) {
        saved = _parseWindowInfo(savedValue.toString());
        if (!saved)
            appLogWarning(QStringLiteral("Ignoring a saved window geometry that cannot be read: ") + savedValue.toString());
    }
    window->setWindowTitle(QStringLiteral("Nimbara"));
    const QScreen* primary = QGuiApplication::primaryScreen();
    // A secondary window takes the main window's place a few steps down and to the right,
    // so that it is seen to open rather than hiding the main window exactly.
    const QPoint cascade = isMainWindow ? QPoint() : QPoint(kCascadeStep, kCascadeStep) * std::max(windowNumber, 1);
    if (saved) {
        QRect frame(int(std::lround(saved->x)), int(std::lround(saved->y)), int(std::lround(saved->width)),
                    int(std::lround(saved->height)));
        // Shifted before the screen is chosen, so that the choice fits the final place. Window 3
        // moves by three steps each way, and a number below 1 counts as 1.
        frame.translate(cascade);
        // The screen under the middle of the window counts, then the one under its top left
        // corner. When both points lie off the screens, the primary one is used and placeWithin
        // moves the window into it.
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = QGuiApplication::screenAt(frame.topLeft());
        if (!screen)
            screen = primary;
        placeWithin(window, frame, QSize(kSavedMinimumWidth, kSavedMinimumHeight),
                    screen ? screen->availableGeometry() : QRect(), true);
    } else {
        // Without a saved place the window gets the default size, cut to the primary screen, and
        // is centred there. With no usable screen area it is only sized and not moved.
        QRect frame(QPoint(), QSize(kDefaultWidth, kDefaultHeight));
        const QRect area = primary ? primary->availableGeometry() : QRect();
        if (area.isValid())
            frame.setSize(frame.size().boundedTo(area.size()));
        if (area.isValid())
            frame.moveCenter(area.center() + cascade);
        placeWithin(window, frame, QSize(kDefaultWidth, kDefaultHeight), area, area.isValid());
    }
    // Decided after the geometry is set, so a window that starts hidden has its place when it is
    // first shown.
    if (hidden)
        window->hide();
    else
        showAndFocus(window);
    return saved.has_value();
}

// Tells the user once that the app goes on in the background, and only when the last window
// closes. Each path yields true: the notice informs and does not hold up the close.
QCoro::Task<bool> trayNotice(QWidget* context, CoreContext& core)
{
    if (Preferences::store().value(kTrayWarnedKey).toBool())
        co_return true;
    const bool last = co_await isLastWindow(core);
    if (!last)
        co_return true;
    const AppLocalizations& texts = AppLocalizations::of();
    auto notice = showNotice(context, texts.appRunningInBackgroundTitle(), texts.runInBackgroundNotice(), texts.ok());
    co_await std::move(notice);
    // Stored only after the notice was closed, so one that was cut short by the end of the process
    // is shown again.
    Preferences::store().setValue(kTrayWarnedKey, true);
    co_return true;
}

// The main window counts its connected clients; a secondary window has to ask it and wait for the
// reply. With no server or no client there is nobody to ask and the window counts as the last,
// while a failed reply counts as not the last.
QCoro::Task<bool> isLastWindow(CoreContext& core)
{
    if (core.windowProcess().isMainWindow()) {
        const CommServer* server = core.commServer();
        co_return !server || server->clientCount() == 0;
    }
    CommClient* client = core.commClient();
    if (!client)
        co_return true;
    const CommReply reply = co_await client->sendMessageAndReceiveResponse();
    co_return reply.ok() && reply.message() == QStringLiteral("1");
}

QCoro::Task<void> closeWindow(AppContext& context)
{
    WindowProcess& process = context.core().windowProcess();
    const bool isMain = process.isMainWindow();
    // Runs detached, so that closing does not wait for the event to be logged.
    runDetached(context.core().usage().logEvent(QStringLiteral("on_close_window"),
                               UsageParameters{{QStringLiteral("isMainWindow"), isMain},
                                               {QStringLiteral("forceDestroy"), false}}),
                QStringLiteral("Logging the window's close"));
    if (!isMain) {
        // The message goes out before endProcess, while the connection still exists.
        if (CommClient* client = context.core().commClient())
            client->sendMessage(QStringLiteral("child_closing:") + QString::number(process.windowId));
        if (QWidget* window = context.windows().mainWindow())
            window->deleteLater();
        context.windows().endProcess(0);
        co_return;
    }
    if (!context.windows().systemTrayAvailable()) {
        // A hidden window could not be reached again: closing quits as the tray's Exit does.
        auto quit = context.shellServices().quitApp();
        co_await std::move(quit);
        co_return;
    }
    // Held in a QPointer because the window may be destroyed while the tray is set up.
    QPointer<QWidget> window = context.windows().mainWindow();
    // The tray is set up before the window hides, since its menu is the way back to the window.
    auto setup = context.tray().setupTray(window);
    co_await std::move(setup);
    // Locked before it hides: nothing of it shows when it is shown again, and nothing reaches
    // the hidden app without the password.
    context.core().appLock().lock();
    if (window)
        window->hide();
}

// A refused unlock leaves the window as it is. The window is looked up only after the prompt, when
// it may already be gone.
QCoro::Task<void> showMainWindow(AppLock& lock, const ShellWindows& windows)
{
    auto unlocking = lock.unlock();
    if (!co_await std::move(unlocking))
        co_return;
    if (QWidget* window = windows.mainWindow())
        showAndFocus(window);
}

QCoro::Task<void> showAllWindows(AppLock& lock, CommServer* server, const ShellWindows& windows)
{
    // The channel may have gone by the time the prompt is answered.
    QPointer<CommServer> channel(server);
    auto unlocking = lock.unlock();
    if (!co_await std::move(unlocking))
        co_return;
    // The other windows are told only after the unlock succeeded, so a refused prompt brings none
    // of them forward.
    if (channel)
        channel->broadcastMessage(QStringLiteral("show_window"));
    if (QWidget* window = windows.mainWindow())
        showAndFocus(window);
}

QCoro::Task<void> closeAppAndKillRclone(ShellWindows& windows, bool killRclone,
                                        std::function<QCoro::Task<void>()> killEmbeddedRclone)
{
    // The function is taken by value, so it and what it captured live in this coroutine until the
    // kill it started has completed.
    if (killRclone && killEmbeddedRclone) {
        auto kill = killEmbeddedRclone();
        co_await std::move(kill);
        // The kill completes inside the rclone process's own finished signal: the window and
        // the process go only once that signal has returned.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // Deleted directly rather than with deleteLater, so that the window is gone before endProcess
    // runs.
    if (QWidget* window = windows.mainWindow())
        delete window;
    windows.endProcess(0);
}

// False means that nothing was opened, and the reason is in the log; callers need not log it
// again.
bool openInFileManager(const QString& localPath)
{
    const QFileInfo info(localPath);
    if (localPath.isEmpty() || !info.exists()) {
        appLogError(QStringLiteral("Failed to open in the file manager: no such folder: ") + localPath);
        return false;
    }
    // A file is never launched: its folder opens instead.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        appLogError(QStringLiteral("Failed to open in the file manager: ") + folder);
        return false;
    }
    return true;
}

// Only items on this machine can be opened: those with no remote, an empty one or "/". A path
// without a leading slash is taken from the root, so "home/a" becomes "/home/a".
bool openInFileManager(const FileItem& fileItem)
{
    const QString remote = fileItem.remote().value_or(QString());
    if (!remote.isEmpty() && remote != QStringLiteral("/")) {
        appLogError(QStringLiteral("Failed to open in the file manager: not on this machine: ") + remote);
        return false;
    }
    QString path = fileItem.path();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return openInFileManager(path);
}

bool _launchStandaloneWindow(const QString& program, int number, int port, const QString& key)
{
    QProcess process;
    const QString executable = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    standalonewindow::prepareProcess(process, executable, number, port, key);
    // The new process is detached and goes on when this one ends. True means only that it was
    // started, not that its window has appeared.
    if (!process.startDetached()) {
        appLogError(QStringLiteral("Error launching window (") + standalonewindow::kArgument + QStringLiteral("): ") +
                    process.errorString());
        return false;
    }
    return true;
}

namespace {

// How long a second start waits for the holder of the lock to record where its window
// listens, while the holder runs (it may have started a moment ago), and how often it looks.
constexpr auto kHolderStartWait = std::chrono::seconds(20);
constexpr auto kHolderStartPoll = std::chrono::milliseconds(200);

// Flushed at once, so that the text is out before a dialog waits or the process ends.
void printToStandardError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Ends the loop that refuseStart runs; the 1 becomes the value exec() returns there.
QCoro::Task<void> refuseAndExit(QString reason)
{
    auto telling = tellWhyTheStartEnds(reason);
    co_await std::move(telling);
    QCoreApplication::exit(1);
}

// `claim` and `guard` point to variables outside this coroutine. They stay valid because
// settleLockHeldElsewhere does not return until the exit() below ends its loop, so the claim has
// to be written first.
QCoro::Task<void> askAndExit(SingleInstanceGuard* guard, SingleInstanceGuard::Claim* claim)
{
    auto asking = askToTakeOverLock(guard);
    *claim = co_await std::move(asking);
    QCoreApplication::exit(0);
}

} // namespace

// Under these two Qt platforms windows are not drawn on a screen, so a dialog would wait for an
// answer nobody can give.
bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The reason is printed before the dialog opens, so it can be read in a terminal as well; without
// a display that is all that happens.
QCoro::Task<void> tellWhyTheStartEnds(QString reason)
{
    printToStandardError(reason);
    if (!hasDisplay())
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    auto closed = showChoiceDialog(texts.startRefusedTitle(), reason,
                                   {ButtonAction{texts.ok(), [] { closeTopDialog(true); }, true}});
    co_await std::move(closed);
}

// Returns 1 on the way without a display, and with one the code refuseAndExit passes to exit(). It
// blocks until the dialog is closed.
int refuseStart(const QString& reason)
{
    if (!hasDisplay()) {
        printToStandardError(reason);
        return 1;
    }
    // Started from a timer so that it runs inside the loop: an exit() called before exec() would
    // have no effect.
    QTimer::singleShot(0, qApp, [reason] {
        runDetached(refuseAndExit(reason), QStringLiteral("Telling why the start stopped"));
    });
    return QCoreApplication::exec();
}

QCoro::Task<SingleInstanceGuard::Claim> askToTakeOverLock(SingleInstanceGuard* guard)
{
    const std::optional<SingleInstanceGuard::Holder> seen = guard->holder();
    // The lock's holder may have gone since the claim failed; then there is nothing to ask and the
    // lock is claimed in the ordinary way.
    if (!seen)
        co_return guard->claim();
    const AppLocalizations& texts = AppLocalizations::of();
    auto asking = showChoiceDialog(texts.instanceLockHeldElsewhereTitle(),
                                   guard->failure() + QStringLiteral("\n\n") + texts.instanceLockTakeOverQuestion(seen->host),
                                   {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                    ButtonAction{texts.takeOverLock(), [] { closeTopDialog(true); }, true}});
    if (!co_await std::move(asking))
        co_return SingleInstanceGuard::Claim::heldElsewhere;
    // Passes on the holder the question named, not one read again after the answer.
    co_return guard->takeOver(*seen);
}

// Turns the question into a plain call: it runs a loop until askAndExit has stored the answer.
// Without a display nobody can be asked, so a hint with the lock's path is printed and the lock
// stays with its holder.
SingleInstanceGuard::Claim settleLockHeldElsewhere(SingleInstanceGuard& guard)
{
    printToStandardError(guard.failure());
    if (!hasDisplay()) {
        printToStandardError(AppLocalizations::of().instanceLockRemoveHint(QDir::toNativeSeparators(guard.path())));
        return SingleInstanceGuard::Claim::heldElsewhere;
    }
    // Starts as a refusal, so that the lock is not taken for ours when the loop ends before an
    // answer is stored.
    SingleInstanceGuard::Claim claim = SingleInstanceGuard::Claim::heldElsewhere;
    QTimer::singleShot(0, qApp, [&guard, &claim] {
        runDetached(askAndExit(&guard, &claim), QStringLiteral("Asking whether to take the lock over"));
    });
    QCoreApplication::exec();
    return claim;
}

// Asks the running main window to come forward. An empty result means that the request was sent;
// otherwise it is the text that explains the failure.
QCoro::Task<QString> activateCurrentApp()
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The port the user's own main window recorded, then the default one; either only where
    // the process holding the configuration's lock listens.
    const SingleInstanceGuard guard;
    const std::optional<qint64> mainWindow = guard.holderProcess();
    const QString mark = mainWindow ? processidentity::startMark(*mainWindow) : QString();
    // With no holder or no mark for it there is no process to connect to, so the function ends
    // before trying a port.
    if (mark.isEmpty()) {
        appLogError(QStringLiteral("Failed to reach the running main window: the lock names no running process"));
        co_return texts.instanceHolderEnded();
    }
    const QDeadlineTimer deadline(kHolderStartWait);
    QStringList tried;
    for (;;) {
        // Read anew in each round, since the holder may record its port while this start waits.
        const std::optional<int> recorded = guard.recordedServerPort();
        QList<int> ports;
        if (recorded)
            ports.append(*recorded);
        // The default port is added only when it differs from the recorded one, so no port is
        // tried twice in a round.
        if (!ports.contains(WindowProcess::kDefaultServerPort))
            ports.append(WindowProcess::kDefaultServerPort);
        for (const int port : std::as_const(ports)) {
            // No retries: a second start ends once it has asked.
            CommClient client(0, QHostAddress(QHostAddress::LocalHost), port, *mainWindow, 0, 0);
            const bool connected = co_await client.connect();
            if (connected) {
                client.sendMessage(QStringLiteral("activate_app"));
                co_return QString();
            }
            // The rounds repeat the same ports, so each is noted once for the message at the end.
            if (!tried.contains(QString::number(port)))
                tried.append(QString::number(port));
        }
        // A holder that has not recorded its port yet is still starting: it is waited for
        // while it runs. One that recorded it listens there or nowhere.
        if (recorded || deadline.hasExpired())
            break;
        // Checked in each round, so that a holder that ends while starting is reported at once and
        // not after the full 20 seconds.
        if (!processidentity::runs(*mainWindow, mark)) {
            appLogError(QStringLiteral("Failed to reach the running main window: it ended"));
            co_return texts.instanceHolderEnded();
        }
        // With 200 ms between rounds there are at most about 100 of them before the deadline,
        // fewer when connecting takes time.
        co_await QCoro::sleepFor(kHolderStartPoll);
    }
    appLogError(QStringLiteral("Failed to reach the running main window (process ") + QString::number(*mainWindow)
                + QStringLiteral(") on the ports ") + tried.join(QStringLiteral(", ")));
    co_return texts.instanceWindowNotReached(*mainWindow, tried.join(QStringLiteral(", ")));
}

} // namespace windowhelpers
