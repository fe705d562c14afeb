/*
 * Shows the rclone connections as cards and runs the actions behind their buttons. The constructor
 * builds a fixed frame. Language changes, controller signals and finished actions then call
 * rebuild(), which queues a single rebuildNow() that replaces the whole card column from the
 * controller's current records. The actions are coroutines started detached, and the dialog can be
 * closed and deleted while one is suspended. They therefore hold a QPointer to it and test that
 * before touching members again. m_isUpdating switches the embedded card between its buttons and a
 * busy bar, so it has to be set before the rebuild that should show it.
 */
#include "connections/connectionmanagerdialog.h"

#include "connections/connectionchecks.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/newconnectiondialog.h"
#include "db/job.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "kit/snackbar.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "platform/socketholders.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContentWidth = 500;
// The upper limit of the body's height; the constructor lowers it on small screens.
constexpr int kContentHeight = 650;

QLabel* textLine(const QString& text, const QString& objectName = {}, bool bold = false)
{
    auto* label = new QLabel(text);
    // Names, addresses and error texts come from outside the code. As plain text a name such as
    // "<b>x</b>" appears as typed instead of being rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The colour is read from the theme when the line is built, so a line keeps its old colour until
// the next rebuild. HexArgb keeps the colour's alpha, which the default name() format would drop.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::current().divider.name(QColor::HexArgb)));
    return line;
}

QPushButton* textButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFlat(true);
    return button;
}

// The card's look: white over the dialog, thinner while its connection is the selected one: 38 %
// and 70 % on the light theme's surface; 6 % and 12 % on the dark one's, where more would
// leave the theme's light text too little to stand out from.
QFrame* card(const QString& objectName, bool selected)
{
    auto* frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setProperty("selected", selected);
    const bool dark = AppTheme::current().isDark();
    // The alpha runs from 0 to 255: 97 / 255 is 38 % and 179 / 255 is 70 %, 15 / 255 is 6 % and 31
    // / 255 is 12 %. The #name selector limits the background to the frame itself; a bare
    // declaration would also reach the labels and buttons inside it.
    frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(255, 255, 255, %2); border-radius: 10px; }")
                             .arg(objectName)
                             .arg(dark ? (selected ? 15 : 31) : (selected ? 97 : 179)));
    return frame;
}

// Desktop icon themes are mainly a Linux matter, so elsewhere the lookup usually gives a null icon
// and the bundled image takes its place.
QIcon closeIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("window-close"));
    return icon.isNull() ? QIcon(QStringLiteral(":/icons/window/close.svg")) : icon;
}

} // namespace

// The usage event is recorded in a detached task, so the dialog opens without waiting for it. The
// returned pointer is valid only until the dialog is closed.
ConnectionManagerDialog* ConnectionManagerDialog::showDialog(QWidget* context, AppContext& app)
{
    runDetached(app.core().usage().logEvent(QStringLiteral("show_connection_manager_dlg")),
                QStringLiteral("Recording a usage event"));
    auto* dialog = new ConnectionManagerDialog(app, context);
    // Closing destroys the object, not just the window, which is why the coroutines below check
    // their QPointer after waiting.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}

// The base class receives an empty title, an empty content widget and a button without a caption,
// because it must be constructed before this body can fill them in.
ConnectionManagerDialog::ConnectionManagerDialog(AppContext& app, QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {new CustomFilledButton(QString(), {})}, 25, parent),
      m_app(app)
{
    setObjectName(QStringLiteral("connectionManagerDialog"));
    // The button was created in the initializer list, so it has to be looked up here. This must
    // happen while it is the only CustomFilledButton in the dialog: rebuildNow() adds another one
    // for new connections.
    auto* close = findChild<CustomFilledButton*>();
    close->setObjectName(QStringLiteral("closeActionButton"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("connectionManagerBody"));
    m_body = new QVBoxLayout(holder);
    m_body->setContentsMargins(12, 12, 12, 12);
    // 650 high, but never taller than the screen leaves room for (the list scrolls).
    int height = kContentHeight;
    // With 768 pixels available the body gets 618; with 1080 the 930 left over is capped at 650;
    // with 400 the 250 left over is raised to 300. If no screen is known, 650 stays.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        height = std::clamp(screen->availableGeometry().height() - 150, 300, kContentHeight);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CustomContainerInDlg(holder, kContentWidth, height));

    // The captions are language dependent and set nowhere else: the button starts with an empty
    // text, and only this callback calls buildTitle().
    retranslate::bind(app.core().localization(), this, [this, close] {
        close->setText(AppLocalizations::of().close());
        buildTitle();
        rebuild();
    });
    // A selection made elsewhere, the end of the selection's own probe, and a request that
    // found its server gone or answering again show at once.
    ConnectionController& connections = app.core().connections();
    // The three signals may arrive close together; rebuild() merges them into one pass. As the
    // dialog is the receiver, Qt drops the connections when it is destroyed.
    connect(&connections, &ConnectionController::changed, this, &ConnectionManagerDialog::rebuild);
    connect(&connections, &ConnectionController::selectionProbed, this, &ConnectionManagerDialog::rebuild);
    connect(&connections, &ConnectionController::reachabilityChanged, this, &ConnectionManagerDialog::rebuild);
}

bool ConnectionManagerDialog::showsConnected(const ConnectionInfo& connection, const ConnectionInfoPtr& selected) const
{
    // selectionConnected() speaks only of the selected connection, so without the first test the
    // other cards would read as connected too.
    return connectionchecks::isSelected(connection, selected) && m_app.core().connections().selectionConnected();
}

void ConnectionManagerDialog::logUsage(const QString& event) const
{
    runDetached(m_app.core().usage().logEvent(event), QStringLiteral("Recording a usage event"));
}

void ConnectionManagerDialog::buildTitle()
{
    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed. On the first run there is none, and deleting a null pointer does nothing.
    delete titleWidget()->layout();
    // Only direct children are listed, since deleting a child also deletes its descendants. A
    // recursive list would contain pointers already destroyed by the time they are reached.
    qDeleteAll(titleWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* row = new QHBoxLayout(titleWidget());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(CustomDialog::makeTitle(AppLocalizations::of().rcloneConnections()), 1);
    auto* close = new CustomIconButton(false, [this] { reject(); }, closeIcon(), {});
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(AppLocalizations::of().close());
    row->addWidget(close);
}

void ConnectionManagerDialog::rebuild()
{
    // A card's own button can ask for the rebuild; the old cards go once it has returned.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // A zero timer fires once control is back in the event loop, after the click handler that
    // asked has returned. With the dialog as context, the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so that a request arriving during rebuildNow() or from a
        // listener of rebuilt() queues another pass instead of being lost.
        m_rebuildQueued = false;
        rebuildNow();
    });
}

// Builds a complete new column first and swaps it for the old one at the end. Both the selected
// and the embedded connection may be null, in which case the line or the card is left out. Call
// rebuild() instead of this from a card's handler.
void ConnectionManagerDialog::rebuildNow()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const ConnectionController& connections = m_app.core().connections();
    const ConnectionInfoPtr selected = connections.selectedConnection();
    const ConnectionInfoPtr internal = connections.internalConnection();

    auto* shown = new QWidget;
    shown->setObjectName(QStringLiteral("connectionCards"));
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (selected) {
        column->addWidget(textLine(texts.selected() + QStringLiteral(": ") + selected->displayName,
                                   QStringLiteral("selectedLine"), true));
        column->addWidget(divider());
    }
    if (internal)
        column->addWidget(buildEmbeddedCard(internal, selected));
    column->addWidget(divider());
    column->addWidget(textLine(texts.externalRcloneList(), QStringLiteral("externalListHeader"), true));

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("externalList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(10);
    for (const ConnectionInfoPtr& connection : connections.connections())
        rows->addWidget(buildExternalCard(connection, selected));
    auto* add = new CustomFilledButton(texts.newConnection(), [this] {
        runDetached(newConnection(), QStringLiteral("Adding a connection"));
    });
    add->setObjectName(QStringLiteral("newConnectionButton"));
    rows->addWidget(add, 0, Qt::AlignHCenter);
    // Takes up the spare height, so that a short list stays at the top instead of spreading over
    // the area.
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("externalListArea"));
    // The list follows the width of the area. This matters because the horizontal bar is off, so
    // wider content could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #externalList { background: transparent; }"));
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Null on the first build. Afterwards the old column is hidden at once but deleted only from
    // the event loop, so code still running in one of its widgets can finish.
    if (m_shown) {
        m_body->removeWidget(m_shown);
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_shown = shown;
    m_body->addWidget(shown);
    // A child added to a parent that is already visible stays hidden until shown, so the cards are
    // shown explicitly before rebuilt() is emitted.
    shown->show();
    Q_EMIT rebuilt();
}

// The caller must pass a non-null `internal`, as it is dereferenced straight away; `selected` may
// be null.
QWidget* ConnectionManagerDialog::buildEmbeddedCard(const ConnectionInfoPtr& internal, const ConnectionInfoPtr& selected)
{
    const AppLocalizations& texts = AppLocalizations::of();
    QFrame* frame = card(QStringLiteral("embeddedCard"), connectionchecks::isSelected(*internal, selected));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(textLine(texts.embeddedRclone(), {}, true));
    column->addWidget(textLine(texts.address() + QStringLiteral(": ") + internal->remoteAddress));
    if (!m_isUpdating)
        column->addWidget(textLine(QStringLiteral("Rclone ") + texts.version() + QStringLiteral(": ") + internal->rcloneVersion,
                                   QStringLiteral("versionLine")));
    // During an update the card ends here with a busy bar, so neither a connect nor a second
    // update can be started from it.
    if (m_isUpdating) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("updateProgress"));
        // An equal minimum and maximum make Qt draw a moving busy bar without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(160);
        column->addWidget(progress, 0, Qt::AlignCenter);
        return frame;
    }
    auto* buttons = new QHBoxLayout;
    const bool connected = showsConnected(*internal, selected);
    QPushButton* connectButton = textButton(connected ? texts.connected() : texts.connect(), QStringLiteral("connectButton"));
    // `connected` is the state at build time, matching the caption the user sees. A click on a
    // card reading "Connected" does nothing, while an external card tests its connection again on
    // each click.
    connect(connectButton, &QPushButton::clicked, this, [this, connected] {
        if (!connected)
            runDetached(connectEmbedded(), QStringLiteral("Connecting to the embedded rclone"));
    });
    QPushButton* update = textButton(texts.selfUpdate(), QStringLiteral("selfUpdateButton"));
    connect(update, &QPushButton::clicked, this, [this] {
        logUsage(QStringLiteral("click_self_update"));
        confirmSelfUpdateDialog();
    });
    buttons->addStretch(1);
    buttons->addWidget(connectButton);
    buttons->addStretch(1);
    buttons->addWidget(update);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return frame;
}

QWidget* ConnectionManagerDialog::buildExternalCard(const ConnectionInfoPtr& connection, const ConnectionInfoPtr& selected)
{
    const AppLocalizations& texts = AppLocalizations::of();
    QFrame* frame = card(QStringLiteral("connectionCard"), connectionchecks::isSelected(*connection, selected));
    frame->setProperty("displayName", connection->displayName);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    QList<QLabel*> lines = {
        textLine(connection->displayName, QStringLiteral("displayNameLine"), true),
        textLine(texts.addressLabel() + QStringLiteral(" : ") + connection->remoteAddress),
        textLine(texts.userNameLabel() + QStringLiteral(": ") + connection->userName),
        textLine(QStringLiteral("Rclone ") + texts.version() + QStringLiteral(": ") + connection->rcloneVersion,
                 QStringLiteral("versionLine")),
    };
    // A connection saved against another account's listener says whose it trusts.
    if (connection->listenerOwner)
        lines.append(textLine(texts.trustedListenerAccount(socketholders::userName(*connection->listenerOwner)),
                              QStringLiteral("trustedAccountLine")));
    for (QLabel* line : lines) {
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    const bool connected = showsConnected(*connection, selected);
    QPushButton* connectButton = textButton(connected ? texts.connected() : texts.connect(), QStringLiteral("connectButton"));
    QPushButton* edit = textButton(texts.edit(), QStringLiteral("editButton"));
    QPushButton* remove = textButton(texts.delete_(), QStringLiteral("deleteButton"));
    // The handlers capture the pointer by value, because the reference passed to this method ends
    // with the call while the buttons live on.
    connect(connectButton, &QPushButton::clicked, this, [this, connection] {
        runDetached(connectExternal(connection), QStringLiteral("Connecting to a connection"));
    });
    connect(edit, &QPushButton::clicked, this, [this, connection] {
        runDetached(editExternal(connection), QStringLiteral("Editing a connection"));
    });
    connect(remove, &QPushButton::clicked, this, [this, connection] {
        runDetached(deleteExternal(connection), QStringLiteral("Deleting a connection"));
    });
    buttons->addStretch(1);
    for (QPushButton* button : {connectButton, edit, remove}) {
        buttons->addWidget(button);
        buttons->addStretch(1);
    }
    column->addLayout(buttons);
    return frame;
}

void ConnectionManagerDialog::showNotice(const QString& message)
{
    showSnackBar(this, AppLocalizations::of().connectionTest() + u'\n' + message);
}

// Without a message the general "please check" text is used. An empty string would count as a
// message and be shown as such, so callers pass nullopt when they have nothing to add.
void ConnectionManagerDialog::showConnectionFailedDialog(std::optional<QString> errorMessage)
{
    logUsage(QStringLiteral("show_connection_failed_dlg"));
    const AppLocalizations& texts = AppLocalizations::of();
    showAlertDialog(texts.close(), errorMessage.value_or(texts.unableToConnectPleaseCheck()), this,
                    texts.connectionFailed());
}

// Starts the embedded rclone if needed, then tests the connection, and selects it only if the test
// passes. A start error does not end the attempt by itself: the test still runs, and the error is
// shown only if the probe fails.
QCoro::Task<void> ConnectionManagerDialog::connectEmbedded()
{
    QPointer<ConnectionManagerDialog> self(this);
    logUsage(QStringLiteral("click_connect_connection"));
    showLoadingDialog();
    // Taken before the first wait, because m_app is a member and could not be read after the
    // dialog has been deleted.
    CoreContext& core = m_app.core();
    auto starting = connectionchecks::ensureEmbeddedRunning(&core.embeddedRclone());
    const QString startError = co_await std::move(starting);
    // The start may have registered the embedded connection at another port.
    const ConnectionInfoPtr internal = core.connections().internalConnection();
    connectionchecks::ConnectOutcome outcome;
    if (internal) {
        // The dialog may have been closed during the start, in which case the test gets an empty
        // view handle and goes on without a window.
        auto testing = connectionchecks::testConnect(internal, self ? viewHandle(self.data()) : ViewHandle());
        outcome = co_await std::move(testing);
    }
    // Comes before the check on purpose: the loading dialog has to go even if the manager was
    // closed during the test.
    hideLoadingDialog();
    if (!self)
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    if (!outcome.probe.succeeded()) {
        showNotice(texts.failedToConnect());
        // A start that failed says why.
        showConnectionFailedDialog(startError.isEmpty() ? std::nullopt : std::optional<QString>(startError));
    } else if (outcome.passed()) {
        showNotice(texts.successfullyConnected());
        core.connections().setSelectedConnection(internal);
        rebuild();
    } else {
        // The server answered the probe, but the test as a whole did not pass, so the message adds
        // the advice to try a password.
        showConnectionFailedDialog(texts.unableToConnectPleaseCheck() + QStringLiteral("\n\n") + texts.tryUsingPassword());
    }
    Q_EMIT actionFinished();
}

// `connection` is taken by value so that the coroutine owns its pointer. A rebuild during the wait
// deletes the card, and with it the handler that held the original.
QCoro::Task<void> ConnectionManagerDialog::connectExternal(ConnectionInfoPtr connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    logUsage(QStringLiteral("click_connect_connection"));
    showLoadingDialog();
    auto testing = connectionchecks::testConnect(connection);
    const connectionchecks::ConnectOutcome outcome = co_await std::move(testing);
    hideLoadingDialog();
    if (!self)
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    if (outcome.passed()) {
        showNotice(texts.successfullyConnected());
        m_app.core().connections().setSelectedConnection(connection);
        rebuild();
    } else {
        showNotice(texts.failedToConnect());
        showConnectionFailedDialog();
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> ConnectionManagerDialog::newConnection()
{
    QPointer<ConnectionManagerDialog> self(this);
    logUsage(QStringLiteral("click_new_connection"));
    ConnectionController& connections = m_app.core().connections();
    // The callback captures the controller and not this dialog, so it does not depend on the
    // manager being alive.
    NewConnectionDialog* dialog = NewConnectionDialog::showDialog(
        this, m_app, [&connections](ConnectionInfoPtr connection) { return connections.addConnection(connection); });
    auto finished = dlgutil::untilFinished(dialog);
    const int result = co_await std::move(finished);
    if (!self)
        co_return;
    if (result == QDialog::Accepted)
        rebuild();
    Q_EMIT actionFinished();
}

// Differs from newConnection() in handing the existing connection to the dialog. The result is
// saved through the same addConnection() call, with no separate update call.
QCoro::Task<void> ConnectionManagerDialog::editExternal(ConnectionInfoPtr connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    logUsage(QStringLiteral("click_edit_connection"));
    ConnectionController& connections = m_app.core().connections();
    NewConnectionDialog* dialog = NewConnectionDialog::showDialog(
        this, m_app, [&connections](ConnectionInfoPtr added) { return connections.addConnection(added); },
        connection);
    auto finished = dlgutil::untilFinished(dialog);
    const int result = co_await std::move(finished);
    if (!self)
        co_return;
    if (result == QDialog::Accepted)
        rebuild();
    Q_EMIT actionFinished();
}

// Refuses the selected connection, counts its saved jobs, asks if there are some, and then removes
// it. With 0 jobs it is removed without a question; with 3 the question names 3. The paths on
// which the dialog survives, refusal and cancel included, end in actionFinished().
QCoro::Task<void> ConnectionManagerDialog::deleteExternal(ConnectionInfoPtr connection)
{
    QPointer<ConnectionManagerDialog> self(this);
    logUsage(QStringLiteral("click_delete_connection"));
    const AppLocalizations& texts = AppLocalizations::of();
    ConnectionController& connections = m_app.core().connections();
    if (connectionchecks::isSelected(*connection, connections.selectedConnection())) {
        showAlertDialog(QStringLiteral("OK"), texts.cannotDeleteSelectedConnection(), this, texts.error());
        Q_EMIT actionFinished();
        co_return;
    }
    // Jobs are looked up by the connection's display name, so this text is the link between the
    // two.
    const QString name = connection->displayName;
    // Carries an error out of either try block, so that the dialog's existence is checked before
    // anything is shown. Empty means that no step has failed so far.
    QString failure;
    qint64 jobs = 0;
    try {
        auto counting = Job::countByConnectionName(name);
        jobs = co_await std::move(counting);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure.isEmpty() && jobs > 0) {
        // The saved jobs go with the connection: asked first, naming how many.
        auto asking = showChoiceDialog(texts.confirmDelete(), texts.confirmDeleteConnectionJobs(name, jobs),
                                       {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                        ButtonAction{texts.delete_(), [] { closeTopDialog(true); }, true}});
        // The buttons pass their answer through closeTopDialog(): false for Cancel and true for
        // Delete.
        const bool confirmed = co_await std::move(asking);
        if (!self)
            co_return;
        if (!confirmed) {
            Q_EMIT actionFinished();
            co_return;
        }
    }
    // If counting failed, nothing is removed, as the user could not be told how many jobs would go
    // with the connection.
    if (failure.isEmpty()) {
        try {
            auto removing = connections.removeConnection(connection);
            co_await std::move(removing);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
    }
    // Errors from counting and from removing both arrive here. The rebuild that follows runs in
    // either case and shows what the controller then holds.
    if (!failure.isEmpty()) {
        appLogError(QStringLiteral("Deleting the connection ") + name + QStringLiteral(" failed: ") + failure);
        showMessageDialog(texts.error(), failure);
    }
    rebuild();
    Q_EMIT actionFinished();
}

void ConnectionManagerDialog::confirmSelfUpdateDialog()
{
    const AppLocalizations& texts = AppLocalizations::of();
    EmbeddedRcloneManager& embedded = m_app.core().embeddedRclone();
    // Resolved from the same setting that handleSelfUpdate() passes on, and used here only to show
    // the user which executable is concerned.
    const QString path = embedded.getRcloneExecutablePath(m_app.core().settings().state().localRcloneLocation);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(textLine(texts.areYouSureYouWantToUpdateRclone()));
    column->addWidget(textLine(path, QStringLiteral("executablePath")));
    column->addWidget(textLine(texts.thisWillStopAllActiveTransfers()));
    body->setMinimumHeight(150);
    body->setMaximumSize(600, 250);

    auto* cancel = textButton(texts.cancel(), QStringLiteral("cancelButton"));
    auto* proceed = textButton(texts.proceed(), QStringLiteral("proceedButton"));
    proceed->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().errorText.name()));
    auto* dialog = new CustomDialog(texts.confirmSelfUpdate(), body, {cancel, proceed}, 25, this);
    dialog->setObjectName(QStringLiteral("confirmSelfUpdateDialog"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, [this, dialog] {
        // The question is closed before the update starts, so the busy bar on the embedded card is
        // not covered by it.
        dialog->accept();
        runDetached(handleSelfUpdate(), QStringLiteral("Updating the embedded rclone"));
    });
    dlgutil::openDismissible(dialog);
}

QCoro::Task<void> ConnectionManagerDialog::handleSelfUpdate()
{
    QPointer<ConnectionManagerDialog> self(this);
    // Set before the rebuild is requested, since the queued rebuildNow() reads the flag when it
    // runs, once the update is waiting and the event loop is free.
    m_isUpdating = true;
    rebuild();
    // Replaced by the update's own code unless it throws. An exception is logged and leaves -4,
    // which the result dialog reports as a failure.
    int code = -4;
    try {
        auto updating = m_app.core().embeddedRclone().selfUpdate(m_app.core().settings().state().localRcloneLocation);
        code = co_await std::move(updating);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("Rclone self update failed: ") + QString::fromUtf8(error.what()));
        code = -4;
    }
    // A dialog closed meanwhile shows nothing.
    if (!self)
        co_return;
    m_isUpdating = false;
    rebuild();
    showSelfUpdateResultDialog(code);
}

void ConnectionManagerDialog::showSelfUpdateResultDialog(int code)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // Only 0 counts as success; any other code, such as -4, is named in the failure text.
    auto* message = textLine(code == 0 ? texts.rcloneSelfUpdateSucceeded() : texts.rcloneSelfUpdateFailed(code),
                             QStringLiteral("dialogMessage"));
    auto* ok = textButton(texts.ok(), QStringLiteral("okButton"));
    // Owned by the manager's parent where there is one, so the result stays open if the manager is
    // closed; a child of the manager would be destroyed with it.
    QWidget* owner = parentWidget() ? parentWidget() : this;
    auto* dialog = new CustomDialog(QString(), message, {ok}, 25, owner);
    dialog->setObjectName(QStringLiteral("selfUpdateResultDialog"));
    dialog->setMaximumWidth(400);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dlgutil::openDismissible(dialog);
}
