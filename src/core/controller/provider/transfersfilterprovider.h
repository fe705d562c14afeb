#pragma once

#include "statenotifier.h"

#include "model/transfersfilter.h"

// The filter selected for the transfers table; `all` at first use.
StateNotifier<TransfersFilter>& transfersFilterProvider();
