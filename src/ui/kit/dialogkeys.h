#pragma once

class QAbstractButton;
class QDialog;
class QFocusEvent;
class QWidget;

// Every dialog answers the keyboard the same way. It opens raised and active, so that its keys
// reach it at once (a window manager may leave a window that appears on its own without the
// keyboard), and keeps the keyboard while it is the topmost modal window. The focus starts in
// the field the dialog has focused, else in its first field that can take typing now (shown,
// enabled, not read-only; its text selected, as Tab does), else on its confirming button, and
// never on a link or a glyph button such as a close mark.
// Enter and Return anywhere in the dialog press the confirming button (a text field passes
// them on), and the dialog's other push buttons no longer take them, so that a button that
// happens to hold the focus is never pressed by Enter. Escape cancels, as in any QDialog. When
// the dialog closes, the widget that had the focus before it opened has it again (where a
// click on a button took the focus from a field to open it: that field, where typing goes on),
// unless another dialog or window has taken the keyboard since.
//
// The confirming button is the one the dialog names, else its default push button, else the
// button at the right end of its bottom row of actions, whatever kind of button that is. Links,
// glyph buttons, check boxes, Cancel and the buttons of a list inside the dialog never confirm.
namespace dialogkeys {

// Raises and activates `dialog` whenever it is shown and places the focus (see above). Every
// dialog of the application gets this when it is first shown, from DialogRules alone.
void activateOnShow(QDialog* dialog);

// Places the focus of the shown `dialog` as it was placed when the dialog opened (see above),
// for a dialog whose content has replaced what it showed (a form that replaces a busy
// indicator once it is loaded).
void placeFocus(QDialog* dialog);

// Makes `button` (a push button or any other) the confirming button of `dialog`; a later call
// replaces it (a dialog whose confirming button changes with its page). Includes
// activateOnShow. A hidden or disabled confirming button takes no Enter and gives it to no
// other button.
void setConfirmButton(QDialog* dialog, QAbstractButton* button);

// `dialog` has no confirming action (a window of tools, where the button at the bottom right
// starts work): Enter presses none of its buttons.
void setNoConfirmButton(QDialog* dialog);

// `field` keeps Enter for its own action (a field whose Enter adds what was typed to a list):
// Enter there does not press the confirming button. Given a dialog, the whole dialog answers
// Enter itself.
void keepEnterIn(QWidget* field);

// The confirming button of `dialog` (see above), or none.
QAbstractButton* confirmButton(const QDialog* dialog);

// Whether `widget` is a link: it opens something rather than acting in the dialog.
bool isLink(const QWidget* widget);

// Whether `widget` is a field: it takes typed text (not a read-only one).
bool isField(const QWidget* widget);
// Whether `widget` is a field that can take typing now: shown, enabled and reached by Tab.
bool takesTypingNow(const QWidget* widget);

// Tells where typing goes on: `event` is a focus-out event `widget` received. A field that
// loses the focus to a click on a button is where the focus returns when a dialog that button
// opened closes.
void noteFocusOut(QWidget* widget, const QFocusEvent* event);

} // namespace dialogkeys
