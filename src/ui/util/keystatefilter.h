#pragma once

#include <QObject>

// Application-wide keyboard watcher that keeps the Shift and Control key-state
// providers current: true on a key press of either key, false on its release.
class KeyStateFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one filter on the application object (idempotent).
    static KeyStateFilter* install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
