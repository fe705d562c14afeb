#pragma once

#include "kit/customdialog.h"
#include "settings/locationrow.h"
#include "settings/settingscategory.h"

#include <QPointer>

class AppContext;
class CustomFilledButton;
class QLabel;
class QTabBar;
class QVBoxLayout;
class SettingsActions;

// The settings dialog: four categories, one tab each (General, Interfaces & Notifications,
// Embedded Rclone, Network & Misc), and a Close button. Every control writes its value at
// once; there is no Apply step. A category's view exists while its tab is shown. Leaving the
// Embedded Rclone tab with a restart pending asks whether to restart rclone now, discard the
// changes or go back.
class SettingsDialog : public CustomDialog {
    Q_OBJECT
public:
    enum Category { general = 0, interfacesAndNotifications = 1, embeddedRclone = 2, networkAndMisc = 3 };

    // Opens the dialog modally over `context`'s window (deleted when closed); a click outside
    // it does not close it.
    static SettingsDialog* showDialog(QWidget* context, AppContext& appContext);

    SettingsDialog(AppContext& context, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    QTabBar* tabBar() const { return m_tabs; }
    SettingsCategory* currentCategory() const { return m_category; }
    CustomFilledButton* closeButton() const { return m_close; }
    // The pickers the location rows open (default: the desktop's dialogs).
    void setPathPicker(PathPicker picker) { m_picker = std::move(picker); }

    void done(int result) override;

private:
    void retranslateUi();
    void onTabChanged(int index);
    void showCategory(int index);
    QCoro::Task<void> askAboutPendingRestart();

    AppContext& m_context;
    SettingsActions& m_actions;
    QLabel* m_title;
    QTabBar* m_tabs;
    QWidget* m_area;
    QVBoxLayout* m_areaLayout;
    CustomFilledButton* m_close;
    QPointer<SettingsCategory> m_category;
    PathPicker m_picker;
    int m_previousIndex = 0;
};
