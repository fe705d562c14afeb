#pragma once

#include "util/statenotifier.h"

#include <QString>

// One message raised by code without a view of its own and shown by the main page.
struct AlertState {
    QString message;
    bool visible = false;
    bool operator==(const AlertState&) const = default;
};

class AlertNotifier : public StateNotifier<AlertState> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
    void showAlert(const QString& message) { setState({message, true}); }
    void clearAlert() { setState({}); }
};

