#include "kit/dialogkeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace dialogkeys {

namespace {

constexpr const char* kKeepsEnter = "dialogKeysKeepsEnter";

bool isEnterKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// A field the user types into: the focus the dialog gave it stays there.
bool isField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

class DialogKeys : public QObject {
public:
    explicit DialogKeys(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("dialogKeys"));
        dialog->installEventFilter(this);
    }

    static DialogKeys* of(const QDialog* dialog)
    {
        return dialog ? dialog->findChild<DialogKeys*>(QStringLiteral("dialogKeys"), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    static DialogKeys* ensure(QDialog* dialog)
    {
        DialogKeys* keys = of(dialog);
        return keys ? keys : new DialogKeys(dialog);
    }

    QAbstractButton* confirm() const { return m_confirm; }

    void setConfirm(QAbstractButton* button)
    {
        if (auto* old = qobject_cast<QPushButton*>(m_confirm.data()); old && old != button)
            old->setDefault(false);
        m_confirm = button;
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setDefault(true);
        demoteOtherButtons();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            demoteOtherButtons();
            activate();
            // Once the dialog has chosen its focus (QDialog does so right after this event) and
            // the window system has mapped the window.
            QTimer::singleShot(0, this, [this] {
                if (m_dialog->isVisible()) {
                    activate();
                    focusConfirm();
                }
            });
            break;
        case QEvent::ShortcutOverride:
            // Enter is about to reach the focused widget: a push button there, added since the
            // dialog opened, must not take it.
            if (m_confirm && isEnterKey(static_cast<QKeyEvent*>(event))) {
                if (auto* push = qobject_cast<QPushButton*>(m_dialog->focusWidget()); push && push != m_confirm) {
                    push->setAutoDefault(false);
                    push->setDefault(false);
                }
            }
            break;
        case QEvent::KeyPress:
            if (m_confirm && isEnterKey(static_cast<QKeyEvent*>(event))) {
                if (const QWidget* focus = m_dialog->focusWidget(); focus && focus->property(kKeepsEnter).toBool())
                    break;
                // A field's own Enter may have closed the dialog already.
                if (m_dialog->isVisible() && m_confirm->isVisibleTo(m_dialog) && m_confirm->isEnabled())
                    m_confirm->click();
                event->accept();
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void activate()
    {
        m_dialog->raise();
        m_dialog->activateWindow();
    }

    void focusConfirm()
    {
        const QWidget* focus = m_dialog->focusWidget();
        if (focus && isField(focus) && focus->isVisibleTo(m_dialog))
            return;
        QAbstractButton* button = confirmButton(m_dialog);
        if (button && button->isVisibleTo(m_dialog) && button->isEnabled() && button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::OtherFocusReason);
    }

    // With a confirming button set, no other push button becomes the dialog's default, neither
    // the first one QDialog would pick when it opens nor one that receives the focus.
    void demoteOtherButtons()
    {
        if (!m_confirm)
            return;
        for (QPushButton* push : m_dialog->findChildren<QPushButton*>()) {
            if (push == m_confirm || push->window() != m_dialog)
                continue;  // the confirming button, or one of a dialog opened over this one
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }

    QDialog* m_dialog;
    QPointer<QAbstractButton> m_confirm;
};

} // namespace

void activateOnShow(QDialog* dialog)
{
    if (dialog)
        DialogKeys::ensure(dialog);
}

void setConfirmButton(QDialog* dialog, QAbstractButton* button)
{
    if (dialog)
        DialogKeys::ensure(dialog)->setConfirm(button);
}

void keepEnterIn(QWidget* field)
{
    if (field)
        field->setProperty(kKeepsEnter, true);
}

QAbstractButton* confirmButton(const QDialog* dialog)
{
    if (const DialogKeys* keys = DialogKeys::of(dialog); keys && keys->confirm())
        return keys->confirm();
    if (!dialog)
        return nullptr;
    for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
        if (push->isDefault() && push->window() == dialog)
            return push;
    }
    return nullptr;
}

} // namespace dialogkeys
