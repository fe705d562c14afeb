#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The addresses the application hands to the browser or the mail client, kept in one place.
// The maker's own addresses stay empty until they are known: a control that would open an
// empty address logs that it could not and changes nothing else.
struct WebAddresses {
    // The maker's web site, without a trailing slash.
    QString website;
    // The maker's feedback mailbox: a plain e-mail address.
    QString feedbackMailbox;
    QString endUserLicenseAgreement;
    QString rcloneDownloads;
    QString rcloneAuthor;
    QString toolkitDocumentation;
    QString toolkitLicenses;

    // The addresses of this build.
    static WebAddresses defaults();

    // "<website>/support/?utm_source=nimbara"; empty without a web site.
    QString supportPage() const;
    // "mailto:<mailbox>"; empty without a mailbox.
    QString feedbackMailto() const;
};

// Hands `address` to `opener` (the desktop's URL handler). When the address is empty or
// malformed, or nothing opened it, logs "Could not launch " and the address and returns false;
// the user sees nothing.
bool openWebAddress(const std::function<bool(const QUrl&)>& opener, const QString& address);
