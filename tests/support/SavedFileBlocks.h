#pragma once
// Two parameter blocks whose values the window's controls show as the two
// ".SVB" files the window saved in the files' tests (tests/files/fixtures):
// the factory defaults, and every control at the other end of its range,
// reached from stored values outside the ranges that the controls clamp.
// The other positions carry the recognisable digits of GoodBlock.
#include "ServoReplies.h"
#include "servo/ParameterTable.h"
#include "servo/RateTable.h"

namespace torvane::servo::testing {

// factory.SVB
inline ParameterBlock FactoryBlock()
{
    ParameterBlock block = GoodBlock();
    EncodeBlock(block, FactoryDefaults());
    return block;
}

// other.SVB
inline ParameterBlock OtherEndBlock()
{
    ParameterBlock block = GoodBlock();
    const std::pair<std::size_t, int> stored[] = {
            {36, 255},  // stretch, stored doubled: 127
            {34, 0},  // speed 0: shown 1
            {28, 0},  // temperature
            {30, 255},  // current
            {6, 15},  // punch 15: shown 10
            {8, 9},  // dead band 9: shown 5
            {10, 0},  // damping 0: shown 1
            {12, 3},  // protection 3: shown 10
            {14, 0xFF},  // every flag bit
    };
    for (const auto& [position, value] : stored)
        block.SetValue(position, 2, value);
    block.SetValue(16, 4, 7000);  // forward limiter: shown 8000
    block.SetValue(20, 4, 7500);  // reverse limiter: shown 7000
    return block;
}

// The block with the rate code of `bitsPerSecond`, so a servo holding it answers there.
inline ParameterBlock AtRate(ParameterBlock block, int bitsPerSecond)
{
    SetRateCode(block, *RateCodeOf(bitsPerSecond));
    return block;
}

}  // namespace torvane::servo::testing
