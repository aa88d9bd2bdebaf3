// A tiny XM module built in code (with make-tune's encoder, tools/make-tune/Xm.h)
// for the music tests: 2 channels, 2 orders (patterns 0 and 1, 16 rows each,
// speed 6, 125 BPM, so 0.12 s a row and 3.84 s a pass), one instrument
// holding a looped 16-bit square wave, a few notes per pattern, the two
// channels panned apart.
#pragma once

#include <cstdint>
#include <vector>

namespace kvvn::music::test {

constexpr int kTinyXmOrders = 2;
constexpr int kTinyXmRows = 16;

std::vector<uint8_t> MakeTinyXm();

}  // namespace kvvn::music::test
