// The raw path of the enciphered mail and SMS settings files: the first line, its Base64, the
// "NS1" header with the wrapped-key length, the RSA-wrapped key, the nonce, the sealed text and its
// tag. A file made under another key, or altered anywhere, is refused with a reason and never
// gives lines.
//
// Input: byte 0 chooses the mode. Even: the rest is the whole file. Odd: a file enciphered under
// this run's key is taken apart and changed by the following bytes (operations of three or four
// bytes: flip a byte, cut the data short, set the wrapped-key length, append bytes), then put
// together again; it must be read only while nothing was changed.
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "fuzzcipher.h"
#include "fuzzinput.h"
#include "targets.h"

namespace nimbal::fuzz::settingscipher {

namespace {

const QString kName = QStringLiteral("mailinfo.txt");

QByteArray altered(FuzzInput &in)
{
    QByteArray data = QByteArray::fromBase64(validSettingsLine());
    const int operations = in.byte() % 8;
    for (int i = 0; i < operations && !in.atEnd(); ++i) {
        const uint8_t kind = in.byte() % 4;
        const quint16 where = in.word();
        switch (kind) {
        case 0:
            if (!data.isEmpty())
                data[where % data.size()] = char(data.at(where % data.size()) ^ in.byte());
            break;
        case 1:
            data.truncate(where % (data.size() + 1));
            break;
        case 2:
            if (data.size() >= 5) {
                data[3] = char(where >> 8);
                data[4] = char(where & 0xFF);
            }
            break;
        default:
            data.append(in.take(where % 64));
            break;
        }
    }
    return data;
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.byte();
    QString error;
    if (mode % 2 == 0) {
        const QByteArrayView content = in.rest();
        const std::optional<QStringList> lines = alerts::decipherSettingsLines(fuzzCipher(), content, kName, &error);
        // Nothing but a file made under this run's fresh key can be read.
        FUZZ_CHECK(!lines.has_value());
        FUZZ_CHECK(error.contains(kName));
        return 0;
    }
    const QByteArray original = QByteArray::fromBase64(validSettingsLine());
    const QByteArray changed = altered(in);
    const QByteArray file = changed.toBase64() + "\r\n";
    const std::optional<QStringList> lines = alerts::decipherSettingsLines(fuzzCipher(), file, kName, &error);
    if (changed == original) {
        FUZZ_CHECK(lines.has_value());
        FUZZ_CHECK(*lines == validSettingsLines());
    } else {
        FUZZ_CHECK(!lines.has_value());
        FUZZ_CHECK(!error.isEmpty());
    }
    // Whatever went wrong, the reason never shows the password.
    FUZZ_CHECK(!error.contains(validSettingsLines().at(3)));
    return 0;
}

} // namespace nimbal::fuzz::settingscipher
