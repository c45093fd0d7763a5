// Runs the path fuzz target without libFuzzer: over the inputs of the corpus folders given on the
// command line, then over inputs generated from a fixed seed out of the characters that matter to
// paths (separators, dots, wildcards, ':', NUL, surrogates, letters that fold). CTest runs it
// under the sanitizers; a failed check aborts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        runFile(entry.path());
        ++inputs;
      }
    } else {
      runFile(path);
      ++inputs;
    }
  }
  static const char16_t kUnits[] = {u'/', u'\\', u'.', u'.', u'*', u'?', u':', 0,      u'a',   u'A', u'D',
                                    u'i', u'r',  u'L', u'k', u'n', u' ', 0xE9, 0xC9, 0xD800, 0xDC00, 0x3C2, u'|'};
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int n = 0; n < 3000; ++n, ++inputs) {
    std::vector<uint8_t> bytes;
    bytes.push_back(static_cast<uint8_t>(next()));
    const size_t units = next() % (n % 10 == 0 ? 300 : 24);
    for (size_t u = 0; u < units; ++u) {
      const char16_t c = kUnits[next() % (sizeof kUnits / sizeof kUnits[0])];
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("fuzz_replay: %d inputs checked\n", inputs);
  return 0;
}
