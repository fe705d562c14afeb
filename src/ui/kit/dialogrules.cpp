#include "kit/dialogrules.h"

#include "kit/dialogkeys.h"
#include "kit/windowfit.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>

DialogRules::DialogRules(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

DialogRules::~DialogRules()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DialogRules::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the cheap tests come first.
    if (event->type() == QEvent::Show) {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            // Before the dialog's own filters see this event, so that they place it now.
            windowfit::fitOnShow(dialog, dialog->parentWidget());
            dialogkeys::activateOnShow(dialog);
        }
    } else if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        dialogkeys::noteFocusOut(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event));
    }
    return false;
}
