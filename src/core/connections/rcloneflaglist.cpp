#include "connections/rcloneflaglist.h"

#include "settings/preferences.h"
#include "util/applog.h"
#include "util/boundedprocess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

// rclone prints its list of flags at once.
constexpr auto kFlagListWait = 5s;

// Where earlier versions kept the list: inside the preference file.
const QString kOldIdentityKey = QStringLiteral("embeddedRclone.flagKindsOf");
const QString kOldListKey = QStringLiteral("embeddedRclone.flagKinds");

// The executable's path, size and modification time, as one line: another rclone at the same
// path (an update) is asked for its flags again.
QByteArray executableIdentity(const QString& path)
{
    const QFileInfo info(path);
    return QUrl::toPercentEncoding(info.absoluteFilePath()) + '|' + QByteArray::number(info.size()) + '|'
           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// The kept list of the executable `identity` names; none when another one's, or unreadable.
RcloneFlagKinds keptList(const QByteArray& identity)
{
    QFile file(rcloneflaglist::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The identity line, then the list: a larger file is no file of ours.
    const QByteArray text = file.read(rcloneflaglist::kMostKeptSize + identity.size() + 2);
    if (!file.atEnd())
        return {};
    const qsizetype lineEnd = text.indexOf('\n');
    if (lineEnd < 0 || text.left(lineEnd) != identity)
        return {};
    const RcloneFlagKinds kinds = RcloneFlagKinds::fromHelp(QString::fromUtf8(text.mid(lineEnd + 1)));
    if (kinds.isEmpty())
        appLogWarning(QStringLiteral("The kept list of rclone's flags is unreadable; reading it again"));
    return kinds;
}

void forget()
{
    const QString path = rcloneflaglist::filePath();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        appLogWarning(QStringLiteral("Cannot remove the kept list of rclone's flags ") + path);
}

// Keeps `kinds` for the executable `identity` names, when they are of rclone's size.
void keep(const QByteArray& identity, const RcloneFlagKinds& kinds)
{
    const QByteArray list = kinds.toHelp().toUtf8();
    const qsizetype count = kinds.withValue.size() + kinds.switches.size();
    if (count > rcloneflaglist::kMostKeptFlags || list.size() > rcloneflaglist::kMostKeptSize) {
        appLogWarning(QStringLiteral("rclone's list of flags holds %1 flags (%2 bytes), more than any rclone lists: "
                                     "it is not kept, and the next start reads it again")
                          .arg(count)
                          .arg(list.size()));
        forget();
        return;
    }
    // Written under a temporary name and renamed, so that no reader meets half a list; the
    // owner's only, like the preference file beside it.
    QSaveFile file(rcloneflaglist::filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        appLogWarning(QStringLiteral("Cannot keep rclone's list of flags: ") + file.errorString());
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(identity + '\n' + list);
    if (!file.commit())
        appLogWarning(QStringLiteral("Cannot keep rclone's list of flags: ") + file.errorString());
}

// The list earlier versions kept inside the preference file (up to hundreds of kilobytes,
// rewritten with every write of the file) leaves it.
void removeOldCopy()
{
    QSettings& store = Preferences::store();
    if (!store.contains(kOldIdentityKey) && !store.contains(kOldListKey))
        return;
    store.remove(kOldIdentityKey);
    store.remove(kOldListKey);
    Preferences::sync();
}

} // namespace

QString rcloneflaglist::filePath()
{
    const QFileInfo preferences(Preferences::filePath());
    return preferences.dir().filePath(preferences.completeBaseName() + QStringLiteral(".rcloneflags"));
}

QCoro::Task<rcloneflaglist::Reading> rcloneflaglist::read(QString executable, bool again)
{
    removeOldCopy();
    const QByteArray identity = executableIdentity(executable);
    if (!again) {
        RcloneFlagKinds kept = keptList(identity);
        if (!kept.isEmpty())
            co_return Reading{std::move(kept), true};
    }
    // A program that prints more than any list of flags is ended, and what it printed is
    // believed only when it lists rclone's own flags as rclone does.
    boundedprocess::Options options;
    options.timeout = kFlagListWait;
    options.outputLimit = RcloneFlagKinds::kMaxHelpSize;
    auto running = boundedprocess::run(executable, {QStringLiteral("help"), QStringLiteral("flags")}, options);
    const boundedprocess::Result help = co_await std::move(running);
    RcloneFlagKinds kinds = help.succeeded() ? RcloneFlagKinds::fromHelp(QString::fromUtf8(help.out)) : RcloneFlagKinds{};
    if (kinds.isEmpty()) {
        const QString why = !help.errorText.isEmpty() ? help.errorText
                            : help.succeeded()        ? QStringLiteral("it is no list of rclone's flags")
                                                      : QStringLiteral("exit code ") + QString::number(help.exitCode);
        appLogWarning(QStringLiteral("Cannot read rclone's list of flags (") + why
                      + QStringLiteral("); a flag given without \"=\" takes the next word as its value unless that is "
                                       "a flag"));
        forget();
        co_return Reading{};
    }
    // The file is named again: the preference file may have been switched while rclone ran.
    keep(identity, kinds);
    co_return Reading{std::move(kinds), false};
}
