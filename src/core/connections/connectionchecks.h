#pragma once

#include "connections/connectioninfo.h"
#include "rclone/getversionresult.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class EmbeddedRcloneManager;

// What the connection dialogs decide and ask without drawing anything: whether a display
// name may be saved, which card reads as selected, and the test of a connection before it
// is selected.
namespace connectionchecks {

// Why a display name cannot be saved.
enum class NameProblem { none, empty, taken };

// Whether one of `connections` has exactly this display name (case-sensitive), walking them
// in order; writes two debug lines per connection compared.
bool isDuplicateDisplayName(const QString& displayName, const QList<ConnectionInfoPtr>& connections);

// The display name as typed (not trimmed) for a new connection (`editing` none) or for the
// edited one: empty; taken by another of `connections`, or the embedded connection's name,
// which no connection of the user's may carry; else none. An edited connection keeps its own
// name.
NameProblem checkDisplayName(const QString& displayName, const QList<ConnectionInfoPtr>& connections,
                             const ConnectionInfoPtr& editing);

// A connection counts as the selected one when the selection has its display name.
bool isSelected(const ConnectionInfo& connection, const ConnectionInfoPtr& selected);

// How a test of a connection before selecting it went: the version probe, then (only after a
// passing probe) the remote listing.
struct ConnectOutcome {
    GetVersionResult probe;
    std::optional<QString> listingError;
    bool listed = false;

    // The probe answered with 200 and the listing with 200 and a readable list.
    bool passed() const { return probe.succeeded() && listed && !listingError; }
};

// Probes `connection` (a call-log entry for `probeRef` when it is not empty) and, when the
// probe passed, lists its remotes.
QCoro::Task<ConnectOutcome> testConnect(ConnectionInfoPtr connection, ViewHandle probeRef = {});

// Starts the embedded rclone with the stored launch settings unless the stored embedded
// connection answers, and registers it again when it had to move to another port. The probe
// that follows decides whether it runs; a failed start gives its message, to say why.
QCoro::Task<QString> ensureEmbeddedRunning(EmbeddedRcloneManager* manager);

} // namespace connectionchecks
