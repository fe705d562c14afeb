#include "settings/applocksettings.h"

#include "settings/applock.h"
#include "settings/securesharedpreferences.h"

namespace applocksettings {

bool storedFlag(const SecureSharedPreferences& secure)
{
    // Read as text, not as a boolean: a value that decrypts to anything but "false" (another
    // key's value, a damaged one) must not open the application.
    const QString name = QLatin1String(kEnabledKey);
    if (const auto flag = secure.getString(name))
        return flag->compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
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

void apply(const SecureSharedPreferences& secure, AppLock& lock)
{
    lock.setEnabled(storedFlag(secure));
}

} // namespace applocksettings
