/*
 * Loads the configured remotes and answers questions about them by name. A fetch asks for the
 * names, then for all the configurations at once, builds and sorts the items, and publishes them
 * with a state change; further details of each remote are fetched afterwards in the background.
 * The lookups search the last published list, and some follow an alias to the remote or local
 * folder it points to. The fetch is a coroutine, so the object may be deleted while it waits, and
 * a QPointer guards its members after each such wait.
 */
#include "remotes/fetchremotelist.h"

#include "rclone/api.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/remotepath.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace {

bool isAlias(const RemoteItem& item)
{
    return item.remoteType.toLower() == QLatin1String("alias");
}

// Gives an empty text both for an option that is absent and for one that is not a string, so
// callers test for empty alone.
QString optionText(const RemoteItem& item, const QString& key)
{
    const std::optional<QJsonValue> value = item.getOption(key);
    return value && value->isString() ? value->toString() : QString();
}

} // namespace

FetchRemoteList::FetchRemoteList(QObject* parent) : QObject(parent) {}

void FetchRemoteList::setState(RemoteListState state)
{
    // A repeated state is not announced again, except loading.
    if (state == m_state && state != RemoteListState::loading)
        return;
    m_state = state;
    Q_EMIT changed();
}

FetchRemoteList::RemoteItemPtr FetchRemoteList::createRemoteItem(const QJsonObject& config)
{
    const QString name = config.value(QStringLiteral("remoteName")).toString();
    // A configuration without a name gives no item, and the fetch leaves it out of the list.
    if (name.isEmpty())
        return nullptr;
    const QJsonValue type = config.value(QStringLiteral("type"));
    const QJsonValue provider = config.value(QStringLiteral("provider"));
    RemoteItem::Extras extras;
    // The whole configuration is kept, including the name and type that are also passed
    // separately.
    extras.options = config;
    extras.provider = provider.isString() ? provider.toString() : QString();
    return std::make_shared<RemoteItem>(name, type.isString() ? type.toString() : QStringLiteral("unknown"),
                                        std::move(extras));
}

QCoro::Task<bool> FetchRemoteList::fetchAllRemoteDetails()
{
    using namespace std::chrono_literals;
    QPointer<FetchRemoteList> self(this);
    if (m_state == RemoteListState::loading) {
        // A second caller starts no requests of its own: it looks every 100 ms whether the running
        // fetch has ended, and tests self first because the list may be gone after a pause.
        while (self && self->m_state == RemoteListState::loading) {
            auto pause = QCoro::sleepFor(100ms);
            co_await std::move(pause);
        }
        co_return true;
    }
    setState(RemoteListState::loading);
    try {
        auto namesTask = API::fetchRemoteItems();
        const QStringList names = co_await std::move(namesTask);
        if (!self)
            co_return false;
        QList<RemoteItemPtr> built;
        if (!names.isEmpty()) {
            // Every configuration request is in flight before the first is awaited.
            std::vector<QCoro::Task<QJsonObject>> requests;
            requests.reserve(size_t(names.size()));
            for (const QString& name : names)
                requests.push_back(API::fetchRemoteDetails(name));
            // Awaited in the order of the names, whichever reply comes first. An exception from
            // one of them skips the assignment to m_items, so the earlier list stays.
            for (auto& request : requests) {
                const QJsonObject config = co_await std::move(request);
                if (RemoteItemPtr item = createRemoteItem(config))
                    built.append(std::move(item));
            }
            if (!self)
                co_return false;
        }
        // Aliases come first, then names within each group: alias "b" with plain remotes "a" and
        // "Z" gives b, Z, a.
        std::stable_sort(built.begin(), built.end(), [](const RemoteItemPtr& a, const RemoteItemPtr& b) {
            const bool aliasA = isAlias(*a);
            const bool aliasB = isAlias(*b);
            if (aliasA != aliasB)
                return aliasA;
            return a->remoteName < b->remoteName;  // character codes: capitals first
        });
        // The list is replaced before the state changes, because setState() emits changed() and
        // its listeners should find the new items.
        m_items = std::move(built);
        setState(RemoteListState::success);
        // These are not awaited, so the result of this fetch does not wait for them.
        for (const RemoteItemPtr& item : m_items)
            runDetached(RemoteItem::fetchFsInfo(item), QStringLiteral("Fetching the fsinfo of a remote"));
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("fetchAllRemoteDetails - Error: ") + QString::fromLocal8Bit(error.what()));
        if (self)
            setState(RemoteListState::error);
    }
    co_return self && self->m_state == RemoteListState::success;
}

FetchRemoteList::RemoteItemPtr FetchRemoteList::getRemoteItem(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Drops one trailing colon, so "photos:" and "photos" find the same item.
    const QString key = name.endsWith(u':') ? name.chopped(1) : name;
    for (const RemoteItemPtr& item : m_items) {
        if (item->remoteName == key)
            return item;
    }
    return nullptr;
}

// Accepts a path from the root or a bare drive root: "/home" and "C:/" are local, "C:" is not, and
// "C:\" is only when the caller allows it.
bool FetchRemoteList::isLocalTargetFs(const QString& fs, bool backslashDrive)
{
    if (fs.startsWith(u'/'))
        return true;
    return fs.size() == 3 && fs.at(1) == u':' && (fs.at(2) == u'/' || (backslashDrive && fs.at(2) == u'\\'));
}

FetchRemoteList::RemoteItemPtr FetchRemoteList::resolveRemoteItem(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    RemoteItemPtr item = getRemoteItem(name);
    if (!item || item->remoteType != QLatin1String("alias"))
        return item;
    const QString target = optionText(*item, QStringLiteral("remote"));
    if (target.isEmpty())
        return nullptr;
    const remotepath::FsAndPath split = remotepath::getFsAndPath(target);
    if (isLocalTargetFs(split.fs, true)) {
        RemoteItem::Extras extras;
        extras.isLocal = true;
        // This item is made anew on each call and is not in m_items, so do not compare it by
        // pointer.
        extras.options = QJsonObject{{QStringLiteral("path"), split.path}};
        return std::make_shared<RemoteItem>(split.fs, QStringLiteral("local"), std::move(extras));
    }
    // Follows one step only: an alias of an alias gives the second alias. A target that is not in
    // the list gives null.
    return getRemoteItem(split.fs);
}

// No value means an unknown name or a remote that is no alias; an empty text means an alias
// without a usable target.
std::optional<QString> FetchRemoteList::aliasTarget(const QString& name) const
{
    const RemoteItemPtr item = getRemoteItem(name);
    if (!item || item->remoteType != QLatin1String("alias"))
        return std::nullopt;
    return optionText(*item, QStringLiteral("remote"));
}

std::optional<QString> FetchRemoteList::getRemoteType(const QString& name) const
{
    const RemoteItemPtr item = getRemoteItem(name);
    if (!item)
        return std::nullopt;
    if (item->remoteType != QLatin1String("alias"))
        return item->remoteType;
    const QString target = optionText(*item, QStringLiteral("remote"));
    if (target.isEmpty())
        return std::nullopt;
    const remotepath::FsAndPath split = remotepath::getFsAndPath(target);
    if (isLocalTargetFs(split.fs, false))
        return QStringLiteral("local");
    // The type comes from the target, so callers see what lies behind the alias.
    if (const RemoteItemPtr targetItem = getRemoteItem(split.fs))
        return targetItem->remoteType;
    return std::nullopt;
}

// The option must be the text "true"; a JSON boolean reads as empty and does not match. Aliases
// are not followed.
bool FetchRemoteList::isDropboxBusiness(const QString& name) const
{
    const RemoteItemPtr item = getRemoteItem(name);
    return item && item->remoteType.toLower() == QLatin1String("dropbox")
        && optionText(*item, QStringLiteral("dropbox_business")) == QLatin1String("true");
}
