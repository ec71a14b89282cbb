#pragma once

#include <QString>
#include <QStringList>

namespace nimbal::shell {

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Mode {
        Window,   // the desktop program
        Init,     // --init: create or check the data folder, then end without a window
        Headless, // --headless: the engine without windows
        Demo,     // --demo: start on simulated instruments
        // --write-mail-settings / --write-sms-defaults: encipher plain lines read from standard
        // input into the alert senders' settings files of the data folder, then end
        WriteMailSettings,
        WriteSmsDefaults,
        // Transfers without windows:
        ImportTrevik, // import-trevik FILE [--instrument NUMBER] --prefix LETTER
        ExportFolder, // export-folder DIR --prefix LETTER (--all | FILE...)
        ImportFolder, // import-folder DIR (--all | FILE...)
        Report,       // report ACTION [options]: the reporter without windows
    };

    Mode mode = Mode::Window;
    QString dataRoot; // --data DIR; empty when not given
    bool help = false;
    bool version = false;
    QString error; // set when the arguments could not be understood
    // --headless only: print the comms trace; the housekeeping interval (0 = the normal minute).
    bool trace = false;
    int minuteMs = 0;
    // Transfers: the file or directory named after the command, the sample files that follow it,
    // --instrument, --prefix and --all.
    QString transferPath;
    QStringList transferFiles;
    QString instrument;
    QString prefix;
    bool allFiles = false;
    // report: everything after the word "report", parsed by the report command itself.
    QStringList reportArguments;

    // Modes that must not need a display.
    [[nodiscard]] bool needsWindows() const { return mode == Mode::Window || mode == Mode::Demo; }
    [[nodiscard]] bool isTransfer() const
    {
        return mode == Mode::ImportTrevik || mode == Mode::ExportFolder || mode == Mode::ImportFolder;
    }
};

// Parses the program's arguments (arguments[0] is the program). Works before any application
// object exists, so the program can choose one without windows when it needs none.
[[nodiscard]] CommandLine parseCommandLine(const QStringList &arguments);

// The usage text for --help; needs the application object (it names the program).
[[nodiscard]] QString commandLineHelpText();

} // namespace nimbal::shell
