// Sender filters: one wildcard matcher for the IP and SMS filters.
#include "net/push_filter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The pattern's characters up to ',' or the end (without '+' when it is passed over).
std::string patternOf(const char* pattern, bool ignorePlus) {
  std::string p;
  for (; *pattern != 0 && *pattern != ','; ++pattern) {
    if (ignorePlus && *pattern == '+') continue;
    p.push_back(*pattern);
  }
  return p;
}

}  // namespace

bool push_matchPattern(const char* pattern, const char* text, uint32_t textLength, bool ignorePlus) {
  const std::string p = patternOf(pattern, ignorePlus);
  std::string t;
  for (uint32_t i = 0; i < textLength; ++i) {
    if (ignorePlus && text[i] == '+') continue;
    t.push_back(text[i]);
  }
  // Greedy matching that returns to the last star: every pattern position is tried with every text
  // position at most once per star, so no pattern takes exponential time.
  size_t pi = 0, ti = 0;
  size_t star = std::string::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == t[ti]))) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool push_checkSenderAddress(const char* filter, uint32_t address) {
  if (std::strncmp(filter, "*,", 2) == 0) return true;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                              (address >> 8) & 0xFF, address & 0xFF);
  return push_matchPattern(filter, text, static_cast<uint32_t>(n), false);
}

bool push_matchFilter(const char* filter, const char* sender) {
  return push_matchPattern(filter, sender, static_cast<uint32_t>(std::strlen(sender)), true);
}
