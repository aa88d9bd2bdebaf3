// A fixed-seed mutation driver for LLVMFuzzerTestOneInput, for builds
// without libFuzzer (GCC): runs every corpus file as it is, then mutated
// copies (byte flips, boundary values such as 0xFFFF and 65,030 in 16-bit
// fields, cut and repeated chunks, truncation), the same sequence for the
// same seed. Bounded by a number of runs and a time limit, whichever comes
// first.
//
//   player_fuzz_replay [--runs N] [--seconds S] [--seed K] [--max-len B] FILE...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

namespace {

using TBytes = std::vector<uint8_t>;

void Mutate(TBytes& Input, std::mt19937& Random) {
  static const uint16_t kInteresting16[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFE06, 0xFFFF};
  const int steps = 1 + static_cast<int>(Random() % 8);
  for (int step = 0; step < steps && !Input.empty(); ++step) {
    const std::size_t at = Random() % Input.size();
    switch (Random() % 6) {
      case 0:
        Input[at] ^= static_cast<uint8_t>(1u << (Random() % 8));
        break;
      case 1:
        Input[at] = static_cast<uint8_t>(Random());
        break;
      case 2:
        if (at + 1 < Input.size()) {
          const uint16_t value = kInteresting16[Random() % std::size(kInteresting16)];
          Input[at] = static_cast<uint8_t>(value);
          Input[at + 1] = static_cast<uint8_t>(value >> 8);
        }
        break;
      case 3:
        Input.resize(at + 1);
        break;
      case 4: {  // repeat a chunk
        const std::size_t length = std::min<std::size_t>(1 + Random() % 64, Input.size() - at);
        const TBytes chunk(Input.begin() + static_cast<long>(at), Input.begin() + static_cast<long>(at + length));
        Input.insert(Input.begin() + static_cast<long>(Random() % Input.size()), chunk.begin(), chunk.end());
        break;
      }
      default: {  // cut a chunk
        const std::size_t length = std::min<std::size_t>(1 + Random() % 64, Input.size() - at);
        Input.erase(Input.begin() + static_cast<long>(at), Input.begin() + static_cast<long>(at + length));
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000, seconds = 60, seed = 1, maxLen = 65536;
  std::vector<TBytes> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long* option = arg == "--runs" ? &runs : arg == "--seconds" ? &seconds : arg == "--seed" ? &seed
                 : arg == "--max-len" ? &maxLen : nullptr;
    if (option) {
      if (++i >= argc) return 2;
      *option = std::strtol(argv[i], nullptr, 10);
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "player_fuzz_replay: cannot read %s\n", arg.c_str());
      return 2;
    }
    if (bytes.size() > static_cast<std::size_t>(maxLen)) bytes.resize(static_cast<std::size_t>(maxLen));
    corpus.push_back(std::move(bytes));
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "usage: player_fuzz_replay [--runs N] [--seconds S] [--seed K] [--max-len B] FILE...\n");
    return 2;
  }
  for (const TBytes& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
  std::mt19937 random(static_cast<uint32_t>(seed));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long done = 0;
  for (; done < runs && std::chrono::steady_clock::now() < end; ++done) {
    TBytes input = corpus[random() % corpus.size()];
    Mutate(input, random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("player_fuzz_replay: %zu corpus files and %ld mutated inputs (seed %ld), no fault\n", corpus.size(),
              done, seed);
  return 0;
}
