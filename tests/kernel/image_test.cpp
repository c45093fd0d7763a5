// The class image as the kernel sees it: the test image (product classes and the classes under
// java/) read through the name tables and the class dictionary, checked against the class files.
#include <gtest/gtest.h>

#include "kernel/code_map.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/builder/class_file.h"
#include "kernel/class_dictionary.h"
#include "kernel/heap.h"
#include "kernel/image_code.h"
#include "kernel/image_dictionary.h"
#include "kernel/image_format.h"

#include "tests/kernel/test_natives.h"

// Declared with C linkage so the tests can call the kernel's Class.getName native directly on
// image classes. The string tests use it to compare the returned names.
extern "C" vorn::StringObject* Class_getName(vorn::ClassObject*);

namespace vorn {
namespace {

// The header is the vorn_image symbol itself, so reading it needs no lookup. The header test
// checks that it sits at a fixed address.
const ImageHeader& header() { return vorn_image; }
ClassDictionary& dict() { return imageDictionary(); }
ImageNames& names() { return imageNames(); }

// Records a non-fatal failure that carries the name when the class is not in the image, then still
// returns null. The test goes on with null after that.
ClassObject* classNamed(const char* name) {
  ClassObject* c = dict().findImageClass(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Encodes each UTF-16 unit on its own as one, two or three UTF-8 bytes. It serves only for failure
// messages. For example, 'ü' (0xFC) becomes 0xC3 0xBC and '€' (0x20AC) becomes 0xE2 0x82 0xAC.
std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) out += {static_cast<char>(0xc0 | c >> 6), static_cast<char>(0x80 | (c & 0x3f))};
    else out += {static_cast<char>(0xe0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
  }
  return out;
}

// Copies count UTF-16 units starting at chars(), so the result does not depend on a terminator.
std::u16string textOf(const StringObject* s) { return std::u16string(s->chars(), static_cast<size_t>(s->count)); }

// Matches on the name id alone and ignores the signature. With overloads it returns the first
// record in table order, and null when no record has the id.
const MethodRecord* methodNamed(const ClassObject* c, const char* name) {
  const uint16_t id = names().methods.lookupCString(name);
  for (uint32_t i = 0; i < c->methodCount; ++i)
    if (c->methods()[i].nameId == id) return &c->methods()[i];
  return nullptr;
}

// The types a signature walk yields, as text: "I", "J", class ids as "#<type id>", "V" for a void
// return, "=" before the return type.
std::string walk(uint16_t signatureId) {
  // Steps the walker until a step other than a parameter ends the text. Primitive codes from
  // kTypeBoolean to kTypeLong map by their offset into "ZCFDBSIJ", so kTypeBoolean + 6 prints "I".
  // Every other type prints as '#' and its id. Any step kind other than the three checked ends the
  // text with "!", so a bad stream shows up in the compared string.
  SignatureWalker w(dict(), names().signatures, signatureId);
  std::string out;
  for (;;) {
    const SignatureWalker::Step s = w.next();
    auto type = [&](uint32_t t) {
      if (t >= kTypeBoolean && t <= kTypeLong) return std::string(1, "ZCFDBSIJ"[t - kTypeBoolean]);
      return "#" + std::to_string(t);
    };
    if (s.kind == SignatureWalker::kParameter) out += type(s.type);
    else if (s.kind == SignatureWalker::kReturn) return out + "=" + type(s.type);
    else if (s.kind == SignatureWalker::kVoidReturn) return out + "=V";
    else return out + "!";
  }
}

// The same text from a method descriptor.
std::string expectedWalk(const std::string& descriptor) {
  std::string out;
  size_t i = 1;
  auto one = [&]() {
    const size_t start = i;
    while (descriptor[i] == '[') ++i;
    if (descriptor[i] == 'L') i = descriptor.find(';', i) + 1;
    else ++i;
    std::string t = descriptor.substr(start, i - start);
    if (t.size() == 1) return t;
    // Only plain class names lose their 'L' and ';'. Array types keep descriptor form, such as
    // "[Lvorn/test/Mixed;", because typeIdByName looks arrays up that way.
    if (t[0] == 'L') t = t.substr(1, t.size() - 2);
    return "#" + std::to_string(dict().typeIdByName(t.c_str()));
  };
  while (descriptor[i] != ')') out += one();
  ++i;
  return out + "=" + one();
}

TEST(ImageHeaderTest, HeaderHoldsTheFixedValuesAndAddresses) {
  const ImageHeader& h = header();
  // The image is linked at a fixed address, and imageStart points back at the header itself.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&h), 0x10000000u);
  EXPECT_EQ(h.imageStart, &h);
  EXPECT_EQ(h.segmentCount, 3u);
  EXPECT_EQ(h.buildParameter, 41u);
  EXPECT_EQ(h.buildParameter2, 0x70000u);
  EXPECT_EQ(h.threadStackSize, 22000u);
  EXPECT_EQ(h.threadStackMax, 32768u);
  EXPECT_EQ(h.optionBits, 0x2440f00u);
  EXPECT_EQ(h.nativeStackReserve, 12500u);
  EXPECT_EQ(h.kernelParameter, 0x401u);
  EXPECT_EQ(h.threadTableLength, 64u);
  EXPECT_EQ(h.slicePeriodMicros, 10000u);
  EXPECT_EQ(h.freeListSentinelNext, 0u);
  EXPECT_EQ(h.freeListSentinelSize, 0x7fffffffu);
  for (uint32_t w : h.reserved90) EXPECT_EQ(w, 0u);
  // The static area is ordered as follows: it begins at vorn_image_statics, at least 0x80 bytes
  // come before the non-empty range of reference statics, and that range ends within staticEnd.
  EXPECT_EQ(h.staticStart, vorn_image_statics);
  EXPECT_LE(h.staticStart + 0x80, h.referenceStaticStart);
  EXPECT_LT(h.referenceStaticStart, h.referenceStaticEnd);
  EXPECT_LE(h.referenceStaticEnd, h.staticEnd);
  // The segment table is reached through the header. Each segment's code end lies at or after the
  // previous one, and all of them come after the header.
  const CodeSegmentTable* t = reinterpret_cast<const CodeSegmentTable*>(h.segmentTable.get());
  EXPECT_EQ(t->count, 3u);
  EXPECT_LT(reinterpret_cast<const uint8_t*>(&h), t->codeEnd[0].get());
  EXPECT_LE(t->codeEnd[0], t->codeEnd[1]);
  EXPECT_LE(t->codeEnd[1], t->codeEnd[2]);
  // imageEnd lies 16 bytes past the start of the segment table, so the table closes the image.
  EXPECT_EQ(h.imageEnd.get(), reinterpret_cast<const uint8_t*>(t) + 16);
  EXPECT_EQ(vorn_image_components.count, 1u);
  EXPECT_EQ(vorn_image_components.components[0].reserved, 0u);
  // Every String and Class has its own lock-table entry.
  EXPECT_GT(h.lockTableLength, 100u);
}

TEST(NameTableTest, HeaderWordsDecodeAsTheImageUsesThem) {
  struct Case {
    const NameTable& table;
    uint32_t shift, mask, limit, base, runtimeBuckets;
  };
  // Each row lists a table's shift, image bucket mask, position limit and id base, then its
  // run-time bucket count, which is the run-time mask plus one. For example, a mask of 127 means
  // 64 buckets here for signatures? No: the signatures row expects 64 buckets, so its run-time
  // mask is 63. Every table allows run-time positions up to 255.
  const Case cases[] = {{names().packages, 3, 15, 7, 0, 128},   {names().classes, 5, 63, 15, 16, 128},
                        {names().signatures, 4, 127, 15, 0, 64}, {names().methods, 4, 511, 15, 0, 128},
                        {names().fields, 4, 255, 15, 0, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.table.imageShift, c.shift);
    EXPECT_EQ(c.table.imageBucketMask, c.mask);
    EXPECT_EQ(c.table.imagePositionLimit, c.limit);
    EXPECT_EQ(c.table.imageBase, c.base);
    EXPECT_EQ(c.table.runtimeBucketMask + 1, c.runtimeBuckets);
    EXPECT_EQ(c.table.runtimePositionLimit, 255u);
  }
  // Class ids carry the base, so they are never below 16 and never a primitive code.
  const uint16_t object = names().classes.lookupCString("Object");
  EXPECT_GE(object, 16);
  EXPECT_EQ(object & 16, 16);
  // An unknown name answers 0, which is why the other tests treat id 0 as "not in the table".
  EXPECT_EQ(names().classes.lookupCString("NoSuchClass"), 0);
}

// 128 is the first length that needs two seven-bit groups. The builder's encoding writes 0x01 (128
// >> 7) and then 0x80, the last group with its mark bit. The length bytes sit just before the name
// bytes that imageName returns, hence the negative indices.
TEST(NameTableTest, NameOf128BytesHasTwoLengthBytes) {
  const char* longName =
      "nameOfExactly128BytesAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxy0123";
  ASSERT_EQ(std::strlen(longName), 128u);
  const uint16_t id = names().methods.lookupCString(longName);
  ASSERT_NE(id, 0);
  const uint8_t* bytes;
  uint32_t length;
  ASSERT_TRUE(names().methods.imageName(id, &bytes, &length));
  EXPECT_EQ(length, 128u);
  EXPECT_EQ(bytes[-2], 0x01);
  EXPECT_EQ(bytes[-1], 0x80);
  // A short name has the single length byte 0x80 + length.
  ASSERT_TRUE(names().methods.imageName(names().methods.lookupCString("none"), &bytes, &length));
  // "none" has 4 bytes, so its single length byte is 0x84.
  EXPECT_EQ(bytes[-1], 0x80 + 4);
}

TEST(ClassDictionaryTest, ParsesNamesAsDescriptorsAndPaths) {
  const uint16_t javaLang = names().packages.lookupCString("java/lang");
  const uint16_t string = names().classes.lookupCString("String");
  const uint16_t object = names().classes.lookupCString("Object");
  struct Case {
    const char* name;
    uint16_t package, cls;
    uint32_t dims;
  };
  // Malformed descriptors, such as a lone '[', trailing characters, unknown letters or a package
  // that does not exist, give zeros in every field rather than a partial parse. A bare class name
  // gets its class id but no package.
  const Case cases[] = {
      {"[I", 0, kTypeInt, 1},
      {"[[J", 0, kTypeLong, 2},
      {"[", 0, 0, 0},
      {"[[", 0, 0, 0},
      {"[IX", 0, 0, 0},
      {"[Q", 0, 0, 0},
      {"[Ljava/lang/String;", javaLang, string, 1},
      {"[[Ljava/lang/Object;", javaLang, object, 2},
      // Without the ';' the last character is dropped: "Strin" is no class.
      {"[Ljava/lang/String", 0, 0, 0},
      {"java/lang/Object", javaLang, object, 0},
      {"Object", 0, object, 0},
      {"no/such/Object", 0, 0, 0},
      {"java/lang/NoSuch", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ParsedName p = dict().parseName(c.name);
    EXPECT_EQ(p.packageId, c.package) << c.name;
    EXPECT_EQ(p.classNameId, c.cls) << c.name;
    EXPECT_EQ(p.dimensions, c.dims) << c.name;
  }
  // The byte-string class lookup takes dots or slashes.
  EXPECT_EQ(dict().findClassByName("java.lang.String"), dict().findImageClass("java/lang/String"));
  EXPECT_EQ(dict().findClassByName("vorn/test/Mixed"), dict().findImageClass("vorn/test/Mixed"));
  EXPECT_EQ(dict().findClassByName("[Ljava.lang.String;"), dict().findImageClass("[Ljava/lang/String;"));
  EXPECT_EQ(dict().findClassByName("java.lang.Nothing"), nullptr);
  EXPECT_EQ(dict().findClassByName(""), nullptr);
  // With package 0 and no dimensions, a primitive code is its own type id.
  EXPECT_EQ(dict().typeIdOf(0, kTypeInt, 0), static_cast<uint32_t>(kTypeInt));
  EXPECT_EQ(dict().typeIdByName("Object"), 0u);  // no row without the package
  EXPECT_EQ(dict().classOf(kTypeInt), nullptr);  // primitive codes name no row
  // Describing a primitive code gives back that code as its class name id.
  EXPECT_EQ(dict().describe(kTypeChar).classNameId(), kTypeChar);
  // A position beyond its bucket's rows names no class (ids: the 0x40 mark, the bucket from bit 7,
  // the position below), probed in the first bucket that has room for one more row.
  const ClassTableHeader* table = vorn_image_components.components[0].classTable;
  // Row i of bucket b has position i + 1 (see the round-trip test), so a bucket holding 62 rows or
  // fewer has no row at position 63. For bucket 2, the probed id is 0x40 | 0x100 | 63 = 0x17F.
  bool probed = false;
  for (uint32_t b = 0; b < table->bucketCount() && !probed; ++b) {
    if (table->bucket(b) == nullptr || table->bucket(b)->rowCount >= 63) continue;
    EXPECT_EQ(dict().classOf(0x40 | b << 7 | 63), nullptr) << "bucket " << b;
    probed = true;
  }
  // This fails if every bucket of the table holds 63 rows or more.
  EXPECT_TRUE(probed);
}

// The expected layout of a class from its class file: declaration order, superclass first, each
// field aligned to its width.
struct Layout {
  // Instance fields start after a 12-byte object header, as Deep1's int at offset 12 shows. refs
  // collects the reference fields' offsets in ascending order.
  uint32_t size = 12;
  std::vector<uint16_t> refs;
};

// Each class file is read once per process and cached by name. The returned reference stays valid
// because inserting into a std::map never moves existing nodes.
const imagebuild::ClassFile& classFile(const std::string& name) {
  static std::map<std::string, imagebuild::ClassFile> files;
  auto it = files.find(name);
  if (it == files.end())
    it = files.emplace(name, imagebuild::readClassFile(std::string(VORN_TEST_CLASSES) + "/" + name + ".class")).first;
  return it->second;
}

// Whether the class or interface implements the kernel's finalization interface, read from the
// class files.
bool implementsFinalizable(const std::string& name) {
  // Recursion follows interfaces and superclasses until it reaches the kernel interface. An empty
  // super name stops the climb at the root.
  if (name == "com/vorn/kernel/Finalizable") return true;
  const imagebuild::ClassFile& cf = classFile(name);
  for (const std::string& i : cf.interfaces)
    if (implementsFinalizable(i)) return true;
  return !cf.superName.empty() && implementsFinalizable(cf.superName);
}

// Interfaces do not start from their super's layout, so only classes inherit fields. Each field is
// rounded up to its own width. For example, after offset 16: a byte takes 16, giving size 17; an
// Object rounds up to (17 + 3) & ~3 = 20; a long then rounds 24 to 24, giving size 32.
Layout expectedLayout(const std::string& name) {
  const imagebuild::ClassFile& cf = classFile(name);
  Layout l;
  if (!cf.superName.empty() && (cf.access & kAccInterface) == 0) l = expectedLayout(cf.superName);
  // The topmost finalizable class of a chain ends with the finalisation link (no reference offset).
  const bool topmostFinalizable = (cf.access & kAccInterface) == 0 && implementsFinalizable(name) &&
                                  !implementsFinalizable(cf.superName);
  for (const imagebuild::MemberInfo& f : cf.fields) {
    if (f.access & kAccStatic) continue;
    const char t = f.descriptor()[0];
    const uint32_t width = (t == 'J' || t == 'D') ? 8 : (t == 'B' || t == 'Z') ? 1 : (t == 'C' || t == 'S') ? 2 : 4;
    l.size = (l.size + width - 1) & ~(width - 1);
    if (t == 'L' || t == '[') l.refs.push_back(static_cast<uint16_t>(l.size));
    l.size += width;
  }
  // The link is word-aligned and never counted as a reference. For example, a size of 17 becomes
  // 20, and the link at 20 makes 24.
  if (topmostFinalizable) l.size = ((l.size + 3) & ~3u) + 4;
  return l;
}

// Turns a field descriptor into the type id that findFieldRecord expects. Single letters go
// through typeOfLetter, class names lose "L" and ";", and array descriptors are looked up as
// written.
uint16_t typeOfDescriptor(const std::string& d) {
  if (d.size() == 1) return static_cast<uint16_t>(typeOfLetter(d[0]));
  const std::string name = d[0] == 'L' ? d.substr(1, d.size() - 2) : d;
  return static_cast<uint16_t>(dict().typeIdByName(name.c_str()));
}

TEST(ClassDictionaryTest, EveryClassOfTheTableRoundTripsAgainstItsClassFile) {
  const ClassTableHeader* table = vorn_image_components.components[0].classTable;
  uint32_t rows = 0, classFiles = 0, furtherRows = 0, paddingRows = 0;
  std::set<const ClassObject*> seen;
  for (uint32_t b = 0; b < table->bucketCount(); ++b) {
    const ClassTableBucket* bucket = table->bucket(b);
    ASSERT_NE(bucket, nullptr);
    for (uint32_t i = 0; i < bucket->rowCount; ++i) {
      const ClassTableRow& row = bucket->rows()[i];
      ClassObject* cls = row.classObject;
      ++rows;
      // The expected home id of row i in bucket b: the bucket from bit 7, the 0x40 mark and
      // position i + 1. For example, bucket 3, row 0 gives 0x180 | 0x40 | 1 = 0x1C1.
      const uint32_t typeId = b << 7 | 0x40 | (i + 1);
      // A row whose class carries a different id is a further row. The class is checked through
      // the id it does carry and is not counted as seen.
      if (cls->typeId != typeId) {
        // A further row: the class's type id names its row in another bucket, and the lookup by
        // name answers with that id.
        ++furtherRows;
        if (i < 63) ++paddingRows;  // only the row that keeps the count off a multiple of 256
        EXPECT_EQ(dict().classOf(cls->typeId), cls);
        char javaName[300];
        // One byte of the buffer is held back so that a terminator fits after the longest name.
        const int32_t n = javaNameOf(dict(), cls, javaName, sizeof javaName - 1);
        ASSERT_GT(n, 0);
        std::string name(javaName, static_cast<size_t>(n));
        for (char& ch : name)
          if (ch == '.') ch = '/';
        EXPECT_EQ(dict().typeIdByName(name.c_str()), cls->typeId) << name;
        continue;
      }
      // A class must be met only once under its own id.
      EXPECT_TRUE(seen.insert(cls).second);
      EXPECT_EQ(dict().classOf(typeId), cls);
      const TypeDescription d = dict().describe(typeId);
      EXPECT_EQ(d.packageId(), row.packageId);
      EXPECT_EQ(d.classNameId(), row.classNameId);
      EXPECT_EQ(d.dimensions, row.dimensions);
      // Every class built into the image carries the image class bits, the image's low hash bits
      // and an odd lock word.
      EXPECT_EQ((cls->flags & kImageClassBits), kImageClassBits);
      EXPECT_EQ(cls->header.hashWord & 0xff, kImageObjectLowBits);
      EXPECT_EQ(cls->header.lockWord & 1, 1u);
      // Name -> type id -> Class.
      char javaName[300];
      const int32_t n = javaNameOf(dict(), cls, javaName, sizeof javaName - 1);
      ASSERT_GT(n, 0);
      javaName[n] = 0;
      std::string name(javaName);
      for (char& ch : name)
        if (ch == '.') ch = '/';
      EXPECT_EQ(dict().typeIdByName(name.c_str()), typeId) << name;
      // Array classes have no class file. Only their array flag and array descriptor are checked.
      if (row.dimensions > 0) {
        EXPECT_TRUE(cls->flags & kClassArray) << name;
        ASSERT_NE(cls->descriptor, nullptr);
        EXPECT_TRUE(cls->descriptor->isArray());
        continue;
      }
      // A class from a class file: layout, records and descriptor.
      ++classFiles;
      const imagebuild::ClassFile& cf = classFile(name);
      const bool isInterface = (cf.access & kAccInterface) != 0;
      const Layout l = expectedLayout(name);
      if (!isInterface) {
        // java/lang/Class is held to 96 bytes rather than to the layout from its class file.
        // Interfaces have no instance size to compare.
        EXPECT_EQ(static_cast<uint32_t>(cls->instanceSize), name == "java/lang/Class" ? 96u : l.size) << name;
      }
      EXPECT_TRUE(dict().isDescribed(cls));
      EXPECT_TRUE(dict().isInitialised(cls));
      // Only concrete classes get a descriptor. Its size word and reference offsets must equal the
      // class-file layout exactly.
      if (!isInterface && (cf.access & kAccAbstract) == 0) {
        const TypeDescriptor* t = cls->descriptor;
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->classObject, cls);
        EXPECT_EQ(t->sizeWord(), static_cast<uint32_t>(cls->instanceSize));
        ASSERT_EQ(t->referenceCount(), static_cast<int>(l.refs.size())) << name;
        for (size_t r = 0; r < l.refs.size(); ++r)
          EXPECT_EQ(t->referenceOffset(static_cast<int>(r)), l.refs[r]) << name;
      } else {
        EXPECT_EQ(cls->descriptor, nullptr) << name;
      }
      ASSERT_EQ(cls->fieldCount, cf.fields.size()) << name;
      ASSERT_EQ(cls->methodCount, cf.methods.size()) << name;
      for (const imagebuild::MemberInfo& f : cf.fields) {
        const uint16_t id = names().fields.lookupCString(f.name().c_str());
        ASSERT_NE(id, 0) << f.name();
        const uint32_t kind = f.access & kAccStatic;
        // The kind is 8 for statics and 0 for instance fields, the JVM's ACC_STATIC bit. Flipping
        // it with kind ^ 8 must miss, so a field is found only under its own kind.
        const uint32_t value = ClassDictionary::findFieldRecord(cls, id, typeOfDescriptor(f.descriptor()), kind);
        EXPECT_NE(value, ClassDictionary::kNoField) << name << "." << f.name();
        EXPECT_EQ(ClassDictionary::findFieldRecord(cls, id, typeOfDescriptor(f.descriptor()), kind ^ 8),
                  ClassDictionary::kNoField);
      }
      for (const imagebuild::MemberInfo& m : cf.methods) {
        const uint16_t id = names().methods.lookupCString(m.name().c_str());
        ASSERT_NE(id, 0) << m.name();
        const MethodRecord* found = nullptr;
        for (uint32_t k = 0; k < cls->methodCount; ++k) {
          const MethodRecord& r = cls->methods()[k];
          // Overloads share a name id, so the record is matched by name and by the text of both
          // signature walks. The last record that matches is kept.
          if (r.nameId == id && walk(r.signatureId) == expectedWalk(m.descriptor())) found = &r;
        }
        ASSERT_NE(found, nullptr) << name << "." << m.name() << m.descriptor();
        // The dictionary's own lookup by name and signature must land on the same record.
        EXPECT_EQ(ClassDictionary::findMethodRecord(cls, id, found->signatureId), found);
        // Abstract methods have no code. Every other method's code names its owner and its name
        // id.
        if (m.access & kAccAbstract) {
          EXPECT_EQ(found->code, nullptr);
        } else {
          ASSERT_NE(found->code, nullptr);
          EXPECT_EQ(found->code->owner, cls);
          EXPECT_EQ(found->code->nameId, id);
        }
      }
    }
  }
  // Each row of every bucket was visited, so the sum must match the table's own count.
  EXPECT_EQ(rows, table->rowCount());
  EXPECT_GE(classFiles, 40u);
  // Every class is reached through a row its type id names, and only full buckets send classes on.
  EXPECT_EQ(seen.size() + furtherRows, rows);
  // At most one further row may sit below position 63.
  EXPECT_LE(paddingRows, 1u);
}

TEST(ClassDictionaryTest, DisplayKeepsFourLevelsAndDeeperClassesWalk) {
  // deep[0] is Object and deep[i] is vorn/test/Deep<i>, forming a chain of depth 6.
  ClassObject* deep[7] = {classNamed("java/lang/Object")};
  for (int i = 1; i <= 6; ++i) deep[i] = classNamed(("vorn/test/Deep" + std::to_string(i)).c_str());
  const TypeDescriptor* d6 = deep[6]->descriptor;
  // The display holds ancestors 1 to 4. Deep5 and Deep6 are beyond it, yet isSubclassOf still
  // answers true for them.
  for (int depth = 1; depth <= 4; ++depth) EXPECT_EQ(d6->ancestor(depth), deep[depth]);
  EXPECT_EQ(deep[6]->depth, 6);
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(isSubclassOf(d6, deep[i])) << i;
  const TypeDescriptor* d3 = deep[3]->descriptor;
  // Deep3 is only at depth 3, so it has no ancestor at level 4, and tests against deeper classes
  // are false.
  EXPECT_EQ(d3->ancestor(4), nullptr);
  EXPECT_FALSE(isSubclassOf(d3, deep[4]));
  EXPECT_FALSE(isSubclassOf(d3, deep[5]));
  // Mixed extends Deep1 and no further, so Deep2 is not among its ancestors.
  EXPECT_FALSE(isSubclassOf(classNamed("vorn/test/Mixed")->descriptor, deep[2]));
  EXPECT_TRUE(isSubclassOf(classNamed("vorn/test/Mixed")->descriptor, deep[1]));
  // Arrays have no display.
  EXPECT_EQ(classNamed("[I")->descriptor->ancestor(1), nullptr);
}

TEST(SignatureTest, ShortFormsEscapesAndLongStreams) {
  ClassObject* sig = classNamed("vorn/test/Signatures");
  const uint32_t mixed = dict().typeIdByName("vorn/test/Mixed");
  struct Case {
    const char* method;
    std::string expected;
  };
  // Each expected text uses walk's alphabet. returnsClass takes long, double, String, char[],
  // Object and byte[] and returns Mixed, which shows class types of both the named ids and the
  // other ids.
  const Case cases[] = {
      {"none", "=V"},
      {"intToInt", "I=I"},
      {"twoInts", "II=I"},
      {"escapeLow", "#" + std::to_string(mixed) + "=V"},
      {"escapeHigh", "I#" + std::to_string(mixed) + "=V"},
      {"returnsClass", "JD#" + std::to_string(dict().stringTypeId()) + "#" + std::to_string(dict().charArrayTypeId()) +
                           "#" + std::to_string(dict().objectTypeId()) + "#" + std::to_string(dict().byteArrayTypeId()) +
                           "=#" + std::to_string(mixed)},
      {"arrays", "#" + std::to_string(dict().typeIdByName("[[Lvorn/test/Mixed;")) + "#" +
                     std::to_string(dict().typeIdByName("[[I")) + "=#" + std::to_string(dict().typeIdByName("[Lvorn/test/Mixed;"))},
  };
  for (const Case& c : cases) {
    const MethodRecord* m = methodNamed(sig, c.method);
    ASSERT_NE(m, nullptr) << c.method;
    EXPECT_EQ(walk(m->signatureId), c.expected) << c.method;
  }
  // These three signatures are short forms whose ids are fixed. The walker reads them without a
  // table entry, as the loop below shows for ids it never stored.
  EXPECT_EQ(methodNamed(sig, "none")->signatureId, 0xF00D);
  EXPECT_EQ(methodNamed(sig, "intToInt")->signatureId, 0xFEAA);
  EXPECT_EQ(methodNamed(sig, "twoInts")->signatureId, 0xFAAA);
  // Any short form with low nibble 13: no parameters, no result.
  for (uint16_t id : {0xF00D, 0xFFFD, 0xF5AD, 0xF12D}) EXPECT_EQ(walk(id), "=V") << id;
  // The escape in a high nibble: byte 0 = int (low) and the escape (high); byte 1 = bits 8-11
  // (low) and 4-7 (high); byte 2 = bits 0-3 (low) and the void return (high).
  const uint8_t* bytes;
  uint32_t length;
  ASSERT_TRUE(names().signatures.imageName(methodNamed(sig, "escapeHigh")->signatureId, &bytes, &length));
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(bytes[0], 0xFA);
  // For example, with a type id of 0x2C5, byte 1 is 0x02 | 0xC << 4 = 0xC2 and byte 2 is 0x5 | 13
  // << 4 = 0xD5.
  EXPECT_EQ(bytes[1], ((mixed >> 8) & 15) | ((mixed >> 4) & 15) << 4);
  EXPECT_EQ(bytes[2], (mixed & 15) | 13 << 4);
  // The escape in a low nibble: the high nibble of its byte holds bits 8-11, the next byte 0-7.
  ASSERT_TRUE(names().signatures.imageName(methodNamed(sig, "escapeLow")->signatureId, &bytes, &length));
  ASSERT_EQ(length, 3u);
  // With the same id 0x2C5, byte 0 is 0x0F | 0x2 << 4 = 0x2F, byte 1 is 0xC5, and byte 2 holds the
  // void return 13 in its low nibble.
  EXPECT_EQ(bytes[0], 0x0F | ((mixed >> 8) & 15) << 4);
  EXPECT_EQ(bytes[1], mixed & 0xff);
  EXPECT_EQ(bytes[2], 13);
}

TEST(StringTest, LiteralsAreInternedWithTheirCharactersInThePool) {
  const ImageHeader& h = header();
  for (const std::u16string& text : {std::u16string(u"Hello, image"), std::u16string(u"Grüße €"), std::u16string(u"polygon")}) {
    // The lookup goes by UTF-16 units and count, so non-ASCII literals such as "Grüße €" are found
    // the same way as ASCII ones.
    const StringObject* s = findInternedString(h.internTable, text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(s, nullptr) << utf8(text);
    EXPECT_EQ(s->value, nullptr);
    // value + offset reaches the characters: offset is their absolute address, in the image.
    EXPECT_GT(s->offset, wordFromPointer(&h));
    EXPECT_LT(s->offset, h.imageEnd.word());
    EXPECT_EQ(textOf(s), text);
    EXPECT_EQ(s->interned, 1);
    EXPECT_EQ(s->header.descriptor, classNamed("java/lang/String")->descriptor);
    EXPECT_EQ(s->header.hashWord & 0xff, kImageObjectLowBits);
    EXPECT_EQ(s->header.lockWord & 1, 1u);
    // An interned string gets its own odd lock word of at least 3, unlike the shared word 1 of
    // constant arrays (see the interfaces array below).
    EXPECT_GE(s->header.lockWord, 3u);
  }
  // The intern table is a String[1024] whose buckets are chained through next.
  EXPECT_EQ(h.internTable->length, 1024);
  EXPECT_EQ(h.internTable->header.descriptor, classNamed("[Ljava/lang/String;")->descriptor);
  // A String constant's record value is the literal itself.
  const uint32_t text = ClassDictionary::findFieldRecord(classNamed("vorn/test/Mixed"), names().fields.lookupCString("TEXT"),
                                                         static_cast<uint16_t>(dict().stringTypeId()), 8);
  ASSERT_NE(text, ClassDictionary::kNoField);
  EXPECT_EQ(textOf(*pointerFromWord<const Ref<StringObject>>(text)), u"Hello, image");
}

TEST(StringTest, ClassNamesAreImageLiterals) {
  struct Case {
    const char* lookup;
    std::u16string name;
  };
  const Case cases[] = {{"vorn/test/Mixed", u"vorn.test.Mixed"},
                        {"[I", u"[I"},
                        {"[Ljava/lang/String;", u"[Ljava.lang.String;"},
                        {"[[Ljava/lang/String;", u"[[Ljava.lang.String;"},
                        {"java/lang/Object", u"java.lang.Object"}};
  for (const Case& c : cases) {
    // Class.getName answers with dots for the class part and keeps descriptor form for arrays, so
    // "[Ljava/lang/String;" comes back as "[Ljava.lang.String;".
    const StringObject* s = Class_getName(classNamed(c.lookup));
    ASSERT_NE(s, nullptr) << c.lookup;
    EXPECT_EQ(textOf(s), c.name);
  }
  // int[]'s element class is the primitive Class of int.
  ClassObject* intClass = classNamed("[I")->superclass;
  ASSERT_NE(intClass, nullptr);
  EXPECT_TRUE(intClass->flags & kClassPrimitive);
  EXPECT_EQ(intClass->typeId, static_cast<uint32_t>(kTypeInt));
  EXPECT_EQ(textOf(Class_getName(intClass)), u"int");
}

TEST(FieldRecordTest, StaticsConstantsAndInstanceOffsets) {
  const ClassObject* mixed = classNamed("vorn/test/Mixed");
  const ImageHeader& h = header();
  auto field = [&](const char* name, uint16_t type, uint32_t kind) {
    return ClassDictionary::findFieldRecord(mixed, names().fields.lookupCString(name), type, kind);
  };
  // A static or constant record is the address of its value, read here as an int.
  const uint32_t constant = field("CONSTANT", kTypeInt, 8);
  ASSERT_NE(constant, ClassDictionary::kNoField);
  EXPECT_EQ(*pointerFromWord<const int32_t>(constant), 42);
  const uint32_t wide = field("WIDE_CONSTANT", kTypeLong, 8);
  int64_t wideValue;
  std::memcpy(&wideValue, pointerFromWord<const void>(wide), 8);
  EXPECT_EQ(wideValue, 0x123456789aLL);
  // Reference statics fall inside the reference range. Primitive statics come after it, still
  // within staticEnd, and longs sit on 8-byte boundaries.
  const uint32_t staticRef = field("staticRef", static_cast<uint16_t>(dict().objectTypeId()), 8);
  EXPECT_GE(staticRef, h.referenceStaticStart.word());
  EXPECT_LT(staticRef, h.referenceStaticEnd.word());
  const uint32_t staticInt = field("staticInt", kTypeInt, 8);
  EXPECT_GE(staticInt, h.referenceStaticEnd.word());
  EXPECT_LT(staticInt, h.staticEnd.word());
  const uint32_t staticLong = field("staticLong", kTypeLong, 8);
  EXPECT_EQ(staticLong % 8, 0u);
  // Instance fields after Deep1's int at 12: byte 16, Object 20, long 24, char 32, String 36,
  // short 40, int[] 44, boolean 48, double 56; 64 bytes.
  const std::pair<const char*, uint16_t> expected[] = {{"b", 16}, {"r1", 20}, {"l", 24}, {"c", 32},
                                                       {"s", 36}, {"sh", 40}, {"ints", 44}, {"z", 48}, {"d", 56}};
  const uint16_t types[] = {kTypeByte, static_cast<uint16_t>(dict().objectTypeId()), kTypeLong, kTypeChar,
                            static_cast<uint16_t>(dict().stringTypeId()), kTypeShort,
                            static_cast<uint16_t>(dict().intArrayTypeId()), kTypeBoolean, kTypeDouble};
  // Instance records give the field's offset. The offsets follow the layout rule: the byte at 16
  // pushes the Object up to 20, and the long up to 24.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(field(expected[i].first, types[i], 0), expected[i].second) << expected[i].first;
  EXPECT_EQ(mixed->instanceSize, 64);
  EXPECT_EQ(field("l", kTypeInt, 0), ClassDictionary::kNoField);  // wrong type
  EXPECT_EQ(field("l", kTypeLong, 8), ClassDictionary::kNoField);  // wrong kind
  // The Parts' String: instance size 30, reference fields value and next.
  const TypeDescriptor* string = classNamed("java/lang/String")->descriptor;
  EXPECT_EQ(string->instanceSize(), kStringInstanceSize);
  ASSERT_EQ(string->referenceCount(), 2);
  // String's reference fields are value at 12 and next at 24.
  EXPECT_EQ(string->referenceOffset(0), 12);
  EXPECT_EQ(string->referenceOffset(1), 24);
}

TEST(ClassObjectTest, FlagsFollowTheImageHabits) {
  const ClassObject* object = classNamed("java/lang/Object");
  EXPECT_EQ(object->depth, 0);
  EXPECT_EQ(object->superclass, nullptr);
  // Object has three vtable slots. These are the slots 0 to 2 that the vtable test below reads for
  // Square.
  EXPECT_EQ(object->vtableSlots, 3);
  EXPECT_NE(object->constructor, nullptr);
  for (const char* t : {"java/lang/Throwable", "java/lang/OutOfMemoryError", "java/io/IOException"})
    EXPECT_TRUE(classNamed(t)->flags & kClassThrowable) << t;
  EXPECT_FALSE(classNamed("java/lang/String")->flags & kClassThrowable);
  const ClassObject* shape = classNamed("vorn/test/Shape");
  // An interface carries kAccInterface in its class flags and, like abstract Polygon, has no
  // descriptor.
  EXPECT_TRUE(shape->flags & kAccInterface);
  EXPECT_EQ(shape->descriptor, nullptr);
  EXPECT_EQ(classNamed("vorn/test/Polygon")->descriptor, nullptr);
  const ClassObject* stringArray = classNamed("[Ljava/lang/String;");
  EXPECT_EQ(stringArray->flags & (kClassArray | kAccFinal | kAccAbstract | kAccStatic | kAccPublic),
            kClassArray | kAccFinal | kAccAbstract | kAccStatic | kAccPublic);
  EXPECT_EQ(stringArray->superclass, classNamed("java/lang/String"));
  EXPECT_EQ(stringArray->descriptor->sizeWord(), 0x80000102u);
  EXPECT_EQ(classNamed("[B")->descriptor->sizeWord(), 0x80000000u);
  EXPECT_EQ(classNamed("[C")->descriptor->sizeWord(), 0x80000001u);
  EXPECT_TRUE(ClassDictionary::isDescribed(stringArray));
  EXPECT_FALSE(ClassDictionary::isDescribed(classNamed("[I")));  // int has no records
  // A class's interfaces are a Class[] constant array with lock word 1.
  const ArrayObject* ifaces = classNamed("vorn/test/Polygon")->interfaces;
  ASSERT_NE(ifaces, nullptr);
  EXPECT_EQ(ifaces->length, 1);
  EXPECT_EQ(ifaces->elements<Ref<ClassObject>>()[0].get(), classNamed("vorn/test/Named"));
  // A constant array's lock word is the shared value 1. Each Class has a distinct odd word
  // instead.
  EXPECT_EQ(ifaces->header.lockWord, 1u);
  // Each Class has its own odd lock word.
  EXPECT_NE(object->header.lockWord, shape->header.lockWord);
}

TEST(ClassObjectTest, FinalizableClassesEndTheirTopmostInstanceWithTheLink) {
  struct Case {
    const char* name;
    int32_t size;
    uint32_t linkOffset;
    std::vector<uint16_t> refs;  // the link is never among them
  };
  const Case cases[] = {
      {"vorn/test/Peer", 24, 20, {16}},             // implements the interface itself
      {"vorn/test/BigPeer", 32, 20, {16, 28}},      // through its superclass: fields after the link
      {"vorn/test/Handle", 24, 20, {}},             // through a superinterface; abstract
      {"vorn/test/OpenHandle", 28, 20, {24}},       // below an abstract finalizable class
  };
  for (const Case& c : cases) {
    ClassObject* cls = classNamed(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_TRUE(cls->flags & kClassFinalizable) << c.name;
    EXPECT_EQ(cls->instanceSize, c.size) << c.name;
    // Handle is abstract and has no descriptor, so only its flag and size are checked.
    if (cls->descriptor == nullptr) continue;  // abstract: no instances
    EXPECT_EQ(cls->descriptor->sizeWord(), static_cast<uint32_t>(c.size)) << c.name;
    ASSERT_EQ(cls->descriptor->referenceCount(), static_cast<int>(c.refs.size())) << c.name;
    for (size_t r = 0; r < c.refs.size(); ++r)
      EXPECT_EQ(cls->descriptor->referenceOffset(static_cast<int>(r)), c.refs[r]) << c.name;
    // The heap finds the link where the builder put it.
    ObjectHeader probe{};
    probe.descriptor = cls->descriptor;
    EXPECT_EQ(heap::finalisationLinkOffset(&probe), c.linkOffset) << c.name;
  }
  // Neither the interface nor classes outside it carry the flag.
  for (const char* plain : {"com/vorn/kernel/Finalizable", "vorn/test/Deep1", "java/lang/Object", "vorn/test/Mixed"})
    EXPECT_FALSE(classNamed(plain)->flags & kClassFinalizable) << plain;
  // Deep1 has a header and one int and no link, so its size is 16.
  EXPECT_EQ(classNamed("vorn/test/Deep1")->instanceSize, 16);
}

TEST(DescriptorTest, VtablesAndInterfaceTables) {
  const ClassObject* square = classNamed("vorn/test/Square");
  const ClassObject* object = classNamed("java/lang/Object");
  const ClassObject* polygon = classNamed("vorn/test/Polygon");
  const TypeDescriptor* d = square->descriptor;
  // Slots 0 to 2 are Object's three slots: Square overrides hashCode and toString and inherits
  // equals.
  EXPECT_EQ(d->vtable()[0], methodNamed(square, "hashCode")->code);
  EXPECT_EQ(d->vtable()[1], methodNamed(object, "equals")->code);
  EXPECT_EQ(d->vtable()[2], methodNamed(square, "toString")->code);
  const MethodRecord* perimeter = methodNamed(polygon, "perimeter");
  // perimeter is virtual and must be reached through its slot in Square's vtable. The static
  // exercise has no slot.
  ASSERT_NE(perimeter->vtableSlot, kNotVirtual);
  EXPECT_EQ(d->vtable()[perimeter->vtableSlot], perimeter->code);
  EXPECT_EQ(methodNamed(square, "exercise")->vtableSlot, kNotVirtual);
  // Interface tables: Named (name) and Shape (area, sides), methods in the interfaces' order.
  std::map<const ClassObject*, const InterfaceTableEntry*> entries;
  // The interface tables are a list chained through next, keyed here by interface so their order
  // does not matter.
  for (const InterfaceTableEntry* e = d->interfaces; e != nullptr; e = e->next) entries[e->interface] = e;
  ASSERT_EQ(entries.size(), 2u);
  const InterfaceTableEntry* shape = entries[classNamed("vorn/test/Shape")];
  const InterfaceTableEntry* named = entries[classNamed("vorn/test/Named")];
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(shape->methods()[0], methodNamed(square, "area")->code);
  EXPECT_EQ(shape->methods()[1], methodNamed(square, "sides")->code);
  EXPECT_EQ(named->methods()[0], methodNamed(polygon, "name")->code);
  // Arrays use java/lang/Object's vtable.
  EXPECT_EQ(classNamed("[I")->descriptor->vtable()[0], methodNamed(object, "hashCode")->code);
}

// The reference mask of site entry i of a code map (short, long and delta forms).
std::set<int> siteMask(const CodeMapRecord* map, uint32_t i) {
  std::set<int> bits;
  const uint32_t e = map->sites()[i];
  if (e & kSiteLongForm) {
    const uint32_t* w = map->longFormArea() + (e >> 21);
    for (int word = 0;; ++word, ++w) {
      for (int b = 0; b < kMaskBitsPerWord; ++b)
        if (*w & (1u << b)) bits.insert(word * kMaskBitsPerWord + b);
      if (!(*w & 0x80000000u)) break;
    }
  } else if (e & kSiteDeltaForm) {
    // A delta needs an entry before it in the same record, which the chain test checks.
    bits = siteMask(map, i - 1);
    const int p = static_cast<int>(e >> 26);
    for (int b = 0; b < 5; ++b)
      if (e & (1u << (21 + b))) {
        if (bits.count(p + b)) bits.erase(p + b);
        else bits.insert(p + b);
      }
  } else {
    for (int b = 0; b < 10; ++b)
      if (e & (1u << (22 + b))) bits.insert(b);
  }
  return bits;
}

TEST(CodeTest, CallsArePrelinkedAndSitesCarryReferenceMasks) {
  const ClassObject* square = classNamed("vorn/test/Square");
  const MethodCode* code = methodNamed(square, "exercise")->code;
  EXPECT_EQ(code->kind, kCodeBytecode);
  EXPECT_EQ(code->flags & kCodeStatic, kCodeStatic);
  // exercise is static with three argument words and returns a single word.
  EXPECT_EQ(code->argWords, 3);
  EXPECT_EQ(code->returnKind, kReturnWord);
  ASSERT_NE(code->handlers, nullptr);
  const uint32_t* first = code->instructions();
  const uint32_t* end = first + code->codeLength / 4;
  // The handler table follows the instructions directly and ends with an entry whose start is
  // null.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(code->handlers.get()), end);
  EXPECT_EQ(code->handlers[0].catchClass, classNamed("java/lang/ClassCastException"));
  EXPECT_GE(code->handlers[0].start, first);
  EXPECT_LT(code->handlers[0].start, code->handlers[0].end);
  EXPECT_LT(code->handlers[0].handler, end);
  EXPECT_EQ(code->handlers[1].start, nullptr);
  // The calls, decoded: interface Shape.area (index 0), virtual perimeter, static Natives.twice.
  bool sawInterface = false, sawVirtual = false, sawStatic = false, sawMulti = false;
  const uint16_t perimeterSlot = methodNamed(classNamed("vorn/test/Polygon"), "perimeter")->vtableSlot;
  std::vector<const uint32_t*> interfaceCalls;
  // Decoding steps by instructionWords, so operand words are never read as opcodes.
  for (const uint32_t* p = first; p < end; p += instructionWords(p)) {
    const uint32_t op = opcodeOf(*p);
    if (op == kOpInvokeInterface) {
      // The call's second word is the interface class. The operand must be exactly 1 in its low
      // byte and hold index 0 from bit 8 up. p + 2 is the word after the two-word call, where the
      // site is recorded.
      if (pointerFromWord<ClassObject>(p[1]) == classNamed("vorn/test/Shape") && operand(*p) == (1u | 0u << 8)) {
        sawInterface = true;
        interfaceCalls.push_back(p + 2);
      }
    } else if (op == kOpInvokeVirtual) {
      // For a virtual call, the operand holds the vtable slot in its low 16 bits and 1 in its high
      // 16 bits.
      if ((operand(*p) & 0xffff) == perimeterSlot && (operand(*p) >> 16) == 1) sawVirtual = true;
    } else if (op == kOpInvokeStatic) {
      // A static call's second word points at the target's MethodCode, so a native target is
      // checked by its function address.
      const MethodCode* target = pointerFromWord<const MethodCode>(p[1]);
      if (target->kind == kCodeNative && target->nativeFunction() == reinterpret_cast<const void*>(&Natives_twice))
        sawStatic = true;
    } else if (op == kOpMultiNewArray) {
      sawMulti = pointerFromWord<ClassObject>(p[1]) == classNamed("[[Ljava/lang/String;") && operand(*p) == 2;
    } else if (op == kOpTableSwitch || op == kOpLookupSwitch) {
      FAIL() << "no switch expected";
    }
  }
  EXPECT_TRUE(sawInterface);
  EXPECT_TRUE(sawVirtual);
  EXPECT_TRUE(sawStatic);
  EXPECT_TRUE(sawMulti);
  // The site after s.area() in the loop: s (local 0), o (1) and p (3) hold references; n (2),
  // total (4) and i (5) do not, nor does the int below the call's argument.
  const CodeSegmentTable* segments = reinterpret_cast<const CodeSegmentTable*>(header().segmentTable.get());
  // The record of segment 1's chain that maps the method.
  const CodeMapRecord* map = reinterpret_cast<const CodeMapRecord*>(segments->codeEnd[1].get());
  // The walk advances through the chain until a record whose code range holds the whole method. A
  // zero next distance means the chain has ended without such a record.
  while (!(map->firstMethod.get() < reinterpret_cast<const uint8_t*>(first) &&
           reinterpret_cast<const uint8_t*>(end) <= map->firstMethod + map->codeLength)) {
    ASSERT_NE(map->nextDistance, 0u) << "no record maps the method";
    map = reinterpret_cast<const CodeMapRecord*>(reinterpret_cast<const uint8_t*>(map) + map->nextDistance);
  }
  EXPECT_GE(map->maxMaskWords, 1u);
  ASSERT_EQ(interfaceCalls.size(), 1u);
  // Site positions are word offsets from the record's first method, so the return address is
  // converted the same way.
  const uint32_t position = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(interfaceCalls[0]) - map->firstMethod.get()) / 4;
  uint32_t found = map->siteCount;
  for (uint32_t i = 0; i < map->siteCount; ++i) {
    if (i > 0) {
      EXPECT_LT(map->sites()[i - 1] & kSitePositionMask, map->sites()[i] & kSitePositionMask);
    }
    if ((map->sites()[i] & kSitePositionMask) == position) found = i;
  }
  ASSERT_LT(found, map->siteCount);
  // Mask bit 6 + n stands for local n, so references in locals 0, 1 and 3 give bits 6, 7 and 9.
  EXPECT_EQ(siteMask(map, found), (std::set<int>{6 + 0, 6 + 1, 6 + 3}));
  // Some site of the method needs the long form (a reference in a slot above 3).
  bool longForm = false;
  const uint32_t from = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(first) - map->firstMethod.get()) / 4;
  const uint32_t to = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(end) - map->firstMethod.get()) / 4;
  for (uint32_t i = 0; i < map->siteCount; ++i) {
    const uint32_t pos = map->sites()[i] & kSitePositionMask;
    // Sites are return positions after calls, so a site of the method can fall on its end word but
    // never on its first.
    if (pos > from && pos <= to && (map->sites()[i] & kSiteLongForm)) {
      longForm = true;
      EXPECT_FALSE(siteMask(map, i).empty());
    }
  }
  EXPECT_TRUE(longForm);
}

// The test image is built with 64 long-form words per code-map record (tests/kernel/CMakeLists.txt),
// so its segments' maps are chains of several records: they follow each other without gaps up to
// the segment's code end, their entries are sorted within their own code, their long-form indices
// lie inside their own area, and the kernel's lookup gives every entry the mask the format says.
TEST(CodeTest, CodeMapsAreChainsOfRecordsThatTheKernelReads) {
  const CodeSegmentTable* segments = reinterpret_cast<const CodeSegmentTable*>(header().segmentTable.get());
  // Registration comes before siteMaskAt is asked about any address below.
  registerCodeMaps(segments);
  int chained = 0;
  int deltas = 0;
  int longForms = 0;
  for (uint32_t s = 0; s < segments->count; ++s) {
    const CodeMapRecord* map = reinterpret_cast<const CodeMapRecord*>(segments->codeEnd[s].get());
    int records = 0;
    for (;;) {
      ++records;
      uint32_t areaWords = 0;
      // The long-form area size is the distance to the next record, less the 20-byte fixed part,
      // less one word per site. For example, a distance of 420 with 30 sites leaves (420 − 20) / 4
      // − 30 = 70 words. The last record has no distance, so its indices are not bounded here.
      if (map->nextDistance != 0) areaWords = (map->nextDistance - 20) / 4 - map->siteCount;
      for (uint32_t i = 0; i < map->siteCount; ++i) {
        const uint32_t e = map->sites()[i];
        const uint32_t position = e & kSitePositionMask;
        if (i > 0) {
          EXPECT_LT(map->sites()[i - 1] & kSitePositionMask, position);
        }
        EXPECT_LE(position, map->codeLength / 4);
        if (e & kSiteLongForm) {
          ++longForms;
          if (map->nextDistance != 0) {
            EXPECT_LT(e >> 21, areaWords);
          }
        } else if (e & kSiteDeltaForm) {
          ++deltas;
          EXPECT_GT(i, 0u) << "a record cannot start with a delta";
        }
        const std::set<int> want = siteMask(map, i);
        SiteMask got;
        // The kernel's lookup works from a code address alone. Every bit up to the largest mask
        // must agree with the decoding done here.
        ASSERT_TRUE(siteMaskAt(map->firstMethod + position * 4, &got));
        for (int bit = 0; bit < SiteMask::kMaxWords * kMaskBitsPerWord; ++bit) {
          ASSERT_EQ(got.test(bit), want.count(bit) == 1) << "segment " << s << " record " << records << " entry " << i;
        }
      }
      if (map->nextDistance == 0) break;
      const auto* next = reinterpret_cast<const CodeMapRecord*>(reinterpret_cast<const uint8_t*>(map) + map->nextDistance);
      // Records follow each other without gaps: each one's code starts where the previous one's
      // ends.
      EXPECT_EQ(next->firstMethod.get(), map->firstMethod + map->codeLength);
      map = next;
    }
    // The chain's last record must end exactly at the segment's code end.
    EXPECT_EQ(map->firstMethod + map->codeLength, segments->codeEnd[s].get());
    if (records > 1) ++chained;
  }
  EXPECT_GT(chained, 0);
  EXPECT_GT(deltas, 0);
  EXPECT_GT(longForms, 0);
}

TEST(CodeTest, NativesLinkToTheirSymbols) {
  const MethodCode* named = methodNamed(classNamed("vorn/test/Natives"), "named")->code;
  EXPECT_EQ(named->kind, kCodeNative);
  EXPECT_EQ(named->nativeFunction(), reinterpret_cast<const void*>(&vorn_test_named_native));
  EXPECT_EQ(named->argWords, 4);  // receiver, long, Object
  EXPECT_EQ(named->returnKind, kReturnWide);
  const MethodCode* twice = methodNamed(classNamed("vorn/test/Natives"), "twice")->code;
  EXPECT_EQ(twice->nativeFunction(), reinterpret_cast<const void*>(&Natives_twice));
  // Native stubs lie in the third segment.
  const CodeSegmentTable* segments = reinterpret_cast<const CodeSegmentTable*>(header().segmentTable.get());
  // The native stub lies after segment 1's code end and before segment 2's, which places it in the
  // third segment.
  EXPECT_GT(reinterpret_cast<const uint8_t*>(twice), segments->codeEnd[1].get());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(twice), segments->codeEnd[2].get());
}

TEST(BootListTest, InitialisersRunInDependencyOrder) {
  const CodeAddress* list = vorn_image_components.components[0].bootInitialisers;
  std::vector<const ClassObject*> order;
  // The boot list is null-terminated. Each entry is the static initialiser of its owner class.
  for (; *list != nullptr; ++list) {
    EXPECT_EQ((*list)->owner->staticInitialiser, *list);
    order.push_back((*list)->owner);
  }
  auto at = [&](const char* name) {
    return std::find(order.begin(), order.end(), classNamed(name)) - order.begin();
  };
  EXPECT_LT(at("vorn/test/Integer"), at("vorn/test/Later"));
  EXPECT_LT(at("vorn/test/Later"), at("vorn/test/Order"));
  // at() returns order.size() for a class that is absent, so this check also proves that Order is
  // in the list.
  EXPECT_LT(at("vorn/test/Order"), static_cast<long>(order.size()));
}

TEST(PropertyTableTest, KeysSitInTheirHashBuckets) {
  const ArrayObject* table = header().propertyTable;
  ASSERT_EQ(table->length, 16);
  const std::u16string key = u"test.key";
  uint32_t h = 0;
  // This is the Java String hash with 32-bit wraparound, and the bucket is its low four bits. For
  // example, "ab" hashes to 97 × 31 + 98 = 3105, which is bucket 1.
  for (char16_t c : key) h = 31 * h + c;
  const ArrayObject* bucket = table->elements<Ref<ArrayObject>>()[h & 15];
  ASSERT_NE(bucket, nullptr);
  // A bucket holds key and value strings in alternating slots, hence its even length.
  ASSERT_EQ(bucket->length % 2, 0);
  bool found = false;
  for (int i = 0; i < bucket->length; i += 2) {
    const Ref<StringObject>* pair = bucket->elements<Ref<StringObject>>() + i;
    if (textOf(pair[0]) == key) {
      found = true;
      EXPECT_EQ(textOf(pair[1]), u"test value");
    }
  }
  EXPECT_TRUE(found);
  int filled = 0;
  for (int i = 0; i < 16; ++i) filled += table->elements<Ref<ArrayObject>>()[i] != nullptr;
  EXPECT_EQ(filled, 2);  // two keys, two buckets (their hashes differ in the low four bits)
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Every branch and switch displacement of a method lands on an instruction of the same method.
TEST(CodeTest, BranchesAndSwitchesLandOnInstructions) {
  const ClassObject* switches = dict().findImageClass("vorn/test/Switches");
  ASSERT_NE(switches, nullptr);
  int tables = 0, lookups = 0, backward = 0, wideIncrements = 0;
  for (const char* name : {"dense", "sparse", "wide"}) {
    const uint16_t id = imageNames().methods.lookupCString(name);
    const MethodCode* code = nullptr;
    for (uint32_t i = 0; i < switches->methodCount; ++i)
      if (switches->methods()[i].nameId == id) code = switches->methods()[i].code;
    ASSERT_NE(code, nullptr) << name;
    const uint32_t* first = code->instructions();
    const uint32_t* end = first + code->codeLength / 4;
    std::set<const uint32_t*> starts;
    // These are the starts of all instructions. A displacement is valid only if it lands on one of
    // them.
    for (const uint32_t* p = first; p < end; p += instructionWords(p)) starts.insert(p);
    auto lands = [&](const uint32_t* from, int32_t disp) {
      // Displacements are in bytes from the start of the branching instruction. A displacement of
      // zero or less counts as backward.
      const uint32_t* target = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(from) + disp);
      EXPECT_TRUE(starts.count(target)) << name << " displacement " << disp;
      if (disp <= 0) ++backward;
    };
    for (const uint32_t* p : starts) {
      const uint32_t op = opcodeOf(*p);
      ASSERT_LT(op, kOpcodeCount);
      // A kOpcodeBranch entry of 0 puts the displacement in the operand, a positive entry names
      // the word that holds it, and a negative entry means neither, as for switches and iinc.
      if (kOpcodeBranch[op] == 0) {
        lands(p, signedOperand(*p));
      } else if (kOpcodeBranch[op] > 0) {
        lands(p, static_cast<int32_t>(p[kOpcodeBranch[op]]));
      } else if (op == kOpTableSwitch) {
        ++tables;
        EXPECT_EQ(static_cast<int32_t>(p[2]), 1);
        EXPECT_EQ(static_cast<int32_t>(p[3]), 5);
        // The table switch's words are: p[1] the default, p[2] low and p[3] high, then one target
        // per case from p[4]. With low 1 and high 5, the loop covers words 0 to 8 and checks 1 and
        // 4 to 8.
        for (uint32_t i = 0; i < 4 + p[3] - p[2] + 1; ++i)
          if (i == 1 || i >= 4) lands(p, static_cast<int32_t>(p[i]));
      } else if (op == kOpLookupSwitch) {
        ++lookups;
        // The lookup switch's words are: p[1] the default and p[2] the pair count, then
        // key/displacement pairs from p[3], with the keys in ascending order.
        ASSERT_EQ(p[2], 3u);
        EXPECT_EQ(static_cast<int32_t>(p[3]), -100000);
        EXPECT_EQ(static_cast<int32_t>(p[5]), 7);
        EXPECT_EQ(static_cast<int32_t>(p[7]), 1000000);
        lands(p, static_cast<int32_t>(p[1]));
        for (uint32_t i = 0; i < 3; ++i) lands(p, static_cast<int32_t>(p[4 + 2 * i]));
      } else if (op == kOpIInc || op == kOpIIncGoto) {
        // The wide iinc of x (local 22, after seed and ten longs) by 300.
        if (operand(*p) == 22 && static_cast<int32_t>(p[1]) == 300) ++wideIncrements;
      }
    }
    // Stepping must end exactly at codeLength, so no instruction runs past the method's end.
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(end) - reinterpret_cast<const uint8_t*>(first)),
              code->codeLength);
  }
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(lookups, 1);
  // The switch methods' two loops need at least two backward displacements.
  EXPECT_GE(backward, 2);  // the two loops
  EXPECT_EQ(wideIncrements, 1);
}

}  // namespace
}  // namespace vorn
