// Little-endian fields for the binary files our tools and tests write
// (BMP, XM): each value appended to Out lowest byte first.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::bytes {

inline void Put8(std::vector<uint8_t>& Out, uint32_t Value) { Out.push_back(static_cast<uint8_t>(Value & 0xFFu)); }

inline void Put16(std::vector<uint8_t>& Out, uint32_t Value) {
  Put8(Out, Value);
  Put8(Out, Value >> 8);
}

inline void Put32(std::vector<uint8_t>& Out, uint32_t Value) {
  Put16(Out, Value & 0xFFFFu);
  Put16(Out, Value >> 16);
}

}  // namespace kvvn::bytes
