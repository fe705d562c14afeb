/*
 * Runs the NAS dialog and then the remote form as one coroutine, storing the start-up setting
 * between the two.
 */
#include "remotes/nasoffer.h"

#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace nasoffer {

QCoro::Task<bool> offerDetectedNas(AppContext& app, QWidget* parent, QList<NewRemoteProviderItem> providers)
{
    // The parent may be destroyed while the dialog is awaited; the guard then reads null and no
    // form is opened over it.
    QPointer<QWidget> guard(parent);
    ShellServices& services = app.shellServices();
    auto dialog = services.showSynologyNasDialog(parent);
    const std::optional<NasOfferChoice> choice = co_await std::move(dialog);
    if (!guard || !choice)
        co_return false;
    // Stored before the lookup below, so the choice is kept even when no provider matches.
    app.core().settings().updateAutoDetectSynologyNAS(!choice->disableAutoDetection);
    const QString type = choice->connectionMethod.toLower();
    const auto entry = std::find_if(providers.cbegin(), providers.cend(),
                                    [&type](const NewRemoteProviderItem& item) { return item.providerInfo.type == type; });
    if (entry == providers.cend())
        co_return false;
    auto form = services.showNasRemoteForm(parent, *entry, *choice);
    co_return co_await std::move(form);
}

} // namespace nasoffer
