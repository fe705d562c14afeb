#include "settings/applocksettings.h"

#include "connections/windowprocess.h"
#include "settings/securesharedpreferences.h"

namespace applocksettings {

bool storedFlag(const SecureSharedPreferences& secure)
{
    const QString name = QLatin1String(kEnabledKey);
    if (const auto flag = secure.getBool(name))
        return *flag;
    return secure.contains(name);
}

QString storedPassword(const SecureSharedPreferences& secure)
{
    return secure.getString(QLatin1String(kPasswordKey)).value_or(QString());
}

bool passwordMatches(const SecureSharedPreferences& secure, const QString& typed)
{
    const QString name = QLatin1String(kPasswordKey);
    if (const auto stored = secure.getString(name))
        return typed == *stored;
    return typed.isEmpty() && !secure.contains(name);
}

void apply(const SecureSharedPreferences& secure, WindowProcess& process)
{
    process.appLockEnabled = storedFlag(secure);
    if (!process.appLockEnabled)
        process.appLocked = false;
}

} // namespace applocksettings
