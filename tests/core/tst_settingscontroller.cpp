/*
 * Checks how SettingsController carries settings between its in-memory state, the preference file,
 * the encrypted store and the desktop credential store. One table of persisted settings drives the
 * default, round-trip and restore tests, so that a key, its default and its stored text are
 * written down once. A typical test changes a value through the controller or writes it straight
 * into the preferences, reopens the file, and compares what a newly loaded controller holds. The
 * config password takes a path of its own, from older places into the encrypted store, and is
 * tested with credential stores kept in memory. The stores are renewed for each test, while the
 * temporary home folder is shared.
 */
#include "awaittask.h"
#include "temppreferences.h"
#include "logsearch.h"

#include "settings/settingscontroller.h"
#include "platform/credentialstore.h"
#include "platform/keychaincredentialstore.h"
#include "util/applog.h"
#include "util/completionlatch.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>

namespace {

using Getter = std::function<QVariant(const SettingsState&)>;
using Setter = std::function<void(SettingsController&)>;

// One persisted setting: its key, how to read the field, its default, an update to a
// value other than the default (none for the keys without an update operation), the
// field's value after it and the text the store then holds.
struct KeyRow {
    const char* key;
    Getter get;
    // An invalid QVariant marks a default that depends on the machine; tests that load the
    // settings then expect the Documents folder, and the test of the unloaded state skips the row.
    QVariant defaultValue;
    // When this is null, the round-trip test writes `storedText` under the key itself and so
    // covers only the reading side.
    Setter set;
    QVariant changedValue;
    QString storedText;
};

template <typename T>
Getter field(T SettingsState::*member)
{
    // The member pointer is captured by value, so the getter can outlive this call. fromValue()
    // keeps the field's own type, which is why the enum and colour rows wrap their expected values
    // the same way.
    return [member](const SettingsState& s) { return QVariant::fromValue(s.*member); };
}

const std::vector<KeyRow>& keyRows()
{
    using S = SettingsState;
    using C = SettingsController;
    // Built once, on the first call, so references to rows stay valid for the whole run. The
    // stored texts fix the format: language and layout are numbers (japanese is "6"), theme mode
    // and log level are words, and the colour is decimal, 0xFFE91E63 becoming "4293467747". The
    // comma in the download folder and the semicolon in the flags are characters a settings file
    // could take for separators, so they must come back unchanged.
    static const std::vector<KeyRow> rows = {
        {"kvora.launchAtLogin", field(&S::launchAtLogin), false, [](C& c) { c.updateLaunchAtLogin(true); }, true, "true"},
        {"kvora.uiLanguage", field(&S::uiLanguage), QVariant::fromValue(UILanguage::english),
         [](C& c) { c.updateUILanguage(UILanguage::japanese); }, QVariant::fromValue(UILanguage::japanese), "6"},
        {"kvora.explorerViewLayout", field(&S::explorerViewLayout), QVariant::fromValue(ExplorerViewLayout::horizontal),
         [](C& c) { c.updateExplorerViewLayout(ExplorerViewLayout::vertical); }, QVariant::fromValue(ExplorerViewLayout::vertical), "1"},
        {"kvora.rcloneLocation", field(&S::localRcloneLocation), QString(), [](C& c) { c.updateLocalRcloneLocation("/usr/bin/rclone"); },
         QString("/usr/bin/rclone"), "/usr/bin/rclone"},
        {"kvora.rcloneConfigLocation", field(&S::localRcloneConfigLocation), QString(),
         [](C& c) { c.updateLocalRcloneConfigLocation("/home/u/rclone.conf"); }, QString("/home/u/rclone.conf"), "/home/u/rclone.conf"},
        {"kvora.defaultDownloadFolder", field(&S::defaultDownloadFolder), QString(), [](C& c) { c.updateDefaultDownloadFolder("/dl, here"); },
         QString("/dl, here"), "/dl, here"},
        {"kvora.defaultUploadFolder", field(&S::defaultUploadFolder), QString(), [](C& c) { c.updateDefaultUploadFolder("/up"); },
         QString("/up"), "/up"},
        {"kvora.confirmDragAndDrop", field(&S::confirmDragAndDrop), true, [](C& c) { c.updateConfirmDragAndDrop(false); }, false, "false"},
        {"kvora.showComparisonCompleted", field(&S::showComparisonCompleted), true, [](C& c) { c.updateShowComparisonCompleted(false); },
         false, "false"},
        {"kvora.confirmDeleteFilesCompare", field(&S::confirmDeleteFilesCompare), true,
         [](C& c) { c.updateConfirmDeleteFilesCompare(false); }, false, "false"},
        {"kvora.showSyncCompletionNotification", field(&S::showSyncCompletedNotification), true,
         [](C& c) { c.updateShowSyncCompletionNotification(false); }, false, "false"},
        {"kvora.showNetworkErrorDialog", field(&S::showNetworkErrorDialog), true, [](C& c) { c.updateShowNetworkErrorDialog(false); },
         false, "false"},
        {"kvora.themeColor", field(&S::themeColor), QVariant::fromValue(quint32(0xFF2196F3)), [](C& c) { c.updateThemeColor(0xFFE91E63); },
         QVariant::fromValue(quint32(0xFFE91E63)), "4293467747"},
        {"kvora.themeMode", field(&S::themeMode), QVariant::fromValue(ThemeMode::system), [](C& c) { c.updateThemeMode(ThemeMode::dark); },
         QVariant::fromValue(ThemeMode::dark), "dark"},
        {"kvora.showDownloadJobs", field(&S::showDownloadJobs), true, [](C& c) { c.updateShowDownloadJobs(false); }, false, "false"},
        {"kvora.showUploadJobs", field(&S::showUploadJobs), true, [](C& c) { c.updateShowUploadJobs(false); }, false, "false"},
        {"kvora.showSyncJobs", field(&S::showSyncJobs), true, [](C& c) { c.updateShowSyncJobs(false); }, false, "false"},
        {"kvora.showJobStateLog", field(&S::showJobStateLog), true, [](C& c) { c.updateShowJobStateLog(false); }, false, "false"},
        {"kvora.rcloneLogFolder", field(&S::rcloneLogFolder), QVariant(), [](C& c) { c.updateRcloneLogFolder("/var/log/x"); },
         QString("/var/log/x"), "/var/log/x"},
        {"kvora.rcloneLogFileName", field(&S::rcloneLogFileName), QString("rclone.log"), [](C& c) { c.updateRcloneLogFileName("r.log"); },
         QString("r.log"), "r.log"},
        {"kvora.rcloneGlobalFlags", field(&S::rcloneGlobalFlags), QString("--s3-directory-markers"),
         [](C& c) { c.updateRcloneGlobalFlags("--fast-list;--checkers=4"); }, QString("--fast-list;--checkers=4"), "--fast-list;--checkers=4"},
        {"kvora.rcloneLogLevel", field(&S::rcloneLogLevel), QVariant::fromValue(RcloneLogLevel::notice),
         [](C& c) { c.updateRcloneLogLevel(RcloneLogLevel::debug); }, QVariant::fromValue(RcloneLogLevel::debug), "DEBUG"},
        {"kvora.rcloneLogEnabled", field(&S::rcloneLogEnabled), false, [](C& c) { c.updateRcloneLogEnabled(true); }, true, "true"},
        {"kvora.killRcloneWithApp", field(&S::killRcloneWithApp), true, [](C& c) { c.updateKillRcloneWithApp(false); }, false, "false"},
        {"kvora.startMinimized", field(&S::startMinimized), false, [](C& c) { c.updateStartMinimized(true); }, true, "true"},
        {"kvora.autoDetectSynologyNAS", field(&S::autoDetectSynologyNAS), true, [](C& c) { c.updateAutoDetectSynologyNAS(false); },
         false, "false"},
        {"kvora.databaseFolder", field(&S::databaseFolder), QString(), [](C& c) { c.updateDatabaseFolder("/data/db"); },
         QString("/data/db"), "/data/db"},
        {"kvora.showRcloneHelp", field(&S::showRcloneHelp), true, [](C& c) { c.updateShowRcloneHelp(false); }, false, "false"},
        {"kvora.checkForUpdatesAutomatically", field(&S::checkForUpdatesAutomatically), true, nullptr, false, "false"},
        {"kvora.localRclonePort", field(&S::localRclonePort), 5572, nullptr, 5573, "5573"},
        {"kvora.brightness", field(&S::brightness), false, nullptr, true, "true"},
        {"kvora.showLocalCloudFolders", field(&S::showLocalCloudFolders), true, nullptr, false, "false"},
        {"kvora.rcloneConfigPasswordCommand", field(&S::rcloneConfigPasswordCommand), QString(), nullptr, QString("pass show rc"),
         "pass show rc"},
        {"kvora.showDuplicateNameDialog", field(&S::showDuplicateNameDialog), true, nullptr, false, "false"},
        {"kvora.usageServiceUrl", field(&S::usageServiceUrl), QString(), nullptr, QString("https://usage.example"),
         "https://usage.example"},
        {"kvora.usageSharedKey", field(&S::usageSharedKey), QString(), nullptr, QString("0123456789abcdef0123456789abcdef"),
         "0123456789abcdef0123456789abcdef"},
        {"kvora.forumUrl", field(&S::forumUrl), QString(), nullptr, QString("https://forum.example"), "https://forum.example"},
    };
    return rows;
}

// A credential store holding what the test puts into it.
class FakeCredentialStore : public CredentialStore {
public:
    // The map is borrowed, not owned: the test keeps it, so it can still see which entries were
    // deleted after the controller has destroyed this store.
    explicit FakeCredentialStore(QHash<QString, QString>* entries) : m_entries(entries) {}
    QCoro::Task<std::optional<QString>> readPassword(QString key) override
    {
        // A missing entry is reported as no value, which is different from an entry holding an
        // empty password.
        if (!m_entries->contains(key))
            co_return std::nullopt;
        co_return m_entries->value(key);
    }
    QCoro::Task<bool> deletePassword(QString key) override
    {
        // Removing a key that is not there does nothing and still counts as success.
        m_entries->remove(key);
        co_return true;
    }

private:
    QHash<QString, QString>* m_entries;
};

// A credential store holding one old password, which it gives once the test opens `gate`.
class HeldCredentialStore : public CredentialStore {
public:
    // The latch and the counter are shared with the test, because the controller destroys this
    // store while a read is still waiting, and the test needs both afterwards.
    HeldCredentialStore(std::shared_ptr<CompletionLatch> gate, std::shared_ptr<int> deletes)
        : m_gate(std::move(gate)), m_deletes(std::move(deletes))
    {
    }
    QCoro::Task<std::optional<QString>> readPassword(QString) override
    {
        // The local copy keeps the latch alive in the coroutine frame. The store may be gone when
        // the wait ends, so nothing after the suspension may touch a member.
        const std::shared_ptr<CompletionLatch> gate = m_gate;
        auto waiting = gate->wait();
        co_await std::move(waiting);
        co_return QStringLiteral("held-old-pass");
    }
    QCoro::Task<bool> deletePassword(QString) override
    {
        ++*m_deletes;
        co_return true;
    }

private:
    std::shared_ptr<CompletionLatch> m_gate;
    std::shared_ptr<int> m_deletes;
};

// Entries of the encrypted store begin with "secure_" and are therefore left out. The keys are
// sorted so that tests can compare them with a fixed list.
QStringList settingKeysInStore()
{
    QStringList keys;
    for (const QString& key : Preferences::store().allKeys()) {
        if (key.startsWith(QStringLiteral("kvora.")))
            keys.append(key);
    }
    keys.sort();
    return keys;
}

// sync() has to come first, so that no value is still only in memory when the store is pointed at
// its file again. Later reads then show what was really saved.
void reopenStore()
{
    Preferences::store().sync();
    Preferences::setFilePath(Preferences::filePath());
}

// One name serves all three places: the plain preference, the credential store entry and the
// encrypted store, which puts "secure_" in front of it in the file.
const QString kPassword = QStringLiteral("kvora.rcloneConfigPassword");

} // namespace

class TestSettingsController : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, because the Documents path is worked out from it just
    // once, in initTestCase().
    QTemporaryDir m_home;
    QString m_documents;
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    // Stands for the desktop credential store. Controllers from loadedController() reach it
    // through a pointer, so an entry one of them deletes is gone for the next one too.
    QHash<QString, QString> m_keychain;

    // Each call stands for a new start of the app: a new controller reads the same stores. The
    // wait runs the event loop until the load has ended, so callers can look at the state at once.
    // The encrypted store is passed as a raw pointer and must exist while the controller uses it.
    std::unique_ptr<SettingsController> loadedController()
    {
        auto controller = std::make_unique<SettingsController>(m_secure.get(), std::make_unique<FakeCredentialStore>(&m_keychain));
        QCoro::waitFor(controller->loadSettings());
        return controller;
    }

    // The column carries an index, as KeyRow itself is not declared as a meta type. The row is
    // named after the key, so a failure tells which setting broke.
    void addKeyRows()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(keyRows().size()); ++i)
            QTest::newRow(keyRows()[i].key) << i;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The default log folder is the Documents folder of this temporary home.
        qputenv("HOME", m_home.path().toUtf8());
        // On Linux, Qt looks up the Documents folder in a file of the configuration folder. With
        // this variable still set, that file could be the user's own and lead out of the temporary
        // home.
        qunsetenv("XDG_CONFIG_HOME");
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A failure here stops the whole run before any test can load settings that point to a
        // folder in the real home.
        QVERIFY(m_documents.startsWith(m_home.path()));
    }

    // The encrypted store keeps its entries in the preference file, so the temporary preferences
    // must be in place before it is created. The credential entries are cleared because the map
    // itself outlives the single test.
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_secure = std::make_unique<SecureSharedPreferences>();
        m_keychain.clear();
    }

    void cleanup()
    {
        m_secure.reset();
        m_prefs.reset();
    }

    // Looks at the state straight after construction, without a load. The log folder is still
    // empty here and becomes the Documents folder only through loadSettings(), so the row with an
    // invalid default is skipped in the loop.
    void initialSnapshotHoldsTheDefaults()
    {
        SettingsController controller(m_secure.get());
        const SettingsState& s = controller.state();
        QCOMPARE(s.rcloneLogFolder, QString());
        QCOMPARE(s.locale, QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(s.rcloneConfigPassword, QString());
        for (const KeyRow& row : keyRows()) {
            if (row.defaultValue.isValid())
                QVERIFY2(row.get(s) == row.defaultValue, row.key);
        }
    }

    void defaultWhenAbsent_data() { addKeyRows(); }
    void defaultWhenAbsent()
    {
        QFETCH(int, row);
        const KeyRow& r = keyRows()[row];
        auto controller = loadedController();
        // Only the log folder row has no fixed default; after a load it must hold the Documents
        // folder.
        const QVariant expected = r.defaultValue.isValid() ? r.defaultValue : QVariant(m_documents);
        QCOMPARE(r.get(controller->state()), expected);
        // The temporary home starts out empty and writableLocation() creates nothing, so the load
        // is expected to provide the folder it falls back to.
        QVERIFY(QDir(m_documents).exists());
        // Falling back to a default must not store it; otherwise a mere start of the app would fix
        // every default in the file.
        QVERIFY(settingKeysInStore().isEmpty());
    }

    void roundTripUnderTheExactKey_data() { addKeyRows(); }
    // Follows one value the whole way: update, state, key and text in the reopened file, and the
    // state of a second controller. Since the second one knows only the file, the last comparison
    // fails if writing and reading disagree about the format.
    void roundTripUnderTheExactKey()
    {
        QFETCH(int, row);
        const KeyRow& r = keyRows()[row];
        auto controller = loadedController();
        if (r.set) {
            QSignalSpy spy(controller.get(), &StateNotifierBase::changed);
            r.set(*controller);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(r.get(controller->state()), r.changedValue);
            // The same value once more publishes and writes nothing new.
            r.set(*controller);
            QCOMPARE(spy.size(), 1);
        } else {
            Preferences::store().setValue(QLatin1String(r.key), r.storedText);
        }
        // The complete list of keys is compared, so an update that also wrote some other setting,
        // or used a slightly different key, fails here.
        QCOMPARE(settingKeysInStore(), QStringList{QLatin1String(r.key)});
        reopenStore();
        // Read as text because the stored form is what later starts depend on: a switch must be
        // "true" or "false", whatever type was handed to the store.
        QCOMPARE(Preferences::store().value(QLatin1String(r.key)).toString(), r.storedText);
        auto reloaded = loadedController();
        QCOMPARE(r.get(reloaded->state()), r.changedValue);
    }

    // Each row puts one raw value under a key and names the field to look at, the value expected
    // there, and whether the load must report the entry as malformed. Malformed entries are
    // expected to give the field's default.
    void storedForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("malformed");
        auto lang = [](UILanguage l) { return QVariant::fromValue(l); };
        QTest::newRow("language 5") << "kvora.uiLanguage" << QVariant(5) << "uiLanguage" << lang(UILanguage::chineseTraditional) << false;
        // Numbers outside the range of the enum, 9 and -1 here, must give English and a report;
        // they must not be cast to a language that does not exist.
        QTest::newRow("language 9") << "kvora.uiLanguage" << QVariant(9) << "uiLanguage" << lang(UILanguage::english) << true;
        QTest::newRow("language -1") << "kvora.uiLanguage" << QVariant(-1) << "uiLanguage" << lang(UILanguage::english) << true;
        QTest::newRow("language text") << "kvora.uiLanguage" << QVariant("korean") << "uiLanguage" << lang(UILanguage::english) << true;
        QTest::newRow("layout 2") << "kvora.explorerViewLayout" << QVariant(2) << "explorerViewLayout"
                                  << QVariant::fromValue(ExplorerViewLayout::horizontal) << true;
        QTest::newRow("level DEBUG") << "kvora.rcloneLogLevel" << QVariant("DEBUG") << "rcloneLogLevel"
                                     << QVariant::fromValue(RcloneLogLevel::debug) << false;
        // The level is written in capitals but read in either case, and the theme mode likewise
        // accepts "Dark"; neither counts as malformed.
        QTest::newRow("level debug") << "kvora.rcloneLogLevel" << QVariant("debug") << "rcloneLogLevel"
                                     << QVariant::fromValue(RcloneLogLevel::debug) << false;
        QTest::newRow("level verbose") << "kvora.rcloneLogLevel" << QVariant("verbose") << "rcloneLogLevel"
                                       << QVariant::fromValue(RcloneLogLevel::notice) << true;
        QTest::newRow("mode Dark") << "kvora.themeMode" << QVariant("Dark") << "themeMode" << QVariant::fromValue(ThemeMode::dark) << false;
        QTest::newRow("mode purple") << "kvora.themeMode" << QVariant("purple") << "themeMode" << QVariant::fromValue(ThemeMode::system)
                                     << true;
        const QVariant blue = QVariant::fromValue(quint32(0xFF2196F3));
        // 4294967295 is the largest number that fits 32 bits and must be accepted. One more,
        // 4294967296, must fall back to the default blue; cut down to 32 bits it would quietly
        // become 0.
        QTest::newRow("colour max") << "kvora.themeColor" << QVariant("4294967295") << "themeColor" << QVariant::fromValue(quint32(0xFFFFFFFF))
                                    << false;
        QTest::newRow("colour negative") << "kvora.themeColor" << QVariant(-5) << "themeColor" << blue << true;
        QTest::newRow("colour too big") << "kvora.themeColor" << QVariant("4294967296") << "themeColor" << blue << true;
        QTest::newRow("colour name") << "kvora.themeColor" << QVariant("blue") << "themeColor" << blue << true;
        QTest::newRow("bool maybe") << "kvora.startMinimized" << QVariant("maybe") << "startMinimized" << QVariant(false) << true;
        QTest::newRow("port text") << "kvora.localRclonePort" << QVariant("x") << "localRclonePort" << QVariant(5572) << true;
    }

    void storedForms()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, fieldName);
        QFETCH(QVariant, expected);
        QFETCH(bool, malformed);
        Preferences::store().setValue(key, stored);
        // Puts the value through the file first, so the load meets it in the form a later start of
        // the app would find.
        reopenStore();
        // Clears the messages of earlier loads, so that the check at the end sees only what this
        // load reports.
        Global::logger()->clear();
        auto controller = loadedController();
        const SettingsState& s = controller->state();
        // Stays invalid when a row names a field that is not handled below, so such a row fails
        // the comparison instead of passing unnoticed.
        QVariant actual;
        if (fieldName == QLatin1String("uiLanguage")) {
            actual = QVariant::fromValue(s.uiLanguage);
            // The locale is derived from the language, so it must match after a fallback as well.
            QCOMPARE(s.locale, uilanguage::locale(s.uiLanguage));
        } else if (fieldName == QLatin1String("explorerViewLayout")) {
            actual = QVariant::fromValue(s.explorerViewLayout);
        } else if (fieldName == QLatin1String("rcloneLogLevel")) {
            actual = QVariant::fromValue(s.rcloneLogLevel);
        } else if (fieldName == QLatin1String("themeMode")) {
            actual = QVariant::fromValue(s.themeMode);
        } else if (fieldName == QLatin1String("themeColor")) {
            actual = QVariant::fromValue(s.themeColor);
        } else if (fieldName == QLatin1String("startMinimized")) {
            actual = s.startMinimized;
        } else if (fieldName == QLatin1String("localRclonePort")) {
            actual = s.localRclonePort;
        }
        QCOMPARE(actual, expected);
        // Checks both directions: a malformed entry must be reported with its key, and an accepted
        // one must not be.
        QCOMPARE(logContains(QStringLiteral("Ignoring the malformed stored setting ") + key), malformed);
    }

    void languageChangesAreAnnounced()
    {
        // The controller is made by hand because the spy has to be connected before the load;
        // loadedController() would already have sent the signal.
        auto controller = std::make_unique<SettingsController>(m_secure.get());
        QSignalSpy languages(controller.get(), &SettingsController::uiLanguageChanged);
        Preferences::store().setValue(QStringLiteral("kvora.uiLanguage"), 3);
        QCoro::waitFor(controller->loadSettings());
        // The stored 3 stands for German, which differs from the English of the first state, so
        // the load itself announces a change, once.
        QCOMPARE(languages.size(), 1);
        QCOMPARE(languages.at(0).at(0).value<UILanguage>(), UILanguage::german);
        QCOMPARE(controller->state().locale, QLocale(QLocale::German, QLocale::Germany));

        // Setting the language already in use must announce nothing; the count moves on only with
        // Spanish, which is stored as 7.
        controller->updateUILanguage(UILanguage::german);
        QCOMPARE(languages.size(), 1);
        controller->updateUILanguage(UILanguage::spanish);
        QCOMPARE(languages.size(), 2);
        QCOMPARE(languages.at(1).at(0).value<UILanguage>(), UILanguage::spanish);
        QCOMPARE(controller->state().locale, QLocale(QLocale::Spanish, QLocale::Spain));
        QCOMPARE(Preferences::store().value(QStringLiteral("kvora.uiLanguage")).toInt(), 7);
    }

    void configPasswordOnlyInTheEncryptedStore()
    {
        auto controller = loadedController();
        QSignalSpy spy(controller.get(), &StateNotifierBase::changed);
        controller->updateRcloneConfigPassword(QStringLiteral("Tr0ub4dor&3"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(controller->state().rcloneConfigPassword, QStringLiteral("Tr0ub4dor&3"));
        // No entry under a plain settings key may appear, since the helper leaves out the
        // "secure_" entry that is expected just below.
        QVERIFY(settingKeysInStore().isEmpty());
        const QByteArray raw = m_prefs->rawContent();
        QVERIFY(raw.contains("secure_kvora.rcloneConfigPassword"));
        // Only the first part of the password is searched for. It has letters and digits alone, so
        // an escape the file format might use for the "&" cannot hide a password stored in the
        // clear.
        QVERIFY(!raw.contains("Tr0ub4dor"));
        QVERIFY(!logContains(QStringLiteral("Tr0ub4dor")));

        reopenStore();
        // A new encrypted store has to decrypt the entry from the file, so the password cannot
        // come from something the first instance remembered.
        m_secure = std::make_unique<SecureSharedPreferences>();
        QCOMPARE(loadedController()->state().rcloneConfigPassword, QStringLiteral("Tr0ub4dor&3"));
    }

    // The rows fix the order of precedence: the credential store wins over the plain preference,
    // and the plain preference wins over the encrypted copy. With "old-plain" and "enc" both
    // present, for example, the result is "old-plain", which then replaces "enc".
    void migration_data()
    {
        QTest::addColumn<QString>("keychain");  // empty: no entry
        QTest::addColumn<QString>("plain");     // empty: absent
        QTest::addColumn<QString>("encrypted"); // empty: absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain moved") << "" << "old-plain" << "" << "old-plain";
        QTest::newRow("plain over encrypted") << "" << "old-plain" << "enc" << "old-plain";
        QTest::newRow("credential store wins") << "from-keychain" << "old-plain" << "" << "from-keychain";
        QTest::newRow("credential store only") << "from-keychain" << "" << "" << "from-keychain";
        QTest::newRow("already encrypted") << "" << "" << "enc" << "enc";
        QTest::newRow("nothing anywhere") << "" << "" << "" << "";
    }

    void migration()
    {
        QFETCH(QString, keychain);
        QFETCH(QString, plain);
        QFETCH(QString, encrypted);
        QFETCH(QString, expected);
        if (!keychain.isEmpty())
            m_keychain.insert(kPassword, keychain);
        if (!plain.isEmpty())
            Preferences::store().setValue(kPassword, plain);
        if (!encrypted.isEmpty())
            QVERIFY(m_secure->setString(kPassword, encrypted));

        // The temporary controller is destroyed at the end of this statement, so the checks below
        // see what the load left in the stores and not what a controller holds.
        QCOMPARE(loadedController()->state().rcloneConfigPassword, expected);
        // Both older places must be empty in every row, also where the plain value lost to the
        // credential store. A leftover would win over the encrypted copy at the next load and
        // bring an old password back.
        QVERIFY(m_keychain.isEmpty());
        QVERIFY(!Preferences::store().contains(kPassword));
        if (!expected.isEmpty()) {
            QCOMPARE(m_secure->getString(kPassword), std::optional<QString>(expected));
            QVERIFY(!m_prefs->rawContent().contains(expected.toUtf8()));
        }

        // The second load reads the encrypted copy.
        reopenStore();
        // By now the encrypted entry is the only source left, so this load also proves that the
        // first one saved it in a form a new store can read.
        m_secure = std::make_unique<SecureSharedPreferences>();
        QCOMPARE(loadedController()->state().rcloneConfigPassword, expected);
    }

    // The controller, and the stores it was given, may end while the desktop credential store
    // is still asked (the app quits during a restart): its late answer then moves nothing and
    // touches neither store.
    void anEndedControllerTouchesNoStore()
    {
        auto gate = std::make_shared<CompletionLatch>();
        auto deletes = std::make_shared<int>(0);
        auto controller =
            std::make_unique<SettingsController>(m_secure.get(), std::make_unique<HeldCredentialStore>(gate, deletes));
        // Holds the running load without waiting for it. It is stuck in readPassword() until the
        // latch opens, which the next check confirms.
        auto loading = awaittask::capture(controller->loadSettings());
        QVERIFY(!loading.isReady());
        // The controller goes first and takes its credential store with it, then the encrypted
        // store goes. Only after that does the latch open, so the load resumes with all three
        // gone.
        controller.reset();
        m_secure.reset();
        gate->markDone();
        // The event loop has to run for the load to resume. The bound of five seconds turns a load
        // that never ends into a failure instead of a hang.
        QVERIFY(QTest::qWaitFor([&] { return loading.isReady(); }, 5000));
        QVERIFY(!QCoro::waitFor(std::move(loading)).error);
        // The old entry must stay in the credential store: its password was not saved anywhere, so
        // deleting it would lose it, while a later start can still move it.
        QCOMPARE(*deletes, 0);
        QVERIFY(!SecureSharedPreferences().getString(kPassword).has_value());
    }

    void unreadableEncryptedPasswordCountsAsEmpty()
    {
        // Writes under the name the encrypted store uses in the file, so the load finds an entry
        // it cannot decrypt. It must carry on with an empty password.
        Preferences::store().setValue(QStringLiteral("secure_") + kPassword, QStringLiteral("garbage"));
        QCOMPARE(loadedController()->state().rcloneConfigPassword, QString());
    }

    // When all values are defaults, the update operations find no difference and write nothing.
    // The five keys listed have no update operation and are written regardless. The other four
    // keys without one (showDuplicateNameDialog, usageServiceUrl, usageSharedKey and forumUrl) are
    // not touched by the restore.
    void restoreAllFromDefaultsWritesOnlyTheUnreadKeys()
    {
        auto controller = loadedController();
        const SettingsState before = controller->state();
        controller->restoreAll();
        QCOMPARE(controller->state(), before);
        QCOMPARE(settingKeysInStore(), (QStringList{"kvora.brightness", "kvora.checkForUpdatesAutomatically", "kvora.localRclonePort",
                                                    "kvora.rcloneConfigPasswordCommand", "kvora.showLocalCloudFolders"}));
    }

    void restoreAllKeepsTheConfirmationSwitches()
    {
        // Every setting away from its default.
        for (const KeyRow& row : keyRows())
            Preferences::store().setValue(QLatin1String(row.key), row.storedText);
        QVERIFY(m_secure->setString(kPassword, QStringLiteral("pw")));
        reopenStore();
        auto controller = loadedController();
        // Confirms the starting point: a row that had stayed at its default would make the checks
        // after the restore meaningless.
        for (const KeyRow& row : keyRows())
            QVERIFY2(row.get(controller->state()) == row.changedValue, row.key);

        // Connected after the load, so the single signal counted below comes from the restore,
        // which goes from Japanese back to English.
        QSignalSpy languages(controller.get(), &SettingsController::uiLanguageChanged);
        controller->restoreAll();
        QCOMPARE(languages.size(), 1);
        QCOMPARE(languages.at(0).at(0).value<UILanguage>(), UILanguage::english);

        // The settings a restore must leave alone. Besides the confirmation switches these are the
        // database folder, the two usage values and the forum address; each key not listed must
        // return to its default.
        const QSet<QString> kept = {"kvora.confirmDragAndDrop", "kvora.showComparisonCompleted", "kvora.confirmDeleteFilesCompare",
                                    "kvora.showSyncCompletionNotification", "kvora.showNetworkErrorDialog",
                                    "kvora.showDuplicateNameDialog", "kvora.usageServiceUrl", "kvora.usageSharedKey",
                                    "kvora.forumUrl", "kvora.databaseFolder"};
        reopenStore();
        auto reloaded = loadedController();
        // The same expectations hold for the controller that did the restore and for one loaded
        // from the file afterwards, so a value reset only in memory, or only in the store, is
        // caught.
        for (const SettingsController* c : {controller.get(), reloaded.get()}) {
            for (const KeyRow& row : keyRows()) {
                const QVariant expected = kept.contains(QLatin1String(row.key))
                                              ? row.changedValue
                                              : (row.defaultValue.isValid() ? row.defaultValue : QVariant(m_documents));
                QVERIFY2(row.get(c->state()) == expected, row.key);
            }
            QCOMPARE(c->state().rcloneConfigPassword, QString());
            QCOMPARE(c->state().locale, QLocale(QLocale::English, QLocale::UnitedStates));
        }
        // The restore stores an empty password and does not remove the entry, so the encrypted
        // store answers with an empty string and not with no value.
        QCOMPARE(m_secure->getString(kPassword), std::optional<QString>(QString()));
    }

    void keychainWithoutSecretServiceIsQuick()
    {
        // No secret service runs here: the read and the delete end (at the latest after
        // the bound) with no entry, and a load with the real store still completes.
        KeychainCredentialStore store(std::chrono::seconds(3));
        QCOMPARE(QCoro::waitFor(store.readPassword(kPassword)), std::nullopt);
        // The result is not checked, because what matters is that the call ends at all.
        QCoro::waitFor(store.deletePassword(kPassword));

        // With no answer from the credential store, the load must still move the plain password
        // on: the state gets it and the plain entry disappears.
        Preferences::store().setValue(kPassword, QStringLiteral("plain-old"));
        SettingsController controller(m_secure.get(), std::make_unique<KeychainCredentialStore>(std::chrono::seconds(3)));
        QCoro::waitFor(controller.loadSettings());
        QCOMPARE(controller.state().rcloneConfigPassword, QStringLiteral("plain-old"));
        QVERIFY(!Preferences::store().contains(kPassword));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
