// The settings dialog on the offscreen platform, with the preference store, the encrypted
// store, the database and the desktop's autostart folder in temporary folders: what every row
// stores, the pause before a typed value is written and the flush when the dialog closes,
// restoring the defaults, moving the database, the leave guard and the restart banner with
// the real embedded rclone, launch at login, the app lock at the next start and the language.
#include "awaittask.h"
#include "dialogs.h"
#include "freeports.h"
#include "temppreferences.h"

#include "connections/embeddedrclonemanager.h"
#include "db/database.h"
#include "db/mount.h"
#include "kit/customfilledbutton.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "settings/applock.h"
#include "settings/applocksettings.h"
#include "settings/densecheckboxlisttile.h"
#include "settings/dropdownformfield.h"
#include "settings/embeddedrclone.h"
#include "settings/locationrow.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingsactions.h"
#include "settings/settingscommon.h"
#include "settings/settingscontroller.h"
#include "settings/settingsdialog.h"
#include "settings/titledbordercontainer.h"
#include "settings/settingsgeneraltab.h"
#include "settings/textinputrow.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>

namespace {

// The environment of a running process, one "NAME=value" entry each (where the embedded
// rclone finds its global flags).
QStringList environmentOf(qint64 pid)
{
    // The kernel shows the variables the process was started with. A process that is gone or
    // unreadable gives an empty list, so a check that an entry is absent proves something only
    // when the process is known to run.
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& piece : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(piece));
    // Each entry ends with a NUL, so splitting "A=1\0B=2\0" gives "A=1", "B=2" and an empty piece,
    // which is dropped here. An empty file gives a single empty piece and so ends as an empty
    // list.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

template <typename T>
T* child(QWidget* root, const char* name)
{
    // The search goes through all levels below `root` by object name and type. Many callers use
    // the result without checking it, so the warning is what names the missing widget if a test
    // then crashes.
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("No child named %s", name);
    return found;
}

// Types `text` over the field's whole content, as the user would.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    // With everything selected, the first key replaces the old content. An empty `text` sends no
    // key and leaves the field as it was, so emptying a field needs a Backspace instead.
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Picks the entry with `label`, as the user would.
void choose(DropdownFormField* field, const QString& label)
{
    QComboBox* combo = field->comboBox();
    const int index = combo->findText(label);
    // A failed check returns from this helper only: the test is marked as failed, but the calling
    // test function goes on with its next line.
    QVERIFY2(index >= 0, qPrintable(label));
    combo->setCurrentIndex(index);
    // QComboBox emits `activated` only for a choice made by the user, not for setCurrentIndex, so
    // it is emitted by hand for code that listens to that signal.
    Q_EMIT combo->activated(index);
}

void clickTile(QWidget* root, const char* name)
{
    auto* tile = child<DenseCheckboxListTile>(root, name);
    QVERIFY(tile);
    // The click toggles the box, so the result depends on its state before: a tile that starts on
    // ends off. Clicking the same tile twice brings it back.
    tile->checkBox()->click();
}

// Presses the button labelled `label` of the topmost standard dialog.
bool pressDialogButton(const QString& label)
{
    QDialog* dialog = topDialog();
    if (!dialog)
        return false;
    // The label must match exactly, in the language the dialog shows. The result is false both
    // when no dialog is open and when it has no such button, so callers wait for topDialog()
    // first.
    for (auto* button : dialog->findChildren<CustomFilledButton*>()) {
        if (button->text() == label) {
            button->click();
            // The click may close the dialog and take its buttons along, so the loop ends here and
            // touches none of them again.
            return true;
        }
    }
    return false;
}

QString dialogMessage()
{
    QDialog* dialog = topDialog();
    auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
    // Without a dialog or a message label the result is an empty string, so a comparison with the
    // expected text fails normally instead of crashing.
    return label ? label->text() : QString();
}

// What the stand-in picker was asked, and what it answers (after a short while).
struct PickLog {
    int picks = 0;
    QString startedIn;
    bool folder = false;
    QString answer;
};

// `start` is taken by value because the coroutine outlives the call that started it. `log` is a
// plain pointer that is read again after the pause, so the log must live until the picker has
// ended.
QCoro::Task<QString> fakePick(PickLog* log, bool folder, QString start)
{
    ++log->picks;
    log->startedIn = start;
    log->folder = folder;
    // The pause keeps the picker open long enough for a test to click a second time while the
    // first pick is still running.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    co_return log->answer;
}

QString stored(const QString& key)
{
    // Everything is compared as text: a boolean reads as "true" or "false", a number as its
    // decimal digits, and a key that was never written as an empty string.
    return Preferences::store().value(key).toString();
}

// One row of the dialog: how the user changes it and what it stores. `secure` rows are read
// from a newly opened encrypted store.
struct RowCase {
    const char* name;
    int tab;
    // Gets the open dialog, already on the right tab, and may do several steps, such as switching
    // a tile on before typing into the row that belongs to it.
    std::function<void(QWidget*)> change;
    const char* key;
    bool secure;
    // The expected text as `stored` or the encrypted store returns it, so numbers and booleans are
    // written as strings here too.
    QString value;
};

const std::vector<RowCase>& rowCases()
{
    // These three helpers build the `change` functions. They capture the name as a pointer, which
    // is fine for the string literals used below because those live as long as the program.
    auto tile = [](const char* name) { return [name](QWidget* dialog) { clickTile(dialog, name); }; };
    auto text = [](const char* row, QString value) {
        return [row, value](QWidget* dialog) {
            // Plain text rows and location rows are unrelated lookups with a `field()` each. The
            // text row is tried first and quietly, without the warning of `child`, since not
            // finding it is normal for a location row.
            if (auto* textRow = dialog->findChild<TextInputRow*>(QLatin1String(row))) {
                typeInto(textRow->field(), value);
                return;
            }
            auto* location = dialog->findChild<LocationRow*>(QLatin1String(row));
            QVERIFY(location);
            typeInto(location->field(), value);
        };
    };
    auto pick = [](const char* field, QString label) {
        return [field, label](QWidget* dialog) { choose(child<DropdownFormField>(dialog, field), label); };
    };
    // Built on the first call and kept, so the data function and the test index the same table. A
    // missing key reads as an empty string, so a row that expects "false" cannot pass unless
    // something was stored.
    static const std::vector<RowCase> rows = {
        {"language", 0, pick("languageField", "German"), "kvora.uiLanguage", false, "3"},
        {"launch at login", 0, tile("launchAtLoginTile"), "kvora.launchAtLogin", false, "true"},
        {"start minimized", 0, tile("startMinimizedTile"), "kvora.startMinimized", false, "true"},
        {"NAS detection", 0, tile("autoDetectSynologyNASTile"), "kvora.autoDetectSynologyNAS", false, "false"},
        {"app lock", 0,
         [](QWidget* dialog) {
             // The password row belongs to the switched-on lock, so the tile comes first. This
             // case and the next make the same change but read different keys: the flag is stored
             // only once a password is there, and the password has its own entry.
             clickTile(dialog, "appLockTile");
             typeInto(child<TextInputRow>(dialog, "appLockPasswordRow")->field(), QStringLiteral("s3cret"));
         },
         applocksettings::kEnabledKey, true, "true"},
        {"app lock password", 0,
         [](QWidget* dialog) {
             clickTile(dialog, "appLockTile");
             typeInto(child<TextInputRow>(dialog, "appLockPasswordRow")->field(), QStringLiteral("s3cret"));
         },
         applocksettings::kPasswordKey, true, "s3cret"},
        {"dark mode", 1, tile("darkModeTile"), "kvora.themeMode", false, "dark"},
        {"theme colour", 1, pick("themeColorField", "Green"), "kvora.themeColor", false,
         QString::number(0xFF4CAF50u)},
        {"drag and drop", 1, tile("confirmDragAndDropTile"), "kvora.confirmDragAndDrop", false, "false"},
        {"download jobs", 1, [](QWidget* d) { child<QCheckBox>(d, "showDownloadJobs")->click(); },
         "kvora.showDownloadJobs", false, "false"},
        {"upload jobs", 1, [](QWidget* d) { child<QCheckBox>(d, "showUploadJobs")->click(); }, "kvora.showUploadJobs",
         false, "false"},
        {"sync jobs", 1, [](QWidget* d) { child<QCheckBox>(d, "showSyncJobs")->click(); }, "kvora.showSyncJobs", false,
         "false"},
        {"job state log", 1, tile("showJobStateLogTile"), "kvora.showJobStateLog", false, "false"},
        {"comparison completed", 1, tile("showComparisonCompletedTile"), "kvora.showComparisonCompleted", false,
         "false"},
        {"delete compared files", 1, tile("confirmDeleteFilesCompareTile"), "kvora.confirmDeleteFilesCompare", false,
         "false"},
        {"sync completion", 1, tile("showSyncCompletionNotificationTile"), "kvora.showSyncCompletionNotification",
         false, "false"},
        {"network errors", 1, tile("showNetworkErrorDialogTile"), "kvora.showNetworkErrorDialog", false, "false"},
        {"rclone help", 1, tile("showRcloneHelpTile"), "kvora.showRcloneHelp", false, "false"},
        {"stop rclone on exit", 2, tile("stopRcloneOnAppExitTile"), "kvora.killRcloneWithApp", false, "false"},
        {"rclone location", 2, text("rcloneLocationRow", "/opt/rclone/rclone"), "kvora.rcloneLocation", false,
         "/opt/rclone/rclone"},
        {"config location", 2, text("rcloneConfigLocationRow", "/etc/rclone.conf"), "kvora.rcloneConfigLocation",
         false, "/etc/rclone.conf"},
        {"download folder", 2, text("defaultDownloadFolderRow", "/srv/down"), "kvora.defaultDownloadFolder", false,
         "/srv/down"},
        {"upload folder", 2, text("defaultUploadFolderRow", "/srv/up"), "kvora.defaultUploadFolder", false,
         "/srv/up"},
        {"global flags", 2, text("rcloneGlobalFlagsRow", "--transfers=8"), "kvora.rcloneGlobalFlags", false,
         "--transfers=8"},
        {"config password", 2, text("rcloneConfigPasswordRow", "conf-pw"), "kvora.rcloneConfigPassword", true,
         "conf-pw"},
        {"logging", 2, tile("rcloneLogEnabledTile"), "kvora.rcloneLogEnabled", false, "true"},
        {"log folder", 2,
         [](QWidget* d) {
             clickTile(d, "rcloneLogEnabledTile");
             typeInto(child<LocationRow>(d, "rcloneLogFolderRow")->field(), QStringLiteral("/var/log/nimbara"));
         },
         "kvora.rcloneLogFolder", false, "/var/log/nimbara"},
        {"log file", 2,
         [](QWidget* d) {
             clickTile(d, "rcloneLogEnabledTile");
             typeInto(child<LocationRow>(d, "rcloneLogFileRow")->field(), QStringLiteral("r.log"));
         },
         "kvora.rcloneLogFileName", false, "r.log"},
        {"log level", 2,
         [](QWidget* d) {
             clickTile(d, "rcloneLogEnabledTile");
             choose(child<DropdownFormField>(d, "rcloneLogLevelField"), QStringLiteral("DEBUG"));
         },
         "kvora.rcloneLogLevel", false, "DEBUG"},
    };
    return rows;
}

} // namespace

// QtTest runs each private slot as a test, with init before and cleanup after it, and for a
// data-driven test around each row. Every run therefore gets its own store, folder and context;
// only the temporary home lasts for the whole program, which is why cleanup has to tidy it.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    // Only the titles of the restart messages, "Success" or "Error". Tests compare the whole list
    // with one title, so a second message would also fail them.
    QStringList m_restartMessages;
    // The dialog deletes itself when it is closed. The QPointer then becomes null, so cleanup can
    // tell whether there is still a dialog to delete.
    QPointer<SettingsDialog> m_dialog;

    SettingsController& settings() const { return m_context->core().settings(); }
    QString databaseFolder() const { return m_dir->filePath(QStringLiteral("db")); }
    QString rcloneConfig() const { return m_dir->filePath(QStringLiteral("rclone.conf")); }

    SettingsDialog* openDialog(int tab = 0)
    {
        // The dialog has no parent and belongs to itself through WA_DeleteOnClose. Close one
        // before opening the next, since m_dialog follows only the latest, and look its child
        // widgets up again afterwards because the old pointers die with it.
        m_dialog = new SettingsDialog(*m_context);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->show();
        m_dialog->tabBar()->setCurrentIndex(tab);
        return m_dialog;
    }

    // Null while another category is showing, so the dialog must be on the embedded rclone tab. It
    // always asks the dialog opened last.
    EmbeddedRclone* embeddedCategory() const { return qobject_cast<EmbeddedRclone*>(m_dialog->currentCategory()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The desktop's folders (autostart, documents, rclone's own) live in a temporary home.
        qputenv("HOME", m_home.path().toUtf8());
        // XDG_CONFIG_HOME takes precedence over HOME for the configuration folder. If the
        // session's own value were kept, the launch at login tests would write into the user's
        // real autostart folder.
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
    }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        QFile config(rcloneConfig());
        QVERIFY(config.open(QIODevice::WriteOnly));
        // An alias remote named "left" that points to a local folder gives the real rclone a valid
        // configuration without any network or account.
        config.write("[left]\ntype = alias\nremote = /tmp\n");
        config.close();
        // Both paths have to be in the store before loadSettings reads it below; otherwise the
        // context would start with its default locations instead of the temporary ones.
        Preferences::store().setValue(QStringLiteral("kvora.databaseFolder"), databaseFolder());
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), rcloneConfig());

        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        options.embeddedRclone.startingPort = freshPortRange();
        options.embeddedRclone.applicationDir = m_dir->path();
        // The loading dialog is replaced by nothing and the message dialog by a list, so a restart
        // opens no window of its own and topDialog() finds the questions and errors that the tests
        // are about.
        options.embeddedRclone.showLoadingDialog = [](QString) {};
        options.embeddedRclone.hideLoadingDialog = [] {};
        options.embeddedRclone.showMessageDialog = [this](QString title, QString) { m_restartMessages << title; };
        m_context = std::make_unique<AppContext>(options);
        // The tests look for English labels, so the language is set before anything is shown.
        // Following the setting is connected before the load, so that later changes of the stored
        // language reach the localization as well.
        m_context->core().localization().apply(UILanguage::english);
        compositionroot::followLanguageSetting(*m_context);
        awaitTask(settings().loadSettings());
        // A message left over from loading would make the later comparisons with a list of exactly
        // one title fail.
        m_restartMessages.clear();
    }

    void cleanup()
    {
        // QtTest calls cleanup after a failed test too, so a dialog may still be open. It holds a
        // reference to the context and has to go before it.
        if (m_dialog)
            delete m_dialog.data();
        closeAllDialogs();
        // The order matters: rclone is ended while its manager still exists, then the context
        // goes, then the folder with its database and configuration, and the preference store
        // last.
        awaitTask(m_context->core().embeddedRclone().kill());
        m_context.reset();
        m_dir.reset();
        m_preferences.reset();
        // The home is shared by all tests, so an autostart entry left by one would be seen by the
        // next.
        QDir(m_home.path() + QStringLiteral("/.config/autostart")).removeRecursively();
    }

    void everyRowStoresItsValue_data()
    {
        QTest::addColumn<int>("row");
        // The column holds an index because a RowCase, with its std::function, is not a type that
        // QFETCH can fetch without being registered.
        for (size_t i = 0; i < rowCases().size(); ++i)
            QTest::newRow(rowCases()[i].name) << int(i);
    }

    void everyRowStoresItsValue()
    {
        QFETCH(int, row);
        const RowCase& rowCase = rowCases()[size_t(row)];
        SettingsDialog* dialog = openDialog(rowCase.tab);
        // The app-lock rows show after their first frame.
        QTest::qWait(0);
        rowCase.change(dialog);
        const QString key = QLatin1String(rowCase.key);
        if (rowCase.secure)
            QTRY_COMPARE_WITH_TIMEOUT(SecureSharedPreferences().getString(key).value_or(QString()), rowCase.value, 3000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(stored(key), rowCase.value, 3000);
    }

    void typedTextIsWrittenOnceAfterThePause()
    {
        SettingsDialog* dialog = openDialog(SettingsDialog::embeddedRclone);
        QLineEdit* field = child<TextInputRow>(dialog, "rcloneGlobalFlagsRow")->field();
        QSignalSpy changes(&settings(), &SettingsController::changed);
        field->setFocus();
        field->selectAll();
        QElapsedTimer sinceLastKey;
        // Each key comes 200 ms after the one before, so the last check is made about 600 ms after
        // the first key. A pause counted from the first key and not restarted would have written
        // by then if it were about half a second long.
        for (const char* key : {"a", "b", "c"}) {
            QTest::keyClicks(field, QLatin1String(key));
            // Restarted for every key, so that in the end it measures from the last one. The write
            // must come at least 450 ms after it, and within the two seconds of the wait.
            sinceLastKey.start();
            QTest::qWait(200);
            QCOMPARE(changes.size(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 2000);
        QVERIFY2(sinceLastKey.elapsed() >= 450, qPrintable(QString::number(sinceLastKey.elapsed())));
        QCOMPARE(settings().state().rcloneGlobalFlags, QStringLiteral("abc"));
        // Longer than the pause, so a second write of the same text would show up in the count.
        QTest::qWait(700);
        QCOMPARE(changes.size(), 1);
    }

    void closingWritesPendingPasswords()
    {
        SettingsDialog* dialog = openDialog();
        QTest::qWait(0);
        clickTile(dialog, "appLockTile");
        QTest::keyClicks(child<TextInputRow>(dialog, "appLockPasswordRow")->field(), QStringLiteral("last-keys"));
        // Leaving the tab at once keeps the typed password.
        dialog->tabBar()->setCurrentIndex(SettingsDialog::embeddedRclone);
        // Compared at once and without retrying: the password has to be in the encrypted store by
        // the time the tab change returns, not when the typing pause runs out.
        QCOMPARE(SecureSharedPreferences().getString(QLatin1String(applocksettings::kPasswordKey)),
                 std::optional<QString>(QStringLiteral("last-keys")));

        QTest::keyClicks(child<TextInputRow>(dialog, "rcloneConfigPasswordRow")->field(), QStringLiteral("conf"));
        dialog->closeButton()->click();
        // Again no waiting, because the dialog is on its way out. Both the controller's state and
        // the encrypted store must already hold the typed text.
        QCOMPARE(settings().state().rcloneConfigPassword, QStringLiteral("conf"));
        QCOMPARE(SecureSharedPreferences().getString(QStringLiteral("kvora.rcloneConfigPassword")),
                 std::optional<QString>(QStringLiteral("conf")));
    }

    // Turning App Lock on with a click brings its password field and puts the focus there:
    // what the user types next is the password.
    void appLockTurnedOnTakesThePassword()
    {
        SettingsDialog* dialog = openDialog();
        // A widget has the keyboard focus only in the active window, so the focus check further
        // down could not succeed before the dialog is active.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
        // A real mouse click, unlike click(), also gives the check box the focus, as it does for a
        // user. The password field has to take it over from there.
        QTest::mouseClick(child<DenseCheckboxListTile>(dialog, "appLockTile")->checkBox(), Qt::LeftButton);
        QLineEdit* field = child<TextInputRow>(dialog, "appLockPasswordRow")->field();
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY2(field->hasFocus(), QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                                    : "no focus");
        // typeInto would not do here: it sets the focus itself, so the text would arrive even if
        // the focus had stayed on the check box.
        typeAtFocus(QStringLiteral("s3cret"));
        QCOMPARE(field->text(), QStringLiteral("s3cret"));
    }

    // The lock goes on with its password: switched on without one, nothing is stored and the
    // row says a password is needed; an emptied password keeps the one before it.
    void appLockGoesOnWithItsPasswordAndLocksTheNextStart()
    {
        SettingsDialog* dialog = openDialog();
        QTest::qWait(0);
        AppLock& lock = m_context->core().appLock();
        // Started with the flag on although no password is stored. The checks below expect the
        // lock to be neither enabled nor locked in that state.
        lock.start(true);
        clickTile(dialog, "appLockTile");
        auto* passwordRow = child<TextInputRow>(dialog, "appLockPasswordRow");
        auto* note = child<QLabel>(dialog, "appLockNote");
        QVERIFY(passwordRow->isVisible());
        QVERIFY(child<DenseCheckboxListTile>(dialog, "appLockTile")->value());
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Enter a password to turn the app lock on."));
        QVERIFY(!lock.isEnabled());
        QVERIFY(!lock.isLocked());
        // The key must be absent, not merely false: a click on the tile alone writes nothing.
        QVERIFY(!SecureSharedPreferences().contains(QLatin1String(applocksettings::kEnabledKey)));

        // Left without a password, the next opening shows the lock off.
        dialog->closeButton()->click();
        // The closed dialog takes its rows with it, so the tile, the password row and the note are
        // all looked up again in the new one.
        dialog = openDialog();
        QTest::qWait(0);
        QVERIFY(!child<DenseCheckboxListTile>(dialog, "appLockTile")->value());
        clickTile(dialog, "appLockTile");
        passwordRow = child<TextInputRow>(dialog, "appLockPasswordRow");
        note = child<QLabel>(dialog, "appLockNote");
        typeInto(passwordRow->field(), QStringLiteral("open sesame"));
        QTRY_VERIFY_WITH_TIMEOUT(lock.isEnabled(), 3000);
        QVERIFY(!note->isVisible());

        // Emptied, the password stays what it was, and the lock stays on.
        passwordRow->field()->setFocus();
        passwordRow->field()->selectAll();
        // With the whole text selected, one Backspace empties the field. The note appears after
        // the typing pause, hence the wait.
        QTest::keyClick(passwordRow->field(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 3000);
        QCOMPARE(note->text(), QStringLiteral("The app lock needs a password, so the previous one is kept."));
        QCOMPARE(applocksettings::storedPassword(SecureSharedPreferences()), QStringLiteral("open sesame"));
        QVERIFY(lock.isEnabled());
        dialog->closeButton()->click();

        // The next start reads both values from the file.
        Preferences::setFilePath(m_preferences->filePath());
        // A second object plays the next start, since `lock` was started before there was a
        // password. Being locked needs the stored flag, passed in here, and the stored password.
        AppLock nextStart;
        nextStart.start(applocksettings::storedFlag(SecureSharedPreferences()));
        QVERIFY(nextStart.isLocked());

        // Switching it off keeps the password, and the lock is off.
        dialog = openDialog();
        QTest::qWait(0);
        QVERIFY(child<DenseCheckboxListTile>(dialog, "appLockTile")->value());
        QCOMPARE(child<TextInputRow>(dialog, "appLockPasswordRow")->field()->text(), QStringLiteral("open sesame"));
        clickTile(dialog, "appLockTile");
        QVERIFY(!child<TextInputRow>(dialog, "appLockPasswordRow")->isVisible());
        QVERIFY(!lock.isEnabled());
        QCOMPARE(applocksettings::storedPassword(SecureSharedPreferences()), QStringLiteral("open sesame"));
    }

    void launchAtLoginFollowsTheDesktopAndFailuresAreShown()
    {
        const QString autostart = m_home.path() + QStringLiteral("/.config/autostart");
        SettingsDialog* dialog = openDialog();
        clickTile(dialog, "launchAtLoginTile");
        // Checked directly after the click, so the desktop entry has to be written before the
        // click returns; the same holds for its removal below.
        QVERIFY(QFile::exists(autostart + QStringLiteral("/nimbara.desktop")));
        clickTile(dialog, "launchAtLoginTile");
        QVERIFY(!QFile::exists(autostart + QStringLiteral("/nimbara.desktop")));
        QCOMPARE(stored(QStringLiteral("kvora.launchAtLogin")), QStringLiteral("false"));

        // The autostart folder cannot be made: the error is shown and the row shows the stored value.
        QVERIFY(QDir(autostart).removeRecursively());
        // A plain file where the folder should be makes creating the folder fail for every user.
        // Taking away permissions would not stop a test that runs as root.
        QFile blocker(autostart);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        clickTile(dialog, "launchAtLoginTile");
        QTRY_VERIFY(topDialog());
        QCOMPARE(dialogMessage(), AppLocalizations::of().launchAtLoginFailed());
        // The click had already switched the tile on, so it has to be set back to the stored value
        // after the failure.
        QVERIFY(!child<DenseCheckboxListTile>(dialog, "launchAtLoginTile")->value());
        QVERIFY(!settings().state().launchAtLogin);
        // removeRecursively in cleanup leaves a plain file alone, so the blocker is removed here;
        // otherwise later tests could not create the folder.
        QVERIFY(QFile::remove(autostart));
    }

    void restoreResetsKeepsTheDatabaseFolderAndRestartsRclone()
    {
        // Four values that differ from the defaults: the checks after restoring tell which of them
        // come back and which stay.
        settings().updateUILanguage(UILanguage::german);
        settings().updateRcloneGlobalFlags(QStringLiteral("--transfers=8"));
        settings().updateConfirmDragAndDrop(false);
        settings().updateStartMinimized(true);
        SettingsDialog* dialog = openDialog();
        auto* tab = qobject_cast<SettingsGeneralTab*>(dialog->currentCategory());
        QVERIFY(tab);

        // Cancel changes nothing.
        tab->resetSettingsButton()->click();
        QTRY_VERIFY(topDialog());
        QVERIFY(pressDialogButton(QStringLiteral("Cancel")));
        // A short wait so that a reset carried out later, despite Cancel, would still be noticed.
        QTest::qWait(50);
        QCOMPARE(settings().state().uiLanguage, UILanguage::german);

        tab->resetSettingsButton()->click();
        QTRY_VERIFY(topDialog());
        QVERIFY(pressDialogButton(QStringLiteral("OK")));
        // Restoring the flags starts the real rclone again, which takes a while. Exactly one
        // message is expected, and it must be the one for success.
        QTRY_COMPARE_WITH_TIMEOUT(m_restartMessages, QStringList{QStringLiteral("Success")}, 15000);
        const SettingsState& state = settings().state();
        QCOMPARE(state.uiLanguage, UILanguage::english);
        QCOMPARE(m_context->core().localization().language(), UILanguage::english);
        QCOMPARE(state.rcloneGlobalFlags, QStringLiteral("--s3-directory-markers"));
        QVERIFY(!state.startMinimized);
        // This setting is on by default, as its entry in rowCases shows, so off is the value set
        // above: restoring from this tab leaves it alone.
        QVERIFY(!state.confirmDragAndDrop);
        QCOMPARE(state.databaseFolder, databaseFolder());
        QCOMPARE(stored(QStringLiteral("kvora.databaseFolder")), databaseFolder());
        // The restored flags started a new rclone (this rclone does not know the directory
        // markers, so it runs without them), and no restart is pending.
        EmbeddedRcloneManager& embedded = m_context->core().embeddedRclone();
        // Needed before the next check: without a running process environmentOf returns an empty
        // list, and the old flag would seem to be gone.
        QVERIFY(embedded.processId() > 0);
        QVERIFY(!environmentOf(embedded.processId()).contains(QStringLiteral("RCLONE_TRANSFERS=8")));
        QVERIFY(!m_context->settingsCommon().rcloneRestartPending());
        QCOMPARE(m_context->settingsCommon().rcloneBaseline().rcloneGlobalFlags,
                 std::optional<QString>(QStringLiteral("--s3-directory-markers")));
    }

    void globalFlagsApplyWithARestartOfTheEmbeddedRclone()
    {
        SettingsDialog* dialog = openDialog(SettingsDialog::embeddedRclone);
        EmbeddedRclone* category = embeddedCategory();
        QVERIFY(category);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(!category->restartBanner()->isVisible());
        // Where the restart button is, in the dialog: the banner coming must not move it.
        const auto buttonPlace = [dialog, category] {
            // Delivers the pending layout work first. Without it the button would report its old
            // place, and a move caused by the banner would go unseen.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget* button = category->restartButton();
            return QRect(button->mapTo(dialog, QPoint(0, 0)), button->size());
        };
        const QRect before = buttonPlace();
        typeInto(category->rcloneGlobalFlagsRow()->field(), QStringLiteral("--transfers=8"));
        QTRY_VERIFY_WITH_TIMEOUT(category->restartBanner()->isVisible(), 3000);
        QCOMPARE(buttonPlace(), before);

        category->restartButton()->click();
        QTRY_VERIFY(topDialog());
        QVERIFY(pressDialogButton(QStringLiteral("Proceed")));
        QTRY_COMPARE_WITH_TIMEOUT(m_restartMessages, QStringList{QStringLiteral("Success")}, 15000);
        QTRY_VERIFY(!category->restartBanner()->isVisible());
        // Read only after the success message, because the restart replaces the process and its
        // id.
        const qint64 pid = m_context->core().embeddedRclone().processId();
        // rclone takes a flag from a variable named RCLONE_ plus the flag in capitals with
        // underscores for dashes, so "--transfers=8" shows up as RCLONE_TRANSFERS=8.
        QVERIFY(environmentOf(pid).contains(QStringLiteral("RCLONE_TRANSFERS=8")));
        // Leaving the category now asks nothing.
        dialog->tabBar()->setCurrentIndex(SettingsDialog::general);
        QTest::qWait(50);
        QVERIFY(!topDialog());
    }

    void aFailedRestartKeepsTheBanner()
    {
        // An executable that ends at once instead of serving.
        const QString fake = m_dir->filePath(QStringLiteral("fake-rclone"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
        // The script must be closed before it is run: Linux refuses to execute a file that is
        // still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        openDialog(SettingsDialog::embeddedRclone);
        EmbeddedRclone* category = embeddedCategory();
        typeInto(category->rcloneLocationRow()->field(), fake);
        QTRY_VERIFY_WITH_TIMEOUT(category->restartBanner()->isVisible(), 3000);

        category->restartButton()->click();
        QTRY_VERIFY(topDialog());
        QVERIFY(pressDialogButton(QStringLiteral("Proceed")));
        QTRY_COMPARE_WITH_TIMEOUT(m_restartMessages, QStringList{QStringLiteral("Error")}, 30000);
        // After the error the new location is not in use, so the change still counts as pending
        // and the user can try again from the banner.
        QVERIFY(category->restartBanner()->isVisible());
        QVERIFY(m_context->settingsCommon().rcloneRestartPending());
    }

    void leavingWithAPendingRestartAsks()
    {
        SettingsDialog* dialog = openDialog(SettingsDialog::embeddedRclone);
        const QString baselineFlags = settings().state().rcloneGlobalFlags;
        // Moving between the other categories, and leaving with nothing pending, asks nothing.
        dialog->tabBar()->setCurrentIndex(SettingsDialog::networkAndMisc);
        dialog->tabBar()->setCurrentIndex(SettingsDialog::interfacesAndNotifications);
        dialog->tabBar()->setCurrentIndex(SettingsDialog::embeddedRclone);
        QTest::qWait(50);
        QVERIFY(!topDialog());

        choose(child<DropdownFormField>(dialog, "rcloneLogLevelField"), QStringLiteral("DEBUG"));
        // A new log level alone, with logging never switched on here, does not ask for a restart.
        QVERIFY(!embeddedCategory()->restartBanner()->isVisible());
        // Set on the controller and not typed, so there is no pause to wait for and the banner can
        // be checked on the next line.
        settings().updateRcloneGlobalFlags(QStringLiteral("--transfers=8"));
        QVERIFY(embeddedCategory()->restartBanner()->isVisible());

        // Go back: the category and its banner again.
        dialog->tabBar()->setCurrentIndex(SettingsDialog::general);
        QTRY_VERIFY(topDialog());
        QCOMPARE(dialogMessage(), AppLocalizations::of().unsavedChangesToRcloneSettingsMessage());
        QVERIFY(pressDialogButton(QStringLiteral("Go back")));
        QTRY_COMPARE(dialog->tabBar()->currentIndex(), int(SettingsDialog::embeddedRclone));
        QVERIFY(embeddedCategory()->restartBanner()->isVisible());

        // Closed and opened again: still pending.
        dialog->closeButton()->click();
        dialog = openDialog(SettingsDialog::embeddedRclone);
        // What is pending is known to the context, not to the dialog, so a newly opened dialog
        // shows the banner at once.
        QVERIFY(embeddedCategory()->restartBanner()->isVisible());

        // Discard: the baseline values come back and nothing is pending.
        dialog->tabBar()->setCurrentIndex(SettingsDialog::networkAndMisc);
        QTRY_VERIFY(topDialog());
        QVERIFY(pressDialogButton(QStringLiteral("Discard Changes")));
        QTRY_COMPARE(settings().state().rcloneGlobalFlags, baselineFlags);
        QVERIFY(!m_context->settingsCommon().rcloneRestartPending());
        // Discarding also writes the old flags back to the store; otherwise the next start would
        // still use the discarded ones.
        QCOMPARE(stored(QStringLiteral("kvora.rcloneGlobalFlags")), baselineFlags);
    }

    void theDatabaseMovesWithItsRows()
    {
        Mount mount = Mount::fromMap({{QStringLiteral("remoteName"), QStringLiteral("left")},
                                      {QStringLiteral("remotePath"), QStringLiteral("docs")},
                                      {QStringLiteral("mountPoint"), QStringLiteral("/mnt/nimbara-test")}});
        // The row is there to show that the contents move with the file: it is read back after the
        // move and again after the refused one.
        QVERIFY(awaitTask(Mount::insert(mount)) > 0);
        const QString oldFile = QDir(databaseFolder()).filePath(Database::fileName());
        QVERIFY(QFile::exists(oldFile));

        SettingsDialog* dialog = openDialog(SettingsDialog::embeddedRclone);
        LocationRow* row = embeddedCategory()->databaseFolderRow();
        // Two levels that do not exist yet, so the move has to create the parent folder as well.
        const QString target = m_dir->filePath(QStringLiteral("moved/here"));
        // Typing alone moves nothing; Enter does.
        typeInto(row->field(), target);
        // Longer than the pause after which other typed rows are written, which shows that this
        // row waits for Enter.
        QTest::qWait(700);
        QCOMPARE(settings().state().databaseFolder, databaseFolder());
        QTest::keyClick(row->field(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(settings().state().databaseFolder, target, 5000);
        // The refused folder is typed into the same field further down, so it has to be enabled
        // again first.
        QTRY_VERIFY(row->field()->isEnabled());
        QVERIFY(QFile::exists(QDir(target).filePath(Database::fileName())));
        // The old file must be gone: the database is moved and not copied.
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(stored(QStringLiteral("kvora.databaseFolder")), target);
        const QList<Mount> mounts = awaitTask(Mount::getAll());
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(mounts.first().mountPoint.valueOr(QString()), QStringLiteral("/mnt/nimbara-test"));
        QCOMPARE(QFileInfo(Database::current()->filePath()).absolutePath(), target);

        // A folder the system refuses: the warning, the previous folder in the field, the
        // database where it was.
        typeInto(row->field(), QStringLiteral("/sys/nimbara-settings-test"));
        QTest::keyClick(row->field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(topDialog(), 5000);
        QCOMPARE(dialogMessage(), AppLocalizations::of().databaseSetPathPermissionErrorMsg());
        QCOMPARE(row->field()->text(), target);
        QCOMPARE(settings().state().databaseFolder, target);
        QCOMPARE(awaitTask(Mount::getAll()).size(), 1);
        Q_UNUSED(dialog);
    }

    void browseReportsAtOnceAndOneAtATime()
    {
        SettingsDialog* dialog = openDialog(SettingsDialog::networkAndMisc);
        const QString chosen = m_dir->filePath(QStringLiteral("downloads"));
        PickLog log{0, QString(), false, chosen};
        dialog->setPathPicker([&log](QWidget*, bool folder, QString start) { return fakePick(&log, folder, start); });
        dialog->tabBar()->setCurrentIndex(SettingsDialog::embeddedRclone);
        LocationRow* row = embeddedCategory()->defaultDownloadFolderRow();
        // The folder picker of a field naming a file opens in that file's folder.
        row->field()->setText(rcloneConfig());
        QSignalSpy changes(&settings(), &SettingsController::changed);
        row->browseButton()->click();
        // The second click falls into the 100 ms of the first pick. It must not open another
        // picker, so the count stays at one.
        row->browseButton()->click();
        QVERIFY(LocationRow::pickerOpen());
        QTRY_COMPARE(settings().state().defaultDownloadFolder, chosen);
        QCOMPARE(log.picks, 1);
        QVERIFY(log.folder);
        QCOMPARE(log.startedIn, m_dir->path());
        QVERIFY(!LocationRow::pickerOpen());
        QTest::qWait(700);
        // One change in all: the chosen path is stored at once, and no second write follows after
        // the typing pause.
        QCOMPARE(changes.size(), 1);

        // The configuration file row always picks a file.
        embeddedCategory()->rcloneConfigLocationRow()->browseButton()->click();
        QTRY_COMPARE(log.picks, 2);
        QVERIFY(!log.folder);
        // Unlike the download row above, this row starts in the home folder although its stored
        // value names a file elsewhere. The home is the temporary one, since HOME was set before.
        QCOMPARE(log.startedIn, QDir::homePath());
        // The picker reads its answer from `log` when it ends: let it end before `log` goes.
        QTRY_VERIFY(!LocationRow::pickerOpen());
    }

    void theLanguageSwitchesEveryOpenView()
    {
        SettingsDialog* dialog = openDialog();
        // A tab bar takes a single "&" as the mark of a shortcut key, so the label doubles it to
        // show one. The translated text is doubled in the same way for the comparison below.
        QCOMPARE(dialog->tabBar()->tabText(SettingsDialog::networkAndMisc), QStringLiteral("Network && Misc"));
        choose(child<DropdownFormField>(dialog, "languageField"), QStringLiteral("Japanese"));
        const AppLocalizations& japanese = AppLocalizations::of();
        QCOMPARE(m_context->core().localization().language(), UILanguage::japanese);
        QCOMPARE(dialog->tabBar()->tabText(SettingsDialog::networkAndMisc), QString(japanese.networkAndMisc()).replace(u'&', QStringLiteral("&&")));
        // Makes sure the translation differs from the English label; if they were equal, the tab
        // check above would pass without any switch.
        QVERIFY(japanese.networkAndMisc() != QStringLiteral("Network & Misc"));
        QCOMPARE(child<DenseCheckboxListTile>(dialog, "launchAtLoginTile")->titleLabel()->text(), japanese.launchAtLogin());
        QCOMPARE(stored(QStringLiteral("kvora.uiLanguage")), QStringLiteral("6"));
        // A stored index outside the table means English.
        Preferences::store().setValue(QStringLiteral("kvora.uiLanguage"), 42);
        awaitTask(settings().loadSettings());
        QCOMPARE(child<DropdownFormField>(dialog, "languageField")->comboBox()->currentText(), QStringLiteral("English"));
    }

    // A box's title sits on its border, clear of the box's first row ("Path Settings" over
    // the rclone location), in every tab.
    void boxTitlesStandClearOfTheirRows()
    {
        SettingsDialog* dialog = openDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        int boxes = 0;
        for (int tab = 0; tab < dialog->tabBar()->count(); ++tab) {
            dialog->tabBar()->setCurrentIndex(tab);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            for (TitledBorderContainer* box : dialog->findChildren<TitledBorderContainer*>()) {
                if (!box->isVisible())
                    continue;
                ++boxes;
                auto* title = box->findChild<QLabel*>(QStringLiteral("titledBorderTitle"));
                QVERIFY(title && title->isVisible());
                // The title and the rows have different parents, so both rectangles are mapped
                // into the dialog before they are compared.
                const QRect titleRect(title->mapTo(dialog, QPoint(0, 0)), title->size());
                for (QWidget* part : box->findChildren<QWidget*>()) {
                    // Only widgets without child widgets are compared. A container may reach under
                    // the title with its empty margin, where nothing is drawn over the text.
                    if (part == title || !part->isVisible() || !part->findChildren<QWidget*>().isEmpty())
                        continue;
                    const QRect partRect(part->mapTo(dialog, QPoint(0, 0)), part->size());
                    QVERIFY2(!titleRect.intersects(partRect),
                             qPrintable(QStringLiteral("%1 over %2 (%3)")
                                            .arg(box->title(), part->objectName(), part->metaObject()->className())));
                }
            }
        }
        // Guards against a loop that finds nothing and so passes: at least four visible boxes must
        // have been checked over all tabs.
        QVERIFY(boxes >= 4);
    }

    void theRibbonEntryOpensTheDialog()
    {
        // Connects the shell services, which init leaves out. The dialog is made by the service
        // and not by openDialog, so m_dialog stays empty and the dialog is searched among the
        // top-level windows.
        compositionroot::wireServices(*m_context);
        m_context->shellServices().showSettings(nullptr);
        SettingsDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<SettingsDialog*>(widget); found && found->isVisible())
                dialog = found;
        }
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        // 800 by 700, bounded by the screen (the test display is smaller).
        QCOMPARE(dialog->size(), QSize(800, 700).boundedTo(dialog->screen()->availableGeometry().size()));
        QCOMPARE(dialog->tabBar()->count(), 4);
        dialog->closeButton()->click();
        QTRY_VERIFY(!dialog->isVisible());
    }};

// The test class is defined in this source file, so the moc output has to be included after it;
// without that, its Q_OBJECT functions would be undefined when linking.
NIMBARA_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
