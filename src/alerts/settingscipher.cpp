/*
 * Keeps settings enciphered under an RSA key pair stored as a PEM file. open loads that file or,
 * unless it must exist, makes a new key and writes it. encipher seals each text under a fresh
 * AES-256-GCM key and nonce and wraps that key with RSA-OAEP, using SHA-256 for both digest and
 * MGF1. It returns Base64 of the magic, a two-byte big-endian wrapped-key length, the wrapped key,
 * the nonce, the cipher text and the tag. decipher takes that layout apart in the same order and
 * returns text only once the tag checks.
 */
#include "alerts/settingscipher.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace nimbal::alerts {

namespace {

// For a key made here, an OAEP output is as long as the modulus, 256 bytes, which fits the two
// length bytes.
constexpr int kRsaBits = 2048;
constexpr int kAesKeyBytes = 32;
// Set explicitly through SET_IVLEN on both sides, so the two must agree.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// The decoded line starts with these three bytes, so decipher finds the length bytes at offsets 3
// and 4.
constexpr QByteArrayView kMagic = "NS1";

// Deleters that let unique_ptr free each OpenSSL object on every return path.
struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// With a null error pointer, the text is dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// OpenSSL's own reason for the last failure, to go after our text.
QString sslReason()
{
    // Takes the earliest queued error and clears the rest, so no stale entry reaches a later
    // message; an empty queue gives an empty text.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return QStringLiteral(" (") + QString::fromLatin1(buffer) + u')';
}

PkeyPtr readKey(const QByteArray &pem)
{
    // The memory BIO reads the array in place, and the array outlives it within this function.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    // Null for anything that cannot be read as a private key.
    return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

PkeyPtr generateKey()
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY *key = nullptr;
    // Any failing step returns null; key is set only by a successful keygen.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) <= 0
        || EVP_PKEY_keygen(ctx.get(), &key) <= 0)
        return nullptr;
    return PkeyPtr(key);
}

std::optional<QByteArray> pemOf(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Written without a cipher or passphrase, so readKey needs none.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data points into the BIO, so it is copied into the array before the BIO is freed.
    return QByteArray(data, int(size));
}

// The key file is written whole or not at all, readable by its owner only from the start.
bool writeKeyFile(const QString &path, const QByteArray &pem, QString *error)
{
    // QSaveFile writes to a temporary file and replaces path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write the key file %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Set before any byte is written, so the key is never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(pem) != pem.size() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write the key file %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Encipher and decipher both use these settings; a key wrapped any other way fails to unwrap.
bool rsaOaep(EVP_PKEY_CTX *ctx)
{
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0
           && EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0
           && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0;
}

// OpenSSL takes unsigned char pointers; these casts view the same bytes.
const unsigned char *bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

} // namespace

SettingsCipher::SettingsCipher(EVP_PKEY *key)
    : m_key(key)
{
}

// The object owns the key given to its constructor.
SettingsCipher::~SettingsCipher()
{
    EVP_PKEY_free(m_key);
}

std::unique_ptr<SettingsCipher> SettingsCipher::open(const QString &keyFile, KeyFile mode, QString *error)
{
    QFile file(keyFile);
    // An existing file is always loaded, whatever the mode; one that cannot be read or parsed is
    // an error and is never replaced by a new key.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("Cannot read the key file %1: %2").arg(keyFile, file.errorString()));
            return nullptr;
        }
        PkeyPtr key = readKey(file.readAll());
        // Only RSA keys are accepted, since the wrapping is RSA-OAEP.
        if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
            setError(error, QStringLiteral("The key file %1 holds no RSA private key%2").arg(keyFile, sslReason()));
            return nullptr;
        }
        return std::unique_ptr<SettingsCipher>(new SettingsCipher(key.release()));
    }
    if (mode == KeyFile::MustExist) {
        setError(error, QStringLiteral("There is no key file %1").arg(keyFile));
        return nullptr;
    }
    PkeyPtr key = generateKey();
    // A failed key generation and a failed PEM conversion give the same error.
    const std::optional<QByteArray> pem = key ? pemOf(key.get()) : std::nullopt;
    if (!pem) {
        setError(error, QStringLiteral("Cannot make a key pair%1").arg(sslReason()));
        return nullptr;
    }
    if (!writeKeyFile(keyFile, *pem, error))
        return nullptr;
    return std::unique_ptr<SettingsCipher>(new SettingsCipher(key.release()));
}

std::optional<QByteArray> SettingsCipher::encipher(QByteArrayView plain, QString *error) const
{
    // A fresh AES key and nonce on every call, so no nonce is reused under one key.
    QByteArray aesKey(kAesKeyBytes, Qt::Uninitialized);
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(aesKey), kAesKeyBytes) != 1 || RAND_bytes(bytes(nonce), kNonceBytes) != 1) {
        setError(error, QStringLiteral("No random bytes for a settings key%1").arg(sslReason()));
        return std::nullopt;
    }

    PkeyCtxPtr rsa(EVP_PKEY_CTX_new(m_key, nullptr));
    size_t wrappedSize = 0;
    // The first call, with a null output buffer, only asks for the wrapped size.
    if (!rsa || EVP_PKEY_encrypt_init(rsa.get()) <= 0 || !rsaOaep(rsa.get())
        || EVP_PKEY_encrypt(rsa.get(), nullptr, &wrappedSize, bytes(aesKey), aesKey.size()) <= 0) {
        setError(error, QStringLiteral("Cannot wrap the settings key%1").arg(sslReason()));
        return std::nullopt;
    }
    QByteArray wrapped(qsizetype(wrappedSize), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(rsa.get(), bytes(wrapped), &wrappedSize, bytes(aesKey), aesKey.size()) <= 0) {
        setError(error, QStringLiteral("Cannot wrap the settings key%1").arg(sslReason()));
        return std::nullopt;
    }
    // Cut to the size the second call actually wrote.
    wrapped.truncate(qsizetype(wrappedSize));

    CipherCtxPtr aes(EVP_CIPHER_CTX_new());
    // GCM adds no padding: the cipher text is as long as the plain text, with room for the tag
    // after it.
    QByteArray sealed(plain.size() + kTagBytes, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    const bool ok = aes && EVP_EncryptInit_ex(aes.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl(aes.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
                    && EVP_EncryptInit_ex(aes.get(), nullptr, nullptr, bytes(aesKey), bytes(nonce)) == 1
                    && EVP_EncryptUpdate(aes.get(), bytes(sealed), &written, bytes(plain), int(plain.size())) == 1
                    && EVP_EncryptFinal_ex(aes.get(), bytes(sealed) + written, &last) == 1
                    && EVP_CIPHER_CTX_ctrl(aes.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(sealed) + written + last)
                           == 1;
    // Wiped whether or not sealing succeeded; only its wrapped form leaves this function.
    OPENSSL_cleanse(aesKey.data(), size_t(aesKey.size()));
    if (!ok) {
        setError(error, QStringLiteral("Cannot encipher the settings%1").arg(sslReason()));
        return std::nullopt;
    }
    sealed.truncate(written + last + kTagBytes);

    QByteArray out;
    out += kMagic.toByteArray();
    // E.g. a 256-byte wrapped key gives the bytes 0x01 and 0x00.
    out += char((wrapped.size() >> 8) & 0xff);
    out += char(wrapped.size() & 0xff);
    out += wrapped + nonce + sealed;
    return out.toBase64();
}

std::optional<QByteArray> SettingsCipher::decipher(QByteArrayView base64Line, QString *error) const
{
    // Blanks around the line are tolerated; any other Base64 error aborts the decoding.
    const auto decoded = QByteArray::fromBase64Encoding(base64Line.trimmed().toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &data = decoded.decoded;
    const qsizetype header = kMagic.size() + 2;
    if (!decoded || data.size() < header || !data.startsWith(kMagic)) {
        setError(error, QStringLiteral("The settings line is not enciphered settings"));
        return std::nullopt;
    }
    // E.g. bytes 0x01 and 0x00 give 256.
    const qsizetype wrappedSize = (qsizetype(uchar(data.at(3))) << 8) | uchar(data.at(4));
    // Checked before any view is made, so every offset below lies inside data.
    if (data.size() < header + wrappedSize + kNonceBytes + kTagBytes) {
        setError(error, QStringLiteral("The enciphered settings are cut short"));
        return std::nullopt;
    }
    const QByteArrayView wrapped(data.constData() + header, wrappedSize);
    const QByteArrayView nonce(data.constData() + header + wrappedSize, kNonceBytes);
    const qsizetype sealedStart = header + wrappedSize + kNonceBytes;
    // Everything between the nonce and the last 16 bytes; it may be empty.
    const QByteArrayView cipherText(data.constData() + sealedStart, data.size() - sealedStart - kTagBytes);
    QByteArray tag = data.right(kTagBytes);

    PkeyCtxPtr rsa(EVP_PKEY_CTX_new(m_key, nullptr));
    // Sized to the key's modulus, the most an unwrap can yield; the result must then be exactly 32
    // bytes.
    QByteArray aesKey(EVP_PKEY_get_size(m_key), Qt::Uninitialized);
    size_t keySize = size_t(aesKey.size());
    if (!rsa || EVP_PKEY_decrypt_init(rsa.get()) <= 0 || !rsaOaep(rsa.get())
        || EVP_PKEY_decrypt(rsa.get(), bytes(aesKey), &keySize, bytes(wrapped), size_t(wrapped.size())) <= 0
        || keySize != size_t(kAesKeyBytes)) {
        // Every unwrap failure is reported as a wrong key, without OpenSSL's reason.
        ERR_clear_error();
        setError(error, QStringLiteral("The settings were enciphered under another key"));
        return std::nullopt;
    }

    CipherCtxPtr aes(EVP_CIPHER_CTX_new());
    // GCM output is as long as its input, so the 16 spare bytes are cut by the truncate below.
    QByteArray plain(cipherText.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // The tag is set after the update and checked by the final call, which fails on any mismatch.
    const bool ok = aes && EVP_DecryptInit_ex(aes.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl(aes.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
                    && EVP_DecryptInit_ex(aes.get(), nullptr, nullptr, bytes(aesKey), bytes(nonce)) == 1
                    && EVP_DecryptUpdate(aes.get(), bytes(plain), &written, bytes(cipherText), int(cipherText.size()))
                           == 1
                    && EVP_CIPHER_CTX_ctrl(aes.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
                    && EVP_DecryptFinal_ex(aes.get(), bytes(plain) + written, &last) == 1;
    OPENSSL_cleanse(aesKey.data(), size_t(aesKey.size()));
    // A changed byte anywhere in the nonce, cipher text or tag ends here.
    if (!ok) {
        ERR_clear_error();
        setError(error, QStringLiteral("The enciphered settings have been altered"));
        return std::nullopt;
    }
    plain.truncate(written + last);
    return plain;
}

} // namespace nimbal::alerts
