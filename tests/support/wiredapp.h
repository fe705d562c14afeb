#pragma once

#include "temppreferences.h"

#include "db/database.h"
#include "kit/dlgutil.h"
#include "l10n/localization.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/shellwindows.h"

#include <QDialog>
#include <QTemporaryDir>

#include <memory>

// A whole application context as the running window has it, on fresh preferences and a fresh
// database folder, in English, its services wired, and an exit that ends nothing. Dialogs
// left open are rejected before the context goes.
class WiredApp {
public:
    WiredApp()
    {
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir.path());
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        m_context->core().localization().apply(UILanguage::english);
        m_context->windows().setExitHandler([](int) {});
        compositionroot::wireServices(*m_context);
    }
    ~WiredApp()
    {
        for (QDialog* dialog : dlgutil::openDialogs())
            dialog->reject();
        m_context.reset();
    }
    WiredApp(const WiredApp&) = delete;
    WiredApp& operator=(const WiredApp&) = delete;

    AppContext& context() const { return *m_context; }

private:
    TempPreferences m_prefs;
    QTemporaryDir m_dbDir;
    std::unique_ptr<AppContext> m_context;
};
