#include "fuzzcipher.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "fuzzcheck.h"
#include "store/datafolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace nimbal::fuzz {

namespace {

// The program makes 2048-bit keys; the fuzz key is 1024 bits, because one RSA step with the
// larger key costs more than everything else an input does and would hold the fuzzer far below a
// thousand inputs a second. Nothing that reads a settings file depends on the key's size: the
// wrapped key's length is read from the file like every other field.
constexpr int kFuzzKeyBits = 1024;

void writeKeyFile(const QString &path)
{
    EVP_PKEY *key = EVP_RSA_gen(kFuzzKeyBits);
    FUZZ_CHECK(key != nullptr);
    BIO *bio = BIO_new(BIO_s_mem());
    FUZZ_CHECK(bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1);
    char *pem = nullptr;
    const long size = BIO_get_mem_data(bio, &pem);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(pem, size) == size);
    BIO_free(bio);
    EVP_PKEY_free(key);
}

} // namespace

const alerts::SettingsCipher &fuzzCipher()
{
    static const std::unique_ptr<alerts::SettingsCipher> cipher = [] {
        static const QTemporaryDir folder;
        FUZZ_CHECK(folder.isValid());
        const QString keyFile = store::DataFolder(folder.path()).settingsKeyFile();
        writeKeyFile(keyFile);
        QString error;
        auto opened = alerts::SettingsCipher::open(keyFile, alerts::SettingsCipher::KeyFile::MustExist, &error);
        FUZZ_CHECK(opened != nullptr);
        return opened;
    }();
    return *cipher;
}

const QStringList &validSettingsLines()
{
    static const QStringList lines{QStringLiteral("smtp.example.org"), QStringLiteral("465"),
                                   QStringLiteral("station@example.org"), QStringLiteral("pa55 w\u00f6rd")};
    return lines;
}

const QByteArray &validSettingsLine()
{
    static const QByteArray line = [] {
        QString error;
        const std::optional<QByteArray> enciphered =
            fuzzCipher().encipher(alerts::settingsPlainText(validSettingsLines()), &error);
        FUZZ_CHECK(enciphered.has_value());
        return *enciphered;
    }();
    return line;
}

} // namespace nimbal::fuzz
