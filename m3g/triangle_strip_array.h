// TriangleStripArray: the index buffer of a submesh, triangle strips with explicit indices (joined
// into one list so that one glDrawElements draws them all) or implicit ones (consecutive vertices
// from a first index; identical implicit arrays are stored once and shared by reference count).
//
// Every count here is an unsigned 16-bit quantity, as the renderer's index type is: data that would
// exceed that (a joined list of more than 65,537 entries, more than 65,535 triangles, a strip longer
// than 65,535) is refused with IllegalArgumentException instead of wrapping.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g {

class TriangleStripArray : public Object3D {
 public:
  TriangleStripArray();  // links itself first into the engine-wide list
  TriangleStripArray(const TriangleStripArray&) = delete;
  ~TriangleStripArray() override;  // unlinks itself

  // ---- What rendering and picking use ---------------------------------------------------------
  // Triangle i of the drawn list: 0 past the end; else 1 (even) or 2 (odd position in its strip)
  // with the three indices. For a joined list the joining (degenerate) triangles are included.
  virtual int32_t getTriangle(int32_t i, int32_t* out) const;
  virtual int32_t getMaxIndex() const { return maxIndex; }
  // Draws every strip through the GL dispatch table (the vertex arrays are set up by the caller).
  virtual void draw() const;

  // ---- Engine operations behind the natives ------------------------------------------------------
  static TriangleStripArray* createExplicit(const PinnedArray<int32_t>* indices, const PinnedArray<int32_t>* lengths);
  // An existing array with the same first index and lengths (one more reference), or a new one.
  static TriangleStripArray* createImplicit(int32_t firstIndex, const PinnedArray<int32_t>* lengths);
  // One reference less; the array is deleted with the last.
  static void finalize(TriangleStripArray* array);

  int32_t getIndexCount() const { return triangleCount * 3; }
  // Three indices per real triangle (never the joining ones).
  void getIndices(PinnedArray<int32_t>* out) const;
  // The number of list positions the draw covers (joined list length, or the sum of the lengths).
  int32_t stripLength(int32_t k) const { return stripLengths[k]; }

  uint16_t* stripLengths = nullptr;  // stripCount lengths, then (explicit) the index list
  uint16_t* indices = nullptr;       // inside stripLengths; null for implicit arrays
  int32_t stripCount = 0;
  int32_t firstIndex = 0;
  int32_t maxIndex = 0;
  int32_t listTriangleCount = 0;
  int32_t triangleCount = 0;
  int32_t refCount = 1;
  TriangleStripArray* next = nullptr;

 private:
  // The list position where strip k's joining entries end, for the joined walk.
  bool buildExplicit(const PinnedArray<int32_t>& indices, const PinnedArray<int32_t>& lengths);
  bool buildImplicit(int32_t first, const PinnedArray<int32_t>& lengths);
  bool sameImplicit(int32_t first, const PinnedArray<int32_t>& lengths) const;
};

}  // namespace vorn::m3g
