#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QDialog;
class SettingsController;

// One button of a choice dialog.
// One button of a choice dialog; the one that `confirms` is pressed by Enter (a dialog of one
// button: that one).
struct ButtonAction {
    QString label;
    std::function<void()> onPressed;
    bool confirms = false;
};

// The standard dialogs of the application. Each opens its dialog and returns at once;
// where there is a result, the task completes when the dialog closes. A dialog without a
// context opens over the active window, else over the first shown window.
void showMessageDialog(const QString& title, const QString& message);
QCoro::Task<bool> showChoiceDialog(QString title, QString message, QList<ButtonAction> actions,
                                   bool showCloseButton = false);
// Closes the topmost choice or message dialog with a value (how a choice dialog's button
// callback answers); without a value the dialog's result is false.
void closeTopDialog(std::optional<bool> value = std::nullopt);
void showAlertDialog(const QString& buttonText, const QString& message, QWidget* context, const QString& title,
                     std::function<void()> onPressedCallback = {});
// The busy dialog, with the text of what is awaited below its indicator (none: the indicator
// alone); called while it shows, it changes the text.
void showLoadingDialog(const QString& text = {});
// Closes the busy dialog that showLoadingDialog opened (never another dialog).
void hideLoadingDialog();
// Nothing while `settings` turn these dialogs off or one is open; its "Don't show this message
// again" box turns them off in `settings`.
void showNetworkErrorDialog(SettingsController& settings, QWidget* context, const QString& message,
                            const QString& title = QStringLiteral("Network Error"));
// Over the window of `context`; nothing without one or while one is open.
QCoro::Task<void> showTooManyOpenFilesDialog(QWidget* context);
void showFeatureComingSoonDialog(QWidget* context);

namespace dlgutil {
// Completes with the dialog's result code once it has finished, or with QDialog::Rejected
// once it is destroyed without finishing (or when it is gone already). The awaiter resumes
// from the event loop, never inside the dialog's signal or destructor. Call it before the
// dialog can finish (it connects at once).
QCoro::Task<int> untilFinished(QDialog* dialog);
// Makes a click anywhere outside the dialog close it (as rejected).
void closeOnOutsideClick(QDialog* dialog);
// Where the guide on raising the file-handle limit is published ("" while none is known).
void setWebsiteBaseUrl(const QString& url);
// Opens `dialog` (deleted on close) as one of these dialogs, closed also by a click outside it.
void openDismissible(QDialog* dialog);
// The dialogs currently shown by these functions, topmost last (tests and the app lock).
QList<QDialog*> openDialogs();
bool isNetworkErrorDialogOpen();
bool isTooManyOpenFilesDialogOpen();
} // namespace dlgutil
