/*
 * Encrypts named secrets into the shared INI store and reads them back. A read finds where the
 * value sits, undoes the outer Base64, splits the IV from the ciphertext, decrypts, strips the
 * padding and checks the UTF-8; a failure at one of these steps yields no value. A write encrypts,
 * sets the entry and syncs the file, undoing the entry if the sync fails. Both rest on m_key,
 * which is derived from the stored salt and stays empty while no salt can be used, so that reads
 * give nothing and writes first try to load the key again.
 */
#include "settings/securesharedpreferences.h"

#include "context/corecontext.h"
#include "util/applog.h"
#include "util/global.h"
#include "settings/preferences.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QSysInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <utility>

namespace {

constexpr int kBlockSize = 16;
constexpr int kSaltSize = 32;
constexpr int kExtraRounds = 1000;

std::optional<QByteArray> randomBytes(int size)
{
    // RAND_bytes fills the whole buffer or reports failure, and on failure nothing is returned, so
    // uninitialised memory is never used as a salt or an IV.
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1)
        return std::nullopt;
    return bytes;
}

// AES-256-CTR over `input`; the same call encrypts and decrypts.
std::optional<QByteArray> aesCtr(const QByteArray& key, const QByteArray& iv, const QByteArray& input)
{
    // An empty m_key stops here, as does a stored IV that does not decode to 16 bytes. OpenSSL
    // gets bare pointers and reads 32 and 16 bytes from them, so shorter arrays would be read past
    // their end.
    if (key.size() != 32 || iv.size() != kBlockSize)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, keyBytes, ivBytes) != 1)
        return std::nullopt;
    QByteArray output(input.size() + kBlockSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    output.truncate(written + finalWritten);
    return output;
}

// Appends 1 to 16 bytes that each hold the pad length: 5 bytes of text get 11 bytes of value 11.
// Text that already fills its blocks gets a whole extra block, so even an empty text becomes 16
// bytes and pkcs7Unpad can refuse empty input.
QByteArray pkcs7Pad(QByteArray data)
{
    const int pad = kBlockSize - int(data.size() % kBlockSize);
    data.append(QByteArray(pad, char(pad)));
    return data;
}

std::optional<QByteArray> pkcs7Unpad(QByteArray data)
{
    if (data.isEmpty() || data.size() % kBlockSize != 0)
        return std::nullopt;
    const int pad = static_cast<unsigned char>(data.back());
    if (pad < 1 || pad > kBlockSize)
        return std::nullopt;
    // Every pad byte must match, not just the last. Decrypting with a wrong key raises no error in
    // aesCtr, so a bad pad is one of the signs that make decrypt return nothing.
    for (qsizetype i = data.size() - pad; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data.at(i)) != pad)
            return std::nullopt;
    }
    data.chop(pad);
    return data;
}

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // By default Qt skips characters outside the Base64 alphabet; this option makes the first one
    // an error, so damaged text is refused and not decoded to other bytes.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error too, where the decoder would
    // otherwise wait for more bytes. The decoding happens on conversion to QString, so hasError is
    // asked only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString nameOrUnknown(QString value)
{
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

} // namespace

SecureSharedPreferences::SecureSharedPreferences()
{
    loadKey();
}

// Callers reach this with m_key empty, and each false return leaves it so.
bool SecureSharedPreferences::loadKey()
{
    QSettings& prefs = Preferences::store();
    const QString saltKey = QLatin1String(kSaltKey);
    QString salt = prefs.value(saltKey).toString();
    if (salt.isEmpty()) {
        // Every key whose last part is a secret's name, wherever a section line put it.
        const QString prefix = QLatin1String(kPrefix);
        QStringList misplacedSalts;
        int secrets = 0;
        for (const QString& key : prefs.allKeys()) {
            // The part after the last slash: "net/secure_token" gives "secure_token". The salt's
            // own name also starts with the prefix, so it is tested first, or it would count as a
            // secret.
            const QString name = key.section(QLatin1Char('/'), -1);
            if (name == saltKey)
                misplacedSalts.append(key);
            else if (name.startsWith(prefix))
                ++secrets;
        }
        // With two or more misplaced salts none is chosen, as nothing tells which one made the
        // stored values. If secrets exist, loading then fails; if not, a new salt is written at
        // the top level.
        if (misplacedSalts.size() == 1)
            salt = prefs.value(misplacedSalts.first()).toString();
        if (!salt.isEmpty()) {
            appLogWarning(QStringLiteral("The encryption salt is stored under '%1'; using it").arg(misplacedSalts.first()));
        } else if (secrets > 0) {
            // exchange sets the flag and returns its old value, so further attempts by setString
            // fail without repeating this message.
            if (!std::exchange(m_reportedMissingSalt, true))
                appLogError(QStringLiteral("The encryption salt is missing while %1 encrypted value(s) are stored: they "
                                           "cannot be read and are kept as they are, and no secret is stored until "
                                           "they are removed")
                                .arg(secrets));
            return false;
        }
    }
    if (salt.isEmpty()) {
        const auto bytes = randomBytes(kSaltSize);
        if (!bytes) {
            appLogError(QStringLiteral("Failed to create the encryption salt: no random bytes"));
            return false;
        }
        // The 32 bytes become 44 Base64 characters, and the key is derived from that text, not
        // from the raw bytes.
        salt = QString::fromLatin1(bytes->toBase64());
        prefs.setValue(saltKey, salt);
        // The salt must reach the file before a value is encrypted with it, or that value could
        // not be read at the next start. After a failed sync it is removed again, so a later
        // loadKey does not take it for a stored one.
        if (!Preferences::sync()) {
            prefs.remove(saltKey);
            appLogError(QStringLiteral("Failed to store the encryption salt"));
            return false;
        }
    }
    m_key = deriveKey(deviceIdentifier(), salt);
    return true;
}

// Login "ann" on host "desk" gives "nmbrann_desk". The result goes into the key, so a changed
// login or host name means that values stored before no longer decrypt.
QString SecureSharedPreferences::deviceIdentifier()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return QStringLiteral("nmbr") + nameOrUnknown(user) + QLatin1Char('_') + nameOrUnknown(QSysInfo::machineHostName());
}

// SHA-256 yields exactly the 32 bytes aesCtr demands. Changing the number of rounds or the order
// of the joined text changes the key and makes existing values unreadable.
QByteArray SecureSharedPreferences::deriveKey(const QString& deviceId, const QString& saltText)
{
    QByteArray digest = QCryptographicHash::hash((deviceId + saltText).toUtf8(), QCryptographicHash::Sha256);
    for (int i = 0; i < kExtraRounds; ++i)
        digest = QCryptographicHash::hash(digest, QCryptographicHash::Sha256);
    return digest;
}

std::optional<QByteArray> SecureSharedPreferences::encrypt(const QString& text) const
{
    // Reusing an IV under the same key would repeat the counter-mode key stream, and two
    // ciphertexts would then reveal how their texts differ.
    const auto iv = randomBytes(kBlockSize);
    if (!iv)
        return std::nullopt;
    const auto cipher = aesCtr(m_key, *iv, pkcs7Pad(text.toUtf8()));
    if (!cipher)
        return std::nullopt;
    // For "true" the padded text is 16 bytes, so IV and ciphertext take 24 characters each; with
    // the colon that is 49 bytes, and 68 characters after the outer Base64.
    const QByteArray inner = iv->toBase64() + ':' + cipher->toBase64();
    return inner.toBase64();
}

std::optional<QString> SecureSharedPreferences::decrypt(const QString& stored) const
{
    // toLatin1 replaces characters it cannot represent, typically with "?", which strict Base64
    // refuses.
    const auto outer = strictBase64(stored.toLatin1());
    if (!outer || !strictUtf8(*outer))
        return std::nullopt;
    // The Base64 alphabet has no colon, so a well-formed value splits into exactly two parts.
    const QList<QByteArray> parts = outer->split(':');
    if (parts.size() != 2)
        return std::nullopt;
    const auto iv = strictBase64(parts.at(0));
    const auto cipher = strictBase64(parts.at(1));
    if (!iv || !cipher)
        return std::nullopt;
    const auto padded = aesCtr(m_key, *iv, *cipher);
    if (!padded)
        return std::nullopt;
    const auto plain = pkcs7Unpad(*padded);
    if (!plain)
        return std::nullopt;
    return strictUtf8(*plain);
}

namespace {

// Every key of the store that stands for the secret `key`: at the top level, or inside a
// section that a section line put it in.
QStringList keysOf(const QString& key)
{
    QStringList found;
    for (const QString& stored : Preferences::store().allKeys()) {
        if (stored.section(QLatin1Char('/'), -1) == key)
            found.append(stored);
    }
    return found;
}

} // namespace

// A top-level copy wins over copies in sections. With copies in two sections and none at the top,
// a read finds nothing, and a write creates a top-level copy that is used from then on.
QString SecureSharedPreferences::storageKey(const QString& name)
{
    const QString key = QLatin1String(kPrefix) + name;
    if (Preferences::store().contains(key))
        return key;
    // Moved into one section: looked up, and written, there. Copies in two sections are
    // neither's: which one holds the value cannot be told.
    const QStringList moved = keysOf(key);
    return moved.size() == 1 ? moved.first() : key;
}

bool SecureSharedPreferences::contains(const QString& name) const
{
    return !keysOf(QLatin1String(kPrefix) + name).isEmpty();
}

std::optional<QString> SecureSharedPreferences::getString(const QString& name) const
{
    const QVariant stored = Preferences::store().value(storageKey(name));
    // QSettings returns an INI value with an unquoted comma as a string list; such an entry counts
    // as absent.
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return decrypt(stored.toString());
}

bool SecureSharedPreferences::setString(const QString& name, const QString& text)
{
    // A salt that was missing is made once no encrypted value is left.
    if (m_key.isEmpty() && !loadKey()) {
        appLogError(QStringLiteral("Failed to store the encrypted value of %1: no encryption key").arg(name));
        return false;
    }
    const auto stored = encrypt(text);
    if (!stored) {
        appLogError(QStringLiteral("Failed to encrypt the value of ") + name);
        return false;
    }
    QSettings& prefs = Preferences::store();
    const QString key = storageKey(name);
    // Kept for the undo below: after a failed sync the store still holds the new value in memory,
    // and a later sync could write what the caller was told had failed.
    const QVariant previous = prefs.value(key);
    prefs.setValue(key, QString::fromLatin1(*stored));
    if (!Preferences::sync()) {
        if (previous.isValid())
            prefs.setValue(key, previous);
        else
            prefs.remove(key);
        appLogError(QStringLiteral("Failed to store the encrypted value of ") + name);
        return false;
    }
    return true;
}

std::optional<bool> SecureSharedPreferences::getBool(const QString& name) const
{
    const auto text = getString(name);
    if (!text)
        return std::nullopt;
    // Any readable text other than "true", in whatever letter case, gives false; no value is
    // returned only when the text is absent or unreadable.
    return text->toLower() == QStringLiteral("true");
}

bool SecureSharedPreferences::setBool(const QString& name, bool value)
{
    return setString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// Removes the copies in sections as well, since storageKey could find one left behind and bring
// the secret back. Without any copy it still syncs and returns that result.
bool SecureSharedPreferences::remove(const QString& name)
{
    for (const QString& key : keysOf(QLatin1String(kPrefix) + name))
        Preferences::store().remove(key);
    return Preferences::sync();
}

QSet<QString> SecureSharedPreferences::getKeys() const
{
    QSet<QString> names;
    const QString prefix = QLatin1String(kPrefix);
    for (const QString& stored : Preferences::store().allKeys()) {
        const QString key = stored.section(QLatin1Char('/'), -1);
        // "secure_token" gives "token". The set merges copies of one name held in several
        // sections.
        if (key.startsWith(prefix) && key != QLatin1String(kSaltKey))
            names.insert(key.mid(prefix.size()));
    }
    return names;
}

// Each removal syncs the file. The first failure ends the loop, leaving the secrets not yet
// reached in place.
bool SecureSharedPreferences::clear()
{
    for (const QString& name : getKeys()) {
        if (!remove(name))
            return false;
    }
    return true;
}

bool SecureSharedPreferences::clearAllPreferences()
{
    Preferences::store().clear();
    // The old salt has just left the store, so the old key must go before the sync can fail;
    // otherwise setString would go on encrypting with a key that no stored salt can reproduce.
    m_key.clear();
    m_reportedMissingSalt = false;
    if (!Preferences::sync()) {
        appLogError(QStringLiteral("Failed to clear the preference file ") + Preferences::filePath());
        return false;
    }
    return loadKey();
}
