/*
 * Runs a shell in a pseudo terminal behind a terminal view, and floats a panel with rclone help or
 * command suggestions at the cursor. The first show event schedules _startPty, which finds
 * rclone's config and program, starts the shell with both in its environment and connects it to
 * the view. Shell output and focus lead to _checkAutocompletion, which reads the line up to the
 * cursor and shows, replaces or hides the panel. Help text arrives later through requestHelp,
 * which then runs the same check again. m_overlay holds the current panel.
 */
#include "info/infoviewshelltab.h"

#include "info/shellcompletion.h"
#include "info/terminalwidget.h"

#include "rclone/api.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"
#include "connections/embeddedrclonemanager.h"
#include "settings/settingscontroller.h"
#include "connections/rclonesettings.h"
#include "platform/pseudoterminal.h"
#include "util/applog.h"
#include "settings/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// The widths are fixed, while the heights are upper limits: a panel with little content is lower.
constexpr int kHelpPanelWidth = 600;
constexpr int kHelpPanelMaxHeight = 400;
constexpr int kSuggestionPanelWidth = 400;
constexpr int kSuggestionPanelMaxHeight = 300;
constexpr int kPanelOffsetX = 10;

QMap<QString, QString> processEnvironment()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        environment.insert(key, system.value(key));
    return environment;
}

// The rules match by object name, so the frame must carry the name passed here. The scroll area
// and its inner widgets are transparent to let the frame's rounded background show through.
QString panelStyle(const QString& objectName)
{
    return QStringLiteral("QFrame#%1 { background-color: rgba(24, 24, 24, 222); border: 1px solid #808080;"
                          " border-radius: 8px; }"
                          "QFrame#%1 QScrollArea, QFrame#%1 QScrollArea > QWidget > QWidget"
                          " { background: transparent; border: none; }")
        .arg(objectName);
}

QFont monospaceFont()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

// Prepares the view only; the shell waits for showEvent. m_commands starts with the built-in list,
// so completion has something to work with before rclone's own list arrives.
InfoViewShellTab::InfoViewShellTab(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_embeddedRclone(context.core().embeddedRclone())
    , m_settings(context.core().settings())
    , m_commands(shellcompletion::builtInCommands())
{
    setObjectName(QStringLiteral("infoViewShellTab"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, TerminalWidget::background());
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_terminal = new TerminalWidget(this);
    layout->addWidget(m_terminal);

    connect(m_terminal, &TerminalWidget::focusGained, this, &InfoViewShellTab::_checkAutocompletion);
    connect(m_terminal, &TerminalWidget::focusLost, this, &InfoViewShellTab::_hideOverlay);
}

void InfoViewShellTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The shell and rclone's command list cost a start of their own: not before the tab is
    // first looked at.
    if (m_startRequested)
        return;
    m_startRequested = true;
    // Runs from the event loop after the show event has returned. With this tab as context, the
    // timer does nothing if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] { runDetached(_startPty(), QStringLiteral("Starting the terminal")); });
}

InfoViewShellTab::~InfoViewShellTab()
{
    // The terminal view outlives this body (it is a child widget): nothing of it may reach
    // the members destroyed below.
    m_terminal->disconnect(this);
    // The panel is a child of the window, not of this tab, so it would otherwise stay behind.
    delete m_overlay;
    // m_pty ends the shell.
}

QWidget* InfoViewShellTab::overlay() const
{
    return m_overlay.data();
}

// --- Start --------------------------------------------------------------------------------

QString InfoViewShellTab::shellProgram(const QMap<QString, QString>& processEnvironment)
{
    // A SHELL that is unset, empty or only spaces gives /bin/sh.
    const QString shell = processEnvironment.value(QStringLiteral("SHELL")).trimmed();
    return shell.isEmpty() ? QStringLiteral("/bin/sh") : shell;
}

// Builds the shell's environment in two layers: a few defaults first, then the process environment
// with the rclone entries added. The later layer wins, so an inherited TERM=dumb stays, and
// xterm-256color is used only when TERM is not set.
QMap<QString, QString> InfoViewShellTab::shellEnvironment(const QMap<QString, QString>& processEnvironment,
                                                          const QString& configPath, const QString& rclonePath)
{
    QMap<QString, QString> prepared = processEnvironment;
    prepared.insert(QStringLiteral("RCLONE_CONFIG"), configPath);
    // A bare program name has no folder to add; the shell then finds rclone through the PATH it
    // inherits.
    if (!rclonePath.isEmpty() && rclonePath != QLatin1String("rclone") && rclonePath != QLatin1String("rclone.exe")) {
        const QString folder = QFileInfo(rclonePath).absolutePath();
        // With "/opt/app/rclone" and PATH "/usr/bin" the result is "/opt/app:/usr/bin". An empty
        // PATH gives the folder alone, since a trailing colon would also mean the current
        // directory.
        const QString path = processEnvironment.value(QStringLiteral("PATH"));
        // First, so that "rclone" in the shell is the application's rclone.
        prepared.insert(QStringLiteral("PATH"), path.isEmpty() ? folder : folder + u':' + path);
        prepared.insert(QStringLiteral("RCLONE_PATH"), rclonePath);
    }

    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    for (const char* key : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME", "PATH"}) {
        const QString name = QString::fromLatin1(key);
        if (processEnvironment.contains(name))
            environment.insert(name, processEnvironment.value(name));
    }
    // Has to come last, so that the PATH with rclone's folder replaces the plain one copied above.
    for (auto it = prepared.cbegin(); it != prepared.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// Tries the running rclone, then the saved settings, and takes a path only if it names an existing
// file. An exception is logged and the next source is tried. The home folder is taken by value,
// because the caller passes a temporary and it is read after a wait, when a reference would
// dangle.
QCoro::Task<QString> InfoViewShellTab::detectRcloneConfig(QString home)
{
    try {
        auto request = API::getConfigPath();
        const QString path = co_await std::move(request);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            appLogDebug(QStringLiteral("Using config path from rclone rc: ") + path);
            co_return path;
        }
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("detectRcloneConfig: rc path fetch failed: ") + QString::fromUtf8(error.what()));
    }
    try {
        const QString saved = loadRcloneSettings(Preferences::store()).configPath.trimmed();
        if (!saved.isEmpty() && QFileInfo(saved).isFile()) {
            appLogDebug(QStringLiteral("Using saved config path: ") + saved);
            co_return saved;
        }
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("detectRcloneConfig: local settings check failed: ")
                    + QString::fromUtf8(error.what()));
    }
    // Where rclone itself looks on this machine.
    const QString fallback = QDir(home).filePath(QStringLiteral(".config/rclone/rclone.conf"));
    appLogDebug(QStringLiteral("Using fallback config path: ") + fallback);
    co_return fallback;
}

// The result is not empty: with no path found, or on an exception, it is the bare name "rclone",
// for which shellEnvironment leaves PATH as it is.
QString InfoViewShellTab::detectRcloneBinaryPath(const EmbeddedRcloneManager& embeddedRclone)
{
    try {
        const QString saved = loadRcloneSettings(Preferences::store()).rclonePath.trimmed();
        QString path = embeddedRclone.getRcloneExecutablePath(saved);
        if (path.isEmpty())
            path = QStringLiteral("rclone");
        appLogDebug(QStringLiteral("detectRcloneBinaryPath: resolved path = ") + path);
        return path;
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("detectRcloneBinaryPath failed: ") + QString::fromUtf8(error.what()));
        return QStringLiteral("rclone");
    }
}

QCoro::Task<void> InfoViewShellTab::_startPty()
{
    // Tested after each wait, because the tab may be closed while a reply is pending.
    QPointer<InfoViewShellTab> self(this);
    const QMap<QString, QString> system = processEnvironment();
    // The task is already under way while the program path is looked up, and is awaited only after
    // that.
    auto config = detectRcloneConfig(QDir::homePath());
    const QString rclonePath = detectRcloneBinaryPath(m_embeddedRclone);
    const QString configPath = co_await std::move(config);
    if (!self)
        co_return;

    // Held locally until the start succeeds; on failure it is destroyed on return and m_pty stays
    // as it was.
    auto pty = std::make_unique<PseudoTerminal>();
    if (!pty->start(shellProgram(system), {}, shellEnvironment(system, configPath, rclonePath), m_terminal->rows(),
                    m_terminal->columns())) {
        appLogError(QStringLiteral("Failed to start the terminal: ") + pty->errorText());
        // Emitted on failure too, so the signal by itself does not mean that a shell is running.
        Q_EMIT started();
        co_return;
    }
    m_pty = std::move(pty);

    // Completion follows the shell's output rather than the keys, as typed text reaches the screen
    // through the shell's echo. The check reads the line back from the view, so it comes after the
    // write.
    connect(m_pty.get(), &PseudoTerminal::output, this, [this](const QByteArray& bytes) {
        m_terminal->write(m_decoder.decode(bytes));
        _checkAutocompletion();
    });
    connect(m_pty.get(), &PseudoTerminal::exited, this, [this](int code) {
        // A terminal needs the carriage return as well as the line feed to begin at the first
        // column.
        m_terminal->write(QStringLiteral("\r\nthe process exited with exit code ") + QString::number(code));
    });
    PseudoTerminal* shell = m_pty.get();
    connect(m_terminal, &TerminalWidget::userInput, shell, &PseudoTerminal::write);
    // The view reports columns first, while the pseudo terminal takes rows first. With the shell
    // as context, the connection ends when the shell object is destroyed.
    connect(m_terminal, &TerminalWidget::sizeChanged, shell, [shell](int columns, int rows) {
        shell->resize(rows, columns);
    });
    // The view may have been laid out while the shell was being prepared.
    shell->resize(m_terminal->rows(), m_terminal->columns());

    // Asked for only once the shell is connected, so the terminal can be used during the wait.
    auto request = API::getRcloneCommands();
    const QList<RcloneCommand> commands = co_await std::move(request);
    if (!self)
        co_return;
    // An empty reply keeps the built-in commands.
    if (!commands.isEmpty())
        m_commands = commands;
    Q_EMIT started();
}

// --- Completion -----------------------------------------------------------------------------

void InfoViewShellTab::_checkAutocompletion()
{
    if (!m_settings.state().showRcloneHelp) {
        _hideOverlay();
        return;
    }
    // Only the text left of the cursor counts for completion; a negative column is read as 0.
    const int column = m_terminal->cursorColumn();
    const int row = m_terminal->cursorRow();
    const QString text = m_terminal->lineText(row, 0, qMax(0, column));
    const shellcompletion::Completion completion = shellcompletion::complete(text, m_commands);
    // The cursor's row within the visible part, which can lie outside it when the view is
    // scrolled. With 24 rows, 0 to 23 count as shown.
    const int viewRow = m_terminal->cursorViewRow();
    const bool cursorShown = viewRow >= 0 && viewRow <= m_terminal->rows() - 1;
    const QPointF at = m_terminal->cellRect(column, viewRow).topLeft();

    if (completion.kind == shellcompletion::Completion::Kind::Help) {
        // Output arrives many times while one command stands on the line, so help is requested
        // only when the name changes. Dropping the old text keeps it from being shown for the new
        // name.
        if (completion.commandName != m_helpCommandName) {
            m_helpCommandName = completion.commandName;
            m_helpText.reset();
            requestHelp(completion.commandName);
        }
        // While the help is on its way, a panel shown before stays.
        if (m_helpText && cursorShown)
            _showOverlay(at.x(), at.y(), OverlayContent::Help);
        return;
    }
    if (completion.kind == shellcompletion::Completion::Kind::Suggestions) {
        // Kept as members because _showOverlay lists the suggestions and _applySuggestion later
        // needs the prefix. The help name and text are left alone, so returning to the same
        // command needs no new request.
        m_suggestions = completion.suggestions;
        m_suggestionPrefix = completion.prefix;
        if (cursorShown)
            _showOverlay(at.x(), at.y(), OverlayContent::Suggestions);
        return;
    }
    // Forgetting the name also makes requestHelp drop a reply that is still on its way.
    m_helpCommandName.reset();
    m_helpText.reset();
    _hideOverlay();
}

// Stores the reply and runs the check again, which finds the name unchanged and the text present,
// and so shows the panel instead of asking once more.
void InfoViewShellTab::requestHelp(const QString& name)
{
    QPointer<InfoViewShellTab> self(this);
    auto request = API::getCommandHelp(name);
    QCoro::connect(std::move(request), this, [self, name](const QString& help) {
        // A reply for a name no longer typed is dropped.
        if (!self || self->m_helpCommandName != name)
            return;
        self->m_helpText = help;
        self->_checkAutocompletion();
    });
}

void InfoViewShellTab::_applySuggestion(const QString& name)
{
    // Pastes only what is still untyped: prefix "co" and name "copy" give "py" and a space. A name
    // that does not start with the prefix pastes nothing.
    if (name.startsWith(m_suggestionPrefix))
        m_terminal->paste(name.mid(m_suggestionPrefix.size()) + u' ');
    _hideOverlay();
    m_terminal->clearSelection();
}

// --- Floating panel -------------------------------------------------------------------------

QPoint InfoViewShellTab::overlayPosition(qreal x, qreal y, const QSize& size) const
{
    // Works in window coordinates, with the panel's lower left corner at the top of the cursor's
    // cell, shifted right. For a corner at (210, 350) and a panel 400 by 300, the top left is
    // (210, 50). At y 120 the top would be -180, so the panel goes below the line.
    QWidget* host = window();
    const QPoint corner = m_terminal->mapTo(host, QPointF(x + kPanelOffsetX, y).toPoint());
    QPoint topLeft(corner.x(), corner.y() - size.height());
    // Without room above the cursor's line, the panel goes below it rather than out of sight.
    if (topLeft.y() < 0)
        topLeft.setY(qMin(corner.y() + int(std::ceil(m_terminal->cellSize().height())),
                          qMax(0, host->height() - size.height())));
    // Moves the panel left when it would cross the right edge: x 710 in a window 800 wide becomes
    // 400 for a panel 400 wide. In a window narrower than the panel, x is 0.
    topLeft.setX(qMax(0, qMin(topLeft.x(), host->width() - size.width())));
    return topLeft;
}

// Replaces the current panel with a new one. For help, m_helpText must be set, as it is read
// without a test here; _checkAutocompletion makes sure of that.
void InfoViewShellTab::_showOverlay(qreal x, qreal y, OverlayContent content)
{
    _hideOverlay();
    QWidget* host = window();
    const bool help = content == OverlayContent::Help;
    const QString name = help ? QStringLiteral("terminalHelpPanel") : QStringLiteral("terminalSuggestionPanel");

    // Made a child of the window so that it can reach beyond the tab's own area.
    auto* panel = new QFrame(host);
    panel->setObjectName(name);
    panel->setStyleSheet(panelStyle(name));
    // Neither the panel nor its scroll area and buttons take focus. Otherwise a click would take
    // it from the terminal, whose focusLost signal hides the panel before the click is complete.
    panel->setFocusPolicy(Qt::NoFocus);
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 140));
    panel->setGraphicsEffect(shadow);

    auto* scroll = new QScrollArea(panel);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setSpacing(0);

    if (help) {
        rows->setContentsMargins(8, 8, 8, 8);
        const QString text = *m_helpText;
        // Whatever precedes "Usage:" is cut off; a text without that word is shown whole.
        const qsizetype usage = text.indexOf(QStringLiteral("Usage:"));
        auto* label = new QLabel(usage < 0 ? text : text.mid(usage));
        label->setObjectName(QStringLiteral("terminalHelpText"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(monospaceFont());
        label->setStyleSheet(QStringLiteral("color: white;"));
        rows->addWidget(label);
    } else {
        rows->setContentsMargins(4, 4, 4, 4);
        for (const RcloneCommand& command : std::as_const(m_suggestions)) {
            auto* button = new QPushButton;
            button->setObjectName(QStringLiteral("terminalSuggestion"));
            button->setProperty("commandName", command.name);
            button->setFocusPolicy(Qt::NoFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 4px; }"
                               "QPushButton:hover { background: rgba(255, 255, 255, 40); }"));
            auto* row = new QHBoxLayout(button);
            row->setContentsMargins(8, 4, 8, 4);
            row->setSpacing(10);
            auto* nameLabel = new QLabel(command.name);
            nameLabel->setTextFormat(Qt::PlainText);
            nameLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
            auto* description = new QLabel(command.description);
            description->setTextFormat(Qt::PlainText);
            description->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
            // Lets hover and clicks pass through the labels to the button beneath them.
            for (QLabel* label : {nameLabel, description})
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(nameLabel);
            row->addWidget(description);
            row->addStretch(1);
            // A push button sizes itself by its own text, which is empty here, and not by a layout
            // inside it, so the row's size is set by hand.
            button->setMinimumSize(row->sizeHint());
            // Copied for the click handler, since m_suggestions may be replaced before the click.
            const QString commandName = command.name;
            connect(button, &QPushButton::clicked, this, [this, commandName] { _applySuggestion(commandName); });
            rows->addWidget(button);
        }
    }
    rows->addStretch(1);
    scroll->setWidget(body);

    auto* frame = new QVBoxLayout(panel);
    frame->setContentsMargins(1, 1, 1, 1);
    frame->addWidget(scroll);

    const int width = help ? kHelpPanelWidth : kSuggestionPanelWidth;
    const int maxHeight = help ? kHelpPanelMaxHeight : kSuggestionPanelMaxHeight;
    // Both 2s are the 1 pixel margins on opposite sides. For suggestions, content 450 wide and 120
    // high exceeds 398, so a scroll bar 14 high is added and the panel is 136 high; content 500
    // high is capped at 300.
    const QSize contentSize = body->sizeHint();
    const int scrollBar = contentSize.width() > width - 2 ? scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const QSize size(width, qMin(maxHeight, contentSize.height() + scrollBar + 2));
    panel->setGeometry(QRect(overlayPosition(x, y, size), size));
    panel->show();
    panel->raise();
    m_overlay = panel;
}

// Does nothing without a panel, so callers need not check first.
void InfoViewShellTab::_hideOverlay()
{
    if (!m_overlay)
        return;
    // The panel may be closing from one of its own buttons' clicks.
    QFrame* panel = m_overlay;
    // Cleared at once, because the hidden panel lives on until the event loop deletes it, and
    // _showOverlay may store a new one before that.
    m_overlay = nullptr;
    panel->hide();
    panel->deleteLater();
}
