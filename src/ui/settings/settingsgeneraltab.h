#pragma once

#include "settings/settingscategory.h"

#include <qcoro/qcorotask.h>

class AppContext;
class CustomFilledButton;
class General;
class QLabel;
class SettingsActions;

// The General tab: the General category and, under it at the right, the button that
// restores the default settings (and restarts the embedded rclone with them).
class SettingsGeneralTab : public SettingsCategory {
    Q_OBJECT
public:
    SettingsGeneralTab(AppContext& context, SettingsActions& actions, QWidget* parent = nullptr);

    void flushEdits() override;
    General* general() const { return m_general; }
    CustomFilledButton* resetSettingsButton() const { return m_resetButton; }

    // Asks, then restores the defaults; completes once the restart that follows has ended.
    QCoro::Task<void> resetSettings();

private:
    void retranslateUi();

    SettingsActions& m_actions;
    General* m_general;
    CustomFilledButton* m_resetButton;
    QLabel* m_resetCaption;
};
