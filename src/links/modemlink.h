#pragma once

#include "links/hayesmodem.h"
#include "links/link.h"
#include "links/seriallink.h"
#include "protocol/replyassembler.h"

#include <memory>

// The serial line of a PC that also has a dial-up modem: commands go over the direct serial port,
// and, while a call is up, over the modem to the remote network instead. The direct port is
// released while a call is placed or up and opened again after it.
namespace nimbal::links {

class ModemLink final : public Link
{
    Q_OBJECT

public:
    ModemLink(std::unique_ptr<SerialLink> direct, QObject *parent = nullptr);
    ~ModemLink() override;

    bool open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    bool write(QByteArrayView bytes) override;
    // Over the call while it is up; nothing (Busy) while one is placed or ended; else the direct
    // line.
    SendResult sendCommand(QByteArrayView body) override;

    [[nodiscard]] HayesModem &modem() { return m_modem; }
    [[nodiscard]] const HayesModem &modem() const { return m_modem; }
    [[nodiscard]] SerialLink &directLine() { return *m_direct; }

    // The direct port is handed over for a call: closed until reopenDirect().
    void releaseDirect();
    // Opens the direct port with the PC's own settings and writes "#" on it; false when it cannot
    // be opened.
    bool reopenDirect();

private:
    void onModemData(const QByteArray &bytes);

    std::unique_ptr<SerialLink> m_direct;
    HayesModem m_modem;
    protocol::ReplyAssembler m_assembler;
};

} // namespace nimbal::links
