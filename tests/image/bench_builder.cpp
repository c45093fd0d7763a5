// The builder's time and peak memory: over the class library, and making the image of a suite shaped
// like a large game (about 2 MB, 400 classes, made by SuiteMaker's "large") over it, as an install
// makes a suite's image. Each figure is the best time and the largest resident size of a few runs of the
// builder program. A reference builder (the same program built from another tree, e.g. before a
// change) is measured in the same run when its path is given:
//
//   bench_builder [REFERENCE_BUILDER]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;

struct Cost {
  double seconds = 1e30;
  long residentMb = 0;
  bool failed = false;
};

// The builder over the library, or, given a suite, making the suite's image over the library; its
// output goes to a scratch folder.
Cost measure(const std::string& builder, const std::string& suite) {
  const std::string scratch = std::filesystem::temp_directory_path() / ("bench_builder_" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::vector<std::string> words =
      suite.empty() ? std::vector<std::string>{builder, "-o", scratch + "/image.s", "--callers", scratch + "/callers.cpp",
                                               "--arguments", VORN_LIBRARY_ARGS}
                    : std::vector<std::string>{builder, "--suite-image", scratch + "/suite.img", "--library-link",
                                               VORN_LIBRARY_LINK, "--suite", suite};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Cost cost;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) cost.failed = true;
    cost.seconds = std::min(cost.seconds, took.count());
    cost.residentMb = std::max(cost.residentMb, usage.ru_maxrss / 1024);
  }
  std::filesystem::remove_all(scratch);
  return cost;
}

void print(const char* who, const char* what, const Cost& c) {
  if (c.failed) std::printf("  %-10s %-28s failed\n", who, what);
  else std::printf("  %-10s %-28s %7.2f s %6ld MB\n", who, what, c.seconds, c.residentMb);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string suite = VORN_LARGE_SUITE;
  std::printf("builder: the library, and the image of %s (%.2f MB); best of %d runs, peak resident size\n", suite.c_str(),
              static_cast<double>(std::filesystem::file_size(suite)) / (1 << 20), kRuns);
  std::vector<std::pair<const char*, std::string>> builders = {{"this", VORN_IMAGE_BUILDER}};
  if (argc > 1) builders.emplace_back("reference", argv[1]);
  for (const auto& [who, builder] : builders) {
    print(who, "library", measure(builder, ""));
    print(who, "large suite's image", measure(builder, suite));
  }
  return 0;
}
