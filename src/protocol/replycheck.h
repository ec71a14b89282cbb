#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The checks made on every reply text, whichever link carried it, and the state they leave:
// valid or bad, the three fields of a valid reply, and the "repeated" mark.
//
// A reply is
//   - not complete when it has 9 characters or fewer (the poll keeps waiting for its time-out),
//   - bad when it does not start with ":" or its last two characters are not, as text, the
//     checksum of characters 8 .. n-2 (lowercase digits are therefore bad),
//   - valid otherwise, with address = characters 2-6, kind = character 7, echo = 8-11.
//
// Whatever the outcome, the text is compared with the last reply text received: an identical
// text is marked repeated, a different one becomes the remembered text. Upload reads rely on
// this to accept only data that came back twice the same. Sending a command clears the mark and
// the valid/bad state but keeps the remembered text, which is how the second answer to the
// same command can be recognised.
namespace nimbal::protocol {

enum class ReplyStatus { NotComplete, Bad, Valid };

class CheckReply
{
public:
    // Call whenever a command goes out.
    void commandSent();

    // Classifies one reply text (without its carriage return) and updates the state.
    ReplyStatus check(QByteArrayView text);

    [[nodiscard]] ReplyStatus status() const { return m_status; }
    [[nodiscard]] bool isValid() const { return m_status == ReplyStatus::Valid; }
    [[nodiscard]] bool isBad() const { return m_status == ReplyStatus::Bad; }
    [[nodiscard]] bool isRepeated() const { return m_repeated; }

    // Fields of the last valid reply; empty / '\0' otherwise.
    [[nodiscard]] const QByteArray &address() const { return m_address; }
    [[nodiscard]] char kind() const { return m_kind; }
    [[nodiscard]] const QByteArray &echo() const { return m_echo; }
    // The whole text last checked (whatever its status).
    [[nodiscard]] const QByteArray &text() const { return m_text; }

    // Pure classification, without touching any state.
    [[nodiscard]] static ReplyStatus classify(QByteArrayView text);

private:
    ReplyStatus m_status = ReplyStatus::NotComplete;
    bool m_repeated = false;
    QByteArray m_text;
    QByteArray m_remembered;
    bool m_haveRemembered = false;
    QByteArray m_address;
    char m_kind = '\0';
    QByteArray m_echo;
};

inline constexpr int kShortestCompleteReply = 10;

} // namespace nimbal::protocol
