// Fuzz target for the path conversion and name checks of the file port and the stand-in's device
// paths. The input's first byte picks a name kind and a text limit; the rest is UTF-16 (little
// endian). Every result is checked against what the function promises, and every device path is
// resolved inside a device root whose only way out is a symbolic link that must never be taken.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "port/jpl_fc_roots.h"
#include "port/jpl_text.h"
#include "port/vorn_file.h"
#include "wince_file_testing.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_paths: %s\n", what);
  std::abort();
}
#define CHECK(condition) ((condition) ? static_cast<void>(0) : broken(#condition))

struct Device {
  std::string root;
  std::string outside;
};

// One device root for the whole run: a folder, a file, and a link to a folder outside.
const Device& device() {
  static const Device* made = [] {
    auto* d = new Device();
    char root[] = "/tmp/vorn-fuzz-root-XXXXXX";
    char outside[] = "/tmp/vorn-fuzz-out-XXXXXX";
    CHECK(mkdtemp(root) != nullptr && mkdtemp(outside) != nullptr);
    d->root = root;
    d->outside = outside;
    setenv("VORN_DEVICE_ROOT", root, 1);
    std::filesystem::create_directories(d->root + "/Dir/Sub");
    std::FILE* f = std::fopen((d->root + "/Dir/file.txt").c_str(), "w");
    CHECK(f != nullptr);
    std::fclose(f);
    f = std::fopen((d->outside + "/secret").c_str(), "w");
    CHECK(f != nullptr);
    std::fclose(f);
    CHECK(symlink(outside, (d->root + "/link").c_str()) == 0);
    CHECK(symlink(outside, (d->root + "/Dir/inner").c_str()) == 0);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(device().root, ec);
      std::filesystem::remove_all(device().outside, ec);
    });
    return d;
  }();
  return *made;
}

// Whether a host path is `prefix` or lies below it.
bool under(const std::string& host, const std::string& prefix) {
  return host.compare(0, prefix.size(), prefix) == 0 && (host.size() == prefix.size() || host[prefix.size()] == '/');
}

bool isNameDotOrDotDot(const char16_t* start, const char16_t* end) {
  const auto n = end - start;
  return (n == 1 && start[0] == u'.') || (n == 2 && start[0] == u'.' && start[1] == u'.');
}

void checkNativePath(const std::u16string& text) {
  char16_t buffer[kJplNativePathUnits + 1];
  buffer[kJplNativePathUnits] = 0x5A5A;
  const int count = static_cast<int>(text.size());
  const int n = jpl_file_toNativePath(text.data(), count, buffer);
  CHECK(buffer[kJplNativePathUnits] == 0x5A5A);  // nothing past the buffer
  if (count < 1) {
    CHECK(n == count);
    return;
  }
  CHECK(n == -1 || n == count);
  if (n == -1) return;
  CHECK(n < kJplNativePathUnits - 1 && buffer[n] == 0);
  const char16_t* nameStart = buffer;
  for (int i = 0; i <= n; ++i) {
    if (i < n) CHECK(buffer[i] != 0 && buffer[i] != u'/' && buffer[i] != u'*' && buffer[i] != u'?');
    if (i == n || buffer[i] == u'\\') {
      CHECK(!isNameDotOrDotDot(nameStart, buffer + i));
      nameStart = buffer + i + 1;
    }
  }
  // The converted path resolves inside the root and never through the links.
  const std::string host = wince::hostPathForTesting(buffer);
  if (!host.empty()) {
    CHECK(host.compare(0, device().root.size(), device().root) == 0);
    CHECK(host.find("/../") == std::string::npos && host.find("/./") == std::string::npos);
  }
  const DWORD attributes = GetFileAttributesW(buffer);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    CHECK(!host.empty());
    CHECK(!under(host, device().root + "/link") && !under(host, device().root + "/Dir/inner"));
  }
  // Nothing under the links is ever found, whatever the spelling.
  std::u16string viaLink = u"\\LINK\\";
  viaLink.append(buffer, static_cast<size_t>(std::min(n, 200)));
  CHECK(GetFileAttributesW(viaLink.c_str()) == INVALID_FILE_ATTRIBUTES);
}

void checkName(const std::u16string& text, int kind) {
  const int count = static_cast<int>(text.size());
  const int valid = jpl_file_isValidName(text.data(), count, kind);
  CHECK(valid == 0 || valid == -1);
  if (valid == 0) {
    CHECK(count >= 1 && count <= 259);
    for (int i = 0; i < count; ++i) {
      CHECK(text[i] != 0 && text[i] != u'\\');
      CHECK(text[i] != u':' || i == 1);
      CHECK(text[i] != u'*' || kind == kJplFileNameFilter);
    }
  }
  const int root = jpl_file_isRootName(text.data(), count);
  CHECK(root == 0 || root == 3);
}

void checkTexts(const std::u16string& text, size_t limit) {
  const std::string utf8 = jpl_utf16ToUtf8(text, limit);
  CHECK(utf8.size() <= limit);
  const std::u16string back = jpl_utf8ToUtf16(utf8, limit);
  CHECK(back.size() <= limit);
  CHECK(jpl_utf8CutLength(utf8, limit) == utf8.size());
  const size_t cut = jpl_utf8CutLength(utf8, limit / 2);
  CHECK(cut <= limit / 2 && cut <= utf8.size());
  CHECK(cut == utf8.size() || (static_cast<unsigned char>(utf8[cut]) & 0xC0) != 0x80);
  // Normalising: the room for one more character is enough.
  std::string buffer = utf8.substr(0, std::strlen(utf8.c_str()));
  const size_t before = buffer.size();
  buffer.resize(before + 2, '\0');
  CHECK(Vorn_normalizeDirPath(buffer.data()) == static_cast<int>(before));
  const std::string normalized(buffer.c_str());
  CHECK(!normalized.empty() && normalized.back() == '/' && normalized.find('\\') == std::string::npos);
  CHECK(normalized.size() == before || normalized.size() == before + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  device();
  if (size < 1) return 0;
  const int kind = data[0] & 3;
  const size_t limit = 1 + data[0] % 300;
  std::u16string text;
  for (size_t i = 1; i + 1 < size && text.size() < 600; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  checkNativePath(text);
  checkName(text, kind);
  checkTexts(text, limit);
  return 0;
}
