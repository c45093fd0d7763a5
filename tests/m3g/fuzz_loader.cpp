// Fuzz entry for javax.microedition.m3g.Loader.load(byte[], int) over the product image: any data
// must load or be refused with IOException (OutOfMemoryError when a well-formed file asks for more
// memory than there is), never crash, hang or leak an engine object.
//
// Input: a flags byte, then the data. Bit 0 rewrites each section's Adler-32 and bit 1 the
// header's file size to match the data, so that mutations reach the objects instead of stopping
// at the checksum. Data that names a network scheme is skipped: an external reference to a
// socket or web address would wait for a peer that a fuzzer does not run.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "kernel/class_dictionary.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "m3g/engine.h"
#include "m3g/engine_testing.h"
#include "tests/kernel/engine_fixture.h"

namespace {

const vorn::MethodCode* loadBytes = nullptr;  // Loader.load(byte[], int)
int64_t engineBlocks = 0;

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Section n: scheme, total length, uncompressed length, objects, checksum; after the identifier.
void fixChecksums(uint8_t* data, size_t size) {
  size_t at = 12;
  while (at + 13 <= size) {
    const uint32_t total = read32(data + at + 1);
    if (total < 13 || total > size - at) return;
    write32(data + at + total - 4, static_cast<uint32_t>(adler32(1, data + at, total - 4)));
    at += total;
  }
}

bool namesANetworkScheme(const uint8_t* data, size_t size) {
  std::string lower(reinterpret_cast<const char*>(data), size);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* scheme : {"socket", "http", "sms:", "mms:", "cbs:", "datagram"}) {
    if (lower.find(scheme) != std::string::npos) return true;
  }
  return false;
}

bool isA(const vorn::ObjectHeader* object, const char* className) {
  return vorn::isSubclassOf(object->descriptor.get(), vorn::imageClass(className));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::startVmWithRuntimeTypes(false);
  vorn::runBootInitialisers();
  const vorn::ClassObject* loader = vorn::imageClass("javax/microedition/m3g/Loader");
  const uint16_t name = vorn::imageNames().methods.lookupCString("load");
  for (uint32_t i = 0; loader != nullptr && i < loader->methodCount; ++i) {
    const vorn::MethodCode* code = loader->methods()[i].code;
    if (loader->methods()[i].nameId == name && code->argWords == 2) loadBytes = code;
  }
  if (loadBytes == nullptr) std::abort();
  engineBlocks = m3g_liveBlocks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2 || size > (1u << 20) || namesANetworkScheme(input + 1, size - 1)) return 0;
  const uint8_t flags = input[0];
  const size_t length = size - 1;
  {
    NativeRootScope roots;
    vorn::ArrayObject* data = vorn::VornKNI_NewByteArray(static_cast<int32_t>(length));
    if (data == nullptr) std::abort();
    roots.push(&data);
    uint8_t* bytes = data->elements<uint8_t>();
    std::memcpy(bytes, input + 1, length);
    if ((flags & 1) != 0) fixChecksums(bytes, length);
    if ((flags & 2) != 0 && length >= 33) write32(bytes + 29, static_cast<uint32_t>(length));
    const uint32_t args[2] = {vorn::wordFromPointer(data), 0};
    try {
      vorn::engine::callJava(loadBytes, args);
    } catch (const vorn::JavaThrow& t) {
      if (!isA(t.exception, "java/io/IOException") && !isA(t.exception, "java/lang/OutOfMemoryError")) std::abort();
    }
  }
  // What the load made is garbage now: its peers' finalizers give every engine object back.
  vorn::VornKNI_CollectGarbage(0);
  if (m3g_getPendingException() != nullptr || m3g_liveBlocks() != engineBlocks) std::abort();
  return 0;
}
