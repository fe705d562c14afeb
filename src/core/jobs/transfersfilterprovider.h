#pragma once

#include "util/statenotifier.h"

#include "jobs/transfersfilter.h"

// The filter selected for the transfers table (the core context holds one, `all` at first).
using TransfersFilterNotifier = StateNotifier<TransfersFilter>;
