/*
 * Gathers the fixed addresses and derives two more from them. An empty base gives an empty result,
 * which openWebAddress refuses and logs.
 */
#include "shell/webaddresses.h"

#include "util/applog.h"

namespace {

// The maker's web site and mailboxes: not known yet.
const QString kWebsite;
const QString kFeedbackMailbox;
const QString kEndUserLicenseAgreement;

const QString kRcloneDownloads = QStringLiteral("https://rclone.org/downloads/");
const QString kRcloneAuthor = QStringLiteral("https://www.craig-wood.com/nick/");
const QString kQtDocumentation = QStringLiteral("https://doc.qt.io/qt-6/");
const QString kQtLicenses = QStringLiteral("https://doc.qt.io/qt-6/licensing.html");

} // namespace

WebAddresses WebAddresses::defaults()
{
    // The values are matched to the members by position. All are strings, so a changed order would
    // compile and mix up the addresses.
    return {kWebsite, kFeedbackMailbox, kEndUserLicenseAgreement, kRcloneDownloads, kRcloneAuthor, kQtDocumentation,
            kQtLicenses};
}

QString WebAddresses::supportPage() const
{
    return website.isEmpty() ? QString() : website + QStringLiteral("/support/?utm_source=nimbara");
}

QString WebAddresses::feedbackMailto() const
{
    return feedbackMailbox.isEmpty() ? QString() : QStringLiteral("mailto:") + feedbackMailbox;
}

bool openWebAddress(const std::function<bool(const QUrl&)>& opener, const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // The tests run left to right, so the opener is called last and only with a valid address.
    // "example.org/page" has no scheme and is refused.
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty() || !opener || !opener(url)) {
        appLogWarning(QStringLiteral("Could not launch ") + address);
        return false;
    }
    return true;
}
