#pragma once

#include <QList>
#include <QString>

#include <functional>

class CustomDialog;
class QLabel;
class QPushButton;
class QWidget;

// The small dialogs the explorer views open: the standard frame, its buttons and texts, the
// waiting dialog of a request and the dialog that asks for a name.
namespace explorerdialogs {

// The standard frame around a dialog opened over `context`'s window, deleted when it closes.
CustomDialog* makeDialog(QWidget* context, QWidget* title, QWidget* content, const QList<QWidget*>& actions);
QPushButton* dialogButton(const QString& objectName, const QString& text);
// The buttons of a confirmation: Enter presses the confirming one (or the button that has
// the focus), Escape is the dialog's own cancel.
void answersTheKeyboard(QPushButton* cancel, QPushButton* confirm);
QLabel* plainText(const QString& text);
// The waiting dialog of a request: the title, a spinner and "Loading...". A click outside
// does not close it.
CustomDialog* progressDialog(QWidget* owner, const QString& title, const QList<QWidget*>& actions);
// A dialog with one name field: Enter or the confirming button accept it; Cancel and a
// click outside do nothing. `onConfirmed` receives the field's text when it is not blank.
void showNameDialog(QWidget* context, const QString& title, const QString& hint, const QString& initial,
                    const QString& confirmText, std::function<void(QString)> onConfirmed);

} // namespace explorerdialogs
