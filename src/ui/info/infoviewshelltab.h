#pragma once

#include "rclone/rclonecommand.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class EmbeddedRcloneManager;
class PseudoTerminal;
class SettingsController;
class QFrame;
class TerminalWidget;

// The information panel's terminal tab: the user's shell in a pseudo-terminal, with the
// application's rclone first on its PATH and the application's rclone configuration in
// RCLONE_CONFIG. While an rclone command line is typed, it offers the matching rclone
// commands and, once a command name is complete, shows that command's usage beside the cursor.
//
// The shell starts once, when the tab is first shown, and runs until it exits by itself (the
// tab then shows its exit code) or the tab is destroyed (the shell is then ended).
class InfoViewShellTab : public QWidget {
    Q_OBJECT
public:
    explicit InfoViewShellTab(AppContext& context, QWidget* parent = nullptr);
    ~InfoViewShellTab() override;

    // The fixed label by which the information panel identifies this tab.
    static QString label() { return QStringLiteral("Terminal"); }

    // The shell's environment: `processEnvironment` over the terminal's own defaults, with
    // RCLONE_CONFIG set to `configPath` and, when `rclonePath` is a path rather than the bare
    // name, RCLONE_PATH set to it and its folder put first on PATH.
    static QMap<QString, QString> shellEnvironment(const QMap<QString, QString>& processEnvironment,
                                                   const QString& configPath, const QString& rclonePath);
    // The user's shell ($SHELL), else /bin/sh.
    static QString shellProgram(const QMap<QString, QString>& processEnvironment);

    // The rclone configuration file for the shell: the one the selected connection's rclone
    // reports when it exists here, else the saved one when it exists, else rclone's default
    // location under `home`.
    static QCoro::Task<QString> detectRcloneConfig(QString home);
    // The rclone executable the application uses ("rclone" when none is known).
    static QString detectRcloneBinaryPath(const EmbeddedRcloneManager& embeddedRclone);

    TerminalWidget* terminal() const { return m_terminal; }
    // The shell's terminal; null before the shell started or when it could not start.
    PseudoTerminal* pty() const { return m_pty.get(); }
    QList<RcloneCommand> commands() const { return m_commands; }
    QList<RcloneCommand> suggestions() const { return m_suggestions; }
    QString suggestionPrefix() const { return m_suggestionPrefix; }
    std::optional<QString> helpCommandName() const { return m_helpCommandName; }
    std::optional<QString> helpText() const { return m_helpText; }
    // The floating panel shown now (suggestions or help), or null.
    QWidget* overlay() const;

protected:
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // The shell runs (or could not be started: `pty()` is then null) and the command list is final.
    void started();

private:
    enum class OverlayContent { Suggestions, Help };

    QCoro::Task<void> _startPty();
    void _checkAutocompletion();
    void _showOverlay(qreal x, qreal y, OverlayContent content);
    void _hideOverlay();
    void _applySuggestion(const QString& name);
    void requestHelp(const QString& name);
    // The floating panel's top left corner for a panel of `size` whose lower left corner is at
    // (x, y) of the terminal view (below that line when the window has no room above it).
    QPoint overlayPosition(qreal x, qreal y, const QSize& size) const;

    EmbeddedRcloneManager& m_embeddedRclone;
    SettingsController& m_settings;
    TerminalWidget* m_terminal = nullptr;
    std::unique_ptr<PseudoTerminal> m_pty;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QList<RcloneCommand> m_commands;
    QList<RcloneCommand> m_suggestions;
    QString m_suggestionPrefix;
    std::optional<QString> m_helpCommandName;
    std::optional<QString> m_helpText;
    QPointer<QFrame> m_overlay;
    bool m_startRequested = false;
};
