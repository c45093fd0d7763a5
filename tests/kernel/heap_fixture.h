// A heap over small test chunks with hand-built classes: type descriptors and Class objects laid
// out as the class image lays them out, so the heap's walking, marking and moving read them as
// they read image classes.
#pragma once

#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vorn::testing {

// Low-memory blocks that a test owns.
class LowBlocks {
 public:
  LowBlocks() = default;
  LowBlocks(const LowBlocks&) = delete;
  LowBlocks& operator=(const LowBlocks&) = delete;
  ~LowBlocks() {
    for (void* b : blocks_) Vorn_lowFree(b);
  }
  // A cleared block of the size; the test fails at once when the region is exhausted.
  void* zeroed(size_t size) {
    void* p = Vorn_lowAllocZeroed(size);
    if (p == nullptr) std::abort();
    blocks_.push_back(p);
    return p;
  }

 private:
  std::vector<void*> blocks_;
};

// Classes made in test memory (low memory, as objects and descriptors point at them). Each Class
// object carries the image objects' hash word (low byte 3), so the collector treats it as always
// marked.
class ClassBuilder {
 public:
  // An instance class: size in bytes, the byte offsets of its reference fields.
  ClassObject* instanceClass(int32_t size, std::initializer_list<uint16_t> refs, uint32_t flags = 0,
                             ClassObject* super = nullptr) {
    std::vector<uint16_t> offsets(refs);
    std::sort(offsets.begin(), offsets.end());
    ClassObject* cls = makeClass(static_cast<uint32_t>(size), offsets);
    cls->flags = flags | kClassInitialised;
    cls->superclass = super;
    cls->depth = super != nullptr ? static_cast<uint16_t>(super->depth + 1) : 1;
    return cls;
  }
  // An array class with the given array word (0x80000000 | reference bit | element shift).
  ClassObject* arrayClass(uint32_t arrayWord) {
    ClassObject* cls = makeClass(arrayWord, {});
    cls->flags = kRuntimeArrayClassFlags;
    cls->instanceSize = 16;
    return cls;
  }

 private:
  ClassObject* makeClass(uint32_t sizeWord, const std::vector<uint16_t>& offsets) {
    // [reference-offset list, padded in front][display: 4 words][size word] T [class][itable][vtable x3]
    const size_t listBytes = (2 * (offsets.size() + 1) + 3) & ~size_t{3};
    const size_t before = listBytes + 20;
    auto* t = static_cast<uint8_t*>(blocks_.zeroed(before + 20)) + before;
    for (size_t k = 0; k < offsets.size(); ++k) {
      std::memcpy(t - 22 - 2 * k, &offsets[k], 2);
    }
    const auto count = static_cast<int16_t>(-2 * static_cast<int>(offsets.size()));
    std::memcpy(t - 22 - 2 * offsets.size(), &count, 2);
    std::memcpy(t - 4, &sizeWord, 4);
    auto* cls = static_cast<ClassObject*>(blocks_.zeroed(sizeof(ClassObject)));
    cls->header.hashWord = kImageObjectLowBits;
    cls->instanceSize = static_cast<int32_t>(sizeWord);
    reinterpret_cast<TypeDescriptor*>(t)->classObject = cls;
    cls->descriptor = reinterpret_cast<const TypeDescriptor*>(t);
    return cls;
  }

 public:
  LowBlocks& blocks() { return blocks_; }

 private:
  LowBlocks blocks_;
};

// Chunks from the low-memory region, of a fixed default size; a test can refuse further chunks.
struct TestBlocks {
  static inline uint32_t defaultSize = 64 * 1024;
  static inline bool refuse = false;
  static inline int live = 0;
  static inline int requests = 0;

  static void allocate(void** block, uint32_t* size) {
    ++requests;
    if (refuse && *size != 0) {
      *block = nullptr;
      *size = 0;
      return;
    }
    if (*size == 0) *size = defaultSize;
    *block = Vorn_lowAllocAligned((*size + 31) & ~31u, 32);
    ++live;
  }
  static void release(void* block) {
    --live;
    Vorn_lowFree(block);
  }
};

// Test objects: a node with two references and a tag, a finalizable object, a weak reference,
// and the kernel's arrays, String and exceptions.
class HeapFixture {
 public:
  static constexpr int kStatics = 8;

  void startHeap(bool debug) {
    TestBlocks::refuse = false;
    TestBlocks::requests = 0;
    KernelClasses& k = kernelClasses();
    k = KernelClasses{};
    k.string = classes.instanceClass(30, {0x0c, 0x18});
    k.charArray = classes.arrayClass(0x80000001);
    k.byteArray = classes.arrayClass(0x80000000);
    k.intArray = classes.arrayClass(0x80000002);
    k.objectArray = classes.arrayClass(0x80000102);
    for (ClassObject** slot :
         {&k.error, &k.runtimeException, &k.outOfMemoryError, &k.negativeArraySizeException,
          &k.nullPointerException, &k.arrayIndexOutOfBoundsException,
          &k.stringIndexOutOfBoundsException, &k.indexOutOfBoundsException,
          &k.illegalArgumentException, &k.ioException, &k.noClassDefFoundError}) {
      *slot = classes.instanceClass(20, {0x0c, 0x10}, kClassThrowable);
    }
    node = classes.instanceClass(24, {0x0c, 0x10});
    finalizable = classes.instanceClass(20, {0x0c}, kClassFinalizable);
    reference = classes.instanceClass(28, {0x0c});
    // Reference statics are words of the Java world, threaded in place by the compactor.
    statics = static_cast<ObjectRef*>(classes.blocks().zeroed(kStatics * sizeof(ObjectRef)));
    heap::HeapConfig config{};
    config.blocks = {&TestBlocks::allocate, &TestBlocks::release};
    config.referenceStaticsStart = statics;
    config.referenceStaticsEnd = statics + kStatics;
    config.debug = debug;
    heap::heapStart(config);
  }

  void stopHeap() {
    heap::heapStop();
    kernelClasses() = KernelClasses{};
  }

  // A node whose tag word (offset 0x14) identifies it after moves.
  ObjectHeader* newNode(uint32_t tag, ObjectHeader* a = nullptr, ObjectHeader* b = nullptr) {
    NativeRootScope roots;
    roots.push(&a);
    roots.push(&b);
    ObjectHeader* n = heap::VornRT_newObject(node);
    field(n, 0x0c) = a;
    field(n, 0x10) = b;
    tagOf(n) = tag;
    return n;
  }

  static ObjectRef& field(ObjectHeader* object, uint32_t offset) { return referenceAt(object, offset); }
  static uint32_t& tagOf(ObjectHeader* object) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(object) + 0x14);
  }

  // Tags of every live node in the heap, sorted.
  std::vector<uint32_t> liveNodeTags() {
    std::vector<uint32_t> tags;
    heap::forEachBlock([&](heap::HeapChunk*, uint8_t* p, uint32_t, bool isFree) {
      auto* o = reinterpret_cast<ObjectHeader*>(p);
      if (!isFree && o->descriptor == node->descriptor) tags.push_back(tagOf(o));
    });
    std::sort(tags.begin(), tags.end());
    return tags;
  }

  // The Java text of a String.
  static std::u16string text(const StringObject* s) {
    return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
  }
  // The detail message of a thrown exception.
  static std::u16string messageOf(const JavaThrow& t) {
    return text(reinterpret_cast<const StringObject*>(referenceAt(t.exception, heap::kThrowableMessageOffset).get()));
  }
  static ClassObject* classOf(const ObjectHeader* object) { return object->descriptor->classObject; }

  ClassBuilder classes;
  ClassObject* node = nullptr;
  ClassObject* finalizable = nullptr;
  ClassObject* reference = nullptr;
  ObjectRef* statics = nullptr;  // kStatics words in low memory
};

}  // namespace vorn::testing
