#pragma once

class QAbstractButton;
class QDialog;
class QWidget;

// Every dialog answers the keyboard the same way. It opens raised and active, so that its keys
// reach it at once (a window manager may leave a window that appears on its own without the
// keyboard), and keeps the keyboard while it is the topmost modal window. The focus starts in
// the field the dialog has focused, else in its first field (its text selected, as Tab does),
// else on its confirming button, and never on a glyph button such as a close mark. Enter and
// Return anywhere in the dialog press the confirming button (a text field passes them on), and
// the dialog's other push buttons no longer take them, so that a button that happens to hold
// the focus is never pressed by Enter. Escape cancels, as in any QDialog. When the dialog
// closes, the widget that had the focus before it opened has it again, unless another dialog
// or window has taken the keyboard since.
namespace dialogkeys {

// Raises and activates `dialog` whenever it is shown and places the focus (see above). Call
// where the dialog is created.
void activateOnShow(QDialog* dialog);

// Makes `button` (a push button or any other) the confirming button of `dialog`; a later call
// replaces it (a dialog whose confirming button changes with its page). Includes
// activateOnShow. A hidden or disabled confirming button takes no Enter and gives it to no
// other button.
void setConfirmButton(QDialog* dialog, QAbstractButton* button);

// `field` keeps Enter for its own action (a field whose Enter adds what was typed to a list):
// Enter there does not press the confirming button.
void keepEnterIn(QWidget* field);

// The confirming button set for `dialog`, else its default push button, else none.
QAbstractButton* confirmButton(const QDialog* dialog);

} // namespace dialogkeys
