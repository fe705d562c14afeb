/*
 * Watches the events of the whole application and copies the up or down state of Control and Shift
 * into their providers, without consuming any event.
 */
#include "keystatefilter.h"

#include "controller/provider/keystateproviders.h"

#include <QCoreApplication>
#include <QKeyEvent>

KeyStateFilter* KeyStateFilter::install()
{
    static KeyStateFilter* filter = nullptr;
    if (!filter) {
        filter = new KeyStateFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    return filter;
}

bool KeyStateFilter::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Qt sends ShortcutOverride ahead of a key press that might match a shortcut, so it counts as
    // down too; repeated presses just set true again.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool down = type != QEvent::KeyRelease;
        if (key->key() == Qt::Key_Control)
            ctrlKeyDownProvider().setState(down);
        else if (key->key() == Qt::Key_Shift)
            shiftKeyDownProvider().setState(down);
    } else if (type == QEvent::ApplicationDeactivate) {
        // A key released while another application has the focus never reaches us.
        ctrlKeyDownProvider().setState(false);
        shiftKeyDownProvider().setState(false);
    }
    // The base implementation returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
