/*
 * Runs a rebuild once, then again on each language change until `owner` is destroyed.
 */
#include "retranslate.h"

#include "l10n/localization.h"

namespace retranslate {

void bind(QObject* owner, std::function<void()> rebuild)
{
    rebuild();
    QObject::connect(&Localization::instance(), &Localization::languageChanged, owner, std::move(rebuild));
}

} // namespace retranslate
