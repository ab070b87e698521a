// Block decode/encode: for any 58 bytes, encoding the values the controls
// would hold rewrites only the positions the encode owns, and decoding the
// result gives those values back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "protocol/ParameterBlock.h"

namespace {

using namespace torvane::protocol;

// Positions EncodeBlock writes: nine two-digit values, two four-digit values.
std::set<std::size_t> OwnedPositions()
{
    namespace at = block_position;
    std::set<std::size_t> owned;
    for (std::size_t start : {at::kPunch, at::kDeadBand, at::kDamping, at::kProtection, at::kFlags, at::kTemperature,
                              at::kCurrent, at::kSpeed, at::kStretch})
        owned.insert({start, start + 1});
    for (std::size_t start : {at::kUpperLimit, at::kLowerLimit})
        owned.insert({start, start + 1, start + 2, start + 3});
    return owned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < ParameterBlock::kSize)
        return 0;
    const auto block = ParameterBlock::FromBytes(std::string_view(reinterpret_cast<const char*>(data), ParameterBlock::kSize));
    if (!block || block->ToBytes().size() != ParameterBlock::kSize)
        std::abort();

    BlockValues values = ClampToControls(DecodeBlock(*block));
    // The rest of the input flips the three flags, as the window's boxes would.
    if (size > ParameterBlock::kSize) {
        const std::uint8_t flips = data[ParameterBlock::kSize];
        values.reverse ^= (flips & 1) != 0;
        values.rotationMode ^= (flips & 2) != 0;
        values.slave ^= (flips & 4) != 0;
    }
    ParameterBlock encoded = *block;
    EncodeBlock(encoded, values);

    static const std::set<std::size_t> owned = OwnedPositions();
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (!owned.count(i) && encoded[i] != (*block)[i])
            std::abort();
    }
    if (DecodeBlock(encoded) != values || IsBlockWritable(encoded) != IsBlockWritable(*block))
        std::abort();
    return 0;
}
