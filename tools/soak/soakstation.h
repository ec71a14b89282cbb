#pragma once

#include <QString>
#include <QStringList>

// A data folder for a soak: the simulator's sensors in the lookup table, each reached over its own
// loopback TCP port (the k-th address on basePort + k), and the settings in internet mode, so that
// `nimbal --headless` opens comms on them at once.
namespace nimbal::soak {

[[nodiscard]] bool prepareSoakStation(const QString &root, quint16 basePort, const QStringList &addresses,
                                      QString *error);

} // namespace nimbal::soak
