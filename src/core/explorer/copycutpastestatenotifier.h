#pragma once

#include "explorer/copycutpastestate.h"
#include "util/statenotifier.h"

// Carries keyboard copy, cut and paste commands from the main page's key handler to the
// focused file table or folder tree, and tells the views that items wait on the clipboard.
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
