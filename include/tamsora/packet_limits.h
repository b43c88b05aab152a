// The limits that every data packet reader of the module enforces, so that a hostile packet fails
// with a clear XQException instead of exhausting memory or the stack; a host that reads a packet
// file before it hands it over reads at most kMaxPacketBytes. Constants; safe from any thread.
#pragma once

#include <cstddef>

namespace tamsora {

// A whole packet, XML or binary, in bytes.
inline constexpr std::size_t kMaxPacketBytes = std::size_t{512} << 20;
// One value (an attribute's text, a string, a blob), in bytes.
inline constexpr std::size_t kMaxValueBytes = std::size_t{64} << 20;
// Levels of nested datasets below the top level.
inline constexpr int kMaxNestingDepth = 16;
// Fields of one dataset level.
inline constexpr std::size_t kMaxFieldCount = 4096;

}  // namespace tamsora
