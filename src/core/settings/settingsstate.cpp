/*
 * Turns the settings snapshot into stored values and back, driven by one table that pairs a
 * preference key with a pointer to the member it fills. fromStores walks that table over a default
 * snapshot, letting fromStored overwrite the fields whose stored value parses, then derives the
 * locale and, given an encrypted store, adds the configuration password. Code that saves asks
 * keyOf for the key and toStored for the value. Both conversions choose a branch by the member's
 * type, so a field of a type already handled needs a table row but no new branch.
 */
#include "settings/settingsstate.h"
#include "settings/securesharedpreferences.h"

#include "util/applog.h"
#include "util/defaultfolders.h"
#include "settings/preferences.h"

#include <limits>

namespace {

// Joins several lambdas into one visitor whose call operators overload each other. Pointers to
// members of different types do not convert into one another, so exactly one lambda fits each
// alternative, and a missing one stops the build.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the compiler work out the base types from the lambdas in the braces, whose types cannot be
// written out.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Text has to be accepted because an INI file gives back a saved boolean as a string. " TRUE " and
// "1" give true, "0" gives false, and "yes" or an empty text gives no value.
std::optional<bool> parseBool(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Goes through text so that a native number and a string parse alike. Only whole decimal numbers
// pass: "42" does, "3.5" and "0x10" do not. The 64-bit result lets callers check their range
// before narrowing.
std::optional<qlonglong> parseInteger(const QVariant& stored)
{
    bool ok = false;
    const qlonglong value = stored.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString parseText(const QVariant& stored)
{
    // A hand-edited INI value with an unquoted comma reads back as a list.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QLatin1Char(','));
    return stored.toString();
}

} // namespace

namespace settingskeys {

using S = SettingsState;

// The keys are the names on disk, so renaming one makes values already saved under it unreachable.
// A few differ from their field, such as kvora.rcloneLocation for localRcloneLocation. The
// configuration password is left out so that the generic save path cannot write it in the clear.
const std::vector<SettingsKey>& all()
{
    // Built on the first call and kept until the program ends, so the returned reference and the
    // key pointers stay valid.
    static const std::vector<SettingsKey> keys = {
        {"kvora.launchAtLogin", &S::launchAtLogin},
        {"kvora.uiLanguage", &S::uiLanguage},
        {"kvora.explorerViewLayout", &S::explorerViewLayout},
        {"kvora.rcloneLocation", &S::localRcloneLocation},
        {"kvora.rcloneConfigLocation", &S::localRcloneConfigLocation},
        {"kvora.defaultDownloadFolder", &S::defaultDownloadFolder},
        {"kvora.defaultUploadFolder", &S::defaultUploadFolder},
        {"kvora.confirmDragAndDrop", &S::confirmDragAndDrop},
        {"kvora.showComparisonCompleted", &S::showComparisonCompleted},
        {"kvora.confirmDeleteFilesCompare", &S::confirmDeleteFilesCompare},
        {"kvora.showSyncCompletionNotification", &S::showSyncCompletedNotification},
        {"kvora.showNetworkErrorDialog", &S::showNetworkErrorDialog},
        {"kvora.themeColor", &S::themeColor},
        {"kvora.themeMode", &S::themeMode},
        {"kvora.showDownloadJobs", &S::showDownloadJobs},
        {"kvora.showUploadJobs", &S::showUploadJobs},
        {"kvora.showSyncJobs", &S::showSyncJobs},
        {"kvora.showJobStateLog", &S::showJobStateLog},
        {"kvora.rcloneLogFolder", &S::rcloneLogFolder},
        {"kvora.rcloneLogFileName", &S::rcloneLogFileName},
        {"kvora.rcloneGlobalFlags", &S::rcloneGlobalFlags},
        {"kvora.rcloneLogLevel", &S::rcloneLogLevel},
        {"kvora.rcloneLogEnabled", &S::rcloneLogEnabled},
        {"kvora.killRcloneWithApp", &S::killRcloneWithApp},
        {"kvora.startMinimized", &S::startMinimized},
        {"kvora.autoDetectSynologyNAS", &S::autoDetectSynologyNAS},
        {"kvora.databaseFolder", &S::databaseFolder},
        {"kvora.showRcloneHelp", &S::showRcloneHelp},
        {"kvora.checkForUpdatesAutomatically", &S::checkForUpdatesAutomatically},
        {"kvora.localRclonePort", &S::localRclonePort},
        {"kvora.brightness", &S::brightness},
        {"kvora.showLocalCloudFolders", &S::showLocalCloudFolders},
        {"kvora.rcloneConfigPasswordCommand", &S::rcloneConfigPasswordCommand},
        {"kvora.showDuplicateNameDialog", &S::showDuplicateNameDialog},
        {"kvora.usageServiceUrl", &S::usageServiceUrl},
        {"kvora.usageSharedKey", &S::usageSharedKey},
        {"kvora.forumUrl", &S::forumUrl},
    };
    return keys;
}

const char* keyOf(const SettingsField& field)
{
    for (const SettingsKey& entry : all()) {
        // Variants are equal when they hold the same alternative and the same member pointer, so
        // two boolean fields are still told apart.
        if (entry.field == field)
            return entry.key;
    }
    return nullptr;
}

// The forms chosen here must stay readable by fromStored and be of a type that saveSetting
// accepts. Every branch returns a QVariant because std::visit needs one common result type. The
// colour stays unsigned: its default 0xFF2196F3 is 4280391411, more than a signed 32-bit integer
// holds.
QVariant toStored(const SettingsState& state, const SettingsField& field)
{
    return std::visit(Overloaded{
                          [&](bool S::*m) { return QVariant(state.*m); },
                          [&](int S::*m) { return QVariant(state.*m); },
                          [&](quint32 S::*m) { return QVariant(uint(state.*m)); },
                          [&](QString S::*m) { return QVariant(state.*m); },
                          [&](UILanguage S::*m) { return QVariant(uilanguage::toIndex(state.*m)); },
                          [&](ExplorerViewLayout S::*m) { return QVariant(int(state.*m)); },
                          [&](ThemeMode S::*m) { return QVariant(thememode::name(state.*m)); },
                          [&](RcloneLogLevel S::*m) { return QVariant(rcloneloglevel::title(state.*m)); },
                      },
                      field);
}

// Each branch assigns only after its check has passed, which is what leaves the field at its
// earlier value on failure.
bool fromStored(SettingsState& state, const SettingsField& field, const QVariant& stored)
{
    return std::visit(Overloaded{
                          [&](bool S::*m) {
                              const auto value = parseBool(stored);
                              if (value)
                                  state.*m = *value;
                              return value.has_value();
                          },
                          [&](int S::*m) {
                              const auto value = parseInteger(stored);
                              // Checked while still 64 bits wide: 2147483648 is refused here
                              // instead of wrapping to a negative number in the cast.
                              if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
                                  return false;
                              state.*m = int(*value);
                              return true;
                          },
                          [&](quint32 S::*m) {
                              const auto value = parseInteger(stored);
                              // Accepts 0 to 4294967295, which covers every ARGB value; -1 and
                              // 4294967296 are refused.
                              if (!value || *value < 0 || *value > qlonglong(std::numeric_limits<quint32>::max()))
                                  return false;
                              state.*m = quint32(*value);
                              return true;
                          },
                          [&](QString S::*m) {
                              // Any stored value counts as text, so this branch cannot fail, and a
                              // stored empty text replaces the default.
                              state.*m = parseText(stored);
                              return true;
                          },
                          [&](UILanguage S::*m) {
                              const auto value = parseInteger(stored);
                              // Valid indexes run from 0 to kCount - 1. The check comes before
                              // fromIndex, so that call only gets an index in this range.
                              if (!value || *value < 0 || *value >= uilanguage::kCount)
                                  return false;
                              state.*m = uilanguage::fromIndex(int(*value));
                              return true;
                          },
                          [&](ExplorerViewLayout S::*m) {
                              const auto value = parseInteger(stored);
                              if (!value || !explorerviewlayout::isValidIndex(int(*value)))
                                  return false;
                              state.*m = ExplorerViewLayout(*value);
                              return true;
                          },
                          [&](ThemeMode S::*m) {
                              const auto value = thememode::fromName(parseText(stored));
                              if (value)
                                  state.*m = *value;
                              return value.has_value();
                          },
                          [&](RcloneLogLevel S::*m) {
                              // toStored writes the level's title, so fromName must recognise the
                              // titles for a saved level to load again.
                              const auto value = rcloneloglevel::fromName(parseText(stored));
                              if (value)
                                  state.*m = *value;
                              return value.has_value();
                          },
                      },
                      field);
}

} // namespace settingskeys

// Passes no secure store, so the password comes only from the argument, which loadSettings has
// just obtained from the migration.
SettingsState SettingsState::createFromPreferences(QString configPassword)
{
    SettingsState state = fromStores(nullptr);
    state.rcloneConfigPassword = std::move(configPassword);
    return state;
}

SettingsState SettingsState::fromStores(const SecureSharedPreferences* securePreferences)
{
    SettingsState state;
    // Set before the loop so that a stored folder, if there is one, replaces it.
    state.rcloneLogFolder = getDefaultLogFolderPath();
    QSettings& prefs = Preferences::store();
    for (const SettingsKey& entry : settingskeys::all()) {
        const QString key = QLatin1String(entry.key);
        const QVariant stored = prefs.value(key);
        // An absent key is normal, for instance on a first start, and keeps the default without a
        // warning.
        if (!stored.isValid())
            continue;
        // One malformed value costs only its own field, as the loop goes on with the next key.
        if (!settingskeys::fromStored(state, entry.field, stored))
            appLogWarning(QStringLiteral("Ignoring the malformed stored setting ") + key + QStringLiteral("; using its default"));
    }
    // Must follow the loop, when uiLanguage has its final value; the locale itself has no stored
    // key.
    state.locale = uilanguage::locale(state.uiLanguage);
    if (securePreferences)
        state.rcloneConfigPassword =
            securePreferences->getString(QLatin1String(settingskeys::kRcloneConfigPassword)).value_or(QString());
    return state;
}
