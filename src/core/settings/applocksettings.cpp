#include "settings/applocksettings.h"

#include "connections/windowprocess.h"
#include "settings/securesharedpreferences.h"

namespace applocksettings {

bool storedFlag(const SecureSharedPreferences& secure)
{
    return secure.getBool(QLatin1String(kEnabledKey)).value_or(false);
}

QString storedPassword(const SecureSharedPreferences& secure)
{
    return secure.getString(QLatin1String(kPasswordKey)).value_or(QString());
}

bool isOn(const SecureSharedPreferences& secure)
{
    return storedFlag(secure) && !storedPassword(secure).isEmpty();
}

void apply(const SecureSharedPreferences& secure, WindowProcess& process)
{
    process.appLockEnabled = isOn(secure);
    if (!process.appLockEnabled)
        process.appLocked = false;
}

} // namespace applocksettings
