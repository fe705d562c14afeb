/*
 * Creates the shared transfers filter on the first call and gives that same object afterwards.
 */
#include "transfersfilterprovider.h"

StateNotifier<TransfersFilter>& transfersFilterProvider()
{
    static auto* provider = new StateNotifier<TransfersFilter>(TransfersFilter::all);
    return *provider;
}
