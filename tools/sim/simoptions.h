#pragma once

#include "faultinjector.h"
#include "modememulator.h"

#include <QString>
#include <QStringList>

// The simulator's command line.
namespace nimbal::sim {

struct SimOptions
{
    int tcpBasePort = 0; // 0 = serial mode
    QString device;      // serial mode: a device to open instead of a new pseudo-terminal
    int baud = 9600;     // line speed of --device
    int paceBaud = 0;    // pace replies at this speed (0 = as fast as possible)
    QString networkFile; // empty = the default network
    bool list = false;
    quint64 seed = 1;
    bool log = false;
    bool exitOnStdinClose = false;
    FaultOptions faults;
    int silentFromSeconds = -1; // the faulty sensors fall silent this long after start; -1 = never
    int faultsForSeconds = -1;  // the faults end this long after start; -1 = never
    ModemOptions modem;         // --modem: a Hayes modem in front of the network
};

struct ParsedOptions
{
    SimOptions options;
    QString error;  // not empty: refuse to start, show this
    QString output; // not empty: print this (help, version) and exit successfully
};

[[nodiscard]] ParsedOptions parseOptions(const QStringList &arguments);

} // namespace nimbal::sim
