// A log of the GL calls the 3D engine makes, taken below the state cache (what reaches the
// renderer), with the data each call reads: matrices and vectors, texture images, and at every
// draw the vertex arrays and indices it uses. Tests count and inspect the calls; a log saved to a
// file is replayed through Mesa by m3g_mesa_replay, so the same frame can be drawn by both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::m3g::testing {

// The slots of the dispatch table by name, and the records a log adds of its own.
const char* glSlotName(int slot);
// Snapshot of an array a draw reads: args (size, type, stride, unit), data the elements.
inline constexpr int kArraySnapshot = 100;  // + the pointer slot (13 vertex, 22 normal, 49 colour, 20 texcoord)

struct LoggedCall {
  int slot;
  std::vector<int64_t> args;  // integers as they are; floats as their bit patterns; pointers 0
  std::vector<uint8_t> data;
  const char* name() const { return glSlotName(slot % kArraySnapshot); }
};

class GLLog {
 public:
  // Installs the log under the state cache; with forward, each call then reaches the renderer.
  explicit GLLog(bool forward = true);
  ~GLLog();  // the renderer's table and cache again
  GLLog(const GLLog&) = delete;
  GLLog& operator=(const GLLog&) = delete;

  static GLLog* active();
  std::vector<LoggedCall> calls;
  bool forward;

  int count(const std::string& name) const;
  // The calls with this name, in order.
  std::vector<LoggedCall> named(const std::string& name) const;
  void clear() { calls.clear(); }
  // Writes the log for the replay program: width, height, alpha, then the records.
  bool save(const std::string& path, int width, int height, bool alpha) const;
};

}  // namespace vorn::m3g::testing
