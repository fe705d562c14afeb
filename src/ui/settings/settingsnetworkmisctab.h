#pragma once

#include "settings/settingscategory.h"

class AppContext;
class CustomFilledButton;
class QLabel;
class TitledBorderContainer;

// The Network & Misc tab: no settings of its own, three buttons that lead elsewhere. The
// Network box offers the proxy settings (not built yet: the "coming soon" notice) and the
// rclone connection manager; the Diagnostics box the application log.
class SettingsNetworkMiscTab : public SettingsCategory {
    Q_OBJECT
public:
    explicit SettingsNetworkMiscTab(AppContext& context, QWidget* parent = nullptr);

    CustomFilledButton* proxySettingsButton() const { return m_proxy; }
    CustomFilledButton* connectionManagerButton() const { return m_connections; }
    CustomFilledButton* applicationLogButton() const { return m_applicationLog; }

    // The proxy settings: records the event and shows the "coming soon" notice.
    void openProxySettings();

private:
    void retranslateUi();

    AppContext& m_context;
    TitledBorderContainer* m_network;
    CustomFilledButton* m_proxy;
    QLabel* m_proxyCaption;
    CustomFilledButton* m_connections;
    QLabel* m_connectionsCaption;
    TitledBorderContainer* m_etc;
    CustomFilledButton* m_applicationLog;
    QLabel* m_applicationLogCaption;
};
