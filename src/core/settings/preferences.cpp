#include "settings/preferences.h"

#include "util/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

std::unique_ptr<QSettings> Preferences::s_store;
QString Preferences::s_path;

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// How long opening the store waits for another process that is writing the file.
constexpr int kLockWaitMs = 5000;

void setModeOf(const QString& path, QFileDevice::Permissions mode)
{
    if (!QFile::setPermissions(path, mode))
        appLogError(QStringLiteral("Failed to make '%1' private to its owner").arg(path));
}

// `text` (an INI file) without its lines that open a section and never close it; the number
// of lines removed goes to `removed`.
QByteArray withoutUnclosedSectionLines(const QByteArray& text, int* removed)
{
    int count = 0;
    QByteArray result;
    result.reserve(text.size());
    bool continued = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray line = text.mid(start, end - start);
        const QByteArray content = line.trimmed();
        // A line that continues the value above it (after a "\") is that value's text.
        const bool unclosedSection = !continued && content.startsWith('[') && !content.contains(']');
        if (unclosedSection)
            ++count;
        else
            result.append(line);
        continued = content.endsWith('\\');
        start = end;
    }
    if (removed)
        *removed = count;
    return count ? result : text;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the file without its unclosed section lines, while holding the lock the settings
// writer itself takes, so no other process writes the file in between.
void repairFile(const QString& path)
{
    int removed = 0;
    withoutUnclosedSectionLines(readAll(path), &removed);
    if (removed == 0)
        return;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        appLogError(QStringLiteral("Failed to repair the preference file '%1': it is locked").arg(path));
        return;
    }
    const QByteArray repaired = withoutUnclosedSectionLines(readAll(path), &removed);
    if (removed == 0)
        return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(repaired) != repaired.size() || !out.commit()) {
        appLogError(QStringLiteral("Failed to repair the preference file '%1': %2").arg(path, out.errorString()));
        return;
    }
    appLogWarning(QStringLiteral("The preference file '%1' had %2 unclosed section line(s) (\"[\" without \"]\"); "
                                 "removed them so the settings below them are read where they belong")
                      .arg(path)
                      .arg(removed));
}

// Readies the file before the store reads it: the application's own folder exists and is the
// owner's only, the file exists and is the owner's only, and its unclosed section lines are gone.
void prepareFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        appLogError(QStringLiteral("Failed to create the preference folder '%1'").arg(folder));
        return;
    }
    if (folder == QFileInfo(Preferences::defaultFilePath()).absolutePath())
        setModeOf(folder, kOwnerOnlyFolder);
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile))
            file.close();
    }
    if (QFileInfo::exists(path)) {
        setModeOf(path, kOwnerOnlyFile);
        repairFile(path);
    }
}

} // namespace

QString Preferences::defaultFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/nimbara/nimbara.ini");
}

QString Preferences::filePath()
{
    return s_path.isEmpty() ? defaultFilePath() : s_path;
}

void Preferences::setFilePath(const QString& path)
{
    if (s_store)
        sync();
    s_store.reset();
    s_path = path;
}

QSettings& Preferences::store()
{
    if (!s_store) {
        const QString path = filePath();
        prepareFile(path);
        s_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *s_store;
}

bool Preferences::sync()
{
    QSettings& settings = store();
    settings.sync();
    const QString path = filePath();
    if (QFileInfo::exists(path))
        setModeOf(path, kOwnerOnlyFile);
    return settings.status() == QSettings::NoError;
}
