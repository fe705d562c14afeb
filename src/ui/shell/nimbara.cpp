/*
 * Runs the frameless top-level window around the main page: theme and locale, the app lock, the
 * channels to other processes, and moving, sizing and closing. Settings changes go through
 * build(), which hands a new theme to the shared context. Minimising locks the app and hides the
 * page; restoring or activating the window asks for the password, and the lock's change signal
 * shows the page again. Geometry events feed one delayed save. Longer work runs as detached
 * coroutines, so callbacks and resumed code that may outlast the window hold a QPointer to it.
 */
#include "shell/nimbara.h"

#include "shell/applockpassworddialog.h"

#include "shell/appcontext.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "settings/applock.h"
#include "settings/settingscontroller.h"
#include "kit/apptheme.h"
#include "kit/dlgutil.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {

Brightness brightnessOf(ThemeMode mode)
{
    // "system" counts as light: the toolkit here does not tell the desktop's preference.
    return mode == ThemeMode::dark ? Brightness::Dark : Brightness::Light;
}

} // namespace

Nimbara::Nimbara(AppContext& context, QWidget* parent) : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("nimbaraRoot"));
    setWindowFlag(Qt::FramelessWindowHint);
    // Keeps the central widget off the window's border, so that presses there reach
    // mousePressEvent, which starts the resize a system frame would otherwise offer.
    setContentsMargins(kResizeMargin, kResizeMargin, kResizeMargin, kResizeMargin);
    setMouseTracking(true);
    m_context.windows().setMainWindow(this);

    // Each start() restarts the single shot, so a run of moves and resizes is saved once, two
    // seconds after the last: events at 0, 500 and 1200 ms give one save at 3200 ms.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(2000);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        windowhelpers::saveWindowPositionAndSizeToPrefs(this);
        Q_EMIT windowGeometrySaved();
    });

    AppLock& lock = m_context.core().appLock();
    // The lock keeps this callback beyond the constructor, so it holds a guarded pointer; the
    // destructor takes it back.
    lock.setPrompt([view = QPointer<Nimbara>(this)] { return promptThrough(view); });
    // Nothing of the window shows while the app is locked.
    connect(&lock, &AppLock::lockedChanged, this, [this](bool locked) {
        if (!locked)
            m_minimisedWhileLocked = false;
        setContentConcealed(locked);
    });
    connectChannel();

    SettingsController& settings = m_context.core().settings();
    connect(&settings, &SettingsController::changed, this, &Nimbara::build);
    // Runs before the page is created, so that the page is built with the theme and locale already
    // applied.
    build();

    m_mainPage = m_context.shellServices().createMainPage(this);
    setCentralWidget(m_mainPage);

    // The signal connected above reports only later changes, so a lock already on is handled here.
    // The zero timer puts the prompt off until the event loop runs, after construction has ended.
    if (lock.isLocked()) {
        setContentConcealed(true);
        QTimer::singleShot(0, this, [this] { runDetached(_promptForPassword(), QStringLiteral("The app-lock prompt")); });
    }
}

Nimbara::~Nimbara()
{
    m_context.core().appLock().setPrompt(nullptr);
}

// Wires the process's channel by its role: the main window answers through the server, another
// window through its client. A missing channel leaves the window working without these handlers.
void Nimbara::connectChannel()
{
    QPointer<Nimbara> self(this);
    if (m_context.core().windowProcess().isMainWindow()) {
        CommServer* server = m_context.core().commServer();
        if (!server)
            return;
        // Answers false once the window is destroyed.
        server->setMainWindowVisibleQuery([self] { return self && self->isVisible(); });
        // A second start shows every window once the app is unlocked.
        server->setActivateAppHandler([&context = m_context, server] {
            runDetached(windowhelpers::showAllWindows(context.core().appLock(), server, context.windows()),
                        QStringLiteral("Showing the windows for a second start"));
        });
        connectLockHolderChannel();
        return;
    }
    CommClient* client = m_context.core().commClient();
    if (!client)
        return;
    client->setShowWindowHandler([self] {
        if (self) {
            self->show();
            self->raise();
        }
    });
    if (const auto& jobsRunning = m_context.shellServices().jobsRunning)
        client->setJobsRunningQuery(jobsRunning);
    client->setExitHandler([&windows = m_context.windows()](int code) { windows.endProcess(code); });
}

void Nimbara::connectLockHolderChannel()
{
    CommClient* holder = m_context.core().lockHolderChannel();
    if (!holder)
        return;
    // The main window this one follows asks about this window's jobs before it quits, as it
    // asks its secondary windows, and when it quits, this one quits too, without asking: the
    // rclone they share ends with it. A refused key leaves this window as it is.
    if (const auto& jobsRunning = m_context.shellServices().jobsRunning)
        holder->setJobsRunningQuery(jobsRunning);
    holder->setExitHandler([&services = m_context.shellServices()](int code) {
        if (code != 0) {
            appLogError(QStringLiteral("The main window holding this configuration refused this window"));
            return;
        }
        runDetached(services.quitWithoutAsking(), QStringLiteral("Quitting with the main window"));
    });
}

QString Nimbara::frameTitle() const
{
    return QStringLiteral("Nimbara ") + m_context.core().windowProcess().appVersion;
}

void Nimbara::build()
{
    const SettingsState& state = m_context.core().settings().state();
    // The theme mode is logged and the process brightness set only on the first build; later
    // settings changes reach the theme alone. Any mode but dark, "system" included, is logged as
    // light_mode.
    if (!m_firstBuildDone) {
        m_firstBuildDone = true;
        const bool dark = state.themeMode == ThemeMode::dark;
        runDetached(m_context.core().usage().logEvent(dark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode")),
                    QStringLiteral("Logging the theme mode"));
        m_context.core().windowProcess().brightness = dark ? Brightness::Dark : Brightness::Light;
    }
    // fromRgba keeps the alpha byte of the stored colour, which fromRgb would replace with full
    // opacity.
    const QColor colour = QColor::fromRgba(state.themeColor);
    m_context.theme().apply(AppTheme::createTheme(colour, brightnessOf(state.themeMode), state.locale));
    setLocale(state.locale);
    update();
}

// Asks for a save rather than making one; only the main window's geometry is stored.
void Nimbara::saveWindowPositionAndSize()
{
    if (!m_context.core().windowProcess().isMainWindow())
        return;
    m_saveTimer.start();
}

// Restoring a window can bring both a state change and an activation, and both call this. Clearing
// the flag before the prompt starts, along with the isPrompting test, keeps the second call from
// opening another prompt.
void Nimbara::_handleRestoreLockCheck()
{
    const AppLock& lock = m_context.core().appLock();
    if (m_minimisedWhileLocked && lock.isLocked() && !lock.isPrompting()) {
        m_minimisedWhileLocked = false;
        runDetached(_promptForPassword(), QStringLiteral("The app-lock prompt"));
    }
}

// Can be called by the lock's signal before the constructor has made the page, hence the null
// test.
void Nimbara::setContentConcealed(bool concealed)
{
    if (m_mainPage)
        m_mainPage->setVisible(!concealed);
}

QCoro::Task<bool> Nimbara::_promptForPassword()
{
    auto unlocking = m_context.core().appLock().unlock();
    const bool unlocked = co_await std::move(unlocking);
    co_return unlocked;
}

// Takes the pointer by value, so the coroutine frame owns its copy while suspended. A window
// already gone counts as a refusal.
QCoro::Task<bool> Nimbara::promptThrough(QPointer<Nimbara> view)
{
    if (!view)
        co_return false;
    auto prompt = view->showPasswordPrompt();
    const bool unlocked = co_await std::move(prompt);
    co_return unlocked;
}

bool Nimbara::isPromptShowing() const
{
    return m_context.core().appLock().isPrompting();
}

// Shows the password dialog and resumes when it finishes. Acceptance returns true; any other
// result ends the process with code 0.
QCoro::Task<bool> Nimbara::showPasswordPrompt()
{
    QPointer<Nimbara> self(this);
    // The prompt shows over the window, whose content the lock keeps hidden.
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
    auto* dialog = new AppLockPasswordDialog(m_context.core().securePreferences(), m_context.windows(), this);
    m_prompt = dialog;
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    Q_EMIT passwordPromptOpened(dialog);
    // A prompt destroyed without an answer counts as refused: the lock stays on.
    const int result = co_await std::move(finished);
    // The window may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self)
        co_return false;
    if (m_prompt)
        m_prompt->deleteLater();
    if (result != QDialog::Accepted) {
        m_context.windows().endProcess(0);
        co_return false;
    }
    co_return true;
}

// False when there is no native window yet or the platform does not start the move.
bool Nimbara::startWindowMove()
{
    QWindow* window = windowHandle();
    return window && window->startSystemMove();
}

void Nimbara::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        if (now.testFlag(Qt::WindowMinimized) && !before.testFlag(Qt::WindowMinimized)) {
            AppLock& lock = m_context.core().appLock();
            if (lock.isEnabled()) {
                // Set even if the app was locked already, so that the restore asks again. It comes
                // before lock() because an unlock signal clears it.
                m_minimisedWhileLocked = true;
                lock.lock();
            }
            // Leaves before the save below, so minimising does not itself schedule one.
            return;
        }
        saveWindowPositionAndSize();
        if (before.testFlag(Qt::WindowMinimized) && !now.testFlag(Qt::WindowMinimized))
            _handleRestoreLockCheck();
    } else if (event->type() == QEvent::ActivationChange) {
        saveWindowPositionAndSize();
        if (isActiveWindow()) {
            update();
            _handleRestoreLockCheck();
        }
    }
}

void Nimbara::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    saveWindowPositionAndSize();
}

void Nimbara::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    saveWindowPositionAndSize();
}

void Nimbara::closeEvent(QCloseEvent* event)
{
    // The close button never closes the window itself.
    event->ignore();
    runDetached(onCloseButton(), QStringLiteral("Closing the window"));
}

// The notice is awaited first, so closing starts only after it has finished.
QCoro::Task<void> Nimbara::onCloseButton()
{
    // Without a tray nothing keeps running there to tell of.
    if (m_context.windows().systemTrayAvailable()) {
        auto notice = windowhelpers::trayNotice(m_mainPage, m_context.core());
        co_await std::move(notice);
    }
    auto close = windowhelpers::closeWindow(m_context);
    co_await std::move(close);
}

void Nimbara::mousePressEvent(QMouseEvent* event)
{
    QWindow* window = windowHandle();
    if (event->button() != Qt::LeftButton || !window) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    // The two axes are tested apart, so a corner yields two edges. With a margin of 5 and a width
    // of 800, x from 0 to 4 is the left edge and 795 to 799 the right.
    if (at.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (at.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (at.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (at.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    // A maximised window is not resized; a press on its top border falls through to the move
    // below, as does one whose resize the platform declines.
    if (edges && !isMaximized() && window->startSystemResize(edges))
        return;
    if (at.y() < kResizeMargin + kTitleBarHeight && window->startSystemMove())
        return;
    QMainWindow::mousePressEvent(event);
}
