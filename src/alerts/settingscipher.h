#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

// Enciphers the mail and SMS settings files. The key pair is the operator's own: a 2048-bit RSA
// key in a PEM file of the data folder, made with owner-only permissions the first time it is
// needed, never built into the program.
//
// A settings text is sealed with a fresh AES-256-GCM key, and that key is wrapped with RSA-OAEP
// (SHA-256), since a single RSA block is too small for the text. The enciphered line is the
// Base64 of: "NS1" | wrapped-key length (2 bytes, big-endian) | wrapped key | 12-byte nonce |
// ciphertext | 16-byte tag.
namespace nimbal::alerts {

class SettingsCipher
{
public:
    enum class KeyFile {
        MustExist,       // reading: no key file means nothing can be deciphered
        CreateIfMissing, // writing: a data folder without a key gets one
    };

    // The key pair of `keyFile`; nullptr with *error when it cannot be read (or made).
    static std::unique_ptr<SettingsCipher> open(const QString &keyFile, KeyFile mode, QString *error);

    ~SettingsCipher();
    SettingsCipher(const SettingsCipher &) = delete;
    SettingsCipher &operator=(const SettingsCipher &) = delete;

    // The Base64 line for `plain`; nullopt with *error when OpenSSL refuses.
    [[nodiscard]] std::optional<QByteArray> encipher(QByteArrayView plain, QString *error) const;
    // The plain text of a Base64 line; nullopt with *error when it is not one of ours, was made
    // under another key, or was altered.
    [[nodiscard]] std::optional<QByteArray> decipher(QByteArrayView base64Line, QString *error) const;

private:
    explicit SettingsCipher(EVP_PKEY *key);
    EVP_PKEY *m_key;
};

} // namespace nimbal::alerts
