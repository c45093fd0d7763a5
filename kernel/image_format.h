// The class image's own tables: the 256-byte header, the code-segment table, code maps, name
// tables, the class table and the image components record.
//
// The image builder (image/builder) writes these structures as assembler data; the kernel reads them
// in place. All values are little-endian 32-bit words unless noted, all pointers absolute 32-bit
// reference words (kernel/ref.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

// ---------------------------------------------------------------------------------------------
// Image header: 64 words at the image start. The kernel copies words 0x10..0x8b into its statics.

struct ImageHeader {
  uint32_t reserved0[4];          // 0x00
  Ref<uint8_t> staticStart;            // 0x10
  Ref<uint8_t> staticEnd;              // 0x14: exclusive; zero-filled with 32-bit stores at VM start
  Ref<const ImageHeader> imageStart;   // 0x18
  Ref<const uint8_t> imageEnd;         // 0x1c: end of the code-segment table
  uint32_t segmentCount;          // 0x20: 3
  uint32_t reserved24;            // 0x24
  uint32_t buildParameter;        // 0x28: 41
  uint32_t buildWord;             // 0x2c
  Ref<ArrayObject> internTable;   // 0x30: String[1024]
  uint32_t reserved34;            // 0x34
  uint32_t buildParameter2;       // 0x38: 0x70000
  uint32_t imageStamp;            // 0x3c
  uint32_t reserved40[3];         // 0x40
  uint32_t threadStackSize;       // 0x4c: 22000
  uint32_t threadStackMax;        // 0x50: 32768
  uint32_t optionBits;            // 0x54: 0x2440f00
  Ref<uint8_t> referenceStaticStart;  // 0x58
  Ref<uint8_t> referenceStaticEnd;    // 0x5c
  uint32_t reserved60[3];         // 0x60
  uint32_t lockTableLength;       // 0x6c
  uint32_t nativeStackReserve;    // 0x70: 12500
  uint32_t kernelParameter;       // 0x74: 0x401
  Ref<ArrayObject> propertyTable; // 0x78: default property table
  uint32_t threadTableLength;     // 0x7c: 64
  uint32_t slicePeriodMicros;     // 0x80: 10000
  Ref<const uint32_t> segmentTable;  // 0x84: code-segment table
  uint32_t freeListSentinelNext;  // 0x88: 0
  uint32_t freeListSentinelSize;  // 0x8c: 0x7fffffff
  uint32_t reserved90[28];        // 0x90..0xfc
};
static_assert(sizeof(ImageHeader) == 256);
static_assert(offsetof(ImageHeader, staticStart) == 0x10);
static_assert(offsetof(ImageHeader, staticEnd) == 0x14);
static_assert(offsetof(ImageHeader, imageStart) == 0x18);
static_assert(offsetof(ImageHeader, imageEnd) == 0x1c);
static_assert(offsetof(ImageHeader, segmentCount) == 0x20);
static_assert(offsetof(ImageHeader, buildParameter) == 0x28);
static_assert(offsetof(ImageHeader, buildWord) == 0x2c);
static_assert(offsetof(ImageHeader, internTable) == 0x30);
static_assert(offsetof(ImageHeader, buildParameter2) == 0x38);
static_assert(offsetof(ImageHeader, imageStamp) == 0x3c);
static_assert(offsetof(ImageHeader, threadStackSize) == 0x4c);
static_assert(offsetof(ImageHeader, threadStackMax) == 0x50);
static_assert(offsetof(ImageHeader, optionBits) == 0x54);
static_assert(offsetof(ImageHeader, referenceStaticStart) == 0x58);
static_assert(offsetof(ImageHeader, referenceStaticEnd) == 0x5c);
static_assert(offsetof(ImageHeader, lockTableLength) == 0x6c);
static_assert(offsetof(ImageHeader, nativeStackReserve) == 0x70);
static_assert(offsetof(ImageHeader, kernelParameter) == 0x74);
static_assert(offsetof(ImageHeader, propertyTable) == 0x78);
static_assert(offsetof(ImageHeader, threadTableLength) == 0x7c);
static_assert(offsetof(ImageHeader, slicePeriodMicros) == 0x80);
static_assert(offsetof(ImageHeader, segmentTable) == 0x84);
static_assert(offsetof(ImageHeader, freeListSentinelNext) == 0x88);
static_assert(offsetof(ImageHeader, freeListSentinelSize) == 0x8c);

// The part of the header the kernel copies into its statics at VM start.
inline constexpr uint32_t kHeaderCopyStart = 0x10;
inline constexpr uint32_t kHeaderCopyEnd = 0x8c;  // last byte copied is 0x8b

// Values this image's header carries.
inline constexpr uint32_t kImageSegmentCount = 3;
inline constexpr uint32_t kImageBuildParameter = 41;
inline constexpr uint32_t kImageBuildParameter2 = 0x70000;
inline constexpr uint32_t kImageThreadStackSize = 22000;
inline constexpr uint32_t kImageThreadStackMax = 32768;
inline constexpr uint32_t kImageOptionBits = 0x2440f00;
inline constexpr uint32_t kImageNativeStackReserve = 12500;
inline constexpr uint32_t kImageKernelParameter = 0x401;
inline constexpr uint32_t kImageThreadTableLength = 64;
inline constexpr uint32_t kImageSlicePeriodMicros = 10000;
inline constexpr uint32_t kFreeListSentinelSize = 0x7fffffff;
inline constexpr uint32_t kInternBuckets = 1024;
inline constexpr uint32_t kPropertyBuckets = 16;

// ---------------------------------------------------------------------------------------------
// Code-segment table: u32 count, then per segment the address where its compiled code ends. At
// each code end the segment's data begins with its code map.

struct CodeSegmentTable {
  uint32_t count;
  Ref<const uint8_t> codeEnd[kImageSegmentCount];
};
static_assert(sizeof(CodeSegmentTable) == 16);

// ---------------------------------------------------------------------------------------------
// Code map: the stack maps of one segment's compiled code.
//
// Site entry: bits 0-19 = (return address - first method) / 4; bits 20-31 the reference mask:
//   bit 20 set (long form): bits 21-31 = word index of the mask words in the long-form area; each
//     mask word holds 31 mask bits in bits 0-30, bit 31 set = another word follows;
//   bits 20, 21 clear (short form): bits 22-31 = mask bits 0-9;
//   bit 20 clear, bit 21 set (delta form): the previous entry's mask with the 5-bit pattern in
//     bits 21-25 XORed in at mask position p = bits 26-31.
// Mask bit 0-5: the six callee-saved registers; bit 6 + k: the k-th word above the caller's stack
// pointer at the call. A set bit = the slot holds a reference (or null) during the call.

struct CodeMapRecord {
  Ref<const uint8_t> firstMethod;  // 0x00
  uint32_t nextDistance;       // 0x04: bytes to a further record, 0 = none
  uint32_t codeLength;         // 0x08: firstMethod + codeLength = code end
  uint32_t siteCount;          // 0x0c: N
  uint32_t maxMaskWords;       // 0x10: W
  // u32 sites[N], then the long-form area

  const uint32_t* sites() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  const uint32_t* longFormArea() const { return sites() + siteCount; }
};
static_assert(sizeof(CodeMapRecord) == 20);

inline constexpr uint32_t kSitePositionMask = 0xfffff;
inline constexpr uint32_t kSiteLongForm = 1u << 20;
inline constexpr uint32_t kSiteDeltaForm = 1u << 21;
inline constexpr int kMaskBitsPerWord = 31;
inline constexpr int kMaskRegisterBits = 6;

// ---------------------------------------------------------------------------------------------
// Name tables and the class table.
//
// Header word: bits 0-3 B (bucket bits), 4-7 S (position bits), 8-11 B' and 12-15 S' (the
// run-time extension), bits 16-23 non-zero = ids carry the base 2^S. The class table uses bits
// 16-31 for its row count (and 8-15 are 0). 2^B bucket pointers follow the header word; a bucket
// is 0 or a chain of names {length in 7-bit groups, the last with bit 7 set; bytes}, ending with a
// 0 byte.

struct NameTableHeader {
  uint32_t word;
  // followed by Ref<const uint8_t> buckets[1 << B]
  const Ref<const uint8_t>* buckets() const {
    return reinterpret_cast<const Ref<const uint8_t>*>(this + 1);
  }
  uint32_t bucketBits() const { return word & 0xf; }
  uint32_t positionBits() const { return (word >> 4) & 0xf; }
  uint32_t runtimeBucketBits() const { return (word >> 8) & 0xf; }
  uint32_t runtimePositionBits() const { return (word >> 12) & 0xf; }
  bool hasBase() const { return ((word >> 16) & 0xff) != 0; }
};

// A class-table row (12 bytes): package name id (0 for primitives and their arrays), class name
// id (or the primitive type code), array dimensions, the Class object.
struct ClassTableRow {
  uint16_t packageId;
  uint16_t classNameId;
  uint32_t dimensions;
  Ref<ClassObject> classObject;
};
static_assert(sizeof(ClassTableRow) == 12);

// A class-table bucket: u32 row count, then the rows.
struct ClassTableBucket {
  uint32_t rowCount;
  const ClassTableRow* rows() const { return reinterpret_cast<const ClassTableRow*>(this + 1); }
};

// The class table: header word (B, S 6, base; row count in bits 16-31), then 2^B bucket pointers.
// B is 3, or 4 in an image whose classes found by name do not fit eight buckets.
struct ClassTableHeader {
  uint32_t word;
  // followed by Ref<const ClassTableBucket> buckets[1 << B]
  uint32_t rowCount() const { return word >> 16; }
  uint32_t bucketCount() const { return 1u << (word & 0xf); }
  const ClassTableBucket* bucket(uint32_t b) const {
    return reinterpret_cast<const Ref<const ClassTableBucket>*>(this + 1)[b];
  }
};
static_assert(sizeof(ClassTableHeader) == 4);

// The classes that have no row (nothing looks them up by name), sorted by the address of their
// Class objects, each with the names and dimensions a row would give it.
struct UnnamedClassTable {
  uint32_t count;
  ClassTableRow entries[];  // count rows, which the image places after the count
  const ClassTableRow* rows() const { return entries; }
};

// Type ids of the unnamed classes: entry n has 0x80 + (n / 64) x 128 + n % 64, which names no row
// (bit 6 clear) and is never a primitive code.
inline uint32_t unnamedTypeId(uint32_t n) { return 0x80 + (n / 64) * 128 + n % 64; }
inline bool isUnnamedTypeId(uint32_t typeId) {
  return typeId >= 0x80 && typeId <= 0xffff && (typeId & kFirstClassTypeId) == 0;
}
inline uint32_t unnamedIndex(uint32_t typeId) { return ((typeId - 0x80) >> 7) * 64 + (typeId & 0x3f); }

// The image components record: a count word at a fixed place, then 12-byte records.
struct ImageComponent {
  uint32_t reserved;
  Ref<const ClassTableHeader> classTable;
  Ref<const CodeAddress> bootInitialisers;  // 0-terminated list of static-initialiser code addresses
};
static_assert(sizeof(ImageComponent) == 12);

struct ImageComponents {
  uint32_t count;
  ImageComponent components[1];
};

// The image's symbols, defined by the assembler source that the image builder writes.
extern "C" {
extern const ImageHeader vorn_image;
extern const ImageComponents vorn_image_components;
extern const NameTableHeader vorn_image_package_names;
extern const NameTableHeader vorn_image_class_names;
extern const NameTableHeader vorn_image_signature_names;
extern const NameTableHeader vorn_image_method_names;
extern const NameTableHeader vorn_image_field_names;
extern const UnnamedClassTable vorn_image_unnamed_classes;
// The suites built into the image: an Object[] that the class library reads (com/vorn/ams/Suite).
extern const ObjectHeader vorn_image_suites;
extern uint8_t vorn_image_statics[];
}

// Bucket hash of a name: h = 31 h + byte, 32-bit, from 0.
inline uint32_t nameHash(const uint8_t* bytes, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = 31 * h + bytes[i];
  return h;
}

}  // namespace vorn
