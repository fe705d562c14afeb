#pragma once

#include <QString>

class SecureSharedPreferences;
struct WindowProcess;

// The app lock's two values in the encrypted-value store. The lock counts as on only while
// the flag is stored as on and a non-empty password is stored: a flag without a password
// locks nothing.
namespace applocksettings {

inline constexpr auto kEnabledKey = "kvora.appLockEnabled";
inline constexpr auto kPasswordKey = "kvora.appLockPassword";

// The stored flag; absent or unreadable: false.
bool storedFlag(const SecureSharedPreferences& secure);
// The stored password; absent or unreadable: empty.
QString storedPassword(const SecureSharedPreferences& secure);
// Whether the lock is on: the flag and a non-empty password.
bool isOn(const SecureSharedPreferences& secure);
// Puts whether the lock is on into `process`; when it is off the window is not locked.
void apply(const SecureSharedPreferences& secure, WindowProcess& process);

} // namespace applocksettings
