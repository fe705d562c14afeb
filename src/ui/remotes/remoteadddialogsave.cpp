// The remote form's command-line configuration and its save: the terminal running rclone's
// own configuration, the save through rclone with its waiting overlay, and the NAS prefill.
#include "remotes/remoteadddialog.h"

#include "connections/embeddedrclonemanager.h"
#include "context/corecontext.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remotecontroller.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QProcess>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QToolButton>

// Covers the two ways a remote gets configured from the form: handing over to rclone in a
// terminal, or saving through the remote controller. The save runs as a detached coroutine: it
// checks the form, raises the overlay, waits for rclone, then reports through saveFinished.
// Because the form can be closed during any wait, code that resumes later tests a QPointer before
// touching members. m_loading is the shared state that blocks a second save, and setLoading keeps
// it, the Save button and the overlay in step.
std::optional<RemoteAddDialog::TerminalCommand> RemoteAddDialog::terminalCommand(const QString& rclonePath,
                                                                                  const QString& configPath)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (program.isEmpty()) {
        const QString terminal = qEnvironmentVariable("TERMINAL");
        if (!terminal.isEmpty())
            program = QStandardPaths::findExecutable(terminal);
    }
    if (program.isEmpty())
        return std::nullopt;
    TerminalCommand command;
    command.program = program;
    // Each argument stays a separate list entry, so a path with spaces needs no quoting. With an
    // empty rclonePath and configPath "/tmp/r.conf" the list becomes -e, rclone, --config,
    // /tmp/r.conf, config.
    command.arguments = {QStringLiteral("-e"), rclonePath.isEmpty() ? QStringLiteral("rclone") : rclonePath};
    if (!configPath.isEmpty())
        command.arguments << QStringLiteral("--config") << configPath;
    command.arguments << QStringLiteral("config");
    return command;
}

NasPrefill RemoteAddDialog::nasPrefill(const QVariantMap& device, const QString& connectionMethod)
{
    NasPrefill nas;
    // Any non-empty map counts as a device, even one lacking these keys; a missing key yields an
    // empty string.
    nas.hasDevice = !device.isEmpty();
    nas.name = device.value(QStringLiteral("name")).toString();
    nas.ip = device.value(QStringLiteral("ip")).toString();
    nas.url = device.value(QStringLiteral("url")).toString();
    nas.connectionMethod = connectionMethod;
    return nas;
}

void RemoteAddDialog::onClickedUseCLI()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const ConnectionInfoPtr connection = API::selectedConnection();
    // The terminal opens on this machine with the embedded rclone's paths, so it cannot configure
    // a remote rclone server.
    if (!connection || !connection->isInternal) {
        showAlertDialog(l10n.ok(), l10n.commandLineConfiguresThisComputerOnly(), this, l10n.error());
        return;
    }
    const EmbeddedRcloneManager& embedded = m_core.embeddedRclone();
    const std::optional<TerminalCommand> command = terminalCommand(embedded.rclonePath(), embedded.configPath());
    // The empty check must come first, since the right-hand side dereferences the command.
    if (!command || !QProcess::startDetached(command->program, command->arguments)) {
        appLogWarning(QStringLiteral("No terminal could be started for rclone's configuration"));
        showAlertDialog(l10n.ok(), l10n.terminalNotFound(), this, l10n.error());
        return;
    }
    QPointer<RemoteAddDialog> self(this);
    showAlertDialog(l10n.ok(), l10n.clickOkWhenYouHaveCompletedTheConfiguration(), this, l10n.configNewRemote(),
                    [self] {
                        if (!self)
                            return;
                        // The reload is only started here; the form closes without waiting for its
                        // result.
                        runDetached(self->m_core.remotes().fetchAllRemoteDetails(),
                                    QStringLiteral("Reloading the remotes"));
                        if (self->m_options.onSaved)
                            self->m_options.onSaved();
                        self->accept();
                    });
}

void RemoteAddDialog::onSavePressed()
{
    if (m_loading)
        return;
    // saveRemote runs synchronously up to its first co_await and sets m_loading before that, so a
    // second press already meets the guard above.
    runDetached(saveRemote(), QStringLiteral("Saving a remote"));
}

QCoro::Task<void> RemoteAddDialog::saveRemote()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    if (!m_form.hasProvider())
        co_return;
    const RemoteForm::SaveCheck check = m_form.checkToSave();
    if (!check.valid) {
        // A missing name gets no alert, only its field error; the alert is kept for an option
        // whose row is not shown.
        updateFieldErrors();
        // A missing value among hidden rows would otherwise go unseen.
        if (!check.nameMissing && check.missingOption && !m_form.isOptionVisible(*check.missingOption, m_showAdvanced))
            showAlertDialog(l10n.ok(), l10n.requiredOptionIsEmpty(m_form.options().at(*check.missingOption).name),
                            this, l10n.error());
        Q_EMIT saveFinished(false);
        co_return;
    }
    QPointer<RemoteAddDialog> self(this);
    // The services outlive the form, which may be closed while rclone works.
    CoreContext& core = m_core;
    setLoading(true);
    const QString name = m_form.remoteName().trimmed();
    const QString backend = m_form.providerItem().name;
    // Lives in the coroutine frame, so the pointer given to the controller stays valid across the
    // co_await.
    QString errorBuffer;
    bool saved = false;
    // An exception from the lookup also lands in the catch below, so nothing is created when the
    // name could not be checked.
    try {
        if (!m_form.isEditMode()) {
            // rclone's config/create replaces a remote of the same name without a word.
            auto lookup = API::fetchRemoteDetails(name);
            const QJsonObject existing = co_await std::move(lookup);
            if (!self)
                co_return;
            // A "type" key in the answer means the name is taken; an empty object lets the
            // creation go on.
            if (existing.contains(QStringLiteral("type"))) {
                setLoading(false);
                const AppLocalizations& texts = AppLocalizations::of();
                showAlertDialog(texts.ok(), texts.remoteNameAlreadyExists(name), this, texts.error());
                Q_EMIT saveFinished(false);
                co_return;
            }
            // Has to precede createRemote, which is handed the provider item from this same form.
            m_form.markProviderForCreate();
            auto create = core.remoteController().createRemote(name, m_form.providerItem(), &errorBuffer);
            saved = co_await std::move(create);
            core.usage().logEvent(QStringLiteral("on_new_remote"), UsageParameters{{QStringLiteral("remote"), backend}});
        } else {
            auto update = core.remoteController().updateRemote(name, m_form.providerItem(), &errorBuffer);
            saved = co_await std::move(update);
            core.usage().logEvent(QStringLiteral("on_update_remote"),
                                  UsageParameters{{QStringLiteral("remote"), backend}});
        }
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Save remote - An error occurred: ") + QString::fromLocal8Bit(error.what()));
        saved = false;
    }
    // If the form was closed meanwhile, rclone's result stands but neither onSaved nor
    // saveFinished is triggered.
    if (!self)
        co_return;
    // Lifts the overlay and enables Save before any alert, so the user can correct the form and
    // retry.
    setLoading(false);
    if (!saved) {
        const AppLocalizations& texts = AppLocalizations::of();
        showAlertDialog(texts.ok(), errorBuffer.isEmpty() ? texts.failedToSaveRemoteConfig() : errorBuffer, this,
                        texts.error());
        Q_EMIT saveFinished(false);
        co_return;
    }
    if (m_options.onSaved)
        m_options.onSaved();
    Q_EMIT saveFinished(true);
    accept();
}

void RemoteAddDialog::setLoading(bool loading)
{
    m_loading = loading;
    m_saveButton->setEnabled(!loading);
    // Without an overlay the flag and the button have still been updated.
    if (!m_overlay)
        return;
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
    // Null means no real resize: it only centres the overlay's children again.
    resizeEvent(nullptr);
}

void RemoteAddDialog::cancelAuthorisation()
{
    // The pending request is left to end with rclone's answer; Save stays disabled until then.
    runDetached(API::getRequestOnAuthWebServer(), QStringLiteral("Cancelling the authorisation"));
    // Only the overlay goes; m_loading stays true until saveRemote resumes.
    if (m_overlay)
        m_overlay->hide();
}

void RemoteAddDialog::resizeEvent(QResizeEvent* event)
{
    if (event)
        CustomDialog::resizeEvent(event);
    if (!m_overlay)
        return;
    m_overlay->setGeometry(rect());
    const QPoint centre = rect().center();
    // In a 400x600 form the centre is (199, 299), so a 40x40 spinner moves to (179, 279) and a
    // 20x20 cancel button to (219, 259).
    if (auto* spinner = m_overlay->findChild<QProgressBar*>(QStringLiteral("spinner")))
        spinner->move(centre - QPoint(spinner->width() / 2, spinner->height() / 2));
    if (auto* cancel = m_overlay->findChild<QToolButton*>(QStringLiteral("cancelAuthButton")))
        cancel->move(centre + QPoint(30, -30) - QPoint(cancel->width() / 2, cancel->height() / 2));
}
