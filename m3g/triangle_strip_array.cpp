// TriangleStripArray: strip joining, implicit arrays and their sharing, triangle enumeration, the
// draw calls, and the natives of Java TriangleStripArray.
#include "m3g/triangle_strip_array.h"

#include <algorithm>

#include "m3g/gl_dispatch.h"
#include "m3g/glue.h"

namespace vorn::m3g {

namespace {

constexpr int64_t kMaxShort = 65535;
// The renderer draws at most this many list entries in one call (its counts are 16-bit triangles).
constexpr int64_t kMaxListEntries = 65537;

bool refuse(JavaException e) {
  m3g_setPendingException(e);
  return false;
}

// The entries that join a strip to the next: its last index, the next one's first, and that first
// once more when the list so far holds an odd number of triangles (so every strip starts at an
// even position and keeps its winding).
int32_t joinEntries(int64_t listLength) { return (listLength - 2) % 2 != 0 ? 3 : 2; }

}  // namespace

TriangleStripArray::TriangleStripArray() {
  next = globals().indexBufferList;
  globals().indexBufferList = this;
}

TriangleStripArray::~TriangleStripArray() {
  for (TriangleStripArray** link = &globals().indexBufferList; *link != nullptr; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
  m3g_free(stripLengths);
}

bool TriangleStripArray::buildExplicit(const PinnedArray<int32_t>& given, const PinnedArray<int32_t>& lengths) {
  const int32_t n = lengths.count();
  if (n > kMaxShort) return refuse(JavaException::IllegalArgument);
  // First pass: lengths, the sum against the index count, and the sizes of the joined list, all
  // in 64 bits and bounded by the 16-bit counts.
  int64_t sum = 0;
  int64_t listLength = 0;
  int64_t triangles = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t length = lengths[k];
    sum += length;
    if (length < 3 || length > kMaxShort || sum > given.count()) return refuse(JavaException::IllegalArgument);
    if (k > 0) listLength += joinEntries(listLength);
    listLength += length;
    triangles += length - 2;
    if (listLength > kMaxListEntries || triangles > kMaxShort) return refuse(JavaException::IllegalArgument);
  }
  stripCount = n;
  listTriangleCount = static_cast<int32_t>(listLength - 2);
  triangleCount = static_cast<int32_t>(triangles);
  stripLengths = static_cast<uint16_t*>(m3g_alloc((static_cast<size_t>(n) + static_cast<size_t>(listLength)) * 2));
  if (stripLengths == nullptr) return false;
  indices = stripLengths + n;
  int32_t at = 0;  // list position
  int32_t source = 0;
  maxIndex = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t length = lengths[k];
    stripLengths[k] = static_cast<uint16_t>(length);
    for (int32_t j = 0; j < length; ++j) {
      const int32_t index = given[source + j];
      if (index < 0 || index > kMaxShort) {
        m3g_free(stripLengths);
        stripLengths = nullptr;
        indices = nullptr;
        return refuse(JavaException::IndexOutOfBounds);
      }
      maxIndex = std::max(maxIndex, index);
    }
    if (k > 0) {
      const int32_t join = joinEntries(at);
      indices[at] = indices[at - 1];
      for (int32_t e = 1; e < join; ++e) indices[at + e] = static_cast<uint16_t>(given[source]);
      at += join;
    }
    for (int32_t j = 0; j < length; ++j) indices[at++] = static_cast<uint16_t>(given[source + j]);
    source += length;
  }
  return true;
}

TriangleStripArray* TriangleStripArray::createExplicit(const PinnedArray<int32_t>* given,
                                                       const PinnedArray<int32_t>* lengths) {
  if (given == nullptr || lengths == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  if (lengths->count() == 0) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return nullptr;
  }
  auto* a = m3g_new<TriangleStripArray>();
  if (a == nullptr) return nullptr;
  if (!a->buildExplicit(*given, *lengths)) {
    m3g_delete(a);
    return nullptr;
  }
  return a;
}

bool TriangleStripArray::sameImplicit(int32_t first, const PinnedArray<int32_t>& lengths) const {
  if (indices != nullptr || stripLengths == nullptr || firstIndex != first || stripCount != lengths.count()) return false;
  for (int32_t k = 0; k < stripCount; ++k) {
    if (stripLengths[k] != lengths[k]) return false;
  }
  return true;
}

bool TriangleStripArray::buildImplicit(int32_t first, const PinnedArray<int32_t>& lengths) {
  const int32_t n = lengths.count();
  if (n > kMaxShort) return refuse(JavaException::IllegalArgument);
  stripLengths = static_cast<uint16_t*>(m3g_alloc(static_cast<size_t>(n) * 2));
  if (stripLengths == nullptr) return false;
  int64_t last = first;  // one past the last index used so far, in 64 bits
  int64_t triangles = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t length = lengths[k];
    JavaException e = JavaException::IllegalArgument;
    bool ok = length >= 3;
    if (ok) {
      last += length;
      triangles += length - 2;
      if (last > kMaxShort) {
        ok = false;
        e = JavaException::IndexOutOfBounds;
      } else if (triangles > kMaxShort) {
        ok = false;
      }
    }
    if (!ok) {
      m3g_free(stripLengths);
      stripLengths = nullptr;
      return refuse(e);
    }
    stripLengths[k] = static_cast<uint16_t>(length);
  }
  stripCount = n;
  firstIndex = first;
  maxIndex = static_cast<int32_t>(last - 1);
  listTriangleCount = static_cast<int32_t>(triangles);
  triangleCount = listTriangleCount;
  return true;
}

TriangleStripArray* TriangleStripArray::createImplicit(int32_t first, const PinnedArray<int32_t>* lengths) {
  if (lengths == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  if (lengths->count() == 0) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return nullptr;
  }
  if (first < 0 || first > kMaxShort) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return nullptr;
  }
  for (TriangleStripArray* a = globals().indexBufferList; a != nullptr; a = a->next) {
    if (a->sameImplicit(first, *lengths)) {
      ++a->refCount;
      return a;
    }
  }
  auto* a = m3g_new<TriangleStripArray>();
  if (a == nullptr) return nullptr;
  if (!a->buildImplicit(first, *lengths)) {
    m3g_delete(a);
    return nullptr;
  }
  return a;
}

void TriangleStripArray::finalize(TriangleStripArray* array) {
  if (array != nullptr && --array->refCount <= 0) m3g_delete(array);
}

void TriangleStripArray::getIndices(PinnedArray<int32_t>* out) const {
  if (!requireElements(out, int64_t{triangleCount} * 3)) return;
  int32_t* o = out->data();
  int32_t start = 0;  // list position of the strip
  for (int32_t k = 0; k < stripCount; ++k) {
    const int32_t length = stripLengths[k];
    if (indices != nullptr && k > 0) start += joinEntries(start);
    auto at = [&](int32_t p) { return indices != nullptr ? int32_t{indices[p]} : firstIndex + p; };
    for (int32_t j = 2; j < length; ++j) {
      const int32_t p = start + j;
      const bool odd = (j & 1) != 0;
      *o++ = at(odd ? p - 1 : p - 2);
      *o++ = at(odd ? p - 2 : p - 1);
      *o++ = at(p);
    }
    start += length;
  }
}

int32_t TriangleStripArray::getTriangle(int32_t i, int32_t* out) const {
  if (i < 0 || i >= listTriangleCount) return 0;
  if (indices != nullptr) {
    for (int c = 0; c < 3; ++c) out[c] = indices[i + c];
    return (i & 1) + 1;
  }
  int32_t start = 0;
  int32_t k = 0;
  while (k < stripCount && i >= stripLengths[k] - 2) {
    i -= stripLengths[k] - 2;
    start += stripLengths[k];
    ++k;
  }
  if (k == stripCount) return 0;
  for (int c = 0; c < 3; ++c) out[c] = firstIndex + start + i + c;
  return (i & 1) + 1;
}

void TriangleStripArray::draw() const {
  const GLDispatchTable& gl = m3g_glTable();
  if (indices != nullptr) {
    if (gl.glDrawElements != nullptr)
      gl.glDrawElements(GL_TRIANGLE_STRIP, listTriangleCount + 2, GL_UNSIGNED_SHORT, indices);
    return;
  }
  if (gl.glDrawArrays == nullptr) return;
  int32_t first = firstIndex;
  for (int32_t k = 0; k < stripCount; ++k) {
    gl.glDrawArrays(GL_TRIANGLE_STRIP, first, stripLengths[k]);
    first += stripLengths[k];
  }
}

}  // namespace vorn::m3g

// ---- Natives of TriangleStripArray ------------------------------------------------------------------

namespace {
using vorn::m3g::TriangleStripArray;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<TriangleStripArray>;
}  // namespace

extern "C" {

int32_t m3g_TriangleStripArray_createExplicit() {
  return glue::staticNative<&TriangleStripArray::createExplicit, glue::In<int32_t>, glue::In<int32_t>>();
}
int32_t m3g_TriangleStripArray_createImplicit() {
  return glue::staticNative<&TriangleStripArray::createImplicit, glue::Int, glue::In<int32_t>>();
}
void m3g_TriangleStripArray_getIndices() {
  glue::instanceNative<&TriangleStripArray::getIndices, Self, glue::Out<int32_t>>();
}
int32_t m3g_TriangleStripArray_getIndexCount() {
  return glue::instanceNative<&TriangleStripArray::getIndexCount, Self>();
}
int32_t m3g_TriangleStripArray_getHandle() { return glue::instanceNative<[](TriangleStripArray* a) { return a; }, Self>(); }
void m3g_TriangleStripArray_finalize() {
  glue::instanceNative<&TriangleStripArray::finalize, glue::Finalizing<TriangleStripArray>>();
}

}  // extern "C"
