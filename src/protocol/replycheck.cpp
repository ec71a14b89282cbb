/*
 * classify() judges one reply text on its length, its leading ":" and its two-character checksum,
 * without touching any state. check() stores the text, cuts the address, kind and echo from a
 * valid reply, and compares the text with the remembered one. commandSent() resets status, mark
 * and fields but keeps the remembered text, so two answers to the same command can still be
 * matched.
 */
#include "protocol/replycheck.h"

#include "protocol/fields.h"
#include "protocol/frame.h"

namespace nimbal::protocol {

void CheckReply::commandSent()
{
    m_status = ReplyStatus::NotComplete;
    m_repeated = false;
    m_text.clear();
    m_address.clear();
    m_kind = '\0';
    m_echo.clear();
}

ReplyStatus CheckReply::classify(QByteArrayView text)
{
    const qsizetype n = text.size();
    // Ten or more characters guarantee a non-empty covered slice and a two-character tail.
    if (n < kShortestCompleteReply)
        return ReplyStatus::NotComplete;
    if (text.front() != kReplyStart)
        return ReplyStatus::Bad;
    // Characters 8 .. n-2 carry the sum; the comparison is textual on purpose.
    const QByteArrayView covered = text.sliced(7, n - 9);
    if (text.last(2) != QByteArrayView(checksum(covered)))
        return ReplyStatus::Bad;
    return ReplyStatus::Valid;
}

ReplyStatus CheckReply::check(QByteArrayView text)
{
    m_text = text.toByteArray();
    m_status = classify(text);
    if (m_status == ReplyStatus::Valid) {
        m_address = textField(text, 2, 5);
        m_kind = text.at(6);
        m_echo = textField(text, 8, 4);
    } else {
        m_address.clear();
        m_kind = '\0';
        m_echo.clear();
    }

    // The comparison runs before the remembered text is replaced. A different text, bad or valid,
    // becomes the new reference.
    if (m_haveRemembered && m_remembered == text) {
        m_repeated = true;
    } else {
        m_repeated = false;
        m_remembered = m_text;
        m_haveRemembered = true;
    }
    return m_status;
}

} // namespace nimbal::protocol
