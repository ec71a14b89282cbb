#pragma once

#include <QString>

namespace nimbal::services {

// The per-user choices that panels remember between runs, kept with QSettings under organisation
// "Corvane", application "Nimbal", with the value names and types the program has always used.
//
// A value is read only when it exists and holds its type; otherwise the control keeps its own
// default. It is written whenever the operator changes the control.
class RegistryValues
{
public:
    enum class Flag {
        ReloadConfig,        // "Reload config" of the comms window
        LookForDevices,      // "Look for devices" of the setup panel
        PromptForModem,      // "Prompt for modem"
        InternetConnect,     // "Use internet"
        StartupConnect,      // "Connect on start"
        EnableResultsOutput, // "Output to port" of the latest readings board
    };
    enum class Number {
        ResultsOutputPort, // port number of that output
    };

    enum class Text {
        ModemInit, // the modem's init string, sent after ATZ
    };

    [[nodiscard]] static QString name(Flag flag);
    [[nodiscard]] static QString name(Text text);
    // The stored text, or controlDefault when there is none.
    [[nodiscard]] QString value(Text text, const QString &controlDefault) const;
    void setValue(Text text, const QString &value);
    [[nodiscard]] static QString name(Number number);

    [[nodiscard]] bool exists(Flag flag) const;
    [[nodiscard]] bool exists(Number number) const;

    // The stored value, or controlDefault when there is none or it is not a boolean / an integer.
    [[nodiscard]] bool value(Flag flag, bool controlDefault) const;
    [[nodiscard]] int value(Number number, int controlDefault) const;

    void setValue(Flag flag, bool on);
    void setValue(Number number, int value);
};

} // namespace nimbal::services
