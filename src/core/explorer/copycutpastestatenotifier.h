#pragma once

#include "explorer/copycutpastestate.h"
#include "util/statenotifier.h"

// Tells the explorer views that copied or cut items wait on the clipboard (the green frame).
// The pressed flags mark a pending keyboard command; the views' own key actions act at once
// and leave them reset.
class CopyCutPasteStateNotifier : public StateNotifier<CopyCutPasteState> {
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;

    void setCopyPressed() { setState(state().copyWith(true)); }
    void setCutPressed() { setState(state().copyWith(std::nullopt, true)); }
    void setPastePressed() { setState(state().copyWith(std::nullopt, std::nullopt, true)); }
    void setCopyWaiting() { setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, true)); }
    void resetState() { setState(CopyCutPasteState{}); }
};
