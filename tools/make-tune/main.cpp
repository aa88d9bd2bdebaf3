// make-tune: writes the intro's tune as an XM module.
// Usage: make-tune <output.xm>. The output is the same bytes on every run;
// assets/tune.xm is its committed result.
#include <cstdio>
#include <exception>
#include <fstream>

#include "Score.h"
#include "Xm.h"

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: make-tune <output.xm>\n");
    return 2;
  }
  try {
    const std::vector<std::uint8_t> bytes = kvvn::tune::EncodeXm(kvvn::tune::ComposeTune());
    std::ofstream out(Argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make-tune: cannot write %s\n", Argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-tune: %s\n", e.what());
    return 1;
  }
  return 0;
}
