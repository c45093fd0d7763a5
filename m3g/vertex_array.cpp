// VertexArray: creation, the copies in and out of Java arrays with their checks, and the natives of
// Java VertexArray.
#include "m3g/vertex_array.h"

#include <algorithm>

#include "m3g/glue.h"

namespace vorn::m3g {

VertexArray::~VertexArray() { m3g_free(data); }

VertexArray* VertexArray::create(int32_t vertexCount, int32_t componentCount, int32_t componentType) {
  // The checks run before anything is allocated, so a rejected call has nothing to free.
  // componentType is also the size of one component in bytes (1 for bytes, 2 for shorts), which is
  // how it enters the size below.
  if (vertexCount < 1 || vertexCount > 65535 || componentCount < 2 || componentCount > 4 ||
      (componentType != 1 && componentType != 2)) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return nullptr;
  }
  auto* a = m3g_new<VertexArray>();
  if (a == nullptr) return nullptr;
  // For example, 100 vertices of 3 shorts take 4 + 100 x 3 x 2 = 604 bytes. The limits checked
  // above keep the largest block at 4 + 65535 x 4 x 2 bytes.
  const size_t bytes = kComponentsOffset + static_cast<size_t>(vertexCount) * componentCount * componentType;
  a->data = static_cast<uint8_t*>(m3g_alloc(bytes));
  if (a->data == nullptr) {
    m3g_delete(a);
    return nullptr;
  }
  // The header is zeroed along with the components, so the high bits of the type byte, which
  // componentType() masks off, start at 0.
  std::fill_n(a->data, bytes, uint8_t{0});
  const auto n = static_cast<uint16_t>(vertexCount);
  // memcpy stores the u16 without an unaligned or type-punned write; vertexCount() reads it back
  // the same way, in native byte order.
  std::memcpy(a->data + kVertexCountOffset, &n, sizeof n);
  a->data[kComponentCountOffset] = static_cast<uint8_t>(componentCount);
  a->data[kComponentTypeOffset] = static_cast<uint8_t>(componentType);
  return a;
}

VertexArray* VertexArray::duplicate(const VertexArray* source) {
  // The source's counts already passed these checks when it was created, so only a failed
  // allocation can make this return null.
  VertexArray* a = create(source->vertexCount(), source->componentCount(), source->componentType());
  if (a == nullptr) return nullptr;
  // The Object3D part: the copy shares the source's tracks.
  if (source->trackArray != nullptr) {
    a->trackArray = TrackArray::copy(*source->trackArray);
    // The track copy reports failure only through the pending exception, so that is what is tested
    // before the half-built copy is deleted.
    if (m3g_getPendingException() != nullptr) {
      m3g_delete(a);
      return nullptr;
    }
  }
  // Only the components are copied, because create already wrote the header. The copy's generation
  // starts at 1 whatever the source's generation is.
  const size_t bytes = static_cast<size_t>(source->vertexCount()) * source->componentCount() * source->componentType();
  std::memcpy(a->data + kComponentsOffset, source->data + kComponentsOffset, bytes);
  return a;
}

// The order of the tests decides which exception wins: type, then length, then range. The 64-bit
// sums cannot overflow. For example, with 10 vertices, firstVertex 8 and count 3 give 11 > 10, so
// IndexOutOfBounds. A count of 0 passes for any firstVertex from 0 to vertexCount, and a values
// array longer than needed is accepted.
bool VertexArray::checkRange(int32_t type, int32_t firstVertex, int32_t count, int32_t valuesLength) const {
  JavaException e;
  if (componentType() != type) {
    e = JavaException::IllegalState;
  } else if (count < 0 || valuesLength < int64_t{count} * componentCount()) {
    e = JavaException::IllegalArgument;
  } else if (firstVertex < 0 || int64_t{firstVertex} + count > vertexCount()) {
    e = JavaException::IndexOutOfBounds;
  } else {
    return true;
  }
  m3g_setPendingException(e);
  return false;
}

void VertexArray::setBytes(int32_t firstVertex, int32_t count, const PinnedArray<int8_t>* values) {
  if (values == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!checkRange(1, firstVertex, count, values->count())) return;
  const int32_t n = componentCount();
  // After checkRange, firstVertex x n and count x n stay within 65535 x 4, so the int offsets
  // cannot overflow.
  std::memcpy(data + kComponentsOffset + firstVertex * n, values->data(), static_cast<size_t>(count) * n);
  // Bumping the generation makes every consumer's cache mismatch, so each reconverts on its next
  // use. The getters never touch.
  touch();
}

void VertexArray::setShorts(int32_t firstVertex, int32_t count, const PinnedArray<int16_t>* values) {
  if (values == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!checkRange(2, firstVertex, count, values->count())) return;
  const int32_t n = componentCount();
  // The factor 2 turns the element offset and count into bytes for 16-bit components.
  std::memcpy(data + kComponentsOffset + 2 * firstVertex * n, values->data(), 2 * static_cast<size_t>(count) * n);
  touch();
}

void VertexArray::getBytes(int32_t firstVertex, int32_t count, PinnedArray<int8_t>* values) const {
  if (values == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!checkRange(1, firstVertex, count, values->count())) return;
  const int32_t n = componentCount();
  std::memcpy(values->data(), data + kComponentsOffset + firstVertex * n, static_cast<size_t>(count) * n);
}

void VertexArray::getShorts(int32_t firstVertex, int32_t count, PinnedArray<int16_t>* values) const {
  if (values == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (!checkRange(2, firstVertex, count, values->count())) return;
  const int32_t n = componentCount();
  std::memcpy(values->data(), data + kComponentsOffset + 2 * firstVertex * n, 2 * static_cast<size_t>(count) * n);
}

bool VertexArray::isCompatible(const VertexArray* other) const {
  // A null other gives false, not an exception.
  return other != nullptr && other->componentType() == componentType() &&
         other->componentCount() == componentCount() && other->vertexCount() == vertexCount();
}

}  // namespace vorn::m3g

// ---- Natives of VertexArray -------------------------------------------------------------------------

namespace {
using vorn::m3g::VertexArray;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<VertexArray>;
using glue::Int;
}  // namespace

extern "C" {

// The three Int entries decode create's vertexCount, componentCount and componentType, in that
// order.
int32_t m3g_VertexArray_create() { return glue::staticNative<&VertexArray::create, Int, Int, Int>(); }
int32_t m3g_VertexArray_duplicate() {
  return glue::staticNative<&VertexArray::duplicate, glue::Handle<VertexArray>>();
}
// glue::In marks values as an input array and glue::Out, in the getters, as an output array.
void m3g_VertexArray_setBytes() { glue::instanceNative<&VertexArray::setBytes, Self, Int, Int, glue::In<int8_t>>(); }
void m3g_VertexArray_setShorts() {
  glue::instanceNative<&VertexArray::setShorts, Self, Int, Int, glue::In<int16_t>>();
}
void m3g_VertexArray_getBytes() { glue::instanceNative<&VertexArray::getBytes, Self, Int, Int, glue::Out<int8_t>>(); }
void m3g_VertexArray_getShorts() {
  glue::instanceNative<&VertexArray::getShorts, Self, Int, Int, glue::Out<int16_t>>();
}
int32_t m3g_VertexArray_getComponentCount() {
  return glue::instanceNative<&VertexArray::componentCount, Self>();
}
int32_t m3g_VertexArray_getComponentType() { return glue::instanceNative<&VertexArray::componentType, Self>(); }
int32_t m3g_VertexArray_getVertexCount() { return glue::instanceNative<&VertexArray::vertexCount, Self>(); }
void m3g_VertexArray_finalize() { glue::instanceNative<&VertexArray::finalize, glue::Finalizing<VertexArray>>(); }

}  // extern "C"
