#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace nimbal::test {

// What the program printed and returned; exitCode -1 when it did not start, crashed or ran over a
// minute.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// How the program is run: on the offscreen platform unless `platform` says otherwise (empty: no
// display variable at all, for the modes that must not need one), never on the user's data folder.
struct ProgramEnvironment
{
    QString platform = QStringLiteral("offscreen");
    QHash<QString, QString> extra; // further variables, e.g. LC_ALL
    // The program's working folder; empty: the test's own. Relative paths on the command line
    // are relative to it.
    QString workingDirectory = {};
    // Run as a user without privileges ("nobody") when the tests run as root, so that file
    // permissions hold for the program (root may write in a read-only folder). Everything the
    // program needs must then be readable by others.
    bool unprivileged = false;
};

// Runs build/bin/nimbal with the arguments, `input` on its standard input.
[[nodiscard]] ProgramRun runNimbal(const QStringList &arguments, const ProgramEnvironment &environment = {},
                                   const QByteArray &input = {});

} // namespace nimbal::test
