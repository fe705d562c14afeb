// The provider picker over the real rclone's provider list: search, tabs, tooltips, the NAS
// button, and the remote form it opens (the picker staying open behind it).
#include "remotes/newremotedialog.h"

#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "temppreferences.h"

#include "connections/providers.h"
#include "kit/customfilledbutton.h"
#include "kit/custommainmenubutton.h"
#include "remotes/remoteadddialog.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "settings/settingscontroller.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace {

// The limit for a save that goes through the real rclone, well above the five seconds that the
// QTRY macros wait by default.
constexpr int kWaitMs = 20000;

// Returns the provider keys of the cells on one tab. A missing tab gives a list with one marker
// entry, so it can't be taken for a tab without matches, and a check for an empty list fails on
// it.
QStringList cellsOf(NewRemoteDialog* dialog, const QString& tab)
{
    QStringList keys;
    auto* page = dialog->findChild<QScrollArea*>(QStringLiteral("tab_") + tab);
    if (!page)
        return {QStringLiteral("<no tab>")};
    for (QPushButton* cell : page->findChildren<QPushButton*>(QStringLiteral("providerCell")))
        keys.append(cell->property("provider").toString());
    return keys;
}

// Searches the "all" tab only, since a provider can have a second cell on its category tab. The
// result is null when no cell has the key, for instance when the search has filtered it out.
QPushButton* cell(NewRemoteDialog* dialog, const QString& key)
{
    for (QPushButton* button : dialog->findChild<QScrollArea*>(QStringLiteral("tab_all"))
                                   ->findChildren<QPushButton*>(QStringLiteral("providerCell"))) {
        if (button->property("provider").toString() == key)
            return button;
    }
    return nullptr;
}

// The picker stays open behind the form, so the form is found by its type among the open dialogs.
// Null means that none is open.
RemoteAddDialog* openForm()
{
    for (QDialog* dialog : dlgutil::openDialogs()) {
        if (auto* form = qobject_cast<RemoteAddDialog*>(dialog))
            return form;
    }
    return nullptr;
}

} // namespace

class TestNewRemoteDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;

    NewRemoteDialog* open()
    {
        auto* dialog = NewRemoteDialog::showDialog(nullptr, *m_context);
        // A widget given to deleteLater() stays a child of its parent until this event is handled,
        // and findChildren() would still count it. Delivering the event now leaves only the
        // current cells.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog;
    }

    // Sets the text in one step, then clears away dropped cells as open() does, so the tabs can be
    // read right after the call.
    void search(NewRemoteDialog* dialog, const QString& text)
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
    }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // The provider list comes from the selected rclone, so the selection precedes the fetch.
        selectSharedRclone();
        awaitTask(m_context->core().providers().fetchProviders());
        // With no providers the size comparisons below would be 0 against 0 and pass without
        // testing anything.
        QVERIFY(!m_context->core().providers().providers().isEmpty());
    }

    void cleanup()
    {
        closeAllDialogs();
        m_context.reset();
        m_preferences.reset();
        RcloneServer::shared().printOutputIfFailed();
    }

    void tabsAndSearch()
    {
        NewRemoteDialog* dialog = open();
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("categoryTabs"));
        QStringList names;
        for (int index = 0; index < tabs->count(); ++index)
            names.append(tabs->tabText(index));
        // The order counts as well: "all" has to come first, because the sum below skips the first
        // name.
        QCOMPARE(names, (QStringList{"all", "personal", "s3_compatible", "servers", "virtual", "business"}));
        QCOMPARE(cellsOf(dialog, QStringLiteral("all")).size(), dialog->providers().size());
        // Every entry but those of backends without a table row sits in exactly one other tab.
        int unknown = 0;
        // Providers of unknown category appear on the "all" tab only. With 50 entries of which 3
        // are unknown, the other tabs together must hold 47 cells; a provider on two tabs or on
        // none would upset the sum.
        for (const NewRemoteProviderItem& entry : dialog->providers())
            unknown += entry.providerInfo.category == RemoteCategory::unknown ? 1 : 0;
        int inCategories = 0;
        for (const QString& tab : names.mid(1))
            inCategories += cellsOf(dialog, tab).size();
        QCOMPARE(inCategories + unknown, dialog->providers().size());
        QVERIFY(cellsOf(dialog, QStringLiteral("virtual")).contains(QStringLiteral("union")));

        search(dialog, QStringLiteral("s3"));
        const QStringList s3 = cellsOf(dialog, QStringLiteral("all"));
        for (const NewRemoteProviderItem& entry : dialog->providers()) {
            if (entry.name == QLatin1String("s3"))
                QVERIFY2(s3.contains(entry.providerInfo.provider), qPrintable(entry.providerInfo.provider));
        }
        // A match may lie in the name or in the display name, the latter compared in lower case.
        // The loop above checks the other direction: every provider of the s3 backend is found.
        for (const NewRemoteProviderItem& entry : dialog->shownProviders())
            QVERIFY(entry.name.contains(QLatin1String("s3")) || entry.providerInfo.displayName.toLower().contains("s3"));
        search(dialog, QStringLiteral("drive"));
        const QStringList lower = cellsOf(dialog, QStringLiteral("all"));
        search(dialog, QStringLiteral("DRIVE"));
        QCOMPARE(cellsOf(dialog, QStringLiteral("all")), lower);
        // Two empty results would also be equal, so the comparison of "drive" and "DRIVE" counts
        // only if something was found.
        QVERIFY(!lower.isEmpty());
        search(dialog, QStringLiteral("no such provider"));
        for (const QString& tab : names)
            QVERIFY(cellsOf(dialog, tab).isEmpty());
        search(dialog, QString());
        QCOMPARE(cellsOf(dialog, QStringLiteral("all")).size(), dialog->providers().size());
    }

    // Lines hold 65 characters. 130 characters fill two lines exactly and must not start a third;
    // 131 leave one character for it.
    void descriptionTooltips_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("empty") << 0 << QList<int>{};
        QTest::newRow("one line") << 65 << QList<int>{65};
        QTest::newRow("two lines") << 130 << QList<int>{65, 65};
        QTest::newRow("three lines, one character") << 131 << QList<int>{65, 65, 1};
    }

    void descriptionTooltips()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, lines);
        const QString wrapped = NewRemoteDialog::wrapText(QString(length, u'x'));
        QStringList pieces = wrapped.split(u'\n');
        // Splitting at a closing line break leaves an empty last piece, which is taken off here.
        // An empty text splits into one empty piece, so nothing remains and the sizes match the
        // empty list of the first row.
        QCOMPARE(pieces.takeLast(), QString());  // every piece ends with a line break
        QList<int> sizes;
        for (const QString& piece : pieces)
            sizes.append(int(piece.size()));
        QCOMPARE(sizes, lines);
    }

    // A saved remote leaves the picker open for the next one.
    void choosingAProviderOpensTheForm()
    {
        NewRemoteDialog* dialog = open();
        QPushButton* memory = cell(dialog, QStringLiteral("memory"));
        QVERIFY(memory);
        QVERIFY(!memory->toolTip().isEmpty());
        memory->click();
        // The form is looked up without waiting, so it has to be open by the time click() returns.
        RemoteAddDialog* form = openForm();
        QVERIFY(form);
        QCOMPARE(form->form().providerItem().name, QStringLiteral("memory"));
        form->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->setText(QStringLiteral("scratch"));
        QSignalSpy finished(form, &RemoteAddDialog::saveFinished);
        form->findChild<CustomFilledButton*>(QStringLiteral("saveButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, kWaitMs);
        QVERIFY(finished.first().first().toBool());
        // The form may close a moment after it reports the save, hence the wait. The picker must
        // still be visible then.
        QTRY_VERIFY(!openForm());
        QVERIFY(dialog->isVisible());
    }

    // Typing right after the picker opens goes into its search; the form a provider opens
    // takes typing into its name; closing the form gives the search its focus back. Keys go
    // where the platform sends them, to the focus window.
    void typingStartsInTheSearchAndTheName()
    {
        NewRemoteDialog* dialog = open();
        auto* searchField = dialog->findChild<QLineEdit*>(QStringLiteral("searchField"));
        // The window system activates windows in its own time, so the active window and the focus
        // are waited for before any key is sent.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
        QTRY_VERIFY(searchField->hasFocus());
        typeAtFocus(QStringLiteral("memory"));
        QCOMPARE(searchField->text(), QStringLiteral("memory"));
        // The text was typed and not set through search(), so dropped cells have to be cleared
        // away here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(cellsOf(dialog, QStringLiteral("all")), QStringList{QStringLiteral("memory")});

        cell(dialog, QStringLiteral("memory"))->click();
        RemoteAddDialog* form = openForm();
        QVERIFY(form);
        // Escape closes the form and may delete it, so the wait below accepts a null pointer as
        // well as a hidden form.
        QPointer<RemoteAddDialog> shown(form);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
        typeAtFocus(QStringLiteral("scratch"));
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("remoteNameField"))->text(), QStringLiteral("scratch"));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!shown || !shown->isVisible());
        QTRY_VERIFY(searchField->hasFocus());
    }

    void detectedNasOpensThePrefilledForm()
    {
        // The first picker opens before any service reports a device, so it must not offer the
        // button.
        NewRemoteDialog* without = open();
        QVERIFY(!without->findChild<QWidget*>(QStringLiteral("detectedNasButton")));
        without->reject();

        compositionroot::wireServices(*m_context);
        ShellServices& shell = m_context->shellServices();
        // Both functions are set after wireServices(), so that the wiring can't replace them. They
        // answer at once, without a search of the network or a dialog.
        shell.nasDevicesFound = [] { return true; };
        shell.showSynologyNasDialog = [](QWidget*) -> QCoro::Task<std::optional<NasOfferChoice>> {
            NasOfferChoice choice;
            // The checks below follow these values into the form: the method "SMB" picks the smb
            // provider, the name becomes the remote's name and the ip goes into the host option.
            choice.device = QVariantMap{{"name", "DiskStation"}, {"ip", "192.168.1.5"}, {"url", "https://192.168.1.5"}};
            choice.connectionMethod = QStringLiteral("SMB");
            choice.disableAutoDetection = true;
            co_return choice;
        };
        // A new picker is opened because the first one was built before the services were set.
        NewRemoteDialog* dialog = open();
        auto* nas = dialog->findChild<CustomMainMenuButton*>(QStringLiteral("detectedNasButton"));
        QVERIFY(nas);
        QTest::mouseClick(nas, Qt::LeftButton);
        RemoteAddDialog* form = nullptr;
        // The choice arrives through a coroutine, so the form may open after the click has
        // returned.
        QTRY_VERIFY((form = openForm()));
        QCOMPARE(form->form().providerItem().name, QStringLiteral("smb"));
        QTRY_COMPARE(form->form().remoteName(), QStringLiteral("DiskStation"));
        QTRY_COMPARE(form->findChild<QLineEdit*>(QStringLiteral("option_host"))->text(), QStringLiteral("192.168.1.5"));
        // The choice asked for detection to be turned off, and that has to reach the settings.
        QVERIFY(!m_context->core().settings().state().autoDetectSynologyNAS);
    }
};

NIMBARA_TEST_MAIN(TestNewRemoteDialog)
#include "tst_newremotedialog.moc"
