// Binary data packets: the little-endian layout of docs/datapacket.md (a 24-byte header, the
// column descriptors with their parameters, the dataset parameters, then the rows of
// row_codec.h). Pure functions over their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "clientdata/record_store.h"

namespace tamsora::clientdata {

inline constexpr std::uint32_t kBinaryPacketMagic = 0xBDE01996U;

// Throws XQException for a field type without a binary form, or metadata beyond the format's
// 16-bit sizes.
[[nodiscard]] std::vector<std::uint8_t> WriteBinaryPacket(const TRecordStore& store,
                                                          const TPacketParams& params);

// Throws XQException "Binary data packet: <what> at offset <n>" for anything malformed, and for
// anything past the limits of packet_limits.h. The result's Utf8 is false.
[[nodiscard]] TDataPacket ReadBinaryPacket(std::span<const std::uint8_t> packet);

}  // namespace tamsora::clientdata
