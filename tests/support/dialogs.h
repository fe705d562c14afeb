#pragma once

#include "kit/dlgutil.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>

// The dialog opened last that is still open; none when no dialog is open.
inline QDialog* topDialog()
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

// The shown dialog with this object name, among the children of every top-level widget; none
// when no such dialog is shown.
inline QDialog* visibleDialog(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        for (QDialog* dialog : widget->findChildren<QDialog*>(objectName)) {
            if (dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

// Rejects every open dialog (what Escape would do), the newest last.
inline void rejectOpenDialogs()
{
    for (QDialog* dialog : dlgutil::openDialogs())
        dialog->reject();
}

// Rejects every open dialog and destroys every top-level dialog, open or hidden, at once.
inline void closeAllDialogs()
{
    rejectOpenDialogs();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types plain text as the platform delivers keys: to the focus window, which hands them to its
// focus widget, or drops them while a modal window blocks it.
inline void typeAtFocus(const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}
