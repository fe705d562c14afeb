#pragma once

// The state of a row of the transfers table; the view colours the row's progress by it.
enum class TransferJobStatus { queued, running, successOperated, successNoOperation, failed, canceled };
