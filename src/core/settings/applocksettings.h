#pragma once

#include <QString>

class SecureSharedPreferences;
class AppLock;

// The app lock's two values in the encrypted-value store. The lock is on while its flag is
// stored and is anything but "false": a flag that cannot be read, or that reads as some other
// text, counts as on, so a damaged or foreign value never opens the application. The flag is switched on only together with a
// password.
namespace applocksettings {

inline constexpr auto kEnabledKey = "kvora.appLockEnabled";
inline constexpr auto kPasswordKey = "kvora.appLockPassword";

// Whether the lock is on: a stored flag other than "false", readable or not.
bool storedFlag(const SecureSharedPreferences& secure);
// The stored password; absent or unreadable: empty.
QString storedPassword(const SecureSharedPreferences& secure);
// Whether `typed` is the stored password. A stored password that cannot be read matches
// nothing; when none is stored, only the empty text matches.
bool passwordMatches(const SecureSharedPreferences& secure, const QString& typed);
// Tells `lock` whether the switch is on now; off, the app is no longer locked.
void apply(const SecureSharedPreferences& secure, AppLock& lock);

} // namespace applocksettings
