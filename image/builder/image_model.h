// The builder's model of the image: classes with their layout, name tables under construction,
// and the chunks the image is assembled from.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "image/builder/class_file.h"
#include "image/builder/jar_file.h"
#include "kernel/image_code.h"
#include "kernel/image_format.h"
#include "kernel/object_model.h"

namespace imagebuild {

// Bytes at the start of the static area that hold the kernel's copy of the image header
// (words 0x10..0x8b), rounded to a multiple of 8.
inline constexpr uint32_t kStaticHeaderCopyBytes = 0x80;

// Where a relocated word points: a chunk of the image (+ addend), an outside symbol (+ addend),
// or, with neither, the plain value addend.
struct Target {
  int chunk = -1;
  std::string symbol;
  uint32_t addend = 0;
};

// A relocated word as its chunk keeps it, in 12 bytes (a large image has hundreds of thousands):
// its target is a chunk (target >= 0) or an outside symbol by its number in Image::symbols, as
// -1 - number (-1: none).
struct Reloc {
  uint32_t at;
  uint32_t addend;
  int32_t target;

  int32_t chunk() const { return target >= 0 ? target : -1; }
  uint32_t symbol() const { return target >= 0 ? 0 : static_cast<uint32_t>(-1 - target); }
};

// What a chunk holds while it is made: its bytes and its relocations, in the order of their words.
struct ChunkBody {
  std::vector<uint8_t> bytes;
  std::vector<Reloc> relocs;
};

// The relocations of the chunks written to the image's file, kept one after another in blocks: each
// costs its 12 bytes alone, and keeping more never moves those kept.
class RelocStore {
 public:
  std::span<const Reloc> keep(std::span<const Reloc> relocs);
  void clear();

 private:
  static constexpr size_t kBlock = 16384;
  std::vector<std::unique_ptr<Reloc[]>> blocks_;
  size_t used_ = kBlock;  // of the last block
};

struct Chunk {
  // Its bytes and relocations while it is made (null before anything is put in it). A chunk
  // written to the image's file as soon as it was finished (a method's code) gives them back and
  // keeps only its size and its relocations (in Image::filedRelocs), which are completed in the
  // file once the layout is known.
  std::unique_ptr<ChunkBody> body;
  const Reloc* filedRelocs = nullptr;
  uint32_t filedRelocCount = 0;
  uint32_t filedSize = 0;
  uint32_t label = 0;   // exported symbol at the chunk's start: its number in Image::symbols, 0 none
  uint32_t offset = 0;  // from the image start, set by the layout
  int placement = 0;
  bool filed = false;
};

struct Image {
  // A large suite makes tens of thousands of chunks: kept in blocks, so that adding one never
  // copies the others to a store twice their size.
  std::deque<Chunk> chunks;
  RelocStore filedRelocs;
  std::vector<std::string> symbols{std::string()};  // relocations' and labels' symbols by number; 0 is none
  std::map<std::string, uint32_t, std::less<>> symbolNumbers;
  uint32_t symbolNumber(const std::string& symbol);  // 0 for none (empty)
  const std::string& symbolOf(const Reloc& r) const { return symbols[r.symbol()]; }
  const std::string& labelOf(const Chunk& c) const { return symbols[c.label]; }
  int newChunk(int placement, const std::string& label = {});
  // What chunk c holds so far, to add to (made on first use; a filed chunk takes nothing more).
  ChunkBody& body(int c);
  // Its bytes as made so far (none once filed or released) and its relocations, wherever kept.
  const std::vector<uint8_t>& bytesOf(int c) const;
  std::span<const Reloc> relocs(int c) const;
  // Chunk c's bytes are in the image's file: it keeps its size and its relocations alone.
  void file(int c);
  // Gives back what chunk c holds once it is written out (filed relocations stay until
  // dropFiledRelocs).
  void release(int c);
  // The filed chunks' relocations are applied and not read again: they are given back, and each
  // filed chunk has none from now on.
  void dropFiledRelocs();
  void put8(int c, uint32_t v);
  void put16(int c, uint32_t v);
  void put32(int c, uint32_t v);
  void putRef(int c, const Target& t);
  void alignTo(int c, uint32_t a);
  uint32_t size(int c) const;
};

// Placement order of the chunks: segment 0 holds the header and the java/lang code, segment 1 the
// other code, segment 2 the native stubs and then all read-only data.
enum Placement : int {
  kPlaceHeader = 0,
  kPlaceCode0 = 1,
  kPlaceMap0 = 2,
  kPlaceCode1 = 11,
  kPlaceMap1 = 12,
  kPlaceCode2 = 21,
  kPlaceMap2 = 22,
  kPlaceDescriptors = 30,
  kPlaceClasses = 31,
  kPlaceComponents = 32,
  kPlaceConstants = 33,
  kPlaceNames = 34,
  kPlaceClassTable = 35,
  kPlaceBootList = 36,
  kPlacePool = 37,
  kPlaceIntern = 38,
  kPlaceSegmentTable = 39,
  kPlaceTrailer = 40,
};

// A name table under construction: every name is collected first, then finish() sizes the table
// to what it holds (the fewest position bits, then the fewest bucket bits, whose chains take every
// name within 15-bit ids) and gives the names their ids.
struct NameTableBuilder {
  std::string what;
  uint32_t bucketBits, positionBits;  // the least the table takes; finish() may grow them
  bool base;
  uint32_t runtimeByte;
  std::vector<std::string> names;  // in the order collected
  std::map<std::string, uint16_t> ids;
  std::vector<std::vector<std::string>> chains;
  bool finished = false;
  // A suite's table is the second table of the library's: it holds only the names the library
  // lacks, and its ids carry the run-time bit (the library's ids are used for the others).
  const std::map<std::string, uint16_t>* library = nullptr;

  NameTableBuilder(std::string w, uint32_t b, uint32_t s, bool withBase, uint32_t runtime)
      : what(std::move(w)), bucketBits(b), positionBits(s), base(withBase), runtimeByte(runtime) {}
  void collect(const std::string& name);
  void finish();  // throws BuildError when no size within 15-bit ids takes the names
  uint16_t id(const std::string& name) const;
  uint32_t headerWord() const;
};

void appendNameLength(std::vector<uint8_t>& out, uint32_t length);

// Interfaces a class may have, its own and those it inherits with all they extend: far more than
// any real class has, and a bound on the builder's work and on the class's interface table.
inline constexpr size_t kMaxInterfaces = 256;
// Superclasses a suite's class may have above it (the verifier refuses deeper classes); with the
// interfaces, what the layout of a class may go through before it is laid out itself.
inline constexpr uint32_t kMaxClassDepth = 256;

// The kernel's finalization interface: its implementors are laid out with a finalisation link.
inline constexpr const char* kFinalizableInterface = "com/vorn/kernel/Finalizable";

struct ClassInfo;

struct FieldInfo {
  const MemberInfo* member = nullptr;
  ClassInfo* owner = nullptr;
  bool isStatic = false, isConstant = false;
  vorn::FieldKind kind = vorn::kFieldW32;
  uint32_t offset = 0;  // instance offset, or offset in the static area
  uint16_t nameId = 0;
  uint32_t constantAddress = 0;  // external constants: the address of their record's value word
};

// A large suite has tens of thousands of methods: the fields are ordered so that none pads.
struct MethodInfo {
  const MemberInfo* member = nullptr;
  ClassInfo* owner = nullptr;
  int argWords = 0;
  int vtableSlot = -1;
  int interfaceIndex = -1;
  int chunk = -1;  // code chunk; -1 for abstract methods
  uint32_t codeAddress = 0;  // external methods: the address of their code (0 abstract)
  uint32_t symbol = 0;  // natives: their symbol's number in Image::symbols
  uint16_t nameId = 0, signatureId = 0;
  uint16_t callerShape = 0;  // natives: index of their caller in the image's native callers
  uint8_t returnKind = 0;
  bool isStatic = false, isNative = false, isAbstract = false;
  bool isStub = false;  // natives called through the stub convention (kCodeStubNative)
};

struct ClassInfo {
  // Internal name; arrays by descriptor ("[I"); primitives by letter, which names them only in
  // messages: a class may have the same name ("B"), so they are found by code, never by name.
  std::string name;
  std::unique_ptr<ClassFile> file;
  // A suite's class keeps its class file's bytes in place of its constant pool and its methods'
  // code: each step that reads them parses the file again (ClassBody) and lets them go after it,
  // so that a large suite never holds every class's parsed form at once. The bytes are kept as
  // the JAR packs them, or only where they lie in the JAR's file (unpacked and checked against
  // their size and CRC each time), until the class is translated.
  PackedBytes classBytes;
  int suite = -1;    // the suite the class comes from (arrays: their base class's), -1 the library
  ClassInfo* super = nullptr;
  std::vector<ClassInfo*> interfaces;
  std::vector<ClassInfo*> allInterfaces;
  bool isInterface = false, isAbstract = false, isArray = false, isPrimitive = false;
  bool finalizable = false;  // implements the kernel's finalization interface (class flag bit 28)
  uint8_t primitive = 0;
  ClassInfo* component = nullptr;  // arrays: the element class
  ClassInfo* base = nullptr;       // arrays: the innermost element class
  int dims = 0;
  int depth = 0;
  bool laidOut = false;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  int32_t instanceSize = 0;
  std::vector<uint16_t> refOffsets;  // ascending
  std::vector<MethodInfo*> vtable;

  uint16_t packageId = 0, classNameId = 0;
  uint32_t typeId = 0;
  bool hasRow = false;     // named: found by name through the class table
  bool lazyInit = false;  // a class of a suite with a static initialiser in it or a superclass
  uint32_t initState = 0; // lazyInit: its state byte's ticket, then its offset in the static area
  int classChunk = -1, descChunk = -1;
  uint32_t descOffset = 0;
  uint32_t lockIndex = 0;

  // A class of the library a suite image is linked against: laid out and placed in the library's
  // image already (its addresses below), never written again.
  bool external = false;
  uint32_t classAddress = 0, descAddress = 0;
  // A suite's class that cannot be linked (its superclass or an interface is missing or out of the
  // suite's reach): it has a Class object, but every use of it fails with NoClassDefFoundError.
  bool erroneous = false;
  std::string missing;  // erroneous: the class it needs

  bool concrete() const { return !isInterface && !isAbstract && !isPrimitive; }
  bool isSubclassOf(const ClassInfo* other) const;
  std::string packageName() const;
  std::string simpleName() const;
  MethodInfo* findDeclared(const std::string& n, const std::string& d);
};

// Where a class file comes from: a file, or an entry of a suite's JAR ("<jar>!/<entry>").
struct ClassSource {
  std::string path;
  std::vector<uint8_t> bytes;  // a suite's class file; a file is read from path
  int suite = -1;
  PackedBytes packed;  // a suite's class file as its JAR packs it, in place of bytes
  std::string entry;   // a suite's class file: the name of its JAR entry ("<class name>.class")
};

struct Model {
  std::map<std::string, ClassInfo*> byName;
  std::vector<ClassInfo*> loaded;      // class files, sorted by name
  std::vector<ClassInfo*> external;    // the library's classes a suite is linked against
  std::vector<ClassInfo*> arrays;      // in creation order
  std::vector<ClassInfo*> primitives;  // Z C F D B S I J, not in byName
  // The suites' copies of the library's classes, and the classes they would add to the system
  // packages, set aside by load (internal names).
  std::set<std::string> setAside;
  std::set<std::string> setAsideAdded;
  std::vector<std::unique_ptr<ClassInfo>> storage;
  // The names and descriptors of every class's members.
  std::shared_ptr<NamePool> names = std::make_shared<NamePool>();
  bool typesFrozen = false;
  // Building a suite image over an external library: suite classes may name what they cannot link.
  bool suiteMode = false;
  // Suite classes keep their bytes in place of their constant pools and code, which ClassBody
  // reads again where they are needed (the builder of a suite image sets it before load).
  bool rereadBodies = false;

  std::vector<vorn::FieldKind> pendingStatics;
  std::vector<uint32_t> staticOffsets;  // by ticket, once finishStatics has laid them out
  uint32_t referenceStaticStart = 0, referenceStaticEnd = 0, staticSize = 0;

  ClassInfo* find(const std::string& name);
  ClassInfo* need(const std::string& name, const std::string& user);
  // The class of that name (arrays by descriptor) that code of a suite may link, or null: a class
  // the library lacks, an erroneous class of the suite, or one of the library's internal or
  // non-public classes. Outside suite mode, the class the image holds (arrays made on demand).
  ClassInfo* linkable(const std::string& name);
  ClassInfo* primitiveClass(uint8_t code);
  ClassInfo* classOfType(const std::string& type, const std::string& user);
  ClassInfo* arrayClass(const std::string& descriptor);
  // The class whose absence a reference to that class meets, as the JVM names it: the class
  // itself, or for an erroneous class of the suite the one whose absence made it so (through
  // erroneous superclasses to the class missing at the root).
  std::string missingClass(const std::string& name);
  // Whether the library has a class of that name that a suite's copy of it gives way to: one of
  // its classes outside its internal packages (whose names a suite may not use at all).
  bool libraryHasForSuites(const std::string& name) const;
  void load(std::vector<ClassSource> sources);
  void layoutClass(ClassInfo* c, std::vector<ClassInfo*>& stack);
  uint32_t allocateStatic(vorn::FieldKind kind);
  void finishStatics();
  FieldInfo* resolveField(ClassInfo* c, const std::string& n, const std::string& d);
  MethodInfo* resolveMethod(ClassInfo* c, const std::string& n, const std::string& d);
  MethodInfo* implementation(ClassInfo* c, const std::string& n, const std::string& d);
};

// A suite's class's constant pool and code, read again from its bytes for as long as the scope
// lasts (nothing to do for a class that holds them, as the library's do).
class ClassBody {
 public:
  explicit ClassBody(ClassInfo* c);
  ~ClassBody();
  ClassBody(const ClassBody&) = delete;
  ClassBody& operator=(const ClassBody&) = delete;

  // Lets a suite's class's constant pool and code go, keeping its bytes to read them again.
  static void release(ClassInfo* c);

 private:
  ClassInfo* c_ = nullptr;  // the class whose body this scope read, or null
};

uint8_t primitiveCode(char letter);
// The library's internal classes: the com/vorn packages but for the documented com/vorn/Extensions.
bool isInternalClass(const std::string& name);
// Whether the name is in a system package (java.*, javax.*), whose classes are the library's alone.
bool isSystemPackageClass(const std::string& name);
vorn::FieldKind fieldKindOf(const std::string& descriptor);
uint32_t fieldKindSize(vorn::FieldKind k);
bool splitMethodDescriptor(const std::string& d, std::vector<std::string>& params, std::string& ret);
int wordsOf(const std::string& type);

}  // namespace imagebuild
