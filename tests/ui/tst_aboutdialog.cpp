// The About dialog on the offscreen platform: its texts for this build, the further pages it
// leads to, the addresses its links hand to the (replaced) URL opener with their usage
// events, an address nothing opens, and its close controls.
#include "dialogs.h"
#include "logsearch.h"
#include "temppreferences.h"

#include "kit/customfilledbutton.h"
#include "shell/nimbaraaboutdialog.h"
#include "telemetry/usagedatacollector.h"
#include "testmain.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

QStringList eventNames(const UsageDataCollector& usage)
{
    QStringList names;
    for (const OrderedJson& event : usage.events())
        names.append(QString::fromStdString(event.value("event", std::string())));
    return names;
}

WebAddresses testAddresses()
{
    WebAddresses addresses = WebAddresses::defaults();
    addresses.endUserLicenseAgreement = QStringLiteral("https://nimbara.example/eula/");
    return addresses;
}

QString allText(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        texts.append(button->text());
    return texts.join(u'\n');
}

} // namespace

class TestAboutDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<UsageDataCollector> m_usage;
    std::unique_ptr<QWidget> m_window;
    QStringList m_opened;
    bool m_openerAnswers = true;

    NimbaraAboutDialog about()
    {
        return NimbaraAboutDialog(*m_usage, QStringLiteral("1.4.2"), testAddresses(), [this](const QUrl& url) {
            m_opened.append(url.toString());
            return m_openerAnswers;
        });
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_usage = std::make_unique<UsageDataCollector>(UsageCollectorOptions{});
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
        m_opened.clear();
        m_openerAnswers = true;
    }

    void cleanup()
    {
        closeAllDialogs();
        m_window.reset();
        m_usage.reset();
        m_preferences.reset();
    }

    // The main dialog tells the version and the maker's notice, and names only what the
    // application ships; the rclone page says rclone comes from the system, not with us.
    void textsOfThisBuild()
    {
        QDialog* dialog = about().showAboutDialog(m_window.get());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->width(), 450);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 1.4.2"));
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("aboutBanner"))->pixmap().isNull());
        const QString main = allText(dialog);
        QVERIFY(main.contains(QStringLiteral("own drawings")));
        QVERIFY(!main.contains(QStringLiteral("Twemoji")));
        QVERIFY(main.contains(QStringLiteral("About Qt")));

        dialog->findChild<QPushButton*>(QStringLiteral("aboutRcloneLink"))->click();
        auto* rclone = dialog->findChild<QDialog*>(QStringLiteral("aboutRcloneDialog"));
        QVERIFY(rclone && rclone->isVisible());
        const QString page = allText(rclone);
        QVERIFY(page.contains(QStringLiteral("not distributed with Nimbara")));
        QVERIFY(!page.contains(QStringLiteral("distributed with Nimbara without changes")));
        QVERIFY(page.contains(QStringLiteral("MIT License")));
        QVERIFY(page.contains(QStringLiteral("Nick Craig-Wood")));
    }

    // Each link: the address it opens and the usage event it records (none where the table
    // has none).
    void links_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("event");
        const WebAddresses addresses = testAddresses();
        QTest::newRow("licence agreement") << "" << "eulaLink" << addresses.endUserLicenseAgreement << "";
        QTest::newRow("rclone home page") << "aboutRcloneLink" << "rcloneHomePageLink" << addresses.rcloneDownloads
                                          << "";
        QTest::newRow("rclone author") << "aboutRcloneLink" << "rcloneAuthorLink" << addresses.rcloneAuthor << "";
        QTest::newRow("toolkit docs") << "aboutToolkitLink" << "toolkitDocsLink" << addresses.toolkitDocumentation
                                      << "click_view_quillo_docs";
        QTest::newRow("toolkit licences") << "aboutToolkitLink" << "viewLicensesLink" << addresses.toolkitLicenses
                                          << "click_view_licenses";
    }

    void links()
    {
        QFETCH(QString, page);
        QFETCH(QString, link);
        QFETCH(QString, address);
        QFETCH(QString, event);
        QDialog* dialog = about().showAboutDialog(m_window.get());
        QWidget* root = dialog;
        if (!page.isEmpty()) {
            dialog->findChild<QPushButton*>(page)->click();
            root = QApplication::activeModalWidget();
            QVERIFY(root && root != dialog);
        }
        if (auto* button = root->findChild<QPushButton*>(link))
            button->click();
        else if (auto* label = root->findChild<QLabel*>(link))
            Q_EMIT label->linkActivated(QStringLiteral("link"));
        else
            QFAIL("no such link");
        QCOMPARE(m_opened, QStringList{address});
        QCOMPARE(eventNames(*m_usage), event.isEmpty() ? QStringList() : QStringList{event});
        QVERIFY(root->isVisible());
    }

    // An address the desktop cannot open, or none at all, is logged and nothing else happens.
    void deadAddress()
    {
        m_openerAnswers = false;
        Global::logger()->clear();
        NimbaraAboutDialog dialog = about();
        QVERIFY(!dialog.launchURL(QStringLiteral("https://nimbara.example/eula/")));
        QVERIFY(logContains(QStringLiteral("Could not launch https://nimbara.example/eula/")));
        QVERIFY(!dialog.launchURL(QString()));
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(!topDialog());
    }

    // The close icon and the Close button close the main dialog; a further page's Close returns
    // to the main dialog; a click outside closes it.
    void closing()
    {
        QPointer<QDialog> first = about().showAboutDialog(m_window.get());
        first->findChild<QToolButton*>(QStringLiteral("aboutCloseIcon"))->click();
        QTRY_VERIFY(!first);

        QPointer<QDialog> second = about().showAboutDialog(m_window.get());
        second->findChild<QPushButton*>(QStringLiteral("aboutToolkitLink"))->click();
        QPointer<QDialog> toolkit = second->findChild<QDialog*>(QStringLiteral("aboutToolkitDialog"));
        QVERIFY(toolkit);
        // The further page is wider than the main dialog: a press on it beyond the main
        // dialog's frame is no click outside either dialog.
        const QPoint beyond(toolkit->width() - 4, toolkit->height() / 2);
        QVERIFY(!second->frameGeometry().contains(toolkit->mapToGlobal(beyond)));
        QTest::mouseClick(toolkit, Qt::LeftButton, {}, beyond);
        QVERIFY(toolkit && toolkit->isVisible());
        QVERIFY(second->isVisible());
        QTest::mouseClick(toolkit->findChild<CustomFilledButton*>(QStringLiteral("aboutToolkitCloseButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!toolkit);
        QVERIFY(second->isVisible());
        QTest::mouseClick(second->findChild<CustomFilledButton*>(QStringLiteral("aboutCloseButton")), Qt::LeftButton);
        QTRY_VERIFY(!second);

        QPointer<QDialog> third = about().showAboutDialog(m_window.get());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!third);
    }
};

NIMBARA_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
