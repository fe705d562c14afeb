#pragma once

#include "connections/connectioninfo.h"
#include "kit/customdialog.h"

#include <functional>

#include <qcoro/qcorotask.h>

class AppContext;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form that adds an rclone remote-control server the user names, or edits one: display
// name, address, whether the server asks for an account (user name and password) and whether
// certificate checks are skipped. A connection is saved only after a test in the same dialog
// passed with the texts and the certificate option as they stand. The test reaches only this
// user's listener on this machine; another account's is named, and the test goes to it (and
// the connection is saved against it) only when the user agrees. Closing the dialog with its
// close icon stores nothing.
class NewConnectionDialog : public CustomDialog {
    Q_OBJECT
public:
    // Stores a new connection (the connection manager passes ConnectionController::addConnection).
    using SaveCallback = std::function<QCoro::Task<void>(ConnectionInfoPtr)>;

    // Opens the dialog modal over `parent` (a click outside does not close it), deleted on
    // close. It finishes accepted after a save and rejected when the user closes it.
    static NewConnectionDialog* showDialog(QWidget* parent, AppContext& app, SaveCallback onSave,
                                           ConnectionInfoPtr editConnectionInfo = {});

    NewConnectionDialog(AppContext& app, SaveCallback onSave, ConnectionInfoPtr editConnectionInfo,
                        QWidget* parent = nullptr);

    bool isEditMode() const { return m_isEditMode; }
    bool isTestSuccessful() const { return m_isTestSuccessful; }
    // The record the form edits: a fresh one, or a copy of the edited connection.
    ConnectionInfoPtr connectionInfo() const { return m_connectionInfo; }
    bool isDuplicateDisplayName(const QString& displayName) const;

    // The Test connection and Save buttons.
    QCoro::Task<void> testConnection();
    QCoro::Task<void> save();

Q_SIGNALS:
    // A test has ended and its message is shown.
    void testFinished(bool passed);

private:
    void buildForm();
    void retranslateTexts();
    void onTextEdited();
    void updateFieldErrors();
    void updateAccountRows();
    void logUsage(const QString& event) const;

    AppContext& m_app;
    SaveCallback m_onSave;
    ConnectionInfoPtr m_editConnectionInfo;
    ConnectionInfoPtr m_connectionInfo;
    bool m_isEditMode = false;
    bool m_isTestSuccessful = false;

    QLabel* m_title = nullptr;
    QLabel* m_displayNameLabel = nullptr;
    QLabel* m_remoteAddressLabel = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_remoteAddress = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_displayNameError = nullptr;
    QLabel* m_remoteAddressError = nullptr;
    QLabel* m_userNameError = nullptr;
    QLabel* m_passwordError = nullptr;
    QWidget* m_accountRows = nullptr;
    QCheckBox* m_useAccount = nullptr;
    QCheckBox* m_disableSSLVerification = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};
