// vorn_compile_library: compiles the class library's methods to machine code when vorn is built.
//
//   <image>_compile OUT
//
// Each image built with compiled code has a program of its own that links the image at its
// address (with the kernel and the code generator, as vorn links them) and no compiled code.
// It compiles every method of the image's classes that the code generator compiles, as a suite's
// methods are compiled at install (kernel/stored_code.h), and writes the compiled-code section to
// OUT, which the image's library then carries into every program that links it. A line on
// standard output gives the figures; the exit status is 1, with a message, when the section
// cannot be made or written (OUT is then left as it was).
#include <chrono>
#include <cstdio>
#include <string>

#include "kernel/stored_code.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string temp = out + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temp.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string problem;
  vorn::StoredCodeFigures figures;
  const bool made = vorn::compileLibraryCode(
      [&](const uint8_t* bytes, size_t size) { return std::fwrite(bytes, 1, size, file) == size; }, &problem,
      &figures);
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  std::fclose(file);
  if (!made || !written || std::rename(temp.c_str(), out.c_str()) != 0) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "%s: the class library's compiled code is not made: %s\n", argv[0],
                 made ? "it cannot be written" : problem.c_str());
    return 1;
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("class library compiled: %u methods, %u refused, %llu bytes of code, %lld ms\n",
              figures.methods, figures.refused, static_cast<unsigned long long>(figures.codeBytes),
              static_cast<long long>(ms));
  return 0;
}
