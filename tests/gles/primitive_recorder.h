// A primitive sink for the geometry tests: records every point, line and triangle that assembly
// hands on, with copies of its vertices, the record addresses and the batch size at the time.
#pragma once

#include <cstring>
#include <vector>

#include "gles/sgl_context.h"
#include "gles/sgl_pipeline.h"

struct RecordedPrimitive {
  int kind = 0;  // 1 point, 2 line, 3 triangle
  std::vector<SglVertex> v;
  std::vector<const SglVertex*> records;
  int batchSlots = 0;
};

// The attributes a primitive's consumer sees: clip position, colours, fog, unit 0's s and t.
inline bool sameAttributes(const SglVertex& a, const SglVertex& b) {
  return std::memcmp(a.clip, b.clip, sizeof(a.clip)) == 0 &&
         std::memcmp(a.color, b.color, sizeof(a.color)) == 0 &&
         std::memcmp(a.backColor, b.backColor, sizeof(a.backColor)) == 0 && a.fog == b.fog &&
         a.tex[0][0] == b.tex[0][0] && a.tex[0][1] == b.tex[0][1];
}

inline bool samePrimitive(const RecordedPrimitive& a, const RecordedPrimitive& b) {
  if (a.kind != b.kind || a.v.size() != b.v.size()) return false;
  for (size_t i = 0; i < a.v.size(); ++i) {
    if (!sameAttributes(a.v[i], b.v[i])) return false;
  }
  return true;
}

class PrimitiveRecorder {
 public:
  PrimitiveRecorder() {
    SglPrimitiveSink sink{&PrimitiveRecorder::point, &PrimitiveRecorder::line,
                          &PrimitiveRecorder::triangle, this};
    sgl_setPrimitiveSink(&sink);
  }
  ~PrimitiveRecorder() { sgl_setPrimitiveSink(nullptr); }
  PrimitiveRecorder(const PrimitiveRecorder&) = delete;
  PrimitiveRecorder& operator=(const PrimitiveRecorder&) = delete;

  std::vector<RecordedPrimitive> take() {
    std::vector<RecordedPrimitive> out;
    out.swap(prims_);
    return out;
  }
  size_t count(int kind) const {
    size_t n = 0;
    for (const RecordedPrimitive& p : prims_) n += p.kind == kind ? 1 : 0;
    return n;
  }
  const std::vector<RecordedPrimitive>& all() const { return prims_; }

 private:
  void add(int kind, std::initializer_list<const SglVertex*> vs) {
    RecordedPrimitive p;
    p.kind = kind;
    for (const SglVertex* v : vs) {
      p.v.push_back(*v);
      p.records.push_back(v);
    }
    p.batchSlots = sgl_globals.arenaFreeSlot;
    prims_.push_back(std::move(p));
  }
  static void point(void* u, const SglVertex* v) { static_cast<PrimitiveRecorder*>(u)->add(1, {v}); }
  static void line(void* u, const SglVertex* pair) {
    static_cast<PrimitiveRecorder*>(u)->add(2, {&pair[0], &pair[1]});
  }
  static void triangle(void* u, const SglVertex* a, const SglVertex* b, const SglVertex* c) {
    static_cast<PrimitiveRecorder*>(u)->add(3, {a, b, c});
  }

  std::vector<RecordedPrimitive> prims_;
};
