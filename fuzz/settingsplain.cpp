// The lines inside the enciphered mail and SMS settings files, after a valid wrap: the plain lines
// as the settings command takes them from its input, their checks, the text that is enciphered,
// and the lines read back from the enciphered file. A file written from any lines reads back as
// the same lines, and lines the checks pass give a usable mail server.
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/settingswriter.h"
#include "fuzzcipher.h"
#include "fuzzinput.h"
#include "targets.h"

namespace nimbal::fuzz::settingsplain {

namespace {

const QString kName = QStringLiteral("smsinfo.txt");

// Enciphers `plain` as the writer does and reads it back as the readers do.
QStringList roundTrip(const QByteArray &plain)
{
    QString error;
    const std::optional<QByteArray> line = fuzzCipher().encipher(plain, &error);
    FUZZ_CHECK(line.has_value());
    const std::optional<QStringList> lines =
        alerts::decipherSettingsLines(fuzzCipher(), *line + QByteArrayLiteral("\r\n"), kName, &error);
    FUZZ_CHECK(lines.has_value());
    return *lines;
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray input = bytesOf(data, size).toByteArray();

    // The settings command: plain lines in, checked, written enciphered, read back.
    const QStringList lines = alerts::plainSettingsLines(input);
    const QString mailProblem = alerts::mailSettingsProblem(lines);
    (void)alerts::smsDefaultsProblem(lines);
    const QStringList readBack = roundTrip(alerts::settingsPlainText(lines));
    FUZZ_CHECK(readBack == lines);

    const alerts::MailServer server = alerts::mailServerFrom(readBack);
    FUZZ_CHECK(server.port >= 0 && server.port <= 65535);
    if (mailProblem.isEmpty()) {
        FUZZ_CHECK(!server.host.isEmpty() && server.port >= 1 && !server.account.isEmpty());
        FUZZ_CHECK(server.password == lines.at(3));
    }

    // Any deciphered text, as a file written elsewhere could hold it (the cipher gives back its
    // text to the byte, as the round trip above shows, so the text is read directly here).
    const QStringList fromText = alerts::settingsLinesOf(input);
    FUZZ_CHECK(alerts::settingsLinesOf(alerts::settingsPlainText(fromText)) == fromText);
    (void)alerts::mailServerFrom(fromText);
    return 0;
}

} // namespace nimbal::fuzz::settingsplain
