#include "alertnotifier.h"
#include "keystateproviders.h"
#include "settingscontroller.h"

#include "util/usagedatacollector.h"

// Process-wide providers, created at first use and living as long as the process.
// Their state is plain data, so tests reset them through setState.

AlertNotifier& globalAlertProvider()
{
    static AlertNotifier* provider = new AlertNotifier();
    return *provider;
}

ShiftKeyDownNotifier& shiftKeyDownProvider()
{
    static ShiftKeyDownNotifier* provider = new ShiftKeyDownNotifier(false);
    return *provider;
}

CtrlKeyDownNotifier& ctrlKeyDownProvider()
{
    static CtrlKeyDownNotifier* provider = new CtrlKeyDownNotifier(false);
    return *provider;
}

CmdKeyDownNotifier& cmdKeyDownProvider()
{
    static CmdKeyDownNotifier* provider = new CmdKeyDownNotifier(false);
    return *provider;
}

UsageDataCollector& usageDataCollector()
{
    static UsageDataCollector* collector = [] {
        UsageCollectorOptions options;
        options.baseUrl = [] { return settingsControllerProvider().state().usageServiceUrl; };
        return new UsageDataCollector(options);
    }();
    return *collector;
}
