/*
 * Runs a text builder at once, before it is moved into the languageChanged connection and can no
 * longer be called here.
 */
#include "kit/retranslate.h"

#include "l10n/localization.h"

namespace retranslate {

void bind(Localization& localization, QObject* owner, std::function<void()> rebuild)
{
    rebuild();
    QObject::connect(&localization, &Localization::languageChanged, owner, std::move(rebuild));
}

} // namespace retranslate
