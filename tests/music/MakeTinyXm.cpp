// Writes the tiny test tune (TinyXm.h) to the file named by its argument, so
// that test executables can embed it as their "TUNE"/"MOD" resource.
#include <cstdio>

#include "TinyXm.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.xm\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> Xm = kvvn::music::test::MakeTinyXm();
  std::FILE* F = std::fopen(argv[1], "wb");
  if (!F || std::fwrite(Xm.data(), 1, Xm.size(), F) != Xm.size() || std::fclose(F) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
