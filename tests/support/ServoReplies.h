#pragma once
// What a servo sends back for each command (the echo of the frame first),
// for scripting a ScriptedPort.
#include "ScriptedPort.h"
#include "servo/Frames.h"
#include "servo/ParameterBlock.h"

namespace torvane::servo::testing {

// A block with every check word in range and recognisable digits elsewhere.
inline ParameterBlock GoodBlock()
{
    ParameterBlock block;
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i)
        block.SetValue(i, 1, static_cast<int>((i * 5 + 1) % 16));
    for (std::size_t at : kCheckWordPositions)
        block.SetValue(at, 4, 40000);
    block.SetValue(14, 2, 0x00);  // not a slave
    block.SetValue(54, 2, 220);  // offset
    return block;
}

inline Bytes IdReply(int id) { return Cat(IdReadFrame(), B({0xE0 | id})); }

inline Bytes BlockReadReply(int id, const ParameterBlock& block)
{
    Bytes reply = Cat(BlockReadFrame(id), B({0xA0 | id, 0x00}));
    reply.insert(reply.end(), block.Bytes().begin(), block.Bytes().end());
    return reply;
}

inline Bytes BlockWriteReply(int id, const ParameterBlock& block)
{
    return Cat(BlockWriteFrame(id, block), B({0xC0 | id, 0}));
}

inline Bytes PositionReply(int id, int target, int position)
{
    return Cat(PositionFrame(id, target), B({0x80 | id, position >> 7, position & 0x7F}));
}

inline Bytes LiveReadReply(int id, std::uint8_t sub, int value)
{
    return Cat(LiveReadFrame(id, sub), B({0xA0 | id, sub, value}));
}

inline Bytes LiveWriteReply(int id, std::uint8_t sub, int value)
{
    return Cat(LiveWriteFrame(id, sub, value), B({0xC0 | id, sub}));
}

// The window's block read is two transactions: the first asks for 65 bytes,
// gets the 62 and waits out its time-out; the second takes them.
inline void AnswerWindowBlockRead(ScriptedPort& port, int id, const ParameterBlock& block)
{
    port.Answer(BlockReadReply(id, block));
    port.Answer(BlockReadReply(id, block));
}

}  // namespace torvane::servo::testing
