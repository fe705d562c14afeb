#pragma once

#include "kit/customdialog.h"
#include "rclone/fileitem.h"
#include "remotes/remoteform.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class CoreContext;
class CustomFilledButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The form that creates a new rclone remote or edits one: the remote's name, one row per
// option of its backend (basic ones first, advanced ones on request), the upstream editor of
// union and combine remotes, and Save through the remote controller. While rclone works (an
// authorisation in the browser may take minutes) an overlay covers the form; its cancel ends
// the pending authorisation. Backends that only rclone's own configuration can set up get a
// page that opens it in a terminal instead.
class RemoteAddDialog : public CustomDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        // Present: edit mode for this remote.
        std::optional<QString> editRemoteName;
        // New mode: the picker entry to configure.
        std::optional<NewRemoteProviderItem> providerItem;
        // Present: the form is prefilled for a NAS on the local network.
        std::optional<NasPrefill> nas;
        // After a successful save, and after the command-line notice is confirmed.
        std::function<void()> onSaved;
        // The remote and folder picker of the folder buttons, opened over the form on a
        // remote and a folder when given; it gives the chosen folder or none. Without one
        // the buttons do nothing.
        std::function<QCoro::Task<std::optional<FileItem>>(QWidget*, std::optional<QString>, QString)> pickFolder;
    };

    // Opens the form over `context` (deleted on close, also by a click outside it) and returns it.
    static RemoteAddDialog* showDialog(QWidget* context, CoreContext& core, Options options);

    RemoteAddDialog(CoreContext& core, Options options, QWidget* parent = nullptr);
    ~RemoteAddDialog() override;

    const RemoteForm& form() const { return m_form; }
    bool isLoading() const { return m_loading; }
    bool showsAdvanced() const { return m_showAdvanced; }
    // Whether the command-line page is shown instead of the option rows.
    bool showsCommandLinePage() const;

    // The terminal command that runs rclone's own configuration: program and arguments (no
    // shell), or none when this machine has no terminal program.
    struct TerminalCommand {
        QString program;
        QStringList arguments;
    };
    static std::optional<TerminalCommand> terminalCommand(const QString& rclonePath, const QString& configPath);
    // The NAS dialog's device ("name", "ip", "url"; empty without a device) and method.
    static NasPrefill nasPrefill(const QVariantMap& device, const QString& connectionMethod);

Q_SIGNALS:
    // The edit-mode lookup has ended (with or without a provider).
    void storedLoaded();
    // A save has ended; `saved` when rclone accepted it (not when the form refused to send it,
    // a required value missing).
    void saveFinished(bool saved);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts;
    RemoteAddDialog(CoreContext& core, Options&& options, Parts parts, QWidget* parent);

    QCoro::Task<void> loadStored();
    QCoro::Task<void> saveRemote();
    void onSavePressed();
    void onClickedUseCLI();
    void cancelAuthorisation();
    void setLoading(bool loading);

    void rebuild();
    void rebuildHeading();
    QWidget* buildOptionsPage();
    QWidget* buildCommandLinePage();
    QWidget* buildNameRow();
    QWidget* buildOptionRow(int index);
    QWidget* buildVirtualUpstreamsSection(int index);
    QWidget* buildUnionRow(int row, const Option& option);
    QWidget* buildCombineRow(int row);
    void showExampleSheet(int index);
    void showBoolSheet(int index);
    void showChoiceSheet(int index, const QString& heading, const QString& help, const QList<Example>& choices);
    // Opens the folder picker (set in the options) on the place a field's text names.
    QCoro::Task<std::optional<FileItem>> pickFolderFrom(const QString& text);
    QCoro::Task<void> pickRemotePath(int index);
    QCoro::Task<void> pickUnionUpstream(int row);
    QCoro::Task<void> pickCombineRemote(int row);
    void setOptionText(int index, const QString& text);
    void updateFieldErrors();

    CoreContext& m_core;
    Options m_options;
    RemoteForm m_form;
    bool m_showAdvanced = false;
    bool m_loading = false;
    QWidget* m_heading;
    QWidget* m_body;
    CustomFilledButton* m_cancelButton;
    CustomFilledButton* m_saveButton;
    QVBoxLayout* m_bodyLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_nameField = nullptr;
    QWidget* m_overlay = nullptr;
    // Each shown option field with its option index and its "required" error.
    struct FieldError {
        QPointer<QLineEdit> field;
        QPointer<QWidget> error;
        bool required = false;
    };
    QList<FieldError> m_fieldErrors;
};
