#pragma once

#include "engine/commscommands.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>

namespace nimbal::store {
class DataFolder;
class SettingsList;
class TableStore;
} // namespace nimbal::store

// `nimbal --headless`: the telemetry engine without windows. Comms open as the settings file
// says; operator commands arrive one per line on standard input and are applied exactly as the
// comms window's buttons apply them; engine messages (and with --trace the comms trace) go to
// standard output. Comms close cleanly on "quit", at the end of input and on SIGTERM/SIGINT.
// Without commands (a service, whose standard input is empty) only the signals end it.
namespace nimbal::engine {

class TelemetryEngine;

struct HeadlessOptions
{
    bool trace = false;
    bool readCommands = true; // false: standard input is not read, and its end ends nothing
    int minuteMs = 60000;
    // The parts above the engine that a session also runs (the alerts), installed after the
    // session hooks and kept until the engine closes. Empty: none.
    std::function<std::shared_ptr<QObject>(TelemetryEngine &engine, const store::DataFolder &folder)> installExtras;
    // Work of the extras still on its way once comms have closed (alerts being sent): called
    // once at the end with the extras and what to call when that work is done or given up (the
    // program then ends). It must not wait itself: the event loop keeps running meanwhile.
    // Empty: the program ends at once.
    std::function<void(QObject &extras, std::function<void()> done)> finishExtras;
};

// One operator command line, parsed.
struct OperatorCommand
{
    QString name;           // lower case: connect, start, ...
    QString sensor;         // six-character sensor handle ("a" added to a five-character address)
    bool confirmed = false; // "yes" given: answers the command's question
    QString error;          // not empty: the line cannot be used
};
[[nodiscard]] OperatorCommand parseOperatorCommand(const QString &line);
// The usage text printed for "help" and after a line that cannot be used.
[[nodiscard]] QString operatorCommandHelp();

// Applies operator commands to a running engine and prints what happens. Owned by the program
// (or a test) next to the engine.
class HeadlessSession : public QObject
{
    Q_OBJECT
public:
    HeadlessSession(TelemetryEngine &engine, const HeadlessOptions &options, FILE *out, QObject *parent = nullptr);

    // Handles one input line; "quit" emits quitRequested().
    void handleLine(const QString &line);

signals:
    void quitRequested();

private:
    void print(const QString &text);

    TelemetryEngine &m_engine;
    CommsCommands m_commands;
    FILE *m_out;
};

// The whole headless program on an existing data folder; returns the exit code. Needs a
// QCoreApplication.
int runHeadless(const store::DataFolder &folder, const HeadlessOptions &options);

inline constexpr int kHeadlessExitFailure = 1;

} // namespace nimbal::engine
