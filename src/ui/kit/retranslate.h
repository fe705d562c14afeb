#pragma once

#include "l10n/applocalizations.h"
#include "l10n/localization.h"

#include <QObject>
#include <QString>

#include <functional>

// Keeping a view's texts in the current language: a view builds its texts in one function
// and binds it here; the function runs at once and again after every change of language
// that `localization` applies, for as long as `owner` lives.
namespace retranslate {

void bind(Localization& localization, QObject* owner, std::function<void()> rebuild);

// Shorthand for one text: `target->setText(AppLocalizations::of().*text())`, kept current.
// Works for anything with setText (labels, buttons, actions).
template <typename Target>
void bindText(Localization& localization, Target* target, QString (AppLocalizations::*text)() const)
{
    bind(localization, target, [target, text] { target->setText((AppLocalizations::of().*text)()); });
}

} // namespace retranslate
