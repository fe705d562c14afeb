#include "kit/dialogkeys.h"

#include "kit/linkbutton.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <optional>

namespace dialogkeys {

namespace {

constexpr const char* kKeepsEnter = "dialogKeysKeepsEnter";

// The last field that lost the focus to a click, and the widget the click gave it to.
struct TypingPlace {
    QPointer<QWidget> field;
    QPointer<QWidget> clicked;
};
TypingPlace s_typing;

bool isEnterKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Whether Enter reaches `widget` to be kept there: it, or a widget it is in up to its window,
// keeps Enter for its own action.
bool keepsEnter(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property(kKeepsEnter).toBool())
            return true;
    }
    return false;
}

// A glyph button (a close mark, an image button): it never has the first focus nor confirms.
bool isGlyph(const QWidget* widget)
{
    return qobject_cast<const QToolButton*>(widget) != nullptr;
}

// Whether `button` lies in a list of the dialog (an item view, a grid of choices that
// scrolls) rather than among its actions; the area that scrolls the dialog's whole content
// does not count.
bool inList(const QWidget* button, const QDialog* dialog)
{
    for (const QWidget* w = button->parentWidget(); w && w != dialog; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w) && !windowfit::isWindowContent(w))
            return true;
    }
    return false;
}

// A button that may confirm: a push button or the kit's filled button (any button that is
// neither a glyph, a link nor a choice), shown, among the dialog's actions; never Cancel.
bool mayConfirm(QAbstractButton* button, const QDialog* dialog)
{
    if (button->window() != dialog || !button->isVisibleTo(dialog) || button->isCheckable() || isGlyph(button) ||
        dialogkeys::isLink(button) || inList(button, dialog))
        return false;
    return QString(button->text()).remove(u'&') != AppLocalizations::of().cancel();
}

// The part of `widget` that shows, in `dialog`'s coordinates: what its parents let show.
QRect shownIn(const QWidget* widget, const QDialog* dialog)
{
    QRect rect(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget())
        rect &= QRect(up->mapTo(dialog, QPoint(0, 0)), up->size());
    return rect;
}

// Whether nothing the dialog shows lies below `row` (what contains the row aside): the row
// ends the dialog, as its actions do.
bool endsTheDialog(const QRect& row, const QWidget* button, const QDialog* dialog)
{
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (widget->window() != dialog || !widget->isVisibleTo(dialog) || widget->isAncestorOf(button) ||
            button->isAncestorOf(widget))
            continue;
        const QRect shown = shownIn(widget, dialog);
        if (!shown.isEmpty() && shown.top() > row.bottom())
            return false;
    }
    return true;
}

// The button at the right end of the dialog's bottom row of buttons that may confirm, where
// that row ends the dialog; none without one. A disabled one counts (and then takes no Enter):
// the button left of it never stands in for it.
QAbstractButton* bottomRightButton(const QDialog* dialog)
{
    QAbstractButton* found = nullptr;
    QRect foundRect;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!mayConfirm(button, dialog))
            continue;
        const QRect rect = shownIn(button, dialog);
        if (rect.isEmpty())
            continue;
        // A lower row wins; in the same row (overlapping heights), the button further right.
        const bool sameRow = found && rect.top() <= foundRect.bottom() && foundRect.top() <= rect.bottom();
        if (!found || (sameRow ? rect.right() > foundRect.right() : rect.top() > foundRect.bottom())) {
            found = button;
            foundRect = rect;
        }
    }
    return found && endsTheDialog(foundRect, found, dialog) ? found : nullptr;
}

// The push button the dialog's creator made its default, asked before the dialog is shown.
QPushButton* explicitDefault(const QDialog* dialog)
{
    for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
        if (push->isDefault() && push->window() == dialog && push->isVisibleTo(dialog))
            return push;
    }
    return nullptr;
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

    // The button the dialog named, or none when it said it has none; nullopt where it named
    // neither.
    std::optional<QAbstractButton*> named() const
    {
        if (m_noConfirm)
            return nullptr;
        if (m_confirm)
            return m_confirm.data();
        return std::nullopt;
    }

    // The default push button its creator gave the dialog, as the dialog was first shown.
    QAbstractButton* shownDefault() const { return m_shownDefault; }

    void setConfirm(QAbstractButton* button)
    {
        if (auto* old = qobject_cast<QPushButton*>(m_confirm.data()); old && old != button)
            old->setDefault(false);
        m_confirm = button;
        m_noConfirm = false;
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setDefault(true);
        demoteOtherButtons();
    }

    void setNoConfirm()
    {
        setConfirm(nullptr);
        m_noConfirm = true;
        demoteOtherButtons();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A default push button its creator chose is the dialog's confirming button (once
            // shown, any push button that takes the focus becomes a default one for a while).
            if (!m_confirm && !m_noConfirm && !m_shownDefault)
                m_shownDefault = explicitDefault(m_dialog);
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
            if (isEnterKey(static_cast<QKeyEvent*>(event)) && !keepsEnter(m_dialog->focusWidget())) {
                if (auto* push = qobject_cast<QPushButton*>(m_dialog->focusWidget());
                    push && push != confirmButton(m_dialog)) {
                    push->setAutoDefault(false);
                    push->setDefault(false);
                }
            }
            break;
        case QEvent::KeyPress:
            if (isEnterKey(static_cast<QKeyEvent*>(event)) && keepsEnter(m_dialog->focusWidget())) {
                // A field that keeps Enter has had it; the dialog's default button does not
                // take it as well (a dialog that keeps Enter itself answers it on its own).
                if (m_dialog->property(kKeepsEnter).toBool())
                    break;
                event->accept();
                return true;
            }
            if (isEnterKey(static_cast<QKeyEvent*>(event))) {
                // Where the dialog did not name its confirming button, a button the user has
                // moved the focus to takes Enter itself: Cancel cancels. A creator who made
                // Cancel the default keeps it (a question whose default is Cancel answers Cancel
                // to Enter wherever the focus is).
                const bool cancelByDefault = m_shownDefault && !mayConfirm(m_shownDefault, m_dialog);
                if (auto* focused = qobject_cast<QAbstractButton*>(m_dialog->focusWidget());
                    focused && !named() && !cancelByDefault && focused->window() == m_dialog && focused->isEnabled() &&
                    !focused->isCheckable() && !isGlyph(focused)) {
                    focused->click();
                    event->accept();
                    return true;
                }
                // A field's own Enter may have closed the dialog already. Without a confirming
                // button, Enter presses nothing.
                QAbstractButton* confirm = confirmButton(m_dialog);
                if (confirm && m_dialog->isVisible() && confirm->isVisibleTo(m_dialog) && confirm->isEnabled())
                    confirm->click();
                event->accept();
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

public:
    // Where the focus starts: in a field the dialog has focused itself, else in its first field,
    // else on its confirming button; never on a link or a glyph button such as the close mark.
    // A field counts only where it can take typing now (a field switched off by a box beside it
    // is disabled, and is passed over).
    void focusInitially()
    {
        const QWidget* focus = m_dialog->focusWidget();
        if (focus && focus->window() == m_dialog && takesTypingNow(focus))
            return;
        for (QWidget* widget = m_dialog->nextInFocusChain(); widget && widget != m_dialog;
             widget = widget->nextInFocusChain()) {
            if (widget->window() == m_dialog && takesTypingNow(widget)) {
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
        if (focus && focus->window() == m_dialog && !isGlyph(focus) && !isLink(focus))
            return;
        for (QWidget* widget = m_dialog->nextInFocusChain(); widget && widget != m_dialog;
             widget = widget->nextInFocusChain()) {
            if (!isGlyph(widget) && !isLink(widget) && canTakeFocus(widget, m_dialog)) {
                widget->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        // Nothing else takes the focus: the dialog holds it, so that its keys still reach it.
        m_dialog->setFocus(Qt::OtherFocusReason);
    }

private:
    void activate()
    {
        m_dialog->raise();
        m_dialog->activateWindow();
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

    // The widget that had the focus before the dialog opened gets it back when it closes: where
    // a click on a button took the focus from a field to open the dialog, that field, since
    // that is where typing goes on. (A focus left in a dialog that has just closed counts as
    // none: its window's is taken.) A dialog shown again (moved to another window) keeps the
    // place it had.
    void rememberFocus()
    {
        if (m_returnFocus && m_returnFocus->isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        if ((!focus || focus->window() == m_dialog || !focus->isVisible()) && m_dialog->parentWidget())
            focus = m_dialog->parentWidget()->window()->focusWidget();
        if (focus && focus == s_typing.clicked && s_typing.field && s_typing.field->window() == focus->window() &&
            qobject_cast<QAbstractButton*>(focus))
            focus = s_typing.field;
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

    // No push button but the confirming one becomes the dialog's default, neither the first
    // one QDialog would pick when it opens nor one that receives the focus; a dialog without a
    // confirming button has no default button at all.
    void demoteOtherButtons()
    {
        QAbstractButton* confirm = confirmButton(m_dialog);
        for (QPushButton* push : m_dialog->findChildren<QPushButton*>()) {
            if (push == confirm || push->window() != m_dialog)
                continue;  // the confirming button, or one of a dialog opened over this one
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }

    QDialog* m_dialog;
    QPointer<QAbstractButton> m_confirm;
    bool m_noConfirm = false;
    QPointer<QAbstractButton> m_shownDefault;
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

void placeFocus(QDialog* dialog)
{
    if (dialog && dialog->isVisible())
        DialogKeys::ensure(dialog)->focusInitially();
}

void setConfirmButton(QDialog* dialog, QAbstractButton* button)
{
    if (dialog)
        DialogKeys::ensure(dialog)->setConfirm(button);
}

void setNoConfirmButton(QDialog* dialog)
{
    if (dialog)
        DialogKeys::ensure(dialog)->setNoConfirm();
}

namespace {

// Enter in a field that keeps it ends with the field: what the field does with it (a folder
// taken, a pattern added) may move the focus on or disable the field, and the key must not
// then reach the dialog as if pressed elsewhere.
class EnterStaysIn : public QObject {
public:
    static inline const QString kName = QStringLiteral("enterStaysIn");

    explicit EnterStaysIn(QWidget* field) : QObject(field)
    {
        setObjectName(kName);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !isEnterKey(static_cast<QKeyEvent*>(event)))
            return false;
        watched->event(event);  // the field alone, past the filters
        event->accept();
        return true;
    }
};

} // namespace

void keepEnterIn(QWidget* field)
{
    if (!field)
        return;
    field->setProperty(kKeepsEnter, true);
    if (!qobject_cast<QDialog*>(field) && !field->findChild<QObject*>(EnterStaysIn::kName, Qt::FindDirectChildrenOnly))
        new EnterStaysIn(field);
}

QAbstractButton* confirmButton(const QDialog* dialog)
{
    if (!dialog)
        return nullptr;
    if (const DialogKeys* keys = DialogKeys::of(dialog)) {
        if (const std::optional<QAbstractButton*> chosen = keys->named())
            return *chosen;
        if (keys->shownDefault())
            return keys->shownDefault();
    }
    if (!dialog->isVisible()) {
        if (QPushButton* chosen = explicitDefault(dialog))
            return chosen;
    }
    return bottomRightButton(dialog);
}

bool isLink(const QWidget* widget)
{
    // A label takes the focus only for its links.
    if (qobject_cast<const LinkButton*>(widget) || qobject_cast<const QLabel*>(widget))
        return true;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->font().underline();
}

bool isField(const QWidget* widget)
{
    // Whatever its class: a widget that lets an input method type into it and holds a text
    // around its cursor (a line or text edit, a spin box, an editable combo box; an item view
    // takes typing only to search), and is not read-only.
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled) &&
           widget->inputMethodQuery(Qt::ImSurroundingText).isValid() &&
           !widget->inputMethodQuery(Qt::ImReadOnly).toBool();
}

bool takesTypingNow(const QWidget* widget)
{
    return isField(widget) && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

void noteFocusOut(QWidget* widget, const QFocusEvent* event)
{
    if (event->reason() != Qt::MouseFocusReason || !isField(widget))
        return;
    // The focus has gone to the widget clicked already.
    s_typing = {widget, QApplication::focusWidget()};
}

} // namespace dialogkeys
