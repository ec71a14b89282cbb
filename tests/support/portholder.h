#pragma once

#include <QProcess>
#include <QString>

// Another program holding a serial device open as Nimbal opens one (nimbal-test-portholder, built
// beside the tests), for as long as this object lives.
namespace nimbal::test {

class PortHolder
{
public:
    PortHolder() = default;
    ~PortHolder();
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;

    // Starts the holder on `device` and waits until it holds it; false when it could not.
    [[nodiscard]] bool hold(const QString &device);

private:
    QProcess m_process;
};

} // namespace nimbal::test
