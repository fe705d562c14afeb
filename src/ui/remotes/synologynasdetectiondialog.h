#pragma once

#include "kit/customdialog.h"
#include "remotes/synologydevice.h"
#include "shell/shellservices.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QToolButton;
class SettingsController;
class SynologyDiscoveryService;

// The NAS devices the discovery found, one row each: pick one, correct its DSM port, open its
// management page, rescan, choose how to connect and whether to look for devices at start.
// Its result is what the remote form is then prefilled with.
class SynologyNASDetectionDialog : public CustomDialog {
    Q_OBJECT
public:
    // Opens the dialog modal over `context` with the devices found so far (a click outside
    // does not close it); none when it is closed without a choice.
    static QCoro::Task<std::optional<NasOfferChoice>> showDialog(QWidget* context, SynologyDiscoveryService& discovery,
                                                                 SettingsController& settings,
                                                                 std::function<bool(const QUrl&)> openUrl);

    SynologyNASDetectionDialog(SynologyDiscoveryService& discovery, bool disableAutoDetection,
                               std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    // The row shown when nothing was found: "No NAS found", it cannot be selected.
    static SynologyDevice placeholderDevice();

    const QList<std::shared_ptr<SynologyDevice>>& devices() const { return m_devices; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    QString connectionMethod() const { return m_connectionMethod; }
    bool isScanning() const { return m_isScanning; }
    // The choice "Connect with Nimbara" closed the dialog with; none otherwise.
    const std::optional<NasOfferChoice>& choice() const { return m_choice; }

    // Rescans the network and shows what it found (the refresh button).
    QCoro::Task<void> refreshDevices();

private:
    void setDevices(const QList<std::shared_ptr<SynologyDevice>>& found);
    void rebuildRows();
    void launchDSM(const std::shared_ptr<SynologyDevice>& device);
    void connectWithNimbara();
    bool isPlaceholder(int row) const;

    SynologyDiscoveryService& m_discovery;
    std::function<bool(const QUrl&)> m_openUrl;
    QList<std::shared_ptr<SynologyDevice>> m_devices;
    std::optional<int> m_selectedIndex;
    QString m_connectionMethod = QStringLiteral("WebDAV");
    bool m_disableAutoDetection = false;
    bool m_isScanning = false;
    std::optional<NasOfferChoice> m_choice;

    QToolButton* m_refresh = nullptr;
    QWidget* m_rows = nullptr;
    QGridLayout* m_grid = nullptr;
    QComboBox* m_methods = nullptr;
    QPushButton* m_connect = nullptr;
    QCheckBox* m_disableBox = nullptr;
};
