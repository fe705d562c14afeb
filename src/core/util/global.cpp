/*
 * Holds the process-wide state of a run in statics: the logger, a session id and a temporary
 * folder that are made on first use, and one exit hook. An empty string marks the id or the folder
 * as not made yet. exitApp ties them together: it runs the hook while the temporary folder still
 * exists, then deletes the folder and ends the process. Apart from the text scanner at the end,
 * which keeps no state, the code logs its failures through the same logger it provides.
 */
#include "util/global.h"

#include "util/applog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

QString Global::s_sessionId;
QString Global::s_tempFolder;

namespace {

std::function<void()> s_exitCleanup;

} // namespace

AppLogger* Global::logger()
{
    // Never destroyed: the log may be written to until the very end of the process.
    static AppLogger* logger = new AppLogger();
    return logger;
}

QString Global::sessionId()
{
    if (s_sessionId.isEmpty())
        s_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    return s_sessionId;
}

QString Global::tempFolder()
{
    if (s_tempFolder.isEmpty()) {
        // The user's runtime folder when the session provides one that is theirs alone, else
        // their cache folder; never the system's shared temporary folder.
        QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QFileInfo runtime(base);
        // The runtime folder counts only if it is an absolute path to a directory owned by this
        // user with no group or other permission bits: mode 0700 passes, 0750 falls back to the
        // cache folder.
        if (base.isEmpty() || !runtime.isAbsolute() || !runtime.isDir() || runtime.ownerId() != ::getuid()
            || (runtime.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)))
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty() || !QDir().mkpath(base)) {
            appLogError(QStringLiteral("Failed to create the temporary folder: no runtime or cache folder ('%1')")
                            .arg(base));
            return {};
        }
        // QTemporaryDir creates the folder atomically under a random name, the owner's only.
        QTemporaryDir dir(base + QStringLiteral("/nimbara-XXXXXX"));
        // Without this the folder would be deleted when `dir` goes out of scope, while
        // s_tempFolder still named it. From here on removeTempFolder() is what deletes it.
        dir.setAutoRemove(false);
        if (!dir.isValid()) {
            appLogError(QStringLiteral("Failed to create the temporary folder in '%1': %2").arg(base, dir.errorString()));
            // s_tempFolder stays empty, so the next call tries again.
            return {};
        }
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        s_tempFolder = dir.path();
    }
    return s_tempFolder;
}

bool Global::tempFolderCreated()
{
    return !s_tempFolder.isEmpty();
}

void Global::removeTempFolder()
{
    // This check must stay: a QDir made from an empty path means the current directory, which
    // would then be removed with its content.
    if (s_tempFolder.isEmpty())
        return;
    QDir dir(s_tempFolder);
    if (dir.exists())
        dir.removeRecursively();
    // Forgetting the path lets a later tempFolder() call make a new folder.
    s_tempFolder.clear();
}

QString Global::selectedConnectionKey(int windowId)
{
    return windowId < 1 ? QStringLiteral("selectedConnection") : QStringLiteral("selectedConnection_0");
}

QString Global::panelTabsKey(int panel, int windowId)
{
    const QString key = QStringLiteral("tabs_") + QString::number(panel);
    return windowId < 1 ? key : key + QStringLiteral("_0");
}

QString Global::randomKey(int length)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString key;
    key.reserve(length);
    auto* rng = QRandomGenerator::system();
    // The alphabet has 62 characters and bounded(62) gives 0 to 61, so the index is always in
    // range.
    for (int i = 0; i < length; ++i)
        key.append(alphabet.at(int(rng->bounded(quint32(alphabet.size())))));
    return key;
}

void setExitCleanup(std::function<void()> cleanup)
{
    s_exitCleanup = std::move(cleanup);
}

void exitApp(int code)
{
    // Taken first: a clean-up that ends up here again does not run twice.
    if (std::function<void()> cleanup = std::exchange(s_exitCleanup, nullptr))
        cleanup();
    Global::removeTempFolder();
    std::fflush(stdout);
    std::fflush(stderr);
    // std::exit runs static destructors but does not unwind the stack, so the locals of the
    // callers are not destroyed.
    std::exit(code);
}

// One pass that counts open braces and cuts a piece when the count returns to zero. In ab{"c":{}}}
// the object starts at index 2, the inner pair takes the depth to 2 and back, and index 9 closes
// it, giving the 8 characters {"c":{}}; the last brace is ignored. An object still open at the end
// of the text is dropped. The pieces are not checked to be valid JSON.
QStringList extractJsonStrings(const QString& text)
{
    QStringList result;
    int depth = 0;
    qsizetype start = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        // Quotes outside an object are plain text; otherwise an unpaired one would hide the
        // objects after it.
        if (c == u'"' && depth > 0) {
            inString = true;
        } else if (c == u'{') {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == u'}' && depth > 0) {
            // A stray "}" outside any object is text around the objects, not a closing brace.
            if (depth == 1)
                result.append(text.mid(start, i - start + 1));
            --depth;
        }
    }
    return result;
}
