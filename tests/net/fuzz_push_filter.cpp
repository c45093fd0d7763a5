// Fuzz target: the sender filters. Input: the filter, a NUL byte, the sender. Checks both filters
// against a plain table-driven reading of the wildcard rules, and that neither takes long whatever
// the pattern (a time bound of 200 ms per input).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/push_filter.h"

namespace {

// Whether text matches pattern: '*' any run, '?' one character, by the table of prefixes.
bool reference(const std::string& p, const std::string& t) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    m[i][0] = p[i - 1] == '*' && m[i - 1][0];
    for (size_t j = 1; j <= t.size(); ++j) {
      if (p[i - 1] == '*') {
        m[i][j] = m[i - 1][j] || m[i][j - 1];
      } else {
        m[i][j] = (p[i - 1] == '?' || p[i - 1] == t[j - 1]) && m[i - 1][j - 1];
      }
    }
  }
  return m[p.size()][t.size()] != 0;
}

std::string until(const std::string& s, char stop) { return s.substr(0, s.find(stop)); }

std::string without(const std::string& s, char c) {
  std::string out;
  for (char x : s) {
    if (x != c) out.push_back(x);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string filter = input.substr(0, split);
  const std::string sender = split == std::string::npos ? std::string() : until(input.substr(split + 1), '\0');
  const auto start = std::chrono::steady_clock::now();
  const bool sms = push_matchFilter(filter.c_str(), sender.c_str());
  if (sms != reference(without(until(filter, ','), '+'), without(sender, '+'))) std::abort();
  uint32_t address = 0;
  for (size_t i = 0; i < 4 && i < sender.size(); ++i) address = address << 8 | static_cast<uint8_t>(sender[i]);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  const bool ip = push_checkSenderAddress(filter.c_str(), address);
  if (ip != (filter.rfind("*,", 0) == 0 || reference(until(filter, ','), text))) std::abort();
  if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200)) std::abort();
  return 0;
}
