#pragma once
// Byte strings on the servo line: frames and replies, zero bytes included.
#include <cstdint>
#include <vector>

namespace torvane::servo {

using Bytes = std::vector<std::uint8_t>;

}  // namespace torvane::servo
