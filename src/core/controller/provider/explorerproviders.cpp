#include "copycutpastestatenotifier.h"
#include "dragtargetnotifier.h"

// The explorer's process-wide providers, created at first use and living as long as the
// process. Tests reset them through their setters.

CopyCutPasteStateNotifier& copyCutPasteStateProvider()
{
    static CopyCutPasteStateNotifier* provider = new CopyCutPasteStateNotifier(CopyCutPasteState{});
    return *provider;
}

DragTargetNotifier& dragTargetProvider()
{
    static DragTargetNotifier* provider = new DragTargetNotifier();
    return *provider;
}
