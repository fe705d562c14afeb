#pragma once

#include "statenotifier.h"

// Whether a Shift, Control or Command key is held. The main page's keyboard handling
// writes them; tables and drags read them. Command has no writer on this platform.
class ShiftKeyDownNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
};

class CtrlKeyDownNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
};

class CmdKeyDownNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
};

ShiftKeyDownNotifier& shiftKeyDownProvider();
CtrlKeyDownNotifier& ctrlKeyDownProvider();
CmdKeyDownNotifier& cmdKeyDownProvider();
