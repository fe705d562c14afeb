/*
 * Builds a modal form over a working copy of a connection record, probes the server with that copy
 * and stores it. Text edits are written to the copy at once, and they clear the passed-test flag
 * that save() asks for, as does a change of the certificate option. The buttons start
 * testConnection() and save() as detached coroutines; both hold a QPointer to the dialog and check
 * it after a wait, because the dialog can be deleted meanwhile. A new connection goes to the
 * callback, while an edited one goes to the connection controller together with the entry it
 * replaces.
 */
#include "connections/newconnectiondialog.h"

#include "connections/connectionchecks.h"
#include "connections/connectioncontroller.h"
#include "kit/dialogkeys.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "kit/viewhandle.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "platform/socketholders.h"
#include "rclone/api.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContentWidth = 400;

QLabel* errorLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().errorText.name()));
    // Its line stays when it hides, so that the fields below never move while the user types.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

QLineEdit* textField(const QString& objectName, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setMinimumHeight(32);
    return field;
}

} // namespace

// Returns as soon as the dialog is open, without waiting for an answer. The dialog deletes itself
// when it closes, so a caller that keeps the pointer must not use it past that point.
NewConnectionDialog* NewConnectionDialog::showDialog(QWidget* parent, AppContext& app, SaveCallback onSave,
                                                     ConnectionInfoPtr editConnectionInfo)
{
    auto* dialog = new NewConnectionDialog(app, std::move(onSave), std::move(editConnectionInfo), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The order in the body matters: the mode and the record come first, since the form takes its
// first texts from the record, and the widgets must exist before anything gives them a text or
// hides them.
NewConnectionDialog::NewConnectionDialog(AppContext& app, SaveCallback onSave, ConnectionInfoPtr editConnectionInfo,
                                         QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {}, 25, parent),
      m_app(app),
      m_onSave(std::move(onSave)),
      m_editConnectionInfo(std::move(editConnectionInfo))
{
    setObjectName(QStringLiteral("newConnectionDialog"));
    setModal(true);
    // No record passed in means a new connection. The mode picks the title in retranslateTexts()
    // and the way of storing in save().
    m_isEditMode = m_editConnectionInfo != nullptr;
    // The list entry stays untouched until the save.
    m_connectionInfo = m_isEditMode ? ConnectionInfo::copy(*m_editConnectionInfo) : ConnectionInfo::create();
    buildForm();
    // The labels, check boxes and buttons leave buildForm() without a text; retranslateTexts()
    // supplies it, which is why the binding comes after the form.
    retranslate::bind(app.core().localization(), this, [this] { retranslateTexts(); });
    // The account box got its first state before its signal was connected, so nothing has hidden
    // or shown the rows yet.
    updateAccountRows();
}

void NewConnectionDialog::buildForm()
{
    auto* titleRow = new QHBoxLayout(titleWidget());
    titleRow->setContentsMargins(0, 0, 0, 0);
    // The cast is unchecked and holds only as long as makeTitle() builds a QLabel. The title stays
    // empty until retranslateTexts() runs.
    m_title = static_cast<QLabel*>(CustomDialog::makeTitle(QString()));
    titleRow->addWidget(m_title, 1);
    QIcon closeIcon = QIcon::fromTheme(QStringLiteral("window-close"));
    // An icon theme need not have this name, and fromTheme() then gives a null icon; the drawing
    // in the resources takes its place.
    if (closeIcon.isNull())
        closeIcon = QIcon(QStringLiteral(":/icons/window/close.svg"));
    auto* close = new CustomIconButton(false, [this] { reject(); }, closeIcon, {});
    close->setObjectName(QStringLiteral("closeButton"));
    titleRow->addWidget(close);

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("connectionForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    const ConnectionInfo& info = *m_connectionInfo;
    m_displayNameLabel = new QLabel;
    m_displayName = textField(QStringLiteral("displayNameField"), info.displayNameController()->text());
    m_displayNameError = errorLabel(QStringLiteral("displayNameError"));
    m_remoteAddressLabel = new QLabel;
    m_remoteAddress = textField(QStringLiteral("remoteAddressField"), info.remoteAddressController()->text());
    m_remoteAddressError = errorLabel(QStringLiteral("remoteAddressError"));
    // A braced list needs a single element type, and none can be deduced from QLabel* and
    // QLineEdit* together, hence the casts. The order of the list is the order on screen.
    for (QWidget* widget : {static_cast<QWidget*>(m_displayNameLabel), static_cast<QWidget*>(m_displayName),
                            static_cast<QWidget*>(m_displayNameError), static_cast<QWidget*>(m_remoteAddressLabel),
                            static_cast<QWidget*>(m_remoteAddress), static_cast<QWidget*>(m_remoteAddressError)})
        column->addWidget(widget);

    m_useAccount = new QCheckBox;
    m_useAccount->setObjectName(QStringLiteral("useAccountBox"));
    m_useAccount->setChecked(info.useAccount);
    m_disableSSLVerification = new QCheckBox;
    m_disableSSLVerification->setObjectName(QStringLiteral("disableSSLVerificationBox"));
    m_disableSSLVerification->setChecked(info.disableSSLVerification);
    column->addWidget(m_useAccount);
    column->addWidget(m_disableSSLVerification);

    // The account's labels, fields and error lines share this parent, so that updateAccountRows()
    // can show or hide them all with one call.
    m_accountRows = new QWidget;
    m_accountRows->setObjectName(QStringLiteral("accountRows"));
    auto* account = new QVBoxLayout(m_accountRows);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(4);
    m_userNameLabel = new QLabel;
    m_userName = textField(QStringLiteral("userNameField"), info.userNameController()->text());
    m_userNameError = errorLabel(QStringLiteral("userNameError"));
    m_passwordLabel = new QLabel;
    m_password = textField(QStringLiteral("passwordField"), info.passwordController()->text());
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordError = errorLabel(QStringLiteral("passwordError"));
    for (QWidget* widget : {static_cast<QWidget*>(m_userNameLabel), static_cast<QWidget*>(m_userName),
                            static_cast<QWidget*>(m_userNameError), static_cast<QWidget*>(m_passwordLabel),
                            static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_passwordError)})
        account->addWidget(widget);
    column->addWidget(m_accountRows);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 12, 0, 0);
    m_testButton = new QPushButton;
    m_testButton->setObjectName(QStringLiteral("testConnectionButton"));
    m_saveButton = new QPushButton;
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // One stretch stands before the first button and one after each button, so two buttons get
    // three equal gaps and sit evenly across the row.
    buttons->addStretch(1);
    for (QPushButton* button : {m_testButton, m_saveButton}) {
        button->setFlat(true);
        buttons->addWidget(button);
        buttons->addStretch(1);
    }
    column->addLayout(buttons);
    // Takes up spare height at the bottom, so the rows keep together at the top.
    column->addStretch(1);
    dialogkeys::setConfirmButton(this, m_saveButton);

    // The whole form, Test and Save with it, where the screen has room; it scrolls on a
    // smaller one.
    QScrollArea* scroll = windowfit::scrolling(form);
    scroll->setObjectName(QStringLiteral("connectionFormArea"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector finds the form by its object name, so it must change along with the name
    // set above.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #connectionForm { background: transparent; }"));
    auto* container = new CustomContainerInDlg(scroll, kContentWidth);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);

    // Connected only now that the fields hold their first texts; filling them earlier would have
    // run onTextEdited() while later widgets were still null.
    for (QLineEdit* field : {m_displayName, m_remoteAddress, m_userName, m_password})
        connect(field, &QLineEdit::textChanged, this, &NewConnectionDialog::onTextEdited);
    connect(m_useAccount, &QCheckBox::toggled, this, [this](bool checked) {
        m_connectionInfo->useAccount = checked;
        updateAccountRows();
    });
    connect(m_disableSSLVerification, &QCheckBox::toggled, this, [this](bool checked) {
        m_connectionInfo->disableSSLVerification = checked;
        // What passed was tested with the other certificate policy.
        m_isTestSuccessful = false;
    });
    // A click handler cannot wait for a coroutine, so the task is handed over to run by itself;
    // the text names it.
    connect(m_testButton, &QPushButton::clicked, this,
            [this] { runDetached(testConnection(), QStringLiteral("Testing a connection")); });
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { runDetached(save(), QStringLiteral("Saving a connection")); });
}

void NewConnectionDialog::retranslateTexts()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_title->setText(m_isEditMode ? texts.editConnection() : texts.newConnection());
    m_displayNameLabel->setText(texts.displayName());
    m_remoteAddressLabel->setText(texts.remoteAddress());
    m_userNameLabel->setText(texts.userName());
    m_passwordLabel->setText(texts.password());
    m_useAccount->setText(texts.thisConnectionUsesAnAccount());
    m_disableSSLVerification->setText(texts.disableSSLVerification());
    m_testButton->setText(texts.testConnection());
    m_saveButton->setText(texts.save());
    // The error lines are translated too, and updateFieldErrors() is what sets their text.
    updateFieldErrors();
}

// Serves all four fields and copies all of them, so it needs no look at which one changed. After a
// passed test, one more character in the address is enough to make save() refuse until a new test
// passes.
void NewConnectionDialog::onTextEdited()
{
    // The controllers hold the text as it is being typed. The record's plain members, such as
    // displayName, are written in save() once its checks have passed.
    m_connectionInfo->displayNameController()->setText(m_displayName->text());
    m_connectionInfo->remoteAddressController()->setText(m_remoteAddress->text());
    m_connectionInfo->userNameController()->setText(m_userName->text());
    m_connectionInfo->passwordController()->setText(m_password->text());
    m_isTestSuccessful = false;
    updateFieldErrors();
}

// Only marks the fields and blocks nothing; save() makes its own checks. Empty is meant exactly: a
// single space counts as filled. The account fields are marked even while their rows are hidden.
void NewConnectionDialog::updateFieldErrors()
{
    const QString required = AppLocalizations::of().thisFieldIsRequired();
    const QList<QPair<QLineEdit*, QLabel*>> pairs = {{m_displayName, m_displayNameError},
                                                     {m_remoteAddress, m_remoteAddressError},
                                                     {m_userName, m_userNameError},
                                                     {m_password, m_passwordError}};
    for (const auto& [field, error] : pairs) {
        const bool empty = field->text().isEmpty();
        error->setText(required);
        // Inside hidden account rows this does not show the line yet; Qt remembers the wish and
        // shows it when the rows appear.
        error->setVisible(empty);
        // A filled field has the border of every field, which stands out from the dialog.
        field->setStyleSheet(empty ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; }")
                                         .arg(AppTheme::current().error.name())
                                   : QString());
    }
}

// Hiding the rows leaves their texts in the fields, so ticking the box again brings them back.
void NewConnectionDialog::updateAccountRows()
{
    m_accountRows->setVisible(m_useAccount->isChecked());
}

// Runs detached, so that the action being recorded does not wait for the recording.
void NewConnectionDialog::logUsage(const QString& event) const
{
    runDetached(m_app.core().usage().logEvent(event), QStringLiteral("Recording a usage event"));
}

// Looks through the whole stored list and, unlike the check in save(), does not pass along which
// connection is being edited.
bool NewConnectionDialog::isDuplicateDisplayName(const QString& displayName) const
{
    return connectionchecks::isDuplicateDisplayName(displayName, m_app.core().connections().connections());
}

// Makes one probe, or two when the first one meets a listener of another account and the user
// agrees to go on. A pass, a failure and a refusal each end with one testFinished signal; if the
// dialog is deleted during a wait, the coroutine ends without one.
QCoro::Task<void> NewConnectionDialog::testConnection()
{
    // Turns null when the dialog is deleted, which closing it during a wait can cause. After each
    // co_await it must be checked before a member is touched.
    QPointer<NewConnectionDialog> self(this);
    logUsage(QStringLiteral("click_test_connection"));
    showLoadingDialog();
    // The probe reads the texts and the two options as they stand now, and reaches only this
    // user's listener.
    auto probe = API::testConnection(m_connectionInfo, viewHandle(this));
    GetVersionResult result = co_await std::move(probe);
    // Comes before the check, so that the loading dialog also goes away when this dialog no longer
    // exists.
    hideLoadingDialog();
    if (!self)
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    // The condition asks whether an owner is present, not whether its number is non-zero, so owner
    // 0 enters here as well.
    if (const std::optional<uint> other = result.refusedListenerOwner) {
        // Another account's program listens there and got nothing: the user is told whose it
        // is, and only on their word does the test go to it, which then holds on that
        // connection too (the connection is saved against that account).
        const QString account = socketholders::userName(*other);
        auto asking = showChoiceDialog(texts.connectionTest(),
                                       texts.listenerOfAnotherAccountQuestion(m_remoteAddress->text(), account),
                                       {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                        ButtonAction{texts.proceed(), [] { closeTopDialog(true); }, true}});
        // Yields the value that the pressed button gave to closeTopDialog(): false for cancel,
        // true for proceed.
        const bool trusted = co_await std::move(asking);
        if (!self)
            co_return;
        if (!trusted) {
            // A refusal counts as a failed test and also withdraws a pass from an earlier one, so
            // save() stays barred.
            m_isTestSuccessful = false;
            Q_EMIT testFinished(false);
            co_return;
        }
        showLoadingDialog();
        // The same record is probed again, this time naming the account the user agreed to. Its
        // result replaces the first one and is judged by the common code below.
        auto trustedProbe = API::testConnection(m_connectionInfo, viewHandle(this), *other);
        result = co_await std::move(trustedProbe);
        hideLoadingDialog();
        if (!self)
            co_return;
    }
    // Set before the message and the signal, so that a slot of testFinished that reads
    // isTestSuccessful() or calls save() meets the new result.
    m_isTestSuccessful = result.succeeded();
    // A failure shows the message that came with the result, or the general text when it has none.
    if (m_isTestSuccessful)
        showMessageDialog(texts.connectionTest(), texts.successfullyConnected());
    else
        showMessageDialog(texts.connectionTest(), result.message.value_or(texts.failedToConnect()));
    Q_EMIT testFinished(m_isTestSuccessful);
}

// The passed test is checked first, then the name; the first problem shows a message and leaves
// the form open with the record's plain members unchanged. A new connection is handed over and the
// dialog accepts at once, whereas an edit is awaited so that its failure can be shown here.
QCoro::Task<void> NewConnectionDialog::save()
{
    QPointer<NewConnectionDialog> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    if (!m_isTestSuccessful) {
        showMessageDialog(texts.saveError(), texts.testConnectionMustBeSuccessful());
        co_return;
    }
    ConnectionController& connections = m_app.core().connections();
    const QString displayName = m_displayName->text();
    // The edited connection goes along, so that the check can tell that entry from the others; it
    // is null for a new connection.
    switch (connectionchecks::checkDisplayName(displayName, connections.connections(), m_editConnectionInfo)) {
    case connectionchecks::NameProblem::empty:
        showMessageDialog(texts.saveError(), texts.displayNameRequired());
        co_return;
    case connectionchecks::NameProblem::taken:
        showMessageDialog(texts.saveError(), texts.displayNameExists());
        co_return;
    case connectionchecks::NameProblem::none:
        break;
    }
    // The account's texts are kept also while the connection uses no account.
    m_connectionInfo->displayName = displayName;
    m_connectionInfo->remoteAddress = m_remoteAddress->text();
    m_connectionInfo->userName = m_userName->text();
    m_connectionInfo->password = m_password->text();

    if (!m_isEditMode) {
        // Calling an empty std::function throws, hence the test. The storing runs detached and
        // does not hold up accept().
        if (m_onSave)
            runDetached(m_onSave(m_connectionInfo), QStringLiteral("Storing a new connection"));
        accept();
        co_return;
    }
    // Keeps the user from typing or pressing Save a second time while the controller works on the
    // record.
    setEnabled(false);
    QString failure;
    // The handler only keeps the text. The dialog may be gone by then, so it is not touched until
    // the check that follows.
    try {
        auto editing = connections.editConnection(m_editConnectionInfo, m_connectionInfo);
        co_await std::move(editing);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Needed on both outcomes: after a failure the user must be able to correct the form and try
    // again.
    setEnabled(true);
    if (!failure.isEmpty()) {
        // The dialog stays open with what the user typed.
        showMessageDialog(texts.saveError(), failure);
        co_return;
    }
    accept();
}
