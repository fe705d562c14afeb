/*
 * Builds the explorer's dialogs from a few shared parts. makeDialog() gives them their modality,
 * parent window and deletion on close, and both the progress and the name dialog are made through
 * it. The name dialog opens at once and reports through a callback, while the others are returned
 * unopened.
 */
#include "explorer/explorerdialogs.h"

#include "kit/customdialog.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace explorerdialogs {

CustomDialog* makeDialog(QWidget* context, QWidget* title, QWidget* content, const QList<QWidget*>& actions)
{
    auto* dialog = new CustomDialog(title, content, actions, 25, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    return dialog;
}

QPushButton* dialogButton(const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one unasked. answersTheKeyboard() turns this on again.
    button->setAutoDefault(false);
    return button;
}

// Enter presses whichever of the two buttons has the focus, and `confirm` when neither has it.
void answersTheKeyboard(QPushButton* cancel, QPushButton* confirm)
{
    cancel->setAutoDefault(true);
    confirm->setAutoDefault(true);
    confirm->setDefault(true);
}

QLabel* plainText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

CustomDialog* progressDialog(QWidget* owner, const QString& title, const QList<QWidget*>& actions)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* spinner = new QProgressBar;
    // An empty range makes the bar show activity instead of a share done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    column->addWidget(spinner);
    column->addWidget(plainText(AppLocalizations::of().loading()));
    return makeDialog(owner, CustomDialog::makeTitle(title), content, actions);
}

void showNameDialog(QWidget* context, const QString& title, const QString& hint, const QString& initial,
                    const QString& confirmText, std::function<void(QString)> onConfirmed)
{
    auto* field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    field->setMinimumWidth(360);
    auto* cancel = dialogButton(QStringLiteral("cancelButton"), AppLocalizations::of().cancel());
    auto* confirm = dialogButton(QStringLiteral("confirmButton"), confirmText);
    auto* dialog = makeDialog(context, CustomDialog::makeTitle(title), field, {cancel, confirm});
    dialog->setObjectName(QStringLiteral("nameDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The buttons are not auto-default, so Enter in the field is tied to accepting by hand.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // A blank name closes the dialog without a call. Any other text is passed on untrimmed, so "
    // a" keeps its space.
    QObject::connect(dialog, &QDialog::accepted, dialog, [field, onConfirmed] {
        const QString text = field->text();
        if (!text.trimmed().isEmpty())
            onConfirmed(text);
    });
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
    // Selects the initial text, so that typing replaces it.
    field->selectAll();
    field->setFocus();
}

} // namespace explorerdialogs
