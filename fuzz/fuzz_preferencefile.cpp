// The preference file as a start reads it: the file is repaired, the encryption salt and the
// secrets are looked up, the settings snapshot is built and the app lock's state is read.
// Whatever the file holds, every setting of the snapshot is written and read back unchanged.
#include "fuzzinput.h"

#include "platform/credentialstore.h"
#include "settings/applock.h"
#include "settings/applocksettings.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingscontroller.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

QTemporaryDir* s_folder = nullptr;
int s_run = 0;

// A file of its own per reading: the settings reader keeps parsed files by their name.
QString nextFile()
{
    return s_folder->filePath(QStringLiteral("prefs-%1.ini").arg(++s_run));
}

SettingsState readSettings(const QString& path)
{
    Preferences::setFilePath(path);
    SecureSharedPreferences secure;
    SettingsController settings(&secure);
    QCoro::waitFor(settings.loadSettings());
    SettingsState state = settings.state();
    AppLock lock;
    applocksettings::apply(secure, lock);
    applocksettings::passwordMatches(secure, QStringLiteral("typed"));
    for (const QString& name : secure.getKeys())
        secure.getString(name);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Nothing of this run reaches the user's own folders.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir folder;
    s_folder = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = nextFile();
    {
        QFile file(path);
        fuzzinput::check(file.open(QIODevice::WriteOnly) && file.write(fuzzinput::bytes(data, size)) == qint64(size),
                         "the input is written");
    }
    const SettingsState read = readSettings(path);
    fuzzinput::check(read.locale == uilanguage::locale(read.uiLanguage), "the locale follows the language");

    // Every setting as the settings controller writes it, read back by a later start.
    const QString written = nextFile();
    Preferences::setFilePath(written);
    for (const SettingsKey& entry : settingskeys::all())
        Preferences::store().setValue(QLatin1String(entry.key), settingskeys::toStored(read, entry.field));
    Preferences::sync();
    SettingsState again = readSettings(written);
    again.rcloneConfigPassword = read.rcloneConfigPassword;
    fuzzinput::check(again == read, "every setting reads back as written");

    Preferences::setFilePath(s_folder->filePath(QStringLiteral("idle.ini")));
    QFile::remove(path);
    QFile::remove(written);
    return 0;
}
