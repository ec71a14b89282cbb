// libFuzzer entry for one target, chosen when the executable is built (NIMBAL_FUZZ_TARGET).
#include "targets.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifndef NIMBAL_FUZZ_TARGET
#error "NIMBAL_FUZZ_TARGET names the target this executable runs"
#endif

namespace {

const nimbal::fuzz::Target *g_target = nullptr;

// Qt's warnings for inputs that are meant to be refused would flood the fuzzer's output and slow
// it down; a finding is a crash or a failed check, never a message.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_target = nimbal::fuzz::findTarget(NIMBAL_FUZZ_TARGET);
    if (!g_target) {
        std::fprintf(stderr, "unknown fuzz target %s\n", NIMBAL_FUZZ_TARGET);
        std::abort();
    }
    // Per-user settings of the program under test go to a throw-away place, never the user's own.
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "nimbal-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return g_target->body(data, size);
}
