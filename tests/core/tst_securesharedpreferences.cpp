/*
 * Checks the encrypted preference store from outside: what it writes, what it reads back, and how
 * it behaves when the preference file is damaged. Tests write through a SecureSharedPreferences,
 * look at or change the raw entries through Preferences::store() or the bytes of the file, and
 * then read with a second instance, as a later start would. The key depends on the login name in
 * the environment and on the salt entry in the file, so both are shared state that tests set up
 * and put back. A test that edits the file calls closeStore() first, so that pending values are on
 * disk and the next use reads the edited text. The later tests carry the same checks over to the
 * app lock and to a whole CoreContext.
 */
#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "settings/settingscontroller.h"
#include "logsearch.h"
#include "temppreferences.h"

#include "util/global.h"
#include "settings/applock.h"
#include "settings/applocksettings.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <openssl/evp.h>

#include <algorithm>

namespace {

// Adds the outer Base64 layer of a stored value. The inner text is Base64(IV), a colon and
// Base64(cipher), so tests can build well-formed or deliberately broken entries by hand.
QString wrap(const QByteArray& inner)
{
    return QString::fromLatin1(inner.toBase64());
}

// Re-reads the preference file from disk, as a later process would.
void reopenStore()
{
    Preferences::store().sync();
    Preferences::setFilePath(Preferences::filePath());
}

// Returns the entry as it is stored, still encrypted. It looks at the top level only, so an entry
// that sits below a section line comes back as empty text.
QString storedText(const QString& name)
{
    return Preferences::store().value(QStringLiteral("secure_") + name).toString();
}

// Decrypts a stored value independently of the store: AES-256-CTR, then PKCS7.
QString decryptIndependently(const QString& stored, const QByteArray& key)
{
    // The colon is a reliable separator because the Base64 alphabet does not contain it.
    const QList<QByteArray> parts = QByteArray::fromBase64(stored.toLatin1()).split(':');
    if (parts.size() != 2)
        return QStringLiteral("<bad format>");
    const QByteArray iv = QByteArray::fromBase64(parts[0]);
    const QByteArray cipher = QByteArray::fromBase64(parts[1]);
    // CTR takes a 16-byte counter block, and PKCS7 adds at least one byte, so a valid cipher text
    // is a non-empty multiple of 16. The 12 bytes of "s3cret value", for example, become 16.
    if (iv.size() != 16 || cipher.isEmpty() || cipher.size() % 16 != 0)
        return QStringLiteral("<bad sizes>");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray plain(cipher.size() + 16, '\0');
    int n = 0;
    int m = 0;
    // OpenSSL reads 32 key bytes from the bare pointer without knowing the array's size, so the
    // caller has to pass a full SHA-256 digest.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                      reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
    // CTR works as a stream cipher: the update call has already produced all the bytes, and this
    // one adds none and strips no padding. That is why the PKCS7 bytes are checked and removed by
    // hand below.
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    plain.truncate(n + m);
    const int pad = static_cast<unsigned char>(plain.back());
    // The range is tested before the bytes are compared, so a wild last byte never becomes a
    // length. For "s3cret value" the last byte is 4, and the last four bytes must all be 4.
    if (pad < 1 || pad > 16 || plain.right(pad) != QByteArray(pad, char(pad)))
        return QStringLiteral("<bad padding>");
    plain.chop(pad);
    return QString::fromUtf8(plain);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened distinct from an empty one when a test
    // prints or compares the content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole file; the data is flushed when the QFile goes out of scope. The function
// returns void because QVERIFY and QCOMPARE leave with a bare return on failure, which ends this
// helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// Every kind of secret the application keeps: the app lock, the rclone configuration
// password and a connection's password.
const QList<QPair<QString, QString>> kEverySecret{
    {QStringLiteral("kvora.appLockEnabled"), QStringLiteral("true")},
    {QStringLiteral("kvora.appLockPassword"), QStringLiteral("lock-pw")},
    {QLatin1String(settingskeys::kRcloneConfigPassword), QStringLiteral("conf-pw")},
    {ConnectionController::kPasswordPrefix + QStringLiteral("NAS"), QStringLiteral("nas-pw")},
};

void storeEverySecret(SecureSharedPreferences& store)
{
    for (const auto& [name, value] : kEverySecret)
        QVERIFY(store.setString(name, value));
}

// Whether `store` reads every secret back; the first that differs is named.
QString unreadableSecret(const SecureSharedPreferences& store)
{
    for (const auto& [name, value] : kEverySecret) {
        // Comparing with a filled optional makes a missing or unreadable value differ from every
        // expected text, even from an empty one.
        if (store.getString(name) != std::optional<QString>(value))
            return name;
    }
    // The null string means that every secret was read, so callers compare the result with
    // QString().
    return {};
}

// Closes the store (writing it) so that the file can be changed as another program would,
// and the next use reads it as a later start does.
void closeStore()
{
    Preferences::setFilePath(Preferences::filePath());
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for its namesake. Tests that touch preferences declare their TempPreferences before any store or
// context, so it is in place when the salt is looked up and is destroyed after them.
class TestSecureSharedPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripsAcrossInstances_data()
    {
        QTest::addColumn<QString>("text");
        // Empty text is still a value: it has to come back as a present, empty string and not as
        // std::nullopt.
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("hunter2");
        // Sixteen bytes fill a block exactly, so PKCS7 appends a whole block of padding and the
        // cipher text is 32 bytes long.
        QTest::newRow("block sized") << QStringLiteral("0123456789abcdef");
        // Colons in the text cannot be mistaken for the separator of the stored format, because
        // only Base64 parts are joined with it.
        QTest::newRow("colons and unicode") << QStringLiteral("p:ä:ß:✓ 密码");
        QTest::newRow("long") << QString(300, QLatin1Char('x'));
    }

    void roundTripsAcrossInstances()
    {
        QFETCH(QString, text);
        TempPreferences temp;
        {
            SecureSharedPreferences writer;
            QVERIFY(writer.setString(QStringLiteral("kvora.appLockPassword"), text));
            QCOMPARE(writer.getString(QStringLiteral("kvora.appLockPassword")), std::optional<QString>(text));
        }
        // The writer is gone and the file is read again, so the reader can succeed only with what
        // is on disk: it has to derive the same key from the stored salt.
        reopenStore();
        SecureSharedPreferences reader;
        QCOMPARE(reader.getString(QStringLiteral("kvora.appLockPassword")), std::optional<QString>(text));
    }

    void storedFormatIsCtrWithPkcs7UnderTheDerivedKey()
    {
        TempPreferences temp;
        SecureSharedPreferences store;
        // The salt is already there before anything has been stored, so constructing the store is
        // enough to create it.
        const QString salt = Preferences::store().value(QStringLiteral("secure_salt")).toString();
        // 32 bytes in Base64 take 11 groups of 4 characters, the last one padded, which makes 44.
        QCOMPARE(salt.size(), 44);
        QCOMPARE(QByteArray::fromBase64(salt.toLatin1()).size(), 32);

        // The key: SHA-256 of identifier + salt text, then 1000 more SHA-256 rounds.
        QByteArray key = QCryptographicHash::hash((SecureSharedPreferences::deviceIdentifier() + salt).toUtf8(),
                                                  QCryptographicHash::Sha256);
        // Together with the first hash this makes 1001 rounds. The input was the salt's 44
        // characters as text, not the 32 bytes they decode to; any change here makes values stored
        // earlier unreadable.
        for (int i = 0; i < 1000; ++i)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);

        QVERIFY(store.setString(QStringLiteral("name"), QStringLiteral("s3cret value")));
        const QString first = storedText(QStringLiteral("name"));
        QCOMPARE(decryptIndependently(first, key), QStringLiteral("s3cret value"));

        // A fresh IV per write: the same text stores differently and both read back.
        QVERIFY(store.setString(QStringLiteral("name"), QStringLiteral("s3cret value")));
        const QString second = storedText(QStringLiteral("name"));
        // With the same key and the same IV, CTR would produce the same key stream and so
        // identical cipher text for equal values.
        QVERIFY(first != second);
        QCOMPARE(decryptIndependently(second, key), QStringLiteral("s3cret value"));
    }

    void identifierUsesLoginAndHostNames()
    {
        // The environment belongs to the whole process and the identifier goes into the key, so
        // both variables are saved here and written back at the end for the tests that follow.
        const QByteArray user = qgetenv("USER");
        const QByteArray logname = qgetenv("LOGNAME");
        qputenv("USER", "alice");
        QVERIFY(SecureSharedPreferences::deviceIdentifier().contains(QStringLiteral("alice_")));
        qunsetenv("USER");
        // With USER gone the login name comes from LOGNAME, and with both gone it becomes
        // "unknown". The underscore in the expected text shows that another part follows the name.
        qputenv("LOGNAME", "bob");
        QVERIFY(SecureSharedPreferences::deviceIdentifier().contains(QStringLiteral("bob_")));
        qunsetenv("LOGNAME");
        QVERIFY(SecureSharedPreferences::deviceIdentifier().contains(QStringLiteral("unknown_")));
        qputenv("USER", user);
        qputenv("LOGNAME", logname);
    }

    void saltIsCreatedOnceAndKept()
    {
        TempPreferences temp;
        SecureSharedPreferences first;
        const QString salt = Preferences::store().value(QStringLiteral("secure_salt")).toString();
        QVERIFY(!salt.isEmpty());
        reopenStore();
        SecureSharedPreferences second;
        QCOMPARE(Preferences::store().value(QStringLiteral("secure_salt")).toString(), salt);
        QVERIFY(second.setString(QStringLiteral("a"), QStringLiteral("1")));
        // clear() removes the encrypted values but leaves the salt, so this instance and later
        // ones go on with the same key. clearAllPreferences(), tested further down, does replace
        // the salt.
        QVERIFY(second.clear());
        QCOMPARE(Preferences::store().value(QStringLiteral("secure_salt")).toString(), salt);
    }

    void unreadableValuesReadAsNone_data()
    {
        QTest::addColumn<QString>("stored");
        // A valid IV and a valid block, so that a row built from them breaks just one part of the
        // format.
        const QByteArray iv = QByteArray(16, 'i').toBase64();
        const QByteArray block = QByteArray(16, 'c').toBase64();
        QTest::newRow("not base64") << QStringLiteral("***not base64***");
        QTest::newRow("no separator") << QString::fromLatin1(QByteArray("abcdef").toBase64());
        QTest::newRow("three parts") << wrap(iv + ':' + block + ':' + block);
        QTest::newRow("bad iv") << QString::fromLatin1(QByteArray("@@@:" + block).toBase64());
        // "aaaa" is proper Base64 but decodes to 3 bytes, where an IV needs 16.
        QTest::newRow("short iv") << wrap(QByteArray("aaaa") + ':' + block);
        QTest::newRow("partial block") << wrap(iv + ':' + QByteArray(5, 'c').toBase64());
        QTest::newRow("empty") << QString();
    }

    void unreadableValuesReadAsNone()
    {
        QFETCH(QString, stored);
        TempPreferences temp;
        SecureSharedPreferences store;
        // Written past the store, straight to the entry that the key "x" maps to.
        Preferences::store().setValue(QStringLiteral("secure_x"), stored);
        QCOMPARE(store.getString(QStringLiteral("x")), std::nullopt);
        // An unreadable flag gives no value rather than false, so a caller can tell "off" from
        // "cannot be read". The app lock depends on that difference.
        QCOMPARE(store.getBool(QStringLiteral("x")), std::nullopt);
    }

    void tamperedPaddingReadsAsNone()
    {
        TempPreferences temp;
        SecureSharedPreferences store;
        QVERIFY(store.setString(QStringLiteral("x"), QStringLiteral("short")));
        // Takes the stored text apart into IV and cipher. The IV is put back unchanged, so only
        // the padding is damaged.
        QList<QByteArray> parts = QByteArray::fromBase64(storedText(QStringLiteral("x")).toLatin1()).split(':');
        QByteArray cipher = QByteArray::fromBase64(parts[1]);
        // CTR combines the text with a key stream by XOR, so flipping a cipher bit flips the same
        // bit of the decrypted byte. "short" has 5 bytes and gets 11 bytes of value 0x0b; 0x0b ^
        // 0x40 is 0x4b, or 75, which is beyond the largest padding of 16.
        cipher[cipher.size() - 1] = char(cipher.back() ^ 0x40); // padding byte 11 becomes 75
        Preferences::store().setValue(QStringLiteral("secure_x"),
                                      wrap(parts[0] + ':' + cipher.toBase64()));
        QCOMPARE(store.getString(QStringLiteral("x")), std::nullopt);
    }

    void foreignValuesReadAsNone()
    {
        TempPreferences temp;
        const QByteArray user = qgetenv("USER");
        // The login name is part of the key, so this store encrypts under another key although the
        // salt is shared. The name has to be set before the store is built and stay set while it
        // writes.
        qputenv("USER", "someone-else");
        {
            SecureSharedPreferences foreign;
            // Decrypting with the wrong key gives random-looking bytes, and by chance about one
            // value in 256 ends in what looks like valid padding. Twenty values therefore say more
            // than one.
            for (int i = 0; i < 20; ++i)
                QVERIFY(foreign.setString(QStringLiteral("v") + QString::number(i), QStringLiteral("secret")));
        }
        // Where USER was empty or unset, "me" still gives an identity other than "someone-else";
        // the end of the test unsets it again.
        qputenv("USER", user.isEmpty() ? QByteArray("me") : user);
        SecureSharedPreferences mine;
        for (int i = 0; i < 20; ++i)
            QCOMPARE(mine.getString(QStringLiteral("v") + QString::number(i)), std::nullopt);

        // Another salt (another store) makes the same user's values unreadable too.
        QVERIFY(mine.setString(QStringLiteral("own"), QStringLiteral("secret")));
        // The encrypted value stays in the store while its salt goes, so the next instance has
        // nothing to derive the old key from.
        Preferences::store().remove(QStringLiteral("secure_salt"));
        SecureSharedPreferences reset;
        QCOMPARE(reset.getString(QStringLiteral("own")), std::nullopt);
        if (user.isEmpty())
            qunsetenv("USER");
    }

    void secretsNeverStandInTheClear()
    {
        TempPreferences temp;
        SecureSharedPreferences store;
        const QString secret = QStringLiteral("Correct-Horse-Battery");
        QVERIFY(store.setString(QStringLiteral("kvora.appLockPassword"), secret));
        const QByteArray raw = temp.rawContent();
        // The entry's name does stand in the file in plain text. Finding it proves that the value
        // has been written, without which the two negative checks below would pass on an empty
        // file.
        QVERIFY(raw.contains("secure_kvora.appLockPassword"));
        QVERIFY(!raw.contains(secret.toUtf8()));
        // Catches a value that was merely encoded and not encrypted.
        QVERIFY(!raw.contains(secret.toUtf8().toBase64()));
    }

    void boolValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("capitals") << QStringLiteral("TRUE") << true;
        // Text other than "true" is still a readable value, so it gives false and not
        // std::nullopt.
        QTest::newRow("yes") << QStringLiteral("yes") << false;
        QTest::newRow("false") << QStringLiteral("false") << false;
    }

    void boolValues()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        TempPreferences temp;
        SecureSharedPreferences store;
        QVERIFY(store.setString(QStringLiteral("kvora.appLockEnabled"), text));
        QCOMPARE(store.getBool(QStringLiteral("kvora.appLockEnabled")), std::optional<bool>(expected));
        QCOMPARE(store.getBool(QStringLiteral("absent")), std::nullopt);
        QVERIFY(store.setBool(QStringLiteral("flag"), true));
        // setBool() stores the lower-case word as ordinary encrypted text, so both kinds of getter
        // work on the same entry.
        QCOMPARE(store.getString(QStringLiteral("flag")), std::optional<QString>(QStringLiteral("true")));
    }

    void keysRemoveAndClear()
    {
        TempPreferences temp;
        SecureSharedPreferences store;
        // An ordinary preference without the "secure_" prefix, which has to survive both remove()
        // and clear().
        Preferences::store().setValue(QStringLiteral("kvora.themeMode"), QStringLiteral("dark"));
        QVERIFY(store.setBool(QStringLiteral("kvora.appLockEnabled"), true));
        QVERIFY(store.setString(QStringLiteral("kvora.appLockPassword"), QStringLiteral("pw")));
        // The keys come back without their prefix, and the salt is left out although its own entry
        // begins with "secure_" too.
        QCOMPARE(store.getKeys(), (QSet<QString>{QStringLiteral("kvora.appLockEnabled"), QStringLiteral("kvora.appLockPassword")}));

        QVERIFY(store.remove(QStringLiteral("kvora.appLockEnabled")));
        QCOMPARE(store.getKeys(), QSet<QString>{QStringLiteral("kvora.appLockPassword")});

        QVERIFY(store.clear());
        QVERIFY(store.getKeys().isEmpty());
        QVERIFY(Preferences::store().contains(QStringLiteral("secure_salt")));
        QCOMPARE(Preferences::store().value(QStringLiteral("kvora.themeMode")).toString(), QStringLiteral("dark"));
        // The same instance can still write after clear(), and because the salt was kept, a later
        // instance reads the value.
        QVERIFY(store.setString(QStringLiteral("after"), QStringLiteral("v")));
        reopenStore();
        SecureSharedPreferences later;
        QCOMPARE(later.getString(QStringLiteral("after")), std::optional<QString>(QStringLiteral("v")));
    }

    // A line that opens a section and never closes it, anywhere in the file, moves neither
    // the salt nor the secrets: every secret reads back under the same salt.
    void unclosedSectionLineKeepsEverySecret_data()
    {
        // Anchors are compared with the start of a line, so a row needs only the beginning of an
        // entry's name and not its value.
        QTest::addColumn<QByteArray>("anchor");  // the line the stray one goes in front of, or after
        QTest::addColumn<bool>("after");
        QTest::addColumn<QByteArray>("stray");
        QTest::newRow("first line of the section") << QByteArray("[General]") << true << QByteArray("[section");
        QTest::newRow("in front of the salt") << QByteArray("secure_salt=") << false << QByteArray("[section");
        QTest::newRow("in front of the secrets") << QByteArray("secure_connectionPassword") << false
                                                 << QByteArray("[section");
        QTest::newRow("indented, with spaces") << QByteArray("[General]") << true << QByteArray("  [my section ");
        QTest::newRow("a bracket alone") << QByteArray("[General]") << true << QByteArray("[");
    }

    void unclosedSectionLineKeepsEverySecret()
    {
        QFETCH(QByteArray, anchor);
        QFETCH(bool, after);
        QFETCH(QByteArray, stray);
        TempPreferences temp;
        QString salt;
        {
            SecureSharedPreferences writer;
            storeEverySecret(writer);
            Preferences::store().setValue(QStringLiteral("kvora.themeMode"), QStringLiteral("dark"));
            salt = Preferences::store().value(QStringLiteral("secure_salt")).toString();
        }
        // Puts the values on disk before the file is edited. The next use of the store then reads
        // the edited text instead of writing its own state over it.
        closeStore();
        QList<QByteArray> lines = readFile(temp.filePath()).split('\n');
        // Kept as an index because the insertion point may be one line further on. If no line
        // matches, it equals lines.size(), and the check below prints the file.
        const qsizetype at = std::find_if(lines.cbegin(), lines.cend(), [&](const QByteArray& l) {
                                 return l.startsWith(anchor);
                             }) - lines.cbegin();
        QVERIFY2(at < lines.size(), readFile(temp.filePath()).constData());
        lines.insert(after ? at + 1 : at, stray);
        writeFile(temp.filePath(), lines.join('\n'));
        // Emptied here so that the message looked for below can come only from reading the damaged
        // file.
        Global::logger()->clear();

        SecureSharedPreferences reader;
        QCOMPARE(unreadableSecret(reader), QString());
        // If the stray line had hidden the salt, the store would have to work without it or with a
        // new one, and the secrets above could not have been read.
        QCOMPARE(Preferences::store().value(QStringLiteral("secure_salt")).toString(), salt);
        QCOMPARE(Preferences::store().value(QStringLiteral("kvora.themeMode")).toString(), QStringLiteral("dark"));
        QCOMPARE(reader.getBool(QStringLiteral("kvora.appLockEnabled")), std::optional<bool>(true));
        QVERIFY(logContains(QStringLiteral("unclosed section line")));
        // The repair reaches the file itself: after reading, the stray line is gone from disk and
        // not just skipped in memory.
        QVERIFY(!readFile(temp.filePath()).split('\n').contains(stray));
        // What the next start stores reads back after it, too.
        QVERIFY(reader.setString(QStringLiteral("later"), QStringLiteral("v")));
        closeStore();
        SecureSharedPreferences next;
        QCOMPARE(next.getString(QStringLiteral("later")), std::optional<QString>(QStringLiteral("v")));
        QCOMPARE(unreadableSecret(next), QString());
    }

    // A closed section line ("[x]") puts the salt and the secrets below it into that section:
    // each is found there, is stored there again and reads back at the next start.
    void closedSectionLineKeepsEverySecret_data()
    {
        QTest::addColumn<QByteArray>("anchor");  // the line the section line goes in front of
        QTest::newRow("in front of every secret") << QByteArray("secure_connectionPassword");
        QTest::newRow("among the secrets") << QByteArray("secure_kvora.appLockPassword");
    }

    void closedSectionLineKeepsEverySecret()
    {
        QFETCH(QByteArray, anchor);
        TempPreferences temp;
        {
            SecureSharedPreferences writer;
            storeEverySecret(writer);
        }
        closeStore();
        QList<QByteArray> lines = readFile(temp.filePath()).split('\n');
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(anchor); });
        QVERIFY(at != lines.end());
        // In an INI file the entries below "[x]" belong to that section and are addressed as
        // "x/secure_...", while those above the line stay at the top level. The row's anchor
        // decides which entries move.
        lines.insert(at, "[x]");
        writeFile(temp.filePath(), lines.join('\n'));

        SecureSharedPreferences reader;
        QCOMPARE(unreadableSecret(reader), QString());
        // Entries inside the section are listed under their usual names, each once, so callers do
        // not notice that they have moved.
        QCOMPARE(reader.getKeys().size(), kEverySecret.size());
        QVERIFY(applocksettings::storedFlag(reader));
        QVERIFY(applocksettings::passwordMatches(reader, QStringLiteral("lock-pw")));
        // The password is stored and readable, so empty text must not match it.
        QVERIFY(!applocksettings::passwordMatches(reader, QString()));

        QVERIFY(reader.setString(QStringLiteral("kvora.appLockPassword"), QStringLiteral("new-pw")));
        // A changed value is written where the old one was found. A second copy at the top level
        // would leave two values for one key, with the outcome depending on which is read first.
        QVERIFY(Preferences::store().contains(QStringLiteral("x/secure_kvora.appLockPassword")));
        QVERIFY(!Preferences::store().contains(QStringLiteral("secure_kvora.appLockPassword")));
        closeStore();
        SecureSharedPreferences next;
        QCOMPARE(next.getString(QStringLiteral("kvora.appLockPassword")), std::optional<QString>(QStringLiteral("new-pw")));
        // clear() has to reach the entries inside the section as well, or they would still be
        // listed afterwards.
        QVERIFY(next.clear());
        QVERIFY(next.getKeys().isEmpty());
    }

    // The app lock fails closed: a flag that is stored but cannot be read, or reads as anything
    // but "false", keeps the lock on, and a password that cannot be read matches nothing, the
    // empty text included.
    void appLockFailsClosed_data()
    {
        QTest::addColumn<QString>("flag");      // "absent", "unreadable" or the stored text
        QTest::addColumn<QString>("password");  // "absent", "unreadable" or the stored text
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("unlocking");  // of "", "pw" and "other"
        QTest::newRow("on") << "true" << "pw" << true << QStringList{"pw"};
        QTest::newRow("off") << "false" << "pw" << false << QStringList{"pw"};
        // With nothing stored the lock is off, and the missing password counts as empty text,
        // which is why "" matches.
        QTest::newRow("no flag") << "absent" << "absent" << false << QStringList{""};
        QTest::newRow("unreadable flag") << "unreadable" << "pw" << true << QStringList{"pw"};
        // Unreadable is not the same as absent: the lock stays on and none of the typed texts
        // matches, not even the empty one.
        QTest::newRow("both unreadable") << "unreadable" << "unreadable" << true << QStringList{};
        QTest::newRow("on without a password") << "true" << "absent" << true << QStringList{""};
        // A flag that decrypts to neither word (another key's value, say) is on as well.
        QTest::newRow("flag reads as other text") << "lock-pw" << "pw" << true << QStringList{"pw"};
        // An empty flag is stored and readable but is not "false", so the lock is on.
        QTest::newRow("flag reads as empty text") << "" << "pw" << true << QStringList{"pw"};
        QTest::newRow("off in capitals") << "FALSE" << "pw" << false << QStringList{"pw"};
    }

    void appLockFailsClosed()
    {
        QFETCH(QString, flag);
        QFETCH(QString, password);
        QFETCH(bool, locked);
        QFETCH(QStringList, unlocking);
        TempPreferences temp;
        SecureSharedPreferences store;
        // Brings one entry into the state the row names: "unreadable" is written raw past the
        // store, "absent" writes nothing, and other text is encrypted as usual. The raw text
        // "no:key:fits" has three parts instead of two, so it is rejected whatever the key is.
        const auto put = [&](const char* key, const QString& value) {
            if (value == QLatin1String("unreadable"))
                Preferences::store().setValue(QStringLiteral("secure_") + QLatin1String(key), wrap("no:key:fits"));
            else if (value != QLatin1String("absent"))
                QVERIFY(store.setString(QLatin1String(key), value));
        };
        put(applocksettings::kEnabledKey, flag);
        put(applocksettings::kPasswordKey, password);

        // Read at the start, and read again over a locked app.
        AppLock atStart;
        atStart.start(applocksettings::storedFlag(store));
        QCOMPARE(atStart.isLocked(), locked);
        AppLock again;
        // Starts out locked, so the rows with the flag off show that apply() releases the lock,
        // and the others show that it leaves it on.
        again.start(true);
        applocksettings::apply(store, again);
        QCOMPARE(again.isEnabled(), locked);
        QCOMPARE(again.isLocked(), locked);
        // Each typed text is checked against the row's list, so a wrongly accepted password fails
        // the test just as a wrongly refused one does.
        for (const QString& typed : {QString(), QStringLiteral("pw"), QStringLiteral("other")})
            QCOMPARE(applocksettings::passwordMatches(store, typed), unlocking.contains(typed));
    }

    // Without their salt the stored secrets cannot be read: no new salt replaces it and no
    // secret is stored over them until none is left. A salt a section line moved is found.
    void missingSaltIsNeverReplaced_data()
    {
        QTest::addColumn<QByteArray>("saltLines");  // what takes the salt's place, at the end of the file
        QTest::addColumn<bool>("readable");
        QTest::newRow("salt removed") << QByteArray() << false;
        // A single salt below a section line is unambiguous and is used from there.
        QTest::newRow("salt under a closed section") << QByteArray("[moved]\nsecure_salt=<salt>\n") << true;
        // Both lines hold the right salt, yet with two candidates neither is used and the secrets
        // count as unreadable.
        QTest::newRow("salts under two sections")
            << QByteArray("[a]\nsecure_salt=<salt>\n[b]\nsecure_salt=<salt>\n") << false;
    }

    void missingSaltIsNeverReplaced()
    {
        QFETCH(QByteArray, saltLines);
        QFETCH(bool, readable);
        TempPreferences temp;
        QByteArray salt;
        {
            SecureSharedPreferences writer;
            storeEverySecret(writer);
            salt = Preferences::store().value(QStringLiteral("secure_salt")).toString().toLatin1();
        }
        closeStore();
        QList<QByteArray> lines = readFile(temp.filePath()).split('\n');
        // Exactly one line has to go. Zero would mean that the salt was never in the file and that
        // the test proves nothing.
        QCOMPARE(lines.removeIf([](const QByteArray& l) { return l.startsWith("secure_salt="); }), qsizetype(1));
        // The salt lines go to the end so that their section lines do not take any of the secrets
        // with them.
        writeFile(temp.filePath(), lines.join('\n') + "\n" + QByteArray(saltLines).replace("<salt>", salt));
        Global::logger()->clear();

        SecureSharedPreferences reader;
        if (readable) {
            QCOMPARE(unreadableSecret(reader), QString());
            QVERIFY(logContains(QStringLiteral("The encryption salt is stored under 'moved/secure_salt'")));
            return;
        }
        for (const auto& [name, value] : kEverySecret)
            QCOMPARE(reader.getString(name), std::nullopt);
        // The 4 is the number of entries in kEverySecret, so the expected message changes with
        // that list.
        QVERIFY(logContains(QStringLiteral("The encryption salt is missing while 4 encrypted value(s) are stored")));
        const QString stored = storedText(QStringLiteral("kvora.appLockPassword"));
        // Writing under a new salt would mix values of two keys and put the old ones beyond
        // recovery even if their salt came back. The write is refused, and the stored text stays
        // as it was.
        QVERIFY(!reader.setString(QStringLiteral("kvora.appLockPassword"), QStringLiteral("new")));
        QCOMPARE(storedText(QStringLiteral("kvora.appLockPassword")), stored);
        closeStore();
        // A separate QSettings reads the file itself, so this covers what is on disk and not just
        // what the store holds in memory. In the row with two sections the salts are there as
        // "a/secure_salt" and "b/secure_salt", which this lookup does not match.
        QVERIFY(!QSettings(temp.filePath(), QSettings::IniFormat).contains(QStringLiteral("secure_salt")));

        // Once no secret is left, a new salt is made and what is stored reads back.
        QVERIFY(reader.clear());
        // The same instance that refused the write accepts it now; it does not have to be built
        // again after clear().
        QVERIFY(reader.setString(QStringLiteral("kvora.appLockPassword"), QStringLiteral("new")));
        closeStore();
        SecureSharedPreferences next;
        QCOMPARE(next.getString(QStringLiteral("kvora.appLockPassword")), std::optional<QString>(QStringLiteral("new")));
    }

    // A start with "--clear-preferences" empties the store and starts it afresh: the secrets
    // saved after it read back at the next start.
    void secretsSavedAfterAClearReadBackAtTheNextStart_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("secrets stored before") << true;
        QTest::newRow("nothing stored before") << false;
    }

    void secretsSavedAfterAClearReadBackAtTheNextStart()
    {
        QFETCH(bool, storedBefore);
        TempPreferences temp;
        const CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        {
            CoreContext context(options);
            if (storedBefore)
                storeEverySecret(context.securePreferences());
            Preferences::store().setValue(QStringLiteral("kvora.themeMode"), QStringLiteral("dark"));
            const QString salt = Preferences::store().value(QStringLiteral("secure_salt")).toString();

            // Unlike clear(), this also drops ordinary preferences and puts a new salt in place at
            // once, as the checks below show.
            QVERIFY(context.securePreferences().clearAllPreferences());
            QVERIFY(!Preferences::store().contains(QStringLiteral("kvora.themeMode")));
            QVERIFY(context.securePreferences().getKeys().isEmpty());
            const QString fresh = Preferences::store().value(QStringLiteral("secure_salt")).toString();
            QVERIFY(!fresh.isEmpty());
            QVERIFY(fresh != salt);
            // The new salt must already be in the file. Were it only in memory, what is saved from
            // here on could not be decrypted at the next start.
            QCOMPARE(QSettings(temp.filePath(), QSettings::IniFormat).value(QStringLiteral("secure_salt")).toString(), fresh);

            // This secret goes in through the settings and the loop below skips it, so both ways
            // of saving are covered. If either still used the key from before the clearing, the
            // last check would name the secret it wrote.
            context.settings().saveSecureSetting(QStringLiteral("conf-pw"));
            for (const auto& [name, value] : kEverySecret) {
                if (name != QLatin1String(settingskeys::kRcloneConfigPassword))
                    QVERIFY(context.securePreferences().setString(name, value));
            }
        }
        // The next start: a new context on the same file.
        closeStore();
        CoreContext next(options);
        QCOMPARE(unreadableSecret(next.securePreferences()), QString());
    }

    // The context's settings keep the configuration password in the context's store, under
    // the salt of the preference file it was built on.
    void contextSettingsUseTheContextStore()
    {
        TempPreferences temp;
        {
            CoreContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
            // Compares addresses: the settings must use the very same store object, since a second
            // one could hold on to a key of its own after a clear.
            QCOMPARE(context.settings().securePrefs(), &context.securePreferences());
            context.settings().saveSecureSetting(QStringLiteral("c0nf-pass"));
            QCOMPARE(context.securePreferences().getString(QLatin1String(settingskeys::kRcloneConfigPassword)),
                     std::optional<QString>(QStringLiteral("c0nf-pass")));
        }
        // A store built without any context reads the password, so the value depends on the
        // preference file and not on the context that wrote it.
        SecureSharedPreferences later;
        QCOMPARE(later.getString(QLatin1String(settingskeys::kRcloneConfigPassword)), std::optional<QString>(QStringLiteral("c0nf-pass")));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included here, after the class.
NIMBARA_TEST_GUILESS_MAIN(TestSecureSharedPreferences)
#include "tst_securesharedpreferences.moc"
