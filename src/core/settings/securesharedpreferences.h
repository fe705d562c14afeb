#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Secret settings stored encrypted inside the preference store. Each value sits under
// "secure_" + its name as base64(base64(iv) + ":" + base64(ciphertext)), encrypted with
// AES-256 in counter mode (PKCS7-padded plain text, a fresh 16-byte IV per write) under a
// key derived from the login name, the host name and a random salt kept in the store under
// "secure_salt". A value that cannot be decrypted reads as absent.
//
// The salt is never replaced while encrypted values exist: without it they cannot be read,
// and a new one would make them unreadable for good. When it is missing the store says so
// in the log, reads every value as absent and refuses to store any, so that nothing is
// overwritten; a salt is made once no encrypted value is left.
//
// A section line ("[name]") in the file puts the salt and the secrets below it into that
// section: each is then found there (unless two sections hold it), and a secret stored again
// stays where it was found.
//
// The store is local and its operations finish at once, so they are plain calls.
class SecureSharedPreferences {
public:
    static constexpr auto kPrefix = "secure_";
    static constexpr auto kSaltKey = "secure_salt";

    // Reads the salt of the current preference store (or creates it when no encrypted value
    // exists) and derives the key.
    SecureSharedPreferences();

    std::optional<QString> getString(const QString& name) const;
    // Whether a value is stored under the name anywhere in the file, readable or not.
    bool contains(const QString& name) const;
    // False when the value could not be encrypted or stored; the previous value then stays.
    bool setString(const QString& name, const QString& text);
    std::optional<bool> getBool(const QString& name) const;
    bool setBool(const QString& name, bool value);
    bool remove(const QString& name);
    // The names of every stored secret (the salt is not one).
    QSet<QString> getKeys() const;
    // Removes every secret; the salt stays, so later values use the same key.
    bool clear();
    // Empties the whole preference store (every setting, every secret and the salt) and
    // starts this store afresh with a new salt, written at once, so secrets saved from now on
    // read back at the next start. False when the file could not be written.
    bool clearAllPreferences();

    // "nmbr" + login name + "_" + host name; "unknown" for a name the system does not give.
    static QString deviceIdentifier();
    // SHA-256 of the identifier followed by the salt text, hashed 1000 more times.
    static QByteArray deriveKey(const QString& deviceId, const QString& saltText);

private:
    // Derives the key from the stored salt, making the salt when none is stored and no
    // encrypted value exists. False (and no key) otherwise.
    bool loadKey();
    std::optional<QByteArray> encrypt(const QString& text) const;
    std::optional<QString> decrypt(const QString& stored) const;
    // The preference key of a secret: where it is stored, else the top level.
    static QString storageKey(const QString& name);

    QByteArray m_key;
    // The missing salt has been reported (once per store).
    bool m_reportedMissingSalt = false;
};
