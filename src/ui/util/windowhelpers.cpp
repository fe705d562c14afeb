/*
 * Manages the life of the application's windows: starting secondary ones as separate processes,
 * saving and restoring the main window's geometry, hiding to the tray, showing again and ending
 * the process. Global::windowId decides the role: 0 is the main window, which talks to the others
 * through the comm server, while another number is a secondary window that uses the comm client.
 * setMainWindow must run before the geometry, show and close functions can act on a window.
 * Several functions are coroutines, so the window may be gone when they resume.
 */
#include "windowhelpers.h"

#include "controller/commclient.h"
#include "controller/commserver.h"
#include "controller/provider/settingscontroller.h"
#include "l10n/applocalizations.h"
#include "model/fileitem.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/shellservices.h"
#include "util/standalonewindow.h"
#include "util/usagedatacollector.h"
#include "view/components/customdialog.h"
#include "view/components/customfilledbutton.h"
#include "view/tray/traymenu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace windowhelpers {

namespace {
// Process-wide state shared by the functions below; resetForTests puts all four back.
int s_nextWindowNumber = 1;
QString s_program;
// Does not own the window; it turns null by itself when the window is deleted.
QPointer<QWidget> s_mainWindow;
std::function<void(int)> s_exitHandler;

const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
const QString kStartMinimizedKey = QStringLiteral("kvora.startMinimized");

void showAndFocus(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// A modal notice over `parent` with one button; completes when it is closed.
QCoro::Task<void> showNotice(QWidget* parent, QString title, QString text, QString buttonText)
{
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("noticeText"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QPointer<CustomDialog> dialog;
    // The button has to exist before the dialog that takes it, so the lambda captures the still
    // empty pointer by reference. The pointer lives in the coroutine's frame, which stays alive
    // while the dialog is awaited.
    auto* button = new CustomFilledButton(buttonText, [&dialog] {
        if (dialog)
            dialog->accept();
    });
    button->setObjectName(QStringLiteral("noticeButton"));
    dialog = new CustomDialog(title, message, {button}, 25, parent);
    dialog->setObjectName(QStringLiteral("trayNoticeDialog"));
    dialog->open();
    // finished is emitted for accept and reject alike, so closing the notice without the button
    // also resumes here.
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Deleted here, not on close: the awaiter above resumes through the dialog.
    if (dialog)
        dialog->deleteLater();
}
} // namespace

void setMainWindow(QWidget* window)
{
    s_mainWindow = window;
}

QWidget* mainWindow()
{
    return s_mainWindow.data();
}

// Writes whole numbers with a trailing ".0", so 1280 gives "1280.0" and 1.5 gives "1.5". The same
// text goes into preference keys and values, so changing the format would orphan geometry already
// stored. The 1e15 limit keeps the cast to qint64 in range.
QString formatGeometryNumber(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Builds the preference key from each screen's usable area, so every monitor arrangement remembers
// its own geometry. One screen at 0,0 with 1920 by 1040 usable gives
// "display-config-0.0-0.0-1920.0-1040.0". Screen order and panel size are part of the key too.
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

// Reads x, y, width and height in that order: "100.0-50.0-1280.0-800.0" gives position 100,50 and
// size 1280 by 800. Anything but exactly four finite numbers gives nullopt.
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

void saveWindowPositionAndSizeToPrefs()
{
    QWidget* window = mainWindow();
    if (!window)
        return;
    // pos() includes the window frame and width() and height() do not, which matches the move()
    // and resize() used on restoring.
    const QPoint position = window->pos();
    // A window smaller than the default is stored at the default size.
    const int width = std::max(window->width(), kDefaultWidth);
    const int height = std::max(window->height(), kDefaultHeight);
    const QString value = formatGeometryNumber(position.x()) + QStringLiteral("-") + formatGeometryNumber(position.y()) +
                          QStringLiteral("-") + formatGeometryNumber(width) + QStringLiteral("-") +
                          formatGeometryNumber(height);
    Preferences::store().setValue(displayConfigurationId(), value);
}

// Applies the geometry stored for the present screens, or the default size, then shows or hides
// the window. Returns whether a stored geometry was used, whether or not the window is shown.
bool restoreWindowPositionAndSizeFromPrefs()
{
    QWidget* window = mainWindow();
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
    if (saved) {
        // The minimum is set before resizing, because resize() cannot go below the minimum in
        // force.
        window->setMinimumSize(kSavedMinimumWidth, kSavedMinimumHeight);
        window->resize(int(std::lround(saved->width)), int(std::lround(saved->height)));
        window->move(int(std::lround(saved->x)), int(std::lround(saved->y)));
    } else {
        window->setMinimumSize(kDefaultWidth, kDefaultHeight);
        window->resize(kDefaultWidth, kDefaultHeight);
        // Only the main window is centred; a secondary window without stored geometry gets no
        // position here.
        if (Global::windowId == 0) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame(QPoint(), QSize(kDefaultWidth, kDefaultHeight));
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
        }
    }
    if (hidden)
        window->hide();
    else
        showAndFocus(window);
    return saved.has_value();
}

// Shows the background notice at most once per preference store, and only for the last window.
// Each path returns true, so the result does not tell whether the notice appeared.
QCoro::Task<bool> trayNotice(QWidget* context)
{
    if (Preferences::store().value(kTrayWarnedKey).toBool())
        co_return true;
    const bool last = co_await isLastWindow();
    // The key stays unset here, so the notice can still appear when a later window is the last
    // one.
    if (!last)
        co_return true;
    const AppLocalizations& texts = AppLocalizations::of();
    auto notice = showNotice(context, texts.appRunningInBackgroundTitle(), texts.runInBackgroundNotice(), texts.ok());
    co_await std::move(notice);
    // Written after the notice has closed, not when it opens.
    Preferences::store().setValue(kTrayWarnedKey, true);
    co_return true;
}

// The main window counts connected clients itself; a secondary window asks the server and expects
// "1". A failed reply counts as not last.
QCoro::Task<bool> isLastWindow()
{
    if (Global::windowId == 0)
        co_return Global::commServer()->clientCount() == 0;
    const CommReply reply = co_await Global::commClient()->sendMessageAndReceiveResponse();
    co_return reply.ok() && reply.message() == QStringLiteral("1");
}

// A secondary window reports its closing and ends its process, while the main window only hides
// and the process goes on.
QCoro::Task<void> closeWindow()
{
    const bool isMain = Global::windowId == 0;
    usageDataCollector().logEvent(QStringLiteral("on_close_window"),
                                  UsageParameters{{QStringLiteral("isMainWindow"), isMain},
                                                  {QStringLiteral("forceDestroy"), false}});
    if (!isMain) {
        // Sent before the process ends; window 2 sends "child_closing:2".
        Global::commClient()->sendMessage(QStringLiteral("child_closing:") + QString::number(Global::windowId));
        if (QWidget* window = mainWindow())
            window->deleteLater();
        endProcess(0);
        co_return;
    }
    // Held weakly, because the window may be deleted while the tray is being set up.
    QPointer<QWidget> window = mainWindow();
    auto setup = TrayMenu::instance().setupTray(window);
    co_await std::move(setup);
    if (window)
        window->hide();
    // Makes the next showMainWindow ask for unlocking first, provided a prompt is set.
    if (Global::appLockEnabled)
        Global::appLocked = true;
}

QCoro::Task<void> showMainWindow()
{
    if (Global::appLocked && Global::unlockPrompt) {
        const bool unlocked = co_await Global::unlockPrompt();
        if (!unlocked)
            co_return;
    }
    // Looked up after the prompt, since the window may have changed or gone while it was open.
    if (QWidget* window = mainWindow())
        showAndFocus(window);
}

void showAllWindow()
{
    // Secondary windows run in other processes, so they are reached by message; the main window is
    // shown directly.
    Global::commServer()->broadcastMessage(QStringLiteral("show_window"));
    if (QWidget* window = mainWindow())
        showAndFocus(window);
}

// With `killRclone` false nothing suspends, so the window is already destroyed when the call
// returns; callers must not touch it or its children afterwards.
QCoro::Task<void> closeAppAndKillRclone(bool killRclone)
{
    if (killRclone) {
        auto kill = ShellServices::instance().killEmbeddedRclone();
        co_await std::move(kill);
        // The kill completes inside the rclone process's own finished signal: the window and
        // the process go only once that signal has returned.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // Deleted at once rather than with deleteLater, because the process ends next and the event
    // loop may not run again.
    if (QWidget* window = mainWindow())
        delete window;
    endProcess(0);
}

// Opens the folder itself for a folder and the containing one for a file: "/home/a/b.txt" opens
// "/home/a". An empty or missing path is logged and gives false.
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

// Accepts only local items, whose remote is unset, empty or "/".
bool openInFileManager(const FileItem& fileItem)
{
    const QString remote = fileItem.remote.value_or(QString());
    if (!remote.isEmpty() && remote != QStringLiteral("/")) {
        appLogError(QStringLiteral("Failed to open in the file manager: not on this machine: ") + remote);
        return false;
    }
    QString path = fileItem.path;
    // A path without a leading slash is taken from the root, so "home/a" becomes "/home/a" and not
    // a path under the working directory.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return openInFileManager(path);
}

// Ends through the handler when one is set, which lets a test observe the code without quitting.
// With a handler that returns, the caller's code goes on.
void endProcess(int code)
{
    if (s_exitHandler)
        s_exitHandler(code);
    else
        exitApp(code);
}

void setExitHandler(std::function<void(int)> handler)
{
    s_exitHandler = std::move(handler);
}

bool createClientWindow()
{
    // The number is used up even when the start fails: if window 2 cannot start, the next attempt
    // is window 3.
    const int number = s_nextWindowNumber++;
    return _launchStandaloneWindow(number, Global::commServer()->port(), Global::commClientAuthKey);
}

bool _launchStandaloneWindow(int number, int port, const QString& key)
{
    QProcess process;
    const QString program = s_program.isEmpty() ? QCoreApplication::applicationFilePath() : s_program;
    standalonewindow::prepareProcess(process, program, number, port, key);
    // A detached process outlives the local QProcess object, so the new window does not depend on
    // this scope.
    if (!process.startDetached()) {
        appLogError(QStringLiteral("Error launching window (") + standalonewindow::kArgument + QStringLiteral("): ") +
                    process.errorString());
        return false;
    }
    return true;
}

QCoro::Task<> activateCurrentApp()
{
    // Held weakly and checked again after connecting, since the client may be deleted during the
    // wait.
    QPointer<CommClient> client = new CommClient(QHostAddress(QHostAddress::LocalHost), Global::serverPort, 0,
                                                 CommClient::kDefaultMaxRetries);
    Global::setCommClient(client);
    const bool connected = co_await client->connect();
    if (connected && client)
        client->sendMessage(QStringLiteral("activate_app"));
}

int nextWindowNumber()
{
    return s_nextWindowNumber;
}

void setStandaloneWindowProgram(const QString& program)
{
    s_program = program;
}

void resetForTests()
{
    s_nextWindowNumber = 1;
    s_program.clear();
    s_mainWindow = nullptr;
    s_exitHandler = nullptr;
}

} // namespace windowhelpers
