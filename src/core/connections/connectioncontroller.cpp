/*
 * Holds one window's rclone connections: the user's list, the embedded connection and the selected
 * one, with what is known of the selected server. Records are loaded by init and written back as
 * JSON, with passwords kept apart in the secure store. Selections pass through
 * setSelectedConnection, which resets the known state, starts a probe, stores the record and
 * triggers the reloads. The API layer asks this object for the current connection and reports
 * reachability back to it. Coroutines may outlive the object, so they check a QPointer after
 * awaiting before touching members.
 */
#include "connections/connectioncontroller.h"

#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/listenertrust.h"
#include "db/job.h"
#include "util/jsontypeerror.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/global.h"
#include "util/orderedjson.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace {

QCoro::Task<bool> completedReload()
{
    co_return true;
}

QCoro::Task<void> nothingToReschedule()
{
    co_return;
}

// Formats texts for the log: "a" and "b" become "[a, b]".
QString listText(const QStringList& texts)
{
    return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

// Whether two records of the embedded connection name the same server with the same credential.
bool sameServer(const ConnectionInfoPtr& a, const ConnectionInfoPtr& b)
{
    // Two missing records count as the same server, one missing record as a change.
    if (!a || !b)
        return !a && !b;
    return a->remoteAddress == b->remoteAddress && a->userName == b->userName && a->password == b->password;
}

} // namespace

ConnectionController::ConnectionController(SecureSharedPreferences& securePreferences, int windowId,
                                           ConnectionServices services, QObject* parent)
    : StateNotifierBase(parent), m_securePreferences(securePreferences), m_windowId(windowId)
{
    setServices(std::move(services));
}

ConnectionController::~ConnectionController() = default;

// Fills each missing callback with one that does nothing, so the callers invoke them without a
// null test. The default remote reload reports true, which lets reloadAfterSelection run on to its
// changed() signal.
void ConnectionController::setServices(ConnectionServices services)
{
    if (!services.reloadRemotes)
        services.reloadRemotes = [] { return completedReload(); };
    if (!services.rescheduleTasks)
        services.rescheduleTasks = [] { return nothingToReschedule(); };
    if (!services.reloadProviders)
        services.reloadProviders = [] {};
    if (!services.reloadMountOptions)
        services.reloadMountOptions = [] {};
    if (!services.logUsageEvent)
        services.logUsageEvent = [](QString, UsageParameters) {};
    m_services = std::move(services);
}

void ConnectionController::installAsConnectionSource()
{
    // The callbacks handed to the API can be called after this controller is gone; the guard then
    // makes the source return no connection and the sink do nothing.
    QPointer<ConnectionController> self(this);
    API::setConnectionSource([self]() -> ConnectionInfoPtr { return self ? self->selectedConnection() : nullptr; });
    API::setReachabilitySink([self](const ConnectionInfoPtr& connection, ServerReach reach, const QString& reason,
                                    quint64 sent) {
        if (self)
            self->reportReachability(connection, reach, reason, sent);
    });
}

// Takes in one finding about a server and emits reachabilityChanged only when it alters what is
// known of the selection. Connections are compared by pointer, so a finding for a copy or for an
// earlier selection is dropped. `sent` orders findings by when their request went out, not by when
// the reply was read.
void ConnectionController::reportReachability(const ConnectionInfoPtr& connection, ServerReach reach,
                                              const QString& reason, quint64 sent)
{
    if (connection != m_selectedConnection)
        return;
    // A reply read late, to a request sent before the one that found the server gone (a long
    // reply still being read when it went), is older news than that finding.
    if (reach != ServerReach::unreachable && sent < m_selectionGoneSent)
        return;
    // Keeps the highest number, since failures can arrive out of order. After failures of requests
    // 7 and then 5 the mark stays 7: an answer to request 6 is dropped, one to request 8 counts.
    // This runs before the test for an unchanged state, so that a repeated failure still moves the
    // mark.
    if (reach == ServerReach::unreachable)
        m_selectionGoneSent = std::max(m_selectionGoneSent, sent);
    if (m_selectionReach == reach && m_selectionReason == reason)
        return;
    // The ended server answers nothing any more: this is a reply it sent before it ended.
    if (m_selectionEnded && reach == ServerReach::answered)
        return;
    m_selectionReach = reach;
    m_selectionReason = reason;
    if (reach == ServerReach::unreachable)
        appLogWarning(QStringLiteral("The rclone at ") + connection->remoteAddress + QStringLiteral(" is not reachable")
                      + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    if (reach == ServerReach::credentialRefused) {
        appLogWarning(QStringLiteral("The rclone at ") + connection->remoteAddress
                      + QStringLiteral(" refused the credential of this window"));
        // Another window may have restarted the embedded rclone: its new credential is stored.
        // Following it selects it anew, which tells the watchers itself.
        if (connection->isInternal && followStoredInternalConnection())
            return;
    }
    Q_EMIT reachabilityChanged();
}

// Called when the embedded server's process is known to have ended; does nothing while a
// connection of the user's is selected. The ended flag is set before reporting, and the current
// request count serves as the mark, so answers to requests numbered below it cannot bring the
// server back to life. The flag stays until another connection object is selected.
void ConnectionController::reportEmbeddedServerEnded()
{
    if (!m_selectedConnection || !m_selectedConnection->isInternal)
        return;
    m_selectionEnded = true;
    m_selectedConnection->connected = false;
    reportReachability(m_selectedConnection, ServerReach::unreachable, QString(), API::requestsSent());
}

// Needs both the selection's own probe to have passed and the latest finding to be an answer.
// While nothing has been reported for a new selection yet, this is false.
bool ConnectionController::selectionConnected() const
{
    return m_selectedConnection && m_selectedConnection->connected && m_selectionReach == ServerReach::answered;
}

QString ConnectionController::selectionKey() const
{
    return Global::selectedConnectionKey(m_windowId);
}

// --- Stored records ------------------------------------------------------------------------

QString ConnectionController::saveRecord(const ConnectionInfoPtr& connection) const
{
    // Brings the edited texts into the fields first.
    connection->toJsonText();
    // The embedded connection's password is the main window's to store: a secondary window
    // that wrote the one it follows could overwrite a newer one.
    const bool ownsPassword = !connection->isInternal || ownsInternalRecord();
    if (ownsPassword && !m_securePreferences.setString(kPasswordPrefix + connection->displayName, connection->password))
        appLogError(QStringLiteral("Failed to store the password of the connection ") + connection->displayName);
    // The password is blanked on a copy, because the live record still needs it for its requests.
    const ConnectionInfoPtr stored = ConnectionInfo::copy(*connection);
    stored->password.clear();
    // The text controller has to be emptied as well: toJsonText brings its text into the fields
    // and would put the password back into the stored text.
    stored->passwordController()->setText(QString());
    return QString::fromUtf8(stored->toJsonText());
}

// Gives the stored text with any password blanked, for the log. Text that is not a JSON object
// yields a placeholder instead of being echoed.
QString ConnectionController::redacted(const QString& storedText)
{
    OrderedJson json = orderedjson::parse(storedText.toUtf8());
    if (json.is_discarded() || !json.is_object())
        return QStringLiteral("<unreadable>");
    if (json.contains("password"))
        json["password"] = "";
    return orderedjson::compactString(json);
}

std::optional<ConnectionController::Loaded> ConnectionController::loadRecord(const QString& text,
                                                                            const QString& key) const
{
    // The stored text itself never goes to the log: an older record carries its password.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        appLogWarning(QStringLiteral("Ignoring the unreadable stored connection under ") + key + QStringLiteral(": ")
                      + (error.error != QJsonParseError::NoError ? error.errorString()
                                                                 : QStringLiteral("not a JSON object")));
        return std::nullopt;
    }
    Loaded loaded;
    // A field of the wrong type makes fromJson throw; catching it here costs only this record, and
    // the caller goes on with the others.
    try {
        loaded.record = ConnectionInfo::fromJson(document.object());
    } catch (const JsonTypeError& typeError) {
        appLogWarning(QStringLiteral("Ignoring the unreadable stored connection under ") + key + QStringLiteral(": ")
                      + typeError.message());
        return std::nullopt;
    }
    // A password inside the record marks the old form. It is used as it is, and the flag tells
    // init to store the record again, which moves the password to the secure store. Otherwise the
    // password is looked up under the record's display name, and a missing one becomes empty.
    if (!loaded.record->password.isEmpty()) {
        loaded.oldForm = true;
    } else {
        const QString password =
            m_securePreferences.getString(kPasswordPrefix + loaded.record->displayName).value_or(QString());
        loaded.record->password = password;
        // Field and text controller must agree, since the next toJsonText takes the controller's
        // text over the field.
        loaded.record->passwordController()->setText(password);
    }
    return loaded;
}

void ConnectionController::storeInternalConnection()
{
    // Other windows, and a main window that follows a stored record, read this record but do not
    // write it.
    if (!ownsInternalRecord())
        return;
    Preferences::store().setValue(kInternalConnectionKey, saveRecord(m_internalConnection));
    // The server being started is the recorded one now.
    if (m_internalConnection && Preferences::store().value(kPendingInternalKey).toString() == m_internalConnection->userName)
        clearPendingServer();
}

// Notes the credential of an embedded server about to be started, so that it can be found again
// before the server is recorded as the internal connection. The password goes first, and when it
// cannot be stored the user name is left untouched. The result is that of the final sync, so a
// caller can tell whether the note was written out.
bool ConnectionController::recordPendingServer(const QString& userName, const QString& password)
{
    if (!ownsInternalRecord())
        return false;
    if (!m_securePreferences.setString(kPendingInternalPasswordName, password)) {
        appLogError(QStringLiteral("Failed to record the embedded rclone being started"));
        return false;
    }
    Preferences::store().setValue(kPendingInternalKey, userName);
    return Preferences::sync();
}

// Both halves are needed: a user name without a password, or the reverse, counts as no pending
// server.
std::optional<ConnectionController::PendingServer> ConnectionController::pendingServer() const
{
    const QString userName = Preferences::store().value(kPendingInternalKey).toString();
    const QString password = m_securePreferences.getString(kPendingInternalPasswordName).value_or(QString());
    if (userName.isEmpty() || password.isEmpty())
        return std::nullopt;
    return PendingServer{userName, password};
}

void ConnectionController::clearPendingServer()
{
    if (!ownsInternalRecord())
        return;
    Preferences::store().remove(kPendingInternalKey);
    m_securePreferences.remove(kPendingInternalPasswordName);
}

// Window 0 is the main window. It too gives up ownership while it follows a record stored by
// another process.
bool ConnectionController::ownsInternalRecord() const
{
    return m_windowId == 0 && !m_followsStoredRecord;
}

// --- Loading ---------------------------------------------------------------------------------

QCoro::Task<void> ConnectionController::init()
{
    // Loads the list, then the embedded connection, then this window's selection. Rewriting
    // old-form records waits until the loading is done.
    QPointer<ConnectionController> self(this);
    QSettings& prefs = Preferences::store();

    // One old-form record is enough to have the whole list saved again, because the list is stored
    // as a single value.
    bool rewriteConnections = false;
    if (prefs.contains(kConnectionsKey)) {
        const QStringList texts = prefs.value(kConnectionsKey).toStringList();
        QStringList logged;
        QList<ConnectionInfoPtr> loadedList;
        for (const QString& text : texts) {
            logged.append(redacted(text));
            if (std::optional<Loaded> loaded = loadRecord(text, kConnectionsKey)) {
                loadedList.append(loaded->record);
                rewriteConnections = rewriteConnections || loaded->oldForm;
            }
        }
        appLogDebug(QStringLiteral("connectionsStrList = ") + listText(logged));
        m_connections = loadedList;
    }

    bool rewriteInternal = false;
    if (prefs.contains(kInternalConnectionKey)) {
        const QString text = prefs.value(kInternalConnectionKey).toString();
        appLogDebug(QStringLiteral("internalConnectionStr = ") + redacted(text));
        // Not asked here: whatever listens at that address now may be another user's program.
        // The embedded rclone manager asks it once it knows the server is ours.
        if (std::optional<Loaded> loaded = loadRecord(text, kInternalConnectionKey)) {
            m_internalConnection = loaded->record;
            rewriteInternal = loaded->oldForm;
        }
    }

    const QString selection = selectionKey();
    if (prefs.contains(selection)) {
        // The record loaded here is an object of its own, not the entry in m_connections, so the
        // two must be matched by name or isSameConnection and not by pointer.
        if (std::optional<Loaded> loaded = loadRecord(prefs.value(selection).toString(), selection)) {
            // The embedded connection is selected once its server in this run is known
            // (setInternalConnection); before, its stored address may be anyone's.
            if (!loaded->record->isInternal || m_internalRegistered)
                setSelectedConnection(loaded->record);  // stores it again in the new form
        }
    }

    if (rewriteConnections) {
        // Saving the list puts the passwords found in old-form records into the secure store and
        // blanks them in the preferences.
        auto save = saveConnections();
        co_await std::move(save);
        if (!self)
            co_return;
    }
    if (rewriteInternal && m_internalConnection)
        storeInternalConnection();
}

// --- Selection -------------------------------------------------------------------------------

void ConnectionController::setSelectedConnection(ConnectionInfoPtr connection)
{
    // Nothing is known of a new selection until its probe answers; the selection made again
    // (its record stored anew) keeps what is known of its server, an end included.
    if (!connection || connection != m_selectedConnection) {
        m_selectionReach.reset();
        m_selectionGoneSent = 0;
        m_selectionReason.clear();
        m_selectionEnded = false;
        if (connection)
            connection->connected = false;
    }
    m_selectedConnection = connection;
    // Stays true until probeSelection gets its answer; without a connection there is nothing to
    // probe.
    m_selectionProbing = bool(connection);
    // At most the entry matching the new selection may keep its connected flag. With no selection,
    // each entry loses it.
    for (const ConnectionInfoPtr& entry : std::as_const(m_connections)) {
        if (!connection || !entry->isSameConnection(*connection))
            entry->connected = false;
    }
    if (m_internalConnection)
        m_internalConnection->connected = false;
    // Deselecting starts no probe or reload and leaves the stored selection alone;
    // removeConnection deletes that key itself.
    if (!connection) {
        Q_EMIT changed();
        return;
    }

    m_services.logUsageEvent(QStringLiteral("connection_selected"),
                             UsageParameters{{QStringLiteral("is_internal"), connection->isInternal}});
    // The probe and the reload below run detached, so this method returns without waiting for
    // either. Listeners hear of them through selectionProbed() and changed().
    runDetached(probeSelection(connection), QStringLiteral("Probing the selected connection"));
    Preferences::store().setValue(selectionKey(), saveRecord(connection));
    runDetached(reloadAfterSelection(connection), QStringLiteral("Reloading after the connection selection"));
    m_services.reloadProviders();
    m_services.reloadMountOptions();
}

// Asks the server for its version and records the result on the connection. It holds its own
// reference, so the connection outlives a change of selection during the wait.
QCoro::Task<void> ConnectionController::probeSelection(ConnectionInfoPtr connection)
{
    QPointer<ConnectionController> self(this);
    const GetVersionResult result = co_await API::getVersion(connection);
    if (!self)
        co_return;
    // Only the connection probed learns the answer: a later selection has its own probe.
    if (m_selectedConnection == connection) {
        // The ended flag overrules a success: the reply may have been sent just before the
        // embedded server stopped.
        connection->connected = result.succeeded() && !m_selectionEnded;
        m_selectionProbing = false;
        Q_EMIT selectionProbed();
    }
}

QCoro::Task<void> ConnectionController::reloadAfterSelection(ConnectionInfoPtr connection)
{
    Q_UNUSED(connection);
    QPointer<ConnectionController> self(this);
    auto reload = m_services.reloadRemotes();
    // When the reload reports false, the chain stops here: tasks are not rescheduled and changed()
    // is not emitted.
    const bool completed = co_await std::move(reload);
    if (!self || !completed)
        co_return;
    // Rescheduling waits for the remotes, and changed() for both, so listeners to changed() find
    // the reload finished.
    auto reschedule = m_services.rescheduleTasks();
    co_await std::move(reschedule);
    if (!self)
        co_return;
    Q_EMIT changed();
}

// Decides whether a newly registered embedded connection also becomes the selection. It does when
// nothing is selected, when the selection has no name, or when the embedded one is already
// selected; a named connection of the user's stays.
bool ConnectionController::_shouldUpdateSelectedConnection() const
{
    if (!m_selectedConnection || m_selectedConnection->displayName.isEmpty())
        return true;
    return m_selectedConnection->isInternal;
}

QCoro::Task<void> ConnectionController::setInternalConnection(ConnectionInfoPtr connection)
{
    // Compared before the member is replaced, since afterwards both sides would be the same
    // record.
    const bool changed = !sameServer(m_internalConnection, connection);
    m_internalConnection = connection;
    // Set before the selection: from now on init may also select a stored embedded connection,
    // because its server in this run is known.
    m_internalRegistered = true;
    storeInternalConnection();
    // Runs even when the server is the same, so that the new record object replaces the old one as
    // the selection and is probed.
    if (_shouldUpdateSelectedConnection())
        setSelectedConnection(connection);
    if (changed)
        Q_EMIT internalConnectionChanged();
    co_return;
}

// Reads the embedded connection as last written by any process, without adopting it. The sync
// picks up changes made outside this process. Null when the record is absent, unreadable or not
// marked internal.
ConnectionInfoPtr ConnectionController::storedInternalConnection() const
{
    QSettings& prefs = Preferences::store();
    prefs.sync();
    if (!prefs.contains(kInternalConnectionKey))
        return nullptr;
    const std::optional<Loaded> loaded = loadRecord(prefs.value(kInternalConnectionKey).toString(), kInternalConnectionKey);
    return loaded && loaded->record->isInternal ? loaded->record : nullptr;
}

// Adopts the stored embedded connection if it differs from the one held. True means it was adopted
// and, if the embedded one was selected, selected anew; reportReachability then leaves out its own
// signal.
bool ConnectionController::followStoredInternalConnection()
{
    QSettings& prefs = Preferences::store();
    // Another process may have written the file since this one last read it.
    prefs.sync();
    if (!prefs.contains(kInternalConnectionKey))
        return false;
    const std::optional<Loaded> loaded = loadRecord(prefs.value(kInternalConnectionKey).toString(), kInternalConnectionKey);
    // The comparison also ends the retrying: when the refused credential is the stored one,
    // nothing is adopted, and the refusal is reported to the watchers instead.
    if (!loaded || !loaded->record->isInternal || sameServer(m_internalConnection, loaded->record))
        return false;
    appLogInfo(QStringLiteral("Following the embedded rclone stored by another window at ") + loaded->record->remoteAddress);
    // Worked out before the replacement, because only a window that had the embedded connection
    // selected should move to the new record; one on a connection of the user's keeps its
    // selection.
    const bool wasSelected = m_selectedConnection && m_selectedConnection->isInternal;
    m_internalConnection = loaded->record;
    if (wasSelected)
        setSelectedConnection(m_internalConnection);
    Q_EMIT internalConnectionChanged();
    return true;
}

QCoro::Task<void> ConnectionController::updateInternalConnectionInfo()
{
    if (!m_internalConnection)
        co_return;
    QPointer<ConnectionController> self(this);
    // The probe works on a copy, so the record in use is not touched while the reply is awaited.
    // The copy then takes its place whatever the probe answered.
    const ConnectionInfoPtr copy = ConnectionInfo::copy(*m_internalConnection);
    // Taken before the await, so it reflects the selection at the time of the call.
    const bool wasSelected = m_selectedConnection && m_selectedConnection->isSameConnection(*m_internalConnection);
    auto probe = API::getVersion(copy);
    co_await std::move(probe);
    if (!self)
        co_return;
    const bool changed = !sameServer(m_internalConnection, copy);
    m_internalConnection = copy;
    storeInternalConnection();
    if (wasSelected)
        setSelectedConnection(copy);
    if (changed)
        Q_EMIT internalConnectionChanged();
}

// --- The user's connections ----------------------------------------------------------------------

QCoro::Task<void> ConnectionController::addConnection(ConnectionInfoPtr connection)
{
    QPointer<ConnectionController> self(this);
    m_connections.append(connection);
    auto save = saveConnections();
    co_await std::move(save);
    // The new connection becomes the selection only when there is none; it is saved first either
    // way.
    if (self && !m_selectedConnection)
        setSelectedConnection(connection);
}

// Writes the whole list as one value, in list order. As a side effect saveRecord stores each
// password in the secure store. The texts it returns have blank passwords, which is why they are
// logged without going through redacted().
QCoro::Task<void> ConnectionController::saveConnections()
{
    QStringList texts;
    for (const ConnectionInfoPtr& connection : std::as_const(m_connections))
        texts.append(saveRecord(connection));
    Preferences::store().setValue(kConnectionsKey, texts);
    appLogDebug(QStringLiteral("saveConnections : connectionsStrList = ") + listText(texts));
    co_return;
}

QCoro::Task<void> ConnectionController::removeConnection(ConnectionInfoPtr connection)
{
    QPointer<ConnectionController> self(this);
    // Matched by value, so the caller may pass a copy of the entry. Only the first match goes, and
    // the loop must stop there because removal shifts the indexes.
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (*m_connections.at(i) == *connection) {
            m_connections.removeAt(i);
            break;
        }
    }
    const QString name = connection->displayName;
    // Jobs refer to a connection by its display name, so those of the removed connection go with
    // it.
    auto deleteJobs = Job::deleteJobByConnectionName(name);
    co_await std::move(deleteJobs);
    if (!self)
        co_return;
    m_securePreferences.remove(kPasswordPrefix + name);
    auto save = saveConnections();
    co_await std::move(save);
    if (!self)
        co_return;
    // Compared by name, because the selection may be a separate object loaded from its own record.
    if (m_selectedConnection && m_selectedConnection->displayName == name) {
        setSelectedConnection(nullptr);
        // setSelectedConnection(nullptr) leaves the stored record in place; without this removal
        // the next init would select the deleted connection again.
        Preferences::store().remove(selectionKey());
    }
}

QCoro::Task<void> ConnectionController::editConnection(ConnectionInfoPtr oldConnection, ConnectionInfoPtr newConnection)
{
    QPointer<ConnectionController> self(this);
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (*m_connections.at(i) == *oldConnection) {
            index = i;
            break;
        }
    }
    // Without a matching entry nothing happens: no job is renamed and nothing is saved.
    if (index < 0)
        co_return;
    // The entry itself is kept, because its index may be stale after the await. If it was at 2 and
    // the entry at 0 is removed meanwhile, the second lookup finds it at 1; if it was removed
    // itself, the lookup gives -1 and the list is not changed.
    const ConnectionInfoPtr entry = m_connections.at(index);
    const QString oldName = oldConnection->displayName;
    // The dialog edits the texts; the name the jobs move to is the edited one.
    newConnection->toJsonText();
    const QString newName = newConnection->displayName;
    auto renameJobs = Job::updateConnectionName(oldName, newName);
    co_await std::move(renameJobs);
    if (!self)
        co_return;
    // The list may have changed while the database worked.
    index = m_connections.indexOf(entry);
    if (index >= 0)
        m_connections[index] = newConnection;
    // Passwords are stored under the display name, so a rename would leave the old one behind. The
    // save below writes the password under the new name.
    if (newName != oldName)
        m_securePreferences.remove(kPasswordPrefix + oldName);
    auto save = saveConnections();
    co_await std::move(save);
    if (!self)
        co_return;
    // The selection still carries the old name here. Selecting the edited connection stores its
    // record for this window and probes it with the new settings.
    if (m_selectedConnection && m_selectedConnection->displayName == oldName)
        setSelectedConnection(newConnection);
}

// --- Derived values --------------------------------------------------------------------------

QString ConnectionController::selectedConnectionInfo() const
{
    // This text stands in for a key when nothing is selected.
    if (!m_selectedConnection)
        return QStringLiteral("N/A");
    // The embedded rclone may come back on another port: its key names it, not its address.
    if (m_selectedConnection->isInternal)
        return embeddedConnectionKey();
    return userConnectionKey(*m_selectedConnection);
}

// Joins address and operating system: address A on linux gives "A_(linux)". runsOnThisMachine
// takes the same form apart again, so the two must change together.
QString ConnectionController::userConnectionKey(const ConnectionInfo& connection)
{
    return connection.remoteAddress + QStringLiteral("_(") + connection.os() + u')';
}

// Finds the user's connection for a key built by userConnectionKey. Connections that share address
// and operating system share a key, and the first in the list wins. A key of the embedded
// connection gives null.
ConnectionInfoPtr ConnectionController::userConnectionWithKey(const QString& connectionKey) const
{
    if (isEmbeddedConnectionKey(connectionKey))
        return nullptr;
    const auto found = std::find_if(m_connections.cbegin(), m_connections.cend(), [&connectionKey](const ConnectionInfoPtr& entry) {
        return userConnectionKey(*entry) == connectionKey;
    });
    return found == m_connections.cend() ? nullptr : *found;
}

ConnectionInfoPtr ConnectionController::userConnectionAt(const QString& address) const
{
    const auto found = std::find_if(m_connections.cbegin(), m_connections.cend(), [&address](const ConnectionInfoPtr& entry) {
        return sameAddress(entry->remoteAddress, address);
    });
    return found == m_connections.cend() ? nullptr : *found;
}

// Ignores surrounding spaces, trailing slashes and letter case: "Host:5572//" equals "host:5572".
// Other differences count, the scheme included.
bool ConnectionController::sameAddress(const QString& one, const QString& other)
{
    const auto key = [](QString address) {
        address = address.trimmed();
        while (address.endsWith(u'/'))
            address.chop(1);
        return address.toLower();
    };
    return key(one) == key(other);
}

// Built from a fixed name and the kernel type, so it stays the same when the port changes; on
// Linux it ends in "_(linux)".
QString ConnectionController::embeddedConnectionKey()
{
    return ConnectionInfo::kEmbeddedName + QStringLiteral("_(") + QSysInfo::kernelType() + u')';
}

bool ConnectionController::isEmbeddedConnectionKey(const QString& key) const
{
    if (key == embeddedConnectionKey())
        return true;
    // Earlier, the embedded connection's address: a loopback address that none of the user's
    // connections has.
    static const QRegularExpression earlier(QStringLiteral("^(http://127\\.0\\.0\\.1:[0-9]+)_\\(.*\\)$"));
    // Only the address part is captured; the operating system at the end of an older key plays no
    // role in the comparison.
    const QRegularExpressionMatch match = earlier.match(key);
    if (!match.hasMatch())
        return false;
    const QString address = match.captured(1);
    return std::none_of(m_connections.cbegin(), m_connections.cend(), [&address](const ConnectionInfoPtr& connection) {
        QString own = connection->remoteAddress;
        // The captured address ends in its port number, so slashes at the end of a user's address
        // have to go before the two can be equal.
        while (own.endsWith(u'/'))
            own.chop(1);
        return own == address;
    });
}

// The embedded connection is local by definition. Any other needs an http or https loopback
// address and an operating system that does not contradict this machine.
bool ConnectionController::runsOnThisMachine(const ConnectionInfoPtr& connection)
{
    if (!connection)
        return false;
    if (connection->isInternal)
        return true;
    // Requests go to the address as written: without a scheme they reach no server.
    const QUrl address(connection->remoteAddress.trimmed());
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        return false;
    if (!listenertrust::isLoopbackHost(address.host()))
        return false;
    // A loopback address can lead elsewhere, for instance through a forwarded port: a server
    // reporting "windows" on a Linux machine is not local. An empty value means the system is not
    // known, and the address alone decides.
    const QString os = connection->os();
    return os.isEmpty() || os == thisMachineOs();
}

bool ConnectionController::runsOnThisMachine(const QString& connectionKey) const
{
    if (isEmbeddedConnectionKey(connectionKey))
        return true;
    // "<address>_(<os>)"
    const qsizetype mark = connectionKey.lastIndexOf(QLatin1String("_("));
    if (mark < 0 || !connectionKey.endsWith(u')'))
        return false;
    // A temporary connection is built from the two parts so that keys are judged by the same rules
    // as connections.
    ConnectionInfo::Fields fields;
    fields.remoteAddress = connectionKey.left(mark);
    fields.os = connectionKey.mid(mark + 2).chopped(1);
    return runsOnThisMachine(ConnectionInfo::create(fields));
}

// Translates Qt's kernel names into the ones os() is compared with: "darwin" becomes "macos" and
// "winnt" becomes "windows", while others such as "linux" pass unchanged.
QString ConnectionController::thisMachineOs()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macos");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    return kernel;
}

// An exact, case-sensitive comparison; false when nothing is selected.
bool ConnectionController::selectedOsIs(const QString& os) const
{
    return m_selectedConnection && m_selectedConnection->os() == os;
}

