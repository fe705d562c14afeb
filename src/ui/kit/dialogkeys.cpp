#include "kit/dialogkeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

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

bool canTakeFocus(const QWidget* widget, const QDialog* dialog)
{
    return widget->window() == dialog && widget->isVisibleTo(dialog) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus);
}

// Whether `window` is `owner` or a window opened over it (a popup, a dialog of its own).
bool ownedBy(const QWindow* window, const QWindow* owner)
{
    for (const QWindow* w = window; w; w = w->parent() ? w->parent() : w->transientParent()) {
        if (w == owner)
            return true;
    }
    return false;
}

class DialogKeys : public QObject {
public:
    explicit DialogKeys(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("dialogKeys"));
        dialog->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &DialogKeys::keepKeyboard);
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
            rememberFocus();
            activate();
            // Once the dialog has chosen its focus (QDialog does so right after this event) and
            // the window system has mapped the window.
            QTimer::singleShot(0, this, [this] {
                if (m_dialog->isVisible()) {
                    activate();
                    focusInitially();
                }
            });
            break;
        case QEvent::Hide:
            giveFocusBack();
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

    // Where the focus starts: in a field the dialog has focused itself, else in its first field,
    // else on its confirming button; never on a glyph button such as the close mark.
    void focusInitially()
    {
        const QWidget* focus = m_dialog->focusWidget();
        if (focus && isField(focus) && focus->isVisibleTo(m_dialog))
            return;
        for (QWidget* widget = m_dialog->nextInFocusChain(); widget && widget != m_dialog;
             widget = widget->nextInFocusChain()) {
            if (isField(widget) && canTakeFocus(widget, m_dialog)) {
                // As Tab would: a text already there is selected, so typing replaces it.
                widget->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        QAbstractButton* button = confirmButton(m_dialog);
        if (button && canTakeFocus(button, m_dialog)) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!qobject_cast<const QToolButton*>(m_dialog->focusWidget()))
            return;
        for (QWidget* widget = m_dialog->nextInFocusChain(); widget && widget != m_dialog;
             widget = widget->nextInFocusChain()) {
            if (!qobject_cast<QToolButton*>(widget) && canTakeFocus(widget, m_dialog)) {
                widget->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // While the dialog is the topmost modal window, the keyboard is its own. A window system may
    // still make a window the dialog blocks the focus window (its parent, or a dialog beside
    // it): a window manager that falls back to the window under one that closed, or Qt handing
    // a blocked window's focus on to the window that both it and the dialog belong to. Keys sent
    // there would be dropped while the dialog shows as focused, so the dialog asks for the
    // activation back, a few times a second at most so that it never fights a window manager
    // that insists.
    void keepKeyboard(QWindow* focusWindow)
    {
        if (!focusWindow || !m_dialog->isVisible() || QApplication::activeModalWidget() != m_dialog)
            return;
        const QWindow* own = m_dialog->windowHandle();
        if (!own || ownedBy(focusWindow, own) || focusWindow->type() == Qt::Popup ||
            focusWindow->type() == Qt::ToolTip)
            return;
        if (!m_reclaimed.isValid() || m_reclaimed.hasExpired(1000)) {
            m_reclaimed.start();
            m_reclaims = 0;
        }
        if (++m_reclaims > 5)
            return;
        QTimer::singleShot(0, this, [this] {
            if (m_dialog->isVisible() && QApplication::activeModalWidget() == m_dialog)
                activate();
        });
    }

    // The widget that had the focus before the dialog opened gets it back when it closes.
    // (A focus left in a dialog that has just closed counts as none: its window's is taken.)
    void rememberFocus()
    {
        QWidget* focus = QApplication::focusWidget();
        if ((!focus || focus->window() == m_dialog || !focus->isVisible()) && m_dialog->parentWidget())
            focus = m_dialog->parentWidget()->window()->focusWidget();
        if (focus && focus->window() != m_dialog)
            m_returnFocus = focus;
    }

    void giveFocusBack()
    {
        QPointer<QWidget> target = m_returnFocus;
        if (!target)
            return;
        // The window is activated again only when the dialog had the keyboard: the application
        // never takes it from another program.
        // (Qt has already stopped calling it the active window; the window system has not yet
        // moved its focus.)
        const QWindow* own = m_dialog->windowHandle();
        const bool hadKeyboard = own && QGuiApplication::focusWindow() == own;
        // After the window system has taken the dialog away.
        QTimer::singleShot(0, target, [target, hadKeyboard] {
            if (!target || !target->isVisible() || !target->isEnabled())
                return;
            QWidget* window = target->window();
            // A dialog opened since keeps the keyboard, and so does another window the user went to.
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != window)
                return;
            const QWidget* active = QApplication::activeWindow();
            if (active && active != window && active->isVisible())
                return;
            if (hadKeyboard && !window->isActiveWindow())
                window->activateWindow();
            target->setFocus(Qt::OtherFocusReason);
        });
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
    QPointer<QWidget> m_returnFocus;
    QElapsedTimer m_reclaimed;
    int m_reclaims = 0;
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
