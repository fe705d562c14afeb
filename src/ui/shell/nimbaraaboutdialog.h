#pragma once

#include "shell/webaddresses.h"

#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;
class UsageDataCollector;

// The About dialog: the application's banner and version, the maker's notice, the end-user
// licence agreement, and two further pages: rclone's licence and the UI toolkit's (Qt)
// licence and documentation. Every dialog closes with its close controls or a click outside
// it; closing a further page returns to the main one. The object itself keeps nothing the
// open dialogs need: they take copies of what they use.
class NimbaraAboutDialog {
public:
    NimbaraAboutDialog(UsageDataCollector& usage, QString version, WebAddresses addresses,
                       std::function<bool(const QUrl&)> openUrl);

    // Opens the main dialog, modal over `context` (deleted when closed).
    QDialog* showAboutDialog(QWidget* context) const;
    // Hands `url` to the URL opener; a failure is logged only.
    bool launchURL(const QString& url) const;

    // The further pages, modal over `parent` (deleted when closed).
    QDialog* showAboutRcloneDialog(QWidget* parent) const;
    QDialog* showAboutToolkitDialog(QWidget* parent) const;

    // The banner: the application's icon and name, `height` high, for the light or dark theme.
    static QPixmap banner(int height, bool dark);

private:
    QDialog* _buildMainAboutDialog(QWidget* parent) const;
    QDialog* _buildAboutRcloneDialog(QWidget* parent) const;
    QDialog* _buildAboutToolkitDialog(QWidget* parent) const;
    void logEvent(const QString& event) const;

    UsageDataCollector* m_usage;
    QString m_version;
    WebAddresses m_addresses;
    std::function<bool(const QUrl&)> m_openUrl;
};
