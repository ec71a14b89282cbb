// nimbal-fuzz-seeds [DIR]: writes the generated part of the seed corpora into DIR (default: the
// source tree's fuzz/corpus): real reply frames as the simulator answers the engine's commands,
// the same replies as a serial line delivers them, and an enciphered settings line of the right
// shape under a throw-away key. The other seeds are typed by hand beside them.
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "defaultnetwork.h"
#include "instrument.h"
#include "memorymap.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "store/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace nimbal;

namespace {

bool writeSeed(const QString &dir, const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = dir + u'/' + target;
    QFile file(folder + u'/' + name);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "nimbal-fuzz-seeds: cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString dir = args.size() > 1 ? args.at(1) : QStringLiteral(NIMBAL_FUZZ_CORPUS_DIR);
    bool ok = true;

    // Replies of a sensor sampling with stored samples in memory, one per kind of step.
    const QDateTime now(QDate(2026, 3, 14), QTime(15, 9, 26));
    std::vector<sim::SensorProfile> network = sim::defaultNetwork(now.addDays(-2));
    sim::Instrument instrument(network.front(), 7, now.addDays(-2));
    instrument.advanceTo(now);
    protocol::StepParameters parameters;
    parameters.now = now;
    QByteArray line;
    for (int step : {1, 2, 4, 50, 51, 76, 77, 78, 79, 180, 181, 183, 184, 200, 299, 300, 301}) {
        const QByteArray body = protocol::bodyForStep(step, instrument.address(), parameters);
        const std::optional<QByteArray> reply = instrument.reply(body, now);
        if (!reply)
            continue;
        ok = writeSeed(dir, QStringLiteral("reply_fields"), QStringLiteral("step-%1").arg(step), *reply) && ok;
        line += *reply + '\r';
    }
    // The upload reads of the first stored sample: the pointer, then its header blocks.
    if (const int pointer = instrument.memory().word(sim::memorymap::kSamplePointers + 1); pointer != 0) {
        for (quint32 offset : {0u, 16u, 32u}) {
            parameters.memoryAddress = quint32(pointer) + offset;
            const std::optional<QByteArray> reply =
                instrument.reply(protocol::bodyForStep(298, instrument.address(), parameters), now);
            if (reply)
                ok = writeSeed(dir, QStringLiteral("reply_fields"), QStringLiteral("upload-%1").arg(offset), *reply)
                     && ok;
        }
    }

    // The same replies on a line: a cut header (batches of 1, 7, 20 and 3 bytes, a command between
    // some), then the bytes.
    ok = writeSeed(dir, QStringLiteral("reply_assembly"), QStringLiteral("replies"),
                   QByteArray("\x03\x01\x07\x14\x03", 5) + line)
         && ok;
    ok = writeSeed(dir, QStringLiteral("reply_assembly"), QStringLiteral("replies-with-commands"),
                   QByteArray("\x04\x0c\xff\x30\x02\xfe", 6) + line)
         && ok;
    ok = writeSeed(dir, QStringLiteral("reply_assembly"), QStringLiteral("noise-and-repeats"),
                   QByteArray("\x01\x50", 2) + "\r\r:20001*\r" + line.left(80) + '\r' + line.left(80) + "\r\r")
         && ok;

    // An enciphered mail settings file of the right shape (under a key of its own, so the target
    // refuses it at the key, past every check of its shape).
    QTemporaryDir keyFolder;
    QString error;
    const auto cipher = alerts::SettingsCipher::open(store::DataFolder(keyFolder.path()).settingsKeyFile(),
                                                     alerts::SettingsCipher::KeyFile::CreateIfMissing, &error);
    const std::optional<QByteArray> enciphered =
        cipher ? cipher->encipher(alerts::settingsPlainText({QStringLiteral("mail.example.org"), QStringLiteral("587"),
                                                             QStringLiteral("alerts"), QStringLiteral("secret")}),
                                  &error)
               : std::nullopt;
    if (!enciphered) {
        std::fprintf(stderr, "nimbal-fuzz-seeds: %s\n", qPrintable(error));
        return 1;
    }
    ok = writeSeed(dir, QStringLiteral("settings_cipher"), QStringLiteral("other-key"),
                   QByteArray(1, '\0') + *enciphered + "\r\n")
         && ok;
    return ok ? 0 : 1;
}
