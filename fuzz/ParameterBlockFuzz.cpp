// Block decode/encode through the parameter table: for any 58 bytes, encoding
// the values the window's controls would hold (the rows PROGRAM writes)
// rewrites only those rows' positions, and decoding the result gives those
// values back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace {

using namespace torvane::servo;

bool Programmed(const Parameter& row) { return row.role == Role::Programmed; }

// Positions the programmed rows own (the flags share theirs).
std::set<std::size_t> OwnedPositions()
{
    std::set<std::size_t> owned;
    for (const Parameter& row : kParameters)
        if (Programmed(row))
            for (int digit = 0; digit < row.digits; ++digit)
                owned.insert(row.position + static_cast<std::size_t>(digit));
    return owned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < ParameterBlock::kSize)
        return 0;
    const auto block = ParameterBlock::FromBytes(std::span(data, ParameterBlock::kSize));
    if (!block)
        std::abort();

    ParameterValues values;
    const ParameterValues shown = ClampedToControls(DecodeBlock(*block));
    for (const Parameter& row : kParameters)
        if (Programmed(row))
            values.Set(row, *shown.Get(row));
    // The rest of the input flips the three flags, as the window's radio pairs would.
    if (size > ParameterBlock::kSize) {
        const std::uint8_t flips = data[ParameterBlock::kSize];
        const char* flags[] = {"reverse", "rotation", "slave"};
        for (int bit = 0; bit < 3; ++bit)
            if ((flips >> bit) & 1)
                values.Set(*FindParameter(flags[bit]), *values.Get(*FindParameter(flags[bit])) ^ 1);
    }
    ParameterBlock encoded = *block;
    EncodeBlock(encoded, values);

    static const std::set<std::size_t> owned = OwnedPositions();
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (!owned.count(i) && encoded[i] != (*block)[i])
            std::abort();
    }
    const ParameterValues decoded = DecodeBlock(encoded);
    for (const Parameter& row : kParameters)
        if (Programmed(row) && decoded.Get(row) != values.Get(row))
            std::abort();
    if (IsBlockWritable(encoded) != IsBlockWritable(*block))
        std::abort();
    return 0;
}
