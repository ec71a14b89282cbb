/*
 * Runs the built program once, taking it from the folder named by NIMBAL_BIN_DIR. The environment
 * is cleaned of the data folder variable and set to the requested display platform. The input is
 * written, standard input is closed, and the exit code and both outputs are collected.
 */
#include "programrun.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <grp.h>
#include <unistd.h>

namespace nimbal::test {

ProgramRun runNimbal(const QStringList &arguments, const ProgramEnvironment &environment, const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child must never inherit a data folder from the environment the tests run in.
    env.remove(QStringLiteral("NIMBAL_DATA"));
    if (environment.platform.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), environment.platform);
    }
    for (auto it = environment.extra.cbegin(); it != environment.extra.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    if (!environment.workingDirectory.isEmpty())
        process.setWorkingDirectory(environment.workingDirectory);
    // The modifier runs in the child after fork and before exec. Groups must be dropped before the
    // user changes, since after setuid the child could no longer change them. If any step fails,
    // the child exits with 127 rather than run as root.
    if (environment.unprivileged && ::geteuid() == 0) {
        process.setChildProcessModifier([] {
            constexpr uid_t kNobody = 65534;
            // Groups first: afterwards the child has no right to change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(127);
        });
    }
    process.start(qEnvironmentVariable("NIMBAL_BIN_DIR") + QStringLiteral("/nimbal"), arguments);
    ProgramRun run;
    if (!process.waitForStarted(30000))
        return run;
    // All input is written before the channel closes, so the program reads it and then sees end of
    // input.
    process.write(input);
    process.closeWriteChannel();
    // A start that takes over 30 seconds, a run over 60 seconds or a crash leaves exitCode at -1
    // with empty output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Output is read only after the program has finished and is decoded with the local 8-bit
    // encoding.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace nimbal::test
