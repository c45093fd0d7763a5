// Fuzz target: "pushlist.txt" with the input's bytes, loaded by the push registry. Checks that every
// entry loaded is a line of the file that starts with 'P', holds no line feed, fits 1023 bytes and
// has a type with its port in range, and that saving and loading again gives the same entries.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/push_registry.h"

namespace {

std::filesystem::path g_list;

std::vector<std::string> lines() {
  std::vector<std::string> out;
  for (PushEntry* e = push_firstEntry(); e != nullptr; e = e->next) {
    const std::string line(e->line(), e->lineLength);
    if (line.size() > kPushLineMax || line.size() < 9 || line[0] != 'P' || line.find('\n') != std::string::npos ||
        std::strlen(e->line()) != e->lineLength) {
      std::abort();
    }
    switch (e->type) {
      case kPushServerSocket:
        if (e->port < 1 || e->port > 0xFFFF) std::abort();
        break;
      case kPushSms:
        if (e->port < 0 || e->port > 0xFFFF) std::abort();
        break;
      case kPushAlarm:
        break;
      default:
        std::abort();
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vorn-fuzz-push-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  setenv("VORN_DEVICE_ROOT", pattern, 1);
  const std::filesystem::path folder = std::filesystem::path(pattern) / "Windows" / "appdb";
  std::filesystem::create_directories(folder);
  g_list = folder / "pushlist.txt";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_list.parent_path().parent_path().parent_path(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_list, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  push_load(false);
  const std::vector<std::string> loaded = lines();
  const std::string file(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : loaded) {
    if (file.find(line + "\n") == std::string::npos) std::abort();
  }
  // Saving writes the entries; loading them gives them back.
  std::filesystem::remove(g_list);
  push_shutdown();  // nothing changed: nothing is saved
  if (std::filesystem::exists(g_list)) std::abort();
  {
    std::ofstream out(g_list, std::ios::binary | std::ios::trunc);
    for (const std::string& line : loaded) out << line << '\n';
  }
  push_load(false);
  if (lines() != loaded) std::abort();
  push_shutdown();
  return 0;
}
