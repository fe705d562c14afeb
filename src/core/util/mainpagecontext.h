#pragma once

#include <QObject>
#include <QPointer>

// The main page's view context, published by the main page when it is created: the
// reference for dialogs and call-log entries of code without a view of its own. Absent
// before the main page exists; callers then skip what needs it.
class MainPageContext {
public:
    static QPointer<QObject> get() { return slot(); }
    static void set(QObject* context) { slot() = context; }

private:
    static QPointer<QObject>& slot()
    {
        static QPointer<QObject> context;
        return context;
    }
};
