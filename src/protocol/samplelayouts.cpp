/*
 * Decodes the two 16-word header blocks of a stored sample from a memory-words reply of full
 * length. The start-block date and the end-block date are strict, so either one failing rejects
 * its block. The other numbers are lenient or kept as empty optionals.
 */
#include "protocol/samplelayouts.h"

#include "protocol/fields.h"
#include "protocol/replylayouts.h"

namespace nimbal::protocol {

std::optional<SampleStartBlock> decodeSampleStartBlock(QByteArrayView reply)
{
    if (reply.size() < kMemoryWordsReplyLength)
        return std::nullopt;
    // The strict start time, 20-31, is the only field that rejects the block.
    const auto start = decodeStartTime(reply, 20);
    if (!start)
        return std::nullopt;
    SampleStartBlock block;
    block.flags16 = hex4(reply, 12);
    block.optionWord = hex4(reply, 16);
    block.start = *start;
    block.timeStep = hex2(reply, 32);
    for (int i = 0; i < 8; ++i)
        block.alarmsAndCalibrations[i] = dec(reply, 36 + 4 * i, 4);
    return block;
}

std::optional<SampleEndBlock> decodeSampleEndBlock(QByteArrayView reply)
{
    if (reply.size() < kMemoryWordsReplyLength)
        return std::nullopt;
    // The stop date-time at 60-71 is strict. The averages and end address read as 0 when they are
    // not hexadecimal.
    const auto stop = decodeServiceTime(reply, 60);
    if (!stop)
        return std::nullopt;
    SampleEndBlock block;
    for (int i = 0; i < 8; ++i)
        block.averages[i] = hex4(reply, 12 + 4 * i);
    block.stop = *stop;
    block.endAddress = hex4(reply, 72);
    return block;
}

} // namespace nimbal::protocol
