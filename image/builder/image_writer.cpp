// Turns the laid-out classes into the image's chunks and writes them as assembler text.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include <zlib.h>

#include "compiler/code_translator.h"
#include "image/builder/image_builder.h"
#include "image/builder/image_model.h"
#include "image/builder/library_link.h"
#include "image/builder/suite.h"
#include "compiler/verifier.h"
#include "kernel/suite_image_format.h"

namespace imagebuild {

using namespace vorn;

namespace {

const char* const kStaticsSymbol = "vorn_image_statics";
// In a suite image: the library's static area, which the kernel adds when it places the image.
const char* const kLibraryStaticsSymbol = "vorn_library_statics";
// The kernel's initialize(Class), which makes a class of a suite ready on its first use.
const char* const kClassInitialiserClass = "java/lang/Class";
const char* const kMidletClass = "javax/microedition/midlet/MIDlet";
// The kernel's helper that suites' references that cannot be linked call.
const char* const kLinkageClass = "com/vorn/kernel/Linkage";

// Modified UTF-8 (as in class files) to UTF-16 units.
std::u16string decodeModifiedUtf8(const std::string& s, const std::string& where) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      i += 1;
    } else if ((b0 & 0xe0) == 0xc0 && i + 1 < s.size()) {
      out.push_back(static_cast<char16_t>((b0 & 0x1f) << 6 | (s[i + 1] & 0x3f)));
      i += 2;
    } else if ((b0 & 0xf0) == 0xe0 && i + 2 < s.size()) {
      out.push_back(static_cast<char16_t>((b0 & 0x0f) << 12 | (s[i + 1] & 0x3f) << 6 | (s[i + 2] & 0x3f)));
      i += 3;
    } else {
      throw BuildError(where + ": malformed string constant");
    }
  }
  return out;
}

int32_t javaHash(const std::u16string& s) {
  uint32_t h = 0;
  for (char16_t c : s) h = 31 * h + c;
  return static_cast<int32_t>(h);
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Site entries of one code-map record under construction. A site's mask is written in the short
// form when it fits ten bits, else as a delta from the previous entry when the two differ only
// within five consecutive bits, else in the long form; equal long masks share their words. Runs of
// deltas are cut after kMaxDeltaRun so that a lookup walks back only a few entries. The long-form
// area is addressed by an 11-bit word index: a method whose masks would start beyond it (or beyond
// the builder's lower limit) opens the next record of the chain.
struct CodeMapRecordBuild {
  static constexpr int kMaxDeltaRun = 16;

  explicit CodeMapRecordBuild(uint32_t longWords) : maxLongIndex(std::min<uint32_t>(longWords, 0x800) - 1) {}

  uint32_t maxLongIndex;
  int firstChunk = -1;
  uint32_t start = 0;  // offset of the first mapped method in the segment
  std::vector<uint32_t> entries;
  std::vector<uint32_t> longArea;
  std::map<std::vector<uint32_t>, uint32_t> longIndex;
  uint32_t maxWords = 0;
  std::vector<bool> previous;
  bool hasPrevious = false;
  int deltaRun = 0;

  // Adds the site; false when its long-form words would start beyond the 11-bit index.
  bool add(uint32_t position, const std::vector<bool>& bits) {
    int highest = -1;
    for (size_t b = 0; b < bits.size(); ++b)
      if (bits[b]) highest = static_cast<int>(b);
    const uint32_t words = highest < 0 ? 1 : static_cast<uint32_t>(highest) / kMaskBitsPerWord + 1;
    uint32_t entry = position;
    if (highest <= 9) {
      for (int b = 0; b <= highest; ++b)
        if (bits[static_cast<size_t>(b)]) entry |= 1u << (22 + b);
      deltaRun = 0;
    } else if (uint32_t delta; hasPrevious && deltaRun < kMaxDeltaRun && deltaFrom(bits, &delta)) {
      entry |= delta;
      ++deltaRun;
    } else {
      std::vector<uint32_t> maskWords(words, 0);
      for (uint32_t w = 0; w < words; ++w) {
        if (w + 1 < words) maskWords[w] = 0x80000000u;
        for (int b = 0; b < kMaskBitsPerWord; ++b) {
          const size_t bit = w * kMaskBitsPerWord + static_cast<size_t>(b);
          if (bit < bits.size() && bits[bit]) maskWords[w] |= 1u << b;
        }
      }
      auto it = longIndex.find(maskWords);
      uint32_t index;
      if (it != longIndex.end()) {
        index = it->second;
      } else {
        index = static_cast<uint32_t>(longArea.size());
        if (index > maxLongIndex) return false;
        longArea.insert(longArea.end(), maskWords.begin(), maskWords.end());
        longIndex.emplace(maskWords, index);
      }
      entry |= kSiteLongForm | index << 21;
      deltaRun = 0;
    }
    entries.push_back(entry);
    maxWords = std::max(maxWords, words);
    previous = bits;
    hasPrevious = true;
    return true;
  }

  // The delta bits (pattern and position) that turn the previous mask into bits, when the two
  // differ within five bits from a position below 64.
  bool deltaFrom(const std::vector<bool>& bits, uint32_t* delta) const {
    const size_t n = std::max(bits.size(), previous.size());
    int first = -1;
    uint32_t pattern = 0;
    for (size_t b = 0; b < n; ++b) {
      const bool x = (b < bits.size() && bits[b]) != (b < previous.size() && previous[b]);
      if (!x) continue;
      if (first < 0) first = static_cast<int>(b);
      if (static_cast<int>(b) - first >= 5) return false;
      pattern |= 1u << (b - static_cast<size_t>(first));
    }
    if (first < 0 || first > 63) return false;  // the same mask: no delta can say so
    *delta = pattern << 21 | static_cast<uint32_t>(first) << 26;
    return true;
  }
};

struct Literal {
  const std::u16string* text;  // the key of the literal's entry in the builder's index
  int chunk;
  uint32_t poolOffset;
  uint32_t lockIndex;
};

class Builder : public Linker {
 public:
  explicit Builder(const BuildOptions& o) : options_(o) {}
  // A suite image over the library that the link description describes.
  Builder(const BuildOptions& o, const uint8_t* link, size_t linkSize)
      : options_(o), linkBytes_(link), linkSize_(linkSize) {}
  BuiltImage run();
  BuiltSuite runSuite(ImageFile& file);
  // A suite read already, built in place of the options' suites.
  void setSuite(Suite suite) { preread_ = std::move(suite); }

  Target classObject(ClassInfo* c) override {
    if (c->external) return Target{-1, "", c->classAddress};
    return Target{c->classChunk, "", 0};
  }
  Target descriptor(ClassInfo* c) {
    if (c->external) return Target{-1, "", c->descAddress};
    return Target{c->descChunk, "", c->descOffset};
  }
  Target code(MethodInfo* m) override {
    if (m->owner->external) return Target{-1, "", m->codeAddress};
    return Target{m->chunk, "", 0};
  }
  Target staticField(FieldInfo* f) override {
    if (f->owner->external)
      return f->isConstant ? Target{-1, "", f->constantAddress} : Target{-1, kLibraryStaticsSymbol, f->offset};
    if (f->isConstant) {
      // The record's value word: constants have no static storage.
      size_t index = static_cast<size_t>(f - f->owner->fields.data());
      return Target{f->owner->classChunk, "",
                    static_cast<uint32_t>(ClassObject::kRecordsOffset + 16 * f->owner->methods.size() + 16 * index + 8)};
    }
    return Target{-1, kStaticsSymbol, f->offset};
  }
  Target stringLiteral(const std::string& utf8) override {
    return stringFromUtf16(decodeModifiedUtf8(utf8, "string constant"));
  }
  bool needsInitialisationCheck(const ClassInfo* user, const ClassInfo* target) override {
    // Library classes are ready before any suite code runs (the boot list). A suite class is
    // ready, or being made ready by the running thread, whenever code of it or of a subclass runs.
    if (!target->lazyInit) return false;
    for (const ClassInfo* c = user; c != nullptr; c = c->super)
      if (c == target) return false;
    return true;
  }
  Target classInitialiser() override {
    if (classInitialiser_ == nullptr) {
      ClassInfo* init = model_.find(kClassInitialiserClass);
      classInitialiser_ = init != nullptr ? init->findDeclared("initialize", "(Ljava/lang/Class;)V") : nullptr;
      if (classInitialiser_ == nullptr || !classInitialiser_->isStatic ||
          (classInitialiser_->owner->external ? classInitialiser_->codeAddress == 0 : classInitialiser_->chunk < 0))
        throw BuildError(std::string("the classes of suites need the class initialiser ") + kClassInitialiserClass +
                         ".initialize(Ljava/lang/Class;)V in the image");
    }
    return code(classInitialiser_);
  }
  Target linkageHelper(const std::string& name, const std::string& descriptor) override {
    ClassInfo* linkage = model_.find(kLinkageClass);
    MethodInfo* m = linkage != nullptr ? linkage->findDeclared(name, descriptor) : nullptr;
    if (m == nullptr || !m->isStatic)
      throw BuildError(std::string("the classes of suites need ") + kLinkageClass + "." + name + descriptor + " in the image");
    return code(m);
  }
  Target neverCaught() override {
    if (neverCaught_ < 0) {
      // A Class of no object: no type descriptor names it and its depth is beyond any class's.
      neverCaught_ = image_.newChunk(kPlaceClasses);
      const int k = neverCaught_;
      image_.putRef(k, descriptor(model_.find("java/lang/Class")));
      image_.put32(k, nextHashWord());
      image_.put32(k, 1);
      image_.put32(k, kImageClassBits | kAccFinal | kAccAbstract);
      for (int i = 0; i < 3; ++i) image_.put32(k, 0);  // type id, superclass, interfaces
      image_.put32(k, 0xffffffffu);                   // erroneous
      image_.put16(k, 0xffff);
      image_.put16(k, 0);
      for (int i = 0; i < 4; ++i) image_.put32(k, 0);  // descriptor, constructor, initialiser, static
      image_.put32(k, 0);
    }
    return Target{neverCaught_, "", 0};
  }
  Target stringFromUtf16(const std::u16string& text) {
    // A suite's literal that the library holds is the library's String: literals are interned.
    if (auto known = link_.literals.find(text); known != link_.literals.end()) return Target{-1, "", known->second};
    auto it = literalIndex_.find(text);
    if (it == literalIndex_.end()) {
      const int chunk = image_.newChunk(kPlaceConstants);
      it = literalIndex_.emplace(text, literals_.size()).first;
      literals_.push_back(Literal{&it->first, chunk, poolBytes_, ++lockCount_});
      poolBytes_ += static_cast<uint32_t>(2 * text.size());
    }
    return Target{literals_[it->second].chunk, "", 0};
  }

 private:
  uint32_t nextHashWord() {
    ++objectCount_;
    uint32_t h = (objectCount_ * 2654435761u) >> 8;
    if (h == 0) h = 1;
    return h << 8 | kImageObjectLowBits;
  }
  void bindNatives();
  void assignCallerShapes();
  std::string nativeCallers() const;
  void loadClasses();
  void checkSuites();
  void makeTypes();
  void verifySuites();
  void nameClasses();
  void makeNames();
  void makeChunks();
  void writeClass(ClassInfo* c);
  void writeDescriptor(ClassInfo* c);
  int constantArray(ClassInfo* arrayClass, const std::vector<Target>& elements);
  // Each code segment's code map under construction (mapSites).
  struct SegmentMap {
    explicit SegmentMap(uint32_t longWords) : record(longWords) {}
    CodeMapRecordBuild record;
    uint32_t at = 0;       // the segment's code so far, in bytes
    size_t nextChunk = 0;  // the first chunk not yet counted
  };
  SegmentMap& segmentMap(int s) {
    while (segmentMaps_.size() < 3) segmentMaps_.emplace_back(options_.codeMapLongWords);
    return segmentMaps_[static_cast<size_t>(s)];
  }
  void writeCodeMaps();
  void writeRecord(int map, const CodeMapRecordBuild& r, uint32_t end, bool last);
  void passChunks(SegmentMap& segment, int placement, size_t chunk, bool finishing);
  void mapSites(MethodInfo& m, const SiteList& sites);
  void writeNameTable(const NameTableBuilder& t, const std::string& label);
  void writeClassTable();
  void writeRow(int chunk, ClassInfo* c);
  void writeBootList();
  void writeStrings();
  void writePropertyTable();
  void writeHeaderAndTables();
  void writeSuites();
  void writeUnnamedClasses();
  int constantBytes(const std::vector<uint8_t>& bytes);
  std::string emit();
  std::vector<uint8_t> linkDescription(uint32_t stamp) const;
  uint32_t imageStamp() const;
  void writeSuiteHeader();
  void emitSuiteImage();
  void relocateFiled(int i, uint8_t* bytes, uint32_t imageSize, uint32_t relocationCount,
                     std::vector<uint32_t>* relocations) const;
  void fileCodeUpTo(int chunk);
  void writeClassesAndCode();
  void releaseTranslated(ClassInfo* c);
  Constant fieldConstant(const ClassInfo* c, const FieldInfo& f) const;
  void layOut();
  uint32_t chunkAddress(int chunk) const { return options_.baseAddress + image_.chunks[static_cast<size_t>(chunk)].offset; }
  bool suiteMode() const { return linkBytes_ != nullptr; }
  uint16_t signatureId(const std::string& descriptor, const std::string& where, std::string* stream);

  const BuildOptions& options_;
  std::optional<Suite> preread_;
  const uint8_t* linkBytes_ = nullptr;
  size_t linkSize_ = 0;
  LibraryLink link_;
  Model model_;
  Image image_;
  NameTableBuilder packages_{"packages", 3, 3, false, 0x87};
  NameTableBuilder classes_{"classes", 6, 4, true, 0x87};
  NameTableBuilder signatures_{"signatures", 7, 4, false, 0x86};
  NameTableBuilder methods_{"methods", 9, 4, false, 0x87};
  // Four position bits: the class library already fills some of the 256 buckets past seven names.
  NameTableBuilder fields_{"fields", 8, 4, false, 0x87};
  // The class table's buckets (eight, or sixteen when the classes found by name need them); the
  // first 63 rows of each are named by type ids.
  static constexpr size_t kNamedRowsPerBucket = 63;
  std::vector<std::vector<ClassInfo*>> rows_;
  std::vector<ClassInfo*> allClasses_;
  std::vector<ClassInfo*> unnamed_;  // classes without a row, in the order of their Class objects
  std::vector<Suite> suites_;
  std::vector<SegmentMap> segmentMaps_;  // by segment, made by the first method mapped
  // The values of the constant fields of the classes whose constant pools are let go.
  std::map<const FieldInfo*, Constant> fieldConstants_;
  std::map<std::u16string, size_t> literalIndex_;
  std::vector<Literal> literals_;
  uint32_t poolBytes_ = 0;
  uint32_t lockCount_ = 0;
  uint32_t objectCount_ = 0;
  int header_ = -1, mapChunk_[3] = {-1, -1, -1}, classTable_ = -1, bootList_ = -1, pool_ = -1,
      intern_ = -1, propertyTable_ = -1, components_ = -1, segmentTable_ = -1, trailer_ = -1, suitesTable_ = -1,
      unnamedTable_ = -1;
  std::map<std::string, int> nameTableChunks_;
  std::vector<std::string> callers_;  // the caller of each shape, by shape id
  MethodInfo* classInitialiser_ = nullptr;
  std::vector<int> order_;  // the chunks in layout order, once laid out
  int neverCaught_ = -1;
  uint32_t stamp_ = 0;
  std::vector<int> suiteNameTables_;  // a suite image's second name tables, in the header's order
  // A suite image's file, which takes the header's place and then each method's code as soon as it
  // is translated (the code chunks in the order of the layout, filedOrder_, the first nextFiled_ of
  // them written); written_ counts the bytes it holds.
  ImageFile* file_ = nullptr;
  uint64_t written_ = 0;
  std::vector<int> filedOrder_;
  size_t nextFiled_ = 0;
};

void Builder::bindNatives() {
  struct Binding {
    std::string symbol;
    bool stub = false;
  };
  std::map<std::string, Binding> explicitNames;  // "class.method" or "class.method(desc)"
  if (!options_.nativesList.empty()) {
    std::ifstream in(options_.nativesList);
    if (!in) throw BuildError(options_.nativesList + ": cannot open");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      line = trim(line.substr(0, line.find('#')));
      if (line.empty()) continue;
      std::istringstream words(line);
      std::string method, symbol, kind, extra;
      words >> method >> symbol >> kind;
      if (symbol.empty() || (!kind.empty() && kind != "stub") || (words >> extra))
        throw BuildError(options_.nativesList + ":" + std::to_string(number) +
                         ": expected \"class.method[(descriptor)] symbol [stub]\"");
      explicitNames[method] = Binding{symbol, kind == "stub"};
    }
  }
  std::set<std::string> defined;
  for (const std::string& file : options_.symbolFiles) {
    std::ifstream in(file);
    if (!in) throw BuildError(file + ": cannot open");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string name, type;
      if (!(words >> name >> type) || type.size() != 1) continue;
      if (type[0] >= 'A' && type[0] <= 'Z' && type[0] != 'U') defined.insert(name);
    }
  }
  std::map<std::string, std::string> users;
  std::set<std::string> usedExplicit;
  for (ClassInfo* c : model_.loaded) {
    if (c->suite >= 0) continue;  // checkSuites refused every native of a suite
    for (MethodInfo& m : c->methods) {
      if (!m.isNative) continue;
      const std::string key = c->name + "." + m.member->name();
      auto it = explicitNames.find(key + m.member->descriptor());
      if (it == explicitNames.end()) it = explicitNames.find(key);
      std::string symbol;
      if (it != explicitNames.end()) {
        symbol = it->second.symbol;
        m.isStub = it->second.stub;
        usedExplicit.insert(it->first);
      } else {
        std::string simple = c->simpleName();
        std::replace(simple.begin(), simple.end(), '$', '_');
        symbol = simple + "_" + m.member->name();
      }
      m.symbol = image_.symbolNumber(symbol);
      const std::string user = key + m.member->descriptor();
      auto [prev, fresh] = users.emplace(symbol, user);
      if (!fresh)
        throw BuildError("the natives " + prev->second + " and " + user + " both bind to the symbol " +
                         symbol + "; name one of them in the natives list");
      if (options_.checkSymbols && defined.count(symbol) == 0)
        throw BuildError("the native " + user + " needs the symbol " + symbol +
                         ", which no native library defines");
    }
  }
  for (const auto& [method, binding] : explicitNames)
    if (usedExplicit.count(method) == 0)
      throw BuildError("the natives list names " + method + ", which is not a native method of the image");
}

// The C++ type a native gets or returns for a Java type (kernel/native_caller.h).
const char* nativeType(const std::string& javaType) {
  switch (javaType[0]) {
    case 'V': return "void";
    case 'J': return "int64_t";
    case 'F': return "float";
    case 'D': return "double";
    case 'L':
    case '[': return "vorn::ObjectHeader*";
    default: return "int32_t";  // boolean, byte, char, short, int
  }
}

// Natives of one shape (direct or stub, the C++ types of the result and the parameters) share a
// caller; each native's code header names it by its index.
void Builder::assignCallerShapes() {
  std::map<std::string, uint16_t> shapes;
  for (ClassInfo* c : model_.loaded) {
    for (MethodInfo& m : c->methods) {
      if (!m.isNative) continue;
      std::vector<std::string> params;
      std::string ret;
      splitMethodDescriptor(m.member->descriptor(), params, ret);
      std::string caller;
      if (m.isStub) {
        caller = std::string("vorn::callStubNative<") + nativeType(ret) + ">";
      } else {
        caller = std::string("vorn::callNative<") + nativeType(ret);
        for (const std::string& p : params) caller += std::string(", ") + nativeType(p);
        caller += ">";
      }
      auto [it, fresh] = shapes.emplace(caller, static_cast<uint16_t>(callers_.size()));
      if (fresh) {
        if (callers_.size() > 0xffff) throw BuildError("more than 65536 shapes of natives");
        callers_.push_back(caller);
      }
      m.callerShape = it->second;
    }
  }
}

std::string Builder::nativeCallers() const {
  std::ostringstream s;
  s << "// The native callers of the class image, written by vorn_image_build. Do not edit.\n"
    << "#include \"kernel/native_caller.h\"\n\n"
    << "extern \"C\" const vorn::NativeCaller vorn_image_native_callers[] = {\n";
  for (const std::string& caller : callers_) s << "    &" << caller << ",\n";
  if (callers_.empty()) s << "    nullptr,\n";
  s << "};\n"
    << "extern \"C\" const uint32_t vorn_image_native_caller_count = " << callers_.size() << ";\n";
  return s.str();
}

// The library's class files and every suite's, each suite's classes marked with its index.
void Builder::loadClasses() {
  std::vector<ClassSource> sources;
  if (suiteMode()) {
    // The library comes laid out and placed; only the suite's classes are loaded here.
    model_.suiteMode = true;
    model_.rereadBodies = true;
    readLibraryLink(linkBytes_, linkSize_, model_, link_);
    lockCount_ = link_.lockTableLength - 1;
    packages_.library = &link_.packages;
    classes_.library = &link_.classes;
    signatures_.library = &link_.signatures;
    methods_.library = &link_.methods;
    fields_.library = &link_.fields;
  } else {
    for (const std::string& path : options_.classFiles) sources.push_back(ClassSource{path, {}, -1, {}, {}});
  }
  if (preread_.has_value()) suites_.push_back(std::move(*preread_));
  for (size_t i = 0; i < suites_.size(); ++i) {
    Suite& s = suites_[i];
    for (JarEntry& e : s.classes)
      sources.push_back(
          ClassSource{s.jarPath + "!/" + e.name, std::move(e.bytes), static_cast<int>(i), std::move(e.packed), e.name});
    s.classes.clear();
  }
  model_.load(std::move(sources));
}

// Every MIDlet a suite names is a public, concrete class of that suite that extends MIDlet and has
// a public constructor without arguments: what the application manager needs to run it.
void Builder::checkSuites() {
  ClassInfo* midlet = suites_.empty() ? nullptr : model_.need(kMidletClass, "a suite");
  for (ClassInfo* c : model_.loaded) {
    if (c->suite < 0) continue;
    for (const MemberInfo& m : c->file->methods)
      if ((m.access & 0x0100) != 0)
        throw BuildError(suites_[static_cast<size_t>(c->suite)].jarPath + ": " + c->name + "." + m.name() + m.descriptor() +
                         ": a MIDlet suite cannot declare native methods");
  }
  for (size_t i = 0; i < suites_.size(); ++i) {
    const Suite& s = suites_[i];
    for (size_t n = 0; n < s.midlets.size(); ++n) {
      const MidletEntry& m = s.midlets[n];
      std::string slashed = m.className;
      std::replace(slashed.begin(), slashed.end(), '.', '/');
      ClassInfo* c = model_.find(slashed);
      const std::string what = s.jarPath + ": MIDlet-" + std::to_string(n + 1) + " names the class " + m.className;
      if (c == nullptr || c->suite != static_cast<int>(i)) throw BuildError(what + ", which is not in the JAR");
      // A MIDlet that fails to link is installed: it fails when it is run, as on any JVM.
      if (c->erroneous) continue;
      if (!c->isSubclassOf(midlet) || !c->concrete() || c->isInterface)
        throw BuildError(what + ", which is not a MIDlet (a concrete subclass of javax.microedition.midlet.MIDlet)");
      MethodInfo* ctor = c->findDeclared("<init>", "()V");
      if ((c->file->access & kAccPublic) == 0 || ctor == nullptr || (ctor->member->access & kAccPublic) == 0)
        throw BuildError(what + ", which has no public constructor without arguments in a public class");
    }
  }
}

void Builder::makeTypes() {
  std::vector<ClassInfo*> stack;
  for (ClassInfo* c : model_.loaded) model_.layoutClass(c, stack);
  if (options_.verifySuites) verifySuites();
  for (const char* required : {"java/lang/String", "java/lang/Class", "java/lang/Throwable"})
    model_.need(required, "the image");
  checkSuites();
  // The array classes the kernel allocates itself, whether or not a class of the image names them,
  // and those of the suites' resource table. Every array of a primitive type is made at run time
  // over the one-dimensional array of that type (the primitive types take no rows), so the library
  // holds all eight.
  for (const char* a : {"[C", "[I", "[B", "[Ljava/lang/Object;", "[Ljava/lang/String;", "[Ljava/lang/Class;",
                        "[[Ljava/lang/String;", "[[B", "[Z", "[F", "[D", "[S", "[J"})
    model_.linkable(a);
  for (ClassInfo* c : model_.loaded) {
    const ClassBody body(c);
    collectArrayClasses(model_, *c);
  }
  // A suite's class is made ready on first use when it or a superclass of the suite has a static
  // initialiser; its state byte lives among the statics.
  for (ClassInfo* c : model_.loaded) {
    if (c->suite < 0) continue;
    const bool own = c->findDeclared("<clinit>", "()V") != nullptr;
    bool inherited = false;
    for (ClassInfo* s = c->super; s != nullptr && s->suite >= 0 && !c->isInterface; s = s->super)
      inherited = inherited || s->findDeclared("<clinit>", "()V") != nullptr;
    c->lazyInit = own || inherited;
    if (c->lazyInit) c->initState = model_.allocateStatic(kFieldI8);
  }
  model_.finishStatics();
  for (ClassInfo* c : model_.loaded)
    if (c->lazyInit) c->initState = model_.staticOffsets[c->initState];
  allClasses_ = model_.loaded;
  allClasses_.insert(allClasses_.end(), model_.arrays.begin(), model_.arrays.end());
  nameClasses();
  model_.typesFrozen = true;
  if (suiteMode()) return;  // the primitive classes are the library's
  for (ClassInfo* p : model_.primitives) {
    p->typeId = p->primitive;
    allClasses_.push_back(p);
  }
}

// Every class of a suite is verified before anything reads its code; one that breaks a rule refuses
// the build. One whose verification needs a class the suite cannot link fails to link, as the JVM
// fails it on first use: it becomes erroneous, and its subclasses and implementors with it.
void Builder::verifySuites() {
  struct Lookup : ClassLookup {
    explicit Lookup(Model& m) : model(m) {}
    const ClassInfo* find(const std::string& name) override {
      return model.suiteMode ? model.linkable(name) : model.find(name);
    }
    Model& model;
  } lookup(model_);
  Verifier verifier(lookup);
  bool failed = false;
  for (ClassInfo* c : model_.loaded) {
    if (c->suite < 0 || c->erroneous) continue;
    try {
      const ClassBody body(c);
      verifier.verify(*c);
    } catch (const MissingClassError& e) {
      if (!model_.suiteMode) throw;
      c->erroneous = true;
      c->missing = e.missing;
      failed = true;
    }
  }
  if (!failed) return;
  for (bool changed = true; changed;) {
    changed = false;
    for (ClassInfo* c : model_.loaded) {
      if (c->erroneous || c->suite < 0) continue;
      std::string missing;
      if (c->super != nullptr && c->super->erroneous) missing = c->super->name;
      for (const ClassInfo* i : c->interfaces)
        if (missing.empty() && i->erroneous) missing = i->name;
      if (missing.empty()) continue;
      c->erroneous = true;
      c->missing = missing;
      changed = true;
    }
  }
  for (ClassInfo* c : model_.loaded) {
    if (!c->erroneous || c->suite < 0) continue;
    // Nothing of it is ever made or run: it keeps only its Class object.
    c->super = nullptr;
    c->interfaces.clear();
    c->instanceSize = -1;
  }
}

// Names and rows. Every class's package and simple name go into the name tables. A class takes a
// row of the class table, where the kernel finds it by name, when something may look it up by
// name: every class of the library, and of a suite its MIDlets, the MIDlets its push registrations
// start and the classes whose names its code holds as string constants (what Class.forName is
// given); arrays when their element type has a row. Other classes are reached only through their
// type descriptors: they take no row, and the kernel learns their names from the table of unnamed
// classes.
void Builder::nameClasses() {
  std::set<std::string> byName;
  for (size_t i = 0; i < suites_.size(); ++i) {
    const Suite& s = suites_[i];
    auto add = [&](std::string dotted) {
      std::replace(dotted.begin(), dotted.end(), '.', '/');
      byName.insert(dotted);
    };
    for (const MidletEntry& m : s.midlets) add(m.className);
    for (int n = 1;; ++n) {
      const std::string* push = findAttribute(s.attributes, "MIDlet-Push-" + std::to_string(n));
      if (push == nullptr) break;
      MidletEntry fields;  // connection, class, filter: the same three fields
      if (parseMidletAttribute(*push, &fields)) add(fields.icon);
    }
  }
  // (A suite image finds every class by name: its string constants need not be read.)
  for (ClassInfo* c : model_.loaded) {
    if (c->suite < 0 || suiteMode()) continue;
    const ClassBody body(c);
    for (const Constant& k : c->file->pool) {
      if (k.tag != kTagString) continue;
      std::string text = c->file->utf8(k.a);
      std::replace(text.begin(), text.end(), '.', '/');
      if (const ClassInfo* named = model_.find(text); named != nullptr && named->suite == c->suite) byName.insert(text);
    }
  }
  // Every class of a suite image is found by name: Class.forName finds any class of the suite.
  auto hasName = [&](const ClassInfo* c) {
    const ClassInfo* base = c->isArray ? c->base : c;
    return suiteMode() || base->isPrimitive || base->suite < 0 || byName.count(base->name) != 0;
  };
  for (ClassInfo* c : allClasses_) {
    const ClassInfo* named = c->isArray ? c->base : c;
    if (named->isPrimitive) continue;
    if (!named->packageName().empty()) packages_.collect(named->packageName());
    classes_.collect(named->simpleName());
  }
  packages_.finish();
  classes_.finish();
  std::vector<ClassInfo*> rowed;
  for (ClassInfo* c : allClasses_) {
    const ClassInfo* named = c->isArray ? c->base : c;
    if (named->isPrimitive) {
      c->packageId = 0;
      c->classNameId = named->primitive;
    } else {
      const std::string package = named->packageName();
      c->packageId = package.empty() ? 0 : packages_.id(package);
      c->classNameId = classes_.id(named->simpleName());
    }
    if (hasName(c)) {
      rowed.push_back(c);
    } else {
      // Type ids of unnamed classes name no row (bit 6 clear, at least 0x80): unique, and never
      // taken for a class of the table.
      const uint32_t n = static_cast<uint32_t>(unnamed_.size());
      c->typeId = 0x80 + (n / 64) * 128 + n % 64;
      if (c->typeId > 0xffff) throw BuildError("more than 32,000 classes are not found by name");
      unnamed_.push_back(c);
    }
  }
  // The table's buckets: eight while they hold every row by type id, sixteen when they do not (a
  // type id then still fits the 12 bits that signatures give it). A class's home is its bucket
  // by the kernel's hash of its names; a bucket names at most 63 rows. A class whose home is full
  // takes its named row in the next bucket with room, and its home keeps a further row for it
  // after the named ones: a bucket holding more rows than it can name sends the kernel's search on
  // to the next bucket, and the further row already answers it there with the class's type id.
  // A suite image's type ids never enter signatures, so its table grows to 512 buckets.
  const uint32_t maxBuckets = suiteMode() ? 512 : 16;
  uint32_t bucketCount = 8;
  while (bucketCount < maxBuckets && rowed.size() > bucketCount * kNamedRowsPerBucket) bucketCount *= 2;
  if (rowed.size() > bucketCount * kNamedRowsPerBucket)
    throw BuildError("the class table is full: " + std::to_string(rowed.size()) + " classes are found by name, " +
                     std::to_string(maxBuckets * kNamedRowsPerBucket) + " fit");
  rows_.assign(bucketCount, {});
  std::vector<std::vector<ClassInfo*>> further(bucketCount);
  for (ClassInfo* c : rowed) {
    const uint32_t hash = ((c->packageId >> 4) & 0xff0u) | ((c->classNameId >> 8) & 0xffu);
    const uint32_t home = hash & (bucketCount - 1);
    uint32_t bucket = home;
    while (rows_[bucket].size() >= kNamedRowsPerBucket) bucket = (bucket + 1) & (bucketCount - 1);
    if (bucket != home) further[home].push_back(c);
    rows_[bucket].push_back(c);
    c->hasRow = true;
    c->typeId = (suiteMode() ? kSuiteComponent << 16 : 0) | bucket << 7 | kFirstClassTypeId |
                static_cast<uint32_t>(rows_[bucket].size());
  }
  for (size_t b = 0; b < rows_.size(); ++b) rows_[b].insert(rows_[b].end(), further[b].begin(), further[b].end());
  uint32_t rowCount = 0;
  for (const auto& b : rows_) rowCount += static_cast<uint32_t>(b.size());
  // The table's header keeps the row count in bits 16-31, and bits 16-23 being zero would read as
  // "ids carry no base": a count that is a multiple of 256 takes one further row, a second one for
  // a class already in its home, which no type id names.
  if ((rowCount & 0xff) == 0) {
    for (auto& b : rows_) {
      if (b.empty()) continue;
      b.push_back(b.front());
      ++rowCount;
      break;
    }
  }
  if (rowCount > 0xffff || (rowCount & 0xff) == 0)
    throw BuildError("the class table's row count " + std::to_string(rowCount) + " does not fit its header");
}

// The signature of a method descriptor: a short-form id when the code stream fits it (returned),
// else 0 and the nibble stream that the signature name table holds. A class without a row stands
// as java/lang/Object: what the signature tells (which words are references) stays true, and no
// lookup by name can ask for such a class.
uint16_t Builder::signatureId(const std::string& descriptor, const std::string& where, std::string* stream) {
  std::vector<std::string> params;
  std::string ret;
  if (!splitMethodDescriptor(descriptor, params, ret)) throw BuildError(where + ": bad descriptor");
  std::vector<uint8_t> codes;
  bool escaped = false;
  auto type = [&](const std::string& t) {
    if (t == "Ljava/lang/Object;") return codes.push_back(0);
    if (t == "Ljava/lang/String;") return codes.push_back(1);
    if (t == "[I") return codes.push_back(2);
    if (t == "[B") return codes.push_back(3);
    if (t == "[C") return codes.push_back(12);
    if (const uint8_t p = primitiveCode(t[0]); p != 0 && t.size() == 1) return codes.push_back(p);
    const ClassInfo* c = model_.classOfType(t, where);
    if (!c->hasRow || c->typeId > 0xffff) return codes.push_back(0);
    const uint32_t id = c->typeId;
    if (id >= 0x800) throw BuildError(where + ": type id beyond 12 bits");
    // Escape, then bits 8-11, then bits 4-7 and 0-3 in the order the nibble parity asks for.
    const bool highNibble = codes.size() % 2 == 1;
    codes.push_back(15);
    codes.push_back(static_cast<uint8_t>(id >> 8));
    if (highNibble) {
      codes.push_back(static_cast<uint8_t>(id >> 4 & 15));
      codes.push_back(static_cast<uint8_t>(id & 15));
    } else {
      codes.push_back(static_cast<uint8_t>(id & 15));
      codes.push_back(static_cast<uint8_t>(id >> 4 & 15));
    }
    escaped = true;
  };
  for (const std::string& p : params) type(p);
  if (ret == "V") {
    codes.push_back(13);
  } else {
    type(ret);
    codes.push_back(14);
  }
  if (!escaped && (codes.size() <= 3 || (codes.size() == 4 && codes[3] == 14))) {
    uint32_t id = 0xf000;
    for (size_t i = 0; i < codes.size() && i < 3; ++i) id |= static_cast<uint32_t>(codes[i]) << (4 * i);
    return static_cast<uint16_t>(id);
  }
  stream->assign((codes.size() + 1) / 2, '\0');
  for (size_t i = 0; i < codes.size(); ++i)
    (*stream)[i / 2] = static_cast<char>((*stream)[i / 2] | codes[i] << (i % 2 ? 4 : 0));
  return 0;
}

void Builder::makeNames() {
  std::map<const MethodInfo*, std::string> streams;
  for (ClassInfo* c : model_.loaded) {
    for (FieldInfo& f : c->fields) fields_.collect(f.member->name());
    for (MethodInfo& m : c->methods) {
      methods_.collect(m.member->name());
      std::string stream;
      m.signatureId = signatureId(m.member->descriptor(), c->name + "." + m.member->name(), &stream);
      if (m.signatureId == 0) {
        signatures_.collect(stream);
        streams.emplace(&m, stream);
      }
    }
  }
  fields_.finish();
  methods_.finish();
  signatures_.finish();
  for (ClassInfo* c : model_.loaded) {
    for (FieldInfo& f : c->fields) f.nameId = fields_.id(f.member->name());
    for (MethodInfo& m : c->methods) {
      m.nameId = methods_.id(m.member->name());
      if (m.signatureId == 0) m.signatureId = signatures_.id(streams.at(&m));
    }
  }
}

void Builder::makeChunks() {
  header_ = image_.newChunk(kPlaceHeader, suiteMode() ? "" : "vorn_image");
  for (ClassInfo* c : allClasses_) {
    c->lockIndex = ++lockCount_;
    c->classChunk = image_.newChunk(kPlaceClasses);
    if (c->erroneous) continue;
    if (c->isArray || (c->concrete() && !c->isInterface)) {
      c->descChunk = image_.newChunk(kPlaceDescriptors);
      const uint32_t n = static_cast<uint32_t>(c->refOffsets.size());
      c->descOffset = ((2 * (n + 1) + 3) & ~3u) + 20;
    }
  }
  for (ClassInfo* c : model_.loaded) {
    const bool kernelPackage = c->name.rfind("java/lang/", 0) == 0;
    for (MethodInfo& m : c->methods) {
      if (m.isAbstract) continue;
      m.chunk = image_.newChunk(m.isNative ? kPlaceCode2 : kernelPackage ? kPlaceCode0 : kPlaceCode1);
    }
  }
  // A suite image has one code segment.
  for (int s = 0; s < 3; ++s)
    if (!suiteMode() || s == 1) mapChunk_[s] = image_.newChunk(kPlaceMap0 + 10 * s);
}

int Builder::constantArray(ClassInfo* arrayClass, const std::vector<Target>& elements) {
  const int chunk = image_.newChunk(kPlaceConstants);
  image_.putRef(chunk, descriptor(arrayClass));
  image_.put32(chunk, nextHashWord());
  image_.put32(chunk, 1);  // constant arrays share lock-table entry 0
  image_.put32(chunk, static_cast<uint32_t>(elements.size()));
  for (const Target& t : elements) image_.putRef(chunk, t);
  return chunk;
}

int Builder::constantBytes(const std::vector<uint8_t>& bytes) {
  const int chunk = image_.newChunk(kPlaceConstants);
  image_.putRef(chunk, descriptor(model_.find("[B")));
  image_.put32(chunk, nextHashWord());
  image_.put32(chunk, 1);  // constant arrays share lock-table entry 0
  image_.put32(chunk, static_cast<uint32_t>(bytes.size()));
  std::vector<uint8_t>& out = image_.body(chunk).bytes;
  out.reserve(out.size() + bytes.size() + 3);
  out.insert(out.end(), bytes.begin(), bytes.end());
  image_.alignTo(chunk, 4);
  return chunk;
}

// The suites' table, which the class library reads (com/vorn/ams/Suite): an Object[] with one
// Object[] per suite: its attributes (a String[] of names and values in turn), its resources' names
// (a String[] in String order) and bytes (a byte[][] in the same order), and its classes' names (a
// String[] in String order, '.' separators). Resources are read-only arrays of the image, made
// once here: nothing is copied when the program starts. A resource's bytes are given back once the
// image holds them.
void Builder::writeSuites() {
  ClassInfo* strings = model_.find("[Ljava/lang/String;");
  ClassInfo* objects = model_.find("[Ljava/lang/Object;");
  std::vector<Target> suites;
  for (size_t i = 0; i < suites_.size(); ++i) {
    Suite& s = suites_[i];
    std::vector<Target> attributes;
    for (const auto& [name, value] : s.attributes) {
      attributes.push_back(stringFromUtf16(decodeUtf8(name)));
      attributes.push_back(stringFromUtf16(decodeUtf8(value)));
    }
    std::vector<std::pair<std::u16string, JarEntry*>> resources;
    for (JarEntry& e : s.resources) resources.emplace_back(decodeUtf8(e.name), &e);
    std::sort(resources.begin(), resources.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Target> names, data;
    for (size_t r = 0; r < resources.size(); ++r) {
      if (r > 0 && resources[r].first == resources[r - 1].first)
        throw BuildError(s.jarPath + ": two entries are named " + resources[r].second->name);
      names.push_back(stringFromUtf16(resources[r].first));
      data.push_back(Target{constantBytes(resources[r].second->bytes), "", 0});
    }
    for (JarEntry& e : s.resources) std::vector<uint8_t>().swap(e.bytes);
    std::vector<std::u16string> classNames;
    for (ClassInfo* c : model_.loaded) {
      if (c->suite != static_cast<int>(i)) continue;
      std::string dotted = c->name;
      std::replace(dotted.begin(), dotted.end(), '/', '.');
      classNames.push_back(decodeModifiedUtf8(dotted, c->name));
    }
    std::sort(classNames.begin(), classNames.end());
    std::vector<Target> classes;
    for (const std::u16string& n : classNames) classes.push_back(stringFromUtf16(n));
    suites.push_back(Target{constantArray(objects, {Target{constantArray(strings, attributes), "", 0},
                                                    Target{constantArray(strings, names), "", 0},
                                                    Target{constantArray(model_.find("[[B"), data), "", 0},
                                                    Target{constantArray(strings, classes), "", 0}}),
                            "", 0});
  }
  suitesTable_ = constantArray(objects, suites);
  image_.chunks[static_cast<size_t>(suitesTable_)].label = image_.symbolNumber("vorn_image_suites");
}

void Builder::writeDescriptor(ClassInfo* c) {
  const int d = c->descChunk;
  const uint32_t n = static_cast<uint32_t>(c->refOffsets.size());
  const uint32_t listBytes = (2 * (n + 1) + 3) & ~3u;
  for (uint32_t i = 0; i < listBytes - 2 * (n + 1); ++i) image_.put8(d, 0);
  image_.put16(d, static_cast<uint32_t>(-2 * static_cast<int32_t>(n)) & 0xffff);
  for (uint32_t i = n; i > 0; --i) image_.put16(d, c->refOffsets[i - 1]);
  // The ancestor display, depth 4 first (lowest address).
  for (int depth = kDisplayLevels; depth >= 1; --depth) {
    const ClassInfo* a = nullptr;
    if (!c->isArray && c->depth >= depth) {
      a = c;
      while (a->depth > depth) a = a->super;
    }
    image_.putRef(d, a == nullptr ? Target{} : classObject(const_cast<ClassInfo*>(a)));
  }
  uint32_t sizeWord;
  if (c->isArray) {
    const ClassInfo* e = c->component;
    uint32_t shift = 2;
    if (e->isPrimitive) {
      const uint32_t bytes = fieldKindSize(fieldKindOf(std::string(1, "ZCFDBSIJ"[e->primitive - 4])));
      shift = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
    }
    sizeWord = kArrayWord | (e->isPrimitive ? 0 : kArrayWordReferences) | shift;
  } else {
    sizeWord = static_cast<uint32_t>(c->instanceSize);
  }
  image_.put32(d, sizeWord);
  if (image_.size(d) != c->descOffset) throw BuildError("internal: descriptor offset of " + c->name);
  image_.putRef(d, classObject(c));
  const std::vector<MethodInfo*>& vtable = c->isArray ? model_.find("java/lang/Object")->vtable : c->vtable;
  const uint32_t itableAt = c->descOffset + 8 + 4 * static_cast<uint32_t>(vtable.size());
  const bool hasItable = !c->isArray && !c->allInterfaces.empty();
  image_.putRef(d, hasItable ? Target{d, "", itableAt} : Target{});
  // A suite's class may leave a method of its superclass or of an interface unimplemented: its
  // slot holds no code, and a call through it throws AbstractMethodError, as the JVM throws it when
  // the method is called. The library's classes must implement all.
  for (MethodInfo* m : vtable) {
    if (m->isAbstract) {
      if (c->suite < 0)
        throw BuildError(c->name + " does not implement " + m->owner->name + "." + m->member->name() +
                         m->member->descriptor());
      image_.putRef(d, Target{});
      continue;
    }
    image_.putRef(d, code(m));
  }
  if (!hasItable) return;
  for (size_t i = 0; i < c->allInterfaces.size(); ++i) {
    ClassInfo* iface = c->allInterfaces[i];
    std::vector<MethodInfo*> slots;
    for (MethodInfo& m : iface->methods)
      if (m.interfaceIndex >= 0) slots.push_back(&m);
    const uint32_t entrySize = 8 + 4 * static_cast<uint32_t>(slots.size());
    image_.putRef(d, classObject(iface));
    image_.putRef(d, i + 1 < c->allInterfaces.size() ? Target{d, "", image_.size(d) - 4 + entrySize} : Target{});
    for (MethodInfo* m : slots) {
      MethodInfo* impl = model_.implementation(c, m->member->name(), m->member->descriptor());
      if (impl == nullptr || impl->isAbstract) {
        if (c->suite < 0)
          throw BuildError(c->name + " does not implement " + iface->name + "." + m->member->name() +
                           m->member->descriptor());
        image_.putRef(d, Target{});
        continue;
      }
      image_.putRef(d, code(impl));
    }
  }
}

void Builder::writeClass(ClassInfo* c) {
  const int k = c->classChunk;
  ClassInfo* classClass = model_.find("java/lang/Class");
  ClassInfo* throwable = model_.find("java/lang/Throwable");
  uint32_t flags = kImageClassBits;
  uint32_t size = 0;
  ClassInfo* super = c->super;
  if (c->isPrimitive) {
    flags |= kClassPrimitive | kAccPublic | kAccFinal | kAccAbstract;
    super = nullptr;
  } else if (c->isArray) {
    const ClassInfo* b = c->base;
    const bool pub = b->isPrimitive || (b->file->access & kAccPublic) != 0;
    flags |= kClassArray | kAccFinal | kAccAbstract | kAccStatic | (pub ? kAccPublic : 0);
    super = c->component;
    size = 16;
  } else if (c->erroneous) {
    // Found by name, never made or run: its negative instance size makes every use of it fail
    // with NoClassDefFoundError.
    flags |= (c->file->access & (kAccPublic | kAccFinal | kAccSuper | kAccInterface | kAccAbstract)) |
             kClassMissingName;
    size = 0xffffffffu;
    super = nullptr;
  } else {
    flags |= (c->file->access & (kAccPublic | kAccFinal | kAccSuper | kAccInterface | kAccAbstract)) |
             kClassHasRecords;
    if (c->isSubclassOf(throwable)) flags |= kClassThrowable;
    if (c->finalizable) flags |= kClassFinalizable;
    size = c->isInterface ? 0 : static_cast<uint32_t>(c->instanceSize);
  }
  image_.putRef(k, descriptor(classClass));
  image_.put32(k, nextHashWord());
  image_.put32(k, 2 * c->lockIndex + 1);
  image_.put32(k, flags);
  image_.put32(k, c->typeId);
  image_.putRef(k, super == nullptr ? Target{} : classObject(super));
  if (!c->interfaces.empty()) {
    std::vector<Target> elements;
    for (ClassInfo* i : c->interfaces) elements.push_back(classObject(i));
    image_.putRef(k, Target{constantArray(model_.find("[Ljava/lang/Class;"), elements), "", 0});
  } else {
    image_.put32(k, 0);
  }
  image_.put32(k, size);
  image_.put16(k, static_cast<uint32_t>(c->depth));
  const size_t slots = c->isArray ? model_.find("java/lang/Object")->vtable.size() : c->vtable.size();
  image_.put16(k, static_cast<uint32_t>(slots));
  image_.putRef(k, c->descChunk >= 0 ? descriptor(c) : Target{});
  MethodInfo* ctor = c->file ? c->findDeclared("<init>", "()V") : nullptr;
  MethodInfo* clinit = c->file ? c->findDeclared("<clinit>", "()V") : nullptr;
  image_.putRef(k, ctor != nullptr ? code(ctor) : Target{});
  image_.putRef(k, clinit != nullptr ? code(clinit) : Target{});
  // The one-byte class static: a suite's class made ready on first use keeps its state there.
  image_.putRef(k, c->lazyInit ? Target{-1, kStaticsSymbol, c->initState} : Target{});
  if (!c->file || c->erroneous) {
    image_.put32(k, 0);
    if (c->erroneous) image_.putRef(k, stringLiteral(model_.missingClass(c->name)));
    return;
  }
  if (c->methods.size() > 0xffff || c->fields.size() > 0xffff) throw BuildError(c->name + ": too many members");
  image_.put16(k, static_cast<uint32_t>(c->methods.size()));
  image_.put16(k, static_cast<uint32_t>(c->fields.size()));
  const bool publicClass = (c->file->access & kAccPublic) != 0;
  for (MethodInfo& m : c->methods) {
    uint32_t mf = m.member->access;
    if (m.member->name() == "<init>") mf |= kMethodConstructor;
    if (publicClass && (m.member->access & (kAccPublic | 0x0004)) != 0) mf |= kMethodPublicApi;
    image_.put32(k, mf);
    image_.put16(k, m.nameId);
    image_.put16(k, m.signatureId);
    image_.putRef(k, m.chunk >= 0 ? code(&m) : Target{});
    image_.put16(k, m.vtableSlot >= 0 ? static_cast<uint32_t>(m.vtableSlot) : kNotVirtual);
    // The record's halfword saturates: a method translated beyond 65535 bytes (the static
    // initialiser of a large table) is measured by its code header's 32-bit length, which is what
    // the engine and the backtraces read.
    const uint32_t codeSize = m.chunk >= 0 ? image_.size(m.chunk) : 0;
    image_.put16(k, std::min<uint32_t>(codeSize, 0xffff));
  }
  for (FieldInfo& f : c->fields) {
    uint32_t ff = f.member->access;
    if (f.isConstant) ff |= kFieldConstant;
    if (publicClass && (f.member->access & (kAccPublic | 0x0004)) != 0) ff |= kFieldPublicApi;
    image_.put32(k, ff);
    image_.put16(k, f.nameId);
    const std::string& t = f.member->descriptor();
    // A field's type is a type id of 16 bits: a suite's own class stands as Object.
    uint32_t type = primitiveCode(t[0]);
    if (type == 0) {
      type = model_.classOfType(t, c->name)->typeId;
      if (type > 0xffff) type = model_.find("java/lang/Object")->typeId;
    }
    image_.put16(k, type);
    uint32_t high = 0;
    if (f.isConstant) {
      const Constant v = fieldConstant(c, f);
      if (v.tag == kTagString) {
        image_.putRef(k, stringLiteral(v.utf8));
      } else if (v.tag == kTagInteger || v.tag == kTagFloat || v.tag == kTagLong || v.tag == kTagDouble) {
        image_.put32(k, v.value);
        high = v.high;  // 64-bit constants keep their high word in the following word
      } else {
        throw BuildError(c->name + "." + f.member->name() + ": bad ConstantValue");
      }
    } else if (f.isStatic) {
      image_.putRef(k, staticField(&f));
    } else {
      image_.put32(k, f.offset);
    }
    image_.put32(k, high);
  }
}

// The code maps are made as the methods are translated, in the order of their chunks: each method's
// sites go into its segment's record as soon as its code is written and are given back, and each
// record goes into the map chunk once the next one starts. A large suite's sites (hundreds of
// thousands) are never held all at once. A suite's records after the first each take a chunk of
// their own, of the map's placement (laid out after it in the order they are made): the map is
// never moved to a larger store while it is held twice.
void Builder::writeRecord(int map, const CodeMapRecordBuild& r, uint32_t end, bool last) {
  const uint32_t bytes = static_cast<uint32_t>(20 + 4 * (r.entries.size() + r.longArea.size()));
  const int k = file_ != nullptr && image_.size(map) != 0 ? image_.newChunk(image_.chunks[static_cast<size_t>(map)].placement) : map;
  std::vector<uint8_t>& out = image_.body(k).bytes;
  if (out.capacity() < out.size() + bytes) out.reserve(std::max<size_t>(out.size() + bytes, out.size() + out.size() / 4));
  image_.putRef(k, Target{r.firstChunk >= 0 ? r.firstChunk : map, "", 0});
  image_.put32(k, last ? 0 : bytes);
  image_.put32(k, end - r.start);
  image_.put32(k, static_cast<uint32_t>(r.entries.size()));
  image_.put32(k, std::max(r.maxWords, 1u));
  for (uint32_t e : r.entries) image_.put32(k, e);
  for (uint32_t w : r.longArea) image_.put32(k, w);
}

// The segment's chunks from the last one mapped up to `chunk` (not included) count into its
// record; none of them may be code still to come.
void Builder::passChunks(SegmentMap& segment, int placement, size_t chunk, bool finishing) {
  for (; segment.nextChunk < chunk; ++segment.nextChunk) {
    const size_t i = segment.nextChunk;
    if (image_.chunks[i].placement != placement) continue;
    if (!finishing) throw BuildError("internal: code is translated out of the order of its chunks");
    if (segment.record.firstChunk < 0) segment.record.firstChunk = static_cast<int>(i);
    segment.at += image_.size(static_cast<int>(i));
  }
}

void Builder::mapSites(MethodInfo& m, const SiteList& sites) {
  const int placement = image_.chunks[static_cast<size_t>(m.chunk)].placement;
  const int s = (placement - kPlaceCode0) / 10;
  if (s < 0 || s > 2 || placement != kPlaceCode0 + 10 * s) throw BuildError("internal: a method's code outside the code segments");
  const int map = mapChunk_[s];
  if (map < 0) return;
  SegmentMap& segment = segmentMap(s);
  const size_t i = static_cast<size_t>(m.chunk);
  if (i < segment.nextChunk) throw BuildError("internal: code is translated out of the order of its chunks");
  passChunks(segment, placement, i, false);
  CodeMapRecordBuild& record = segment.record;
  if (record.firstChunk < 0) record.firstChunk = m.chunk;
  const uint32_t at = segment.at;
  // What the record holds before the method: written as it was when the method does not fit.
  const size_t entriesBefore = record.entries.size(), longBefore = record.longArea.size();
  const uint32_t maxWordsBefore = record.maxWords;
  auto addAll = [&](CodeMapRecordBuild& r) {
    for (size_t k = 0; k < sites.size(); ++k) {
      const uint32_t position = (at - r.start + sites.offset(k)) / 4;
      if (position > kSitePositionMask) return false;
      std::vector<bool> bits(kMaskRegisterBits, false);
      const std::vector<bool> mask = sites.mask(k);
      bits.insert(bits.end(), mask.begin(), mask.end());
      if (!r.add(position, bits)) return false;
    }
    return true;
  };
  if (!addAll(record)) {
    // This method starts the next record of the chain: the one before is complete.
    record.entries.resize(entriesBefore);
    record.longArea.resize(longBefore);
    record.maxWords = maxWordsBefore;
    writeRecord(map, record, at, false);
    record = CodeMapRecordBuild(options_.codeMapLongWords);
    record.firstChunk = m.chunk;
    record.start = at;
    if (!addAll(record)) {
      throw BuildError("code segment " + std::to_string(s) + ": the stack maps of " + m.owner->name + "." +
                       m.member->name() + " do not fit one code-map record");
    }
  }
  segment.at += image_.size(m.chunk);
  segment.nextChunk = i + 1;
}

void Builder::writeCodeMaps() {
  for (int s = 0; s < 3; ++s) {
    const int map = mapChunk_[s];
    if (map < 0) continue;
    SegmentMap& segment = segmentMap(s);
    passChunks(segment, kPlaceCode0 + 10 * s, image_.chunks.size(), true);
    writeRecord(map, segment.record, segment.at, true);
    segment.record = CodeMapRecordBuild(options_.codeMapLongWords);
  }
}

void Builder::writeNameTable(const NameTableBuilder& t, const std::string& label) {
  const int k = image_.newChunk(kPlaceNames, label);
  image_.put32(k, t.headerWord());
  const uint32_t buckets = 1u << t.bucketBits;
  std::vector<uint8_t> chains;
  std::vector<uint32_t> starts(buckets, 0);
  const uint32_t chainsAt = 4 + 4 * buckets;
  for (uint32_t b = 0; b < buckets; ++b) {
    if (t.chains[b].empty()) continue;
    starts[b] = chainsAt + static_cast<uint32_t>(chains.size());
    for (const std::string& name : t.chains[b]) {
      appendNameLength(chains, static_cast<uint32_t>(name.size()));
      chains.insert(chains.end(), name.begin(), name.end());
    }
    chains.push_back(0);
  }
  ChunkBody& table = image_.body(k);
  table.bytes.reserve(table.bytes.size() + (4 * static_cast<size_t>(buckets) + chains.size() + 3) / 4 * 4);
  table.relocs.reserve(table.relocs.size() +
                       static_cast<size_t>(std::count_if(starts.begin(), starts.end(), [](uint32_t s) { return s != 0; })));
  for (uint32_t b = 0; b < buckets; ++b) image_.putRef(k, starts[b] ? Target{k, "", starts[b]} : Target{});
  table.bytes.insert(table.bytes.end(), chains.begin(), chains.end());
  std::vector<uint8_t>().swap(chains);
  image_.alignTo(k, 4);
  nameTableChunks_[label] = k;
}

// A 12-byte row: package and class name ids, dimensions, the Class object.
void Builder::writeRow(int chunk, ClassInfo* c) {
  image_.put16(chunk, c->packageId);
  image_.put16(chunk, c->classNameId);
  image_.put32(chunk, static_cast<uint32_t>(c->dims));
  image_.putRef(chunk, classObject(c));
}

void Builder::writeClassTable() {
  classTable_ = image_.newChunk(kPlaceClassTable);
  uint32_t rowCount = 0;
  for (const auto& b : rows_) rowCount += static_cast<uint32_t>(b.size());
  uint32_t bucketBits = 0;
  while ((1u << bucketBits) < rows_.size()) ++bucketBits;
  ChunkBody& table = image_.body(classTable_);
  table.bytes.reserve(4 + 8 * rows_.size() + 12 * static_cast<size_t>(rowCount));
  table.relocs.reserve(rows_.size() + rowCount);
  image_.put32(classTable_, rowCount << 16 | 6 << 4 | bucketBits);
  uint32_t at = 4 + 4 * static_cast<uint32_t>(rows_.size());
  for (const auto& b : rows_) {
    image_.putRef(classTable_, Target{classTable_, "", at});
    at += 4 + 12 * static_cast<uint32_t>(b.size());
  }
  for (const auto& b : rows_) {
    image_.put32(classTable_, static_cast<uint32_t>(b.size()));
    for (ClassInfo* c : b) writeRow(classTable_, c);
  }
}

// The classes without a row, by the address of their Class objects, each with its names as a
// class-table row has them: how the kernel names them (Class.getName, backtraces).
void Builder::writeUnnamedClasses() {
  unnamedTable_ = image_.newChunk(kPlaceClassTable, "vorn_image_unnamed_classes");
  image_.put32(unnamedTable_, static_cast<uint32_t>(unnamed_.size()));
  for (ClassInfo* c : unnamed_) writeRow(unnamedTable_, c);
}

void Builder::writeBootList() {
  // Static initialisers run in dependency order: a class's superclass and the classes its
  // initialiser touches come first.
  bootList_ = image_.newChunk(kPlaceBootList);
  std::set<ClassInfo*> visited;
  std::function<void(ClassInfo*)> visit = [&](ClassInfo* c) {
    // A suite's classes are made ready on first use, not at VM start.
    if (c == nullptr || c->file == nullptr || c->suite >= 0 || !visited.insert(c).second) return;
    visit(c->super);
    MethodInfo* clinit = c->findDeclared("<clinit>", "()V");
    if (clinit == nullptr) return;
    const ClassFile& cf = *c->file;
    const std::vector<uint8_t>& code = clinit->member->code().code;
    for (uint32_t pc = 0; pc < code.size(); pc += instructionLength(code, pc)) {
      const uint8_t op = code[pc];
      if (op == 0xb2 || op == 0xb3 || op == 0xb8 || op == 0xbb) {
        const uint16_t index = static_cast<uint16_t>(code[pc + 1] << 8 | code[pc + 2]);
        const uint16_t owner = op == 0xbb ? index : cf.pool.at(index).a;
        const std::string& name = cf.className(owner);
        if (name[0] != '[') visit(model_.find(name));
      }
    }
    image_.putRef(bootList_, this->code(clinit));
  };
  for (ClassInfo* c : model_.loaded) visit(c);
  image_.put32(bootList_, 0);
}

void Builder::writePropertyTable() {
  std::vector<std::vector<Target>> buckets(kPropertyBuckets);
  if (!options_.propertiesFile.empty()) {
    std::ifstream in(options_.propertiesFile);
    if (!in) throw BuildError(options_.propertiesFile + ": cannot open");
    std::string line;
    int number = 0;
    std::set<std::string> keys;
    while (std::getline(in, line)) {
      ++number;
      if (trim(line).empty() || trim(line)[0] == '#') continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos)
        throw BuildError(options_.propertiesFile + ":" + std::to_string(number) + ": expected key=value");
      const std::string key = trim(line.substr(0, eq));
      if (!keys.insert(key).second)
        throw BuildError(options_.propertiesFile + ":" + std::to_string(number) + ": " + key + " given twice");
      // Keys and values are UTF-8 text; Latin letters are all the table needs.
      std::u16string k16, v16;
      for (char ch : key) k16.push_back(static_cast<unsigned char>(ch));
      for (char ch : line.substr(eq + 1)) v16.push_back(static_cast<unsigned char>(ch));
      auto& bucket = buckets[static_cast<uint32_t>(javaHash(k16)) & (kPropertyBuckets - 1)];
      bucket.push_back(stringFromUtf16(k16));
      bucket.push_back(stringFromUtf16(v16));
    }
  }
  std::vector<Target> outer;
  for (const auto& b : buckets)
    outer.push_back(b.empty() ? Target{} : Target{constantArray(model_.find("[Ljava/lang/String;"), b), "", 0});
  propertyTable_ = constantArray(model_.find("[[Ljava/lang/String;"), outer);
}

void Builder::writeStrings() {
  pool_ = image_.newChunk(kPlacePool);
  std::vector<std::vector<size_t>> buckets(kInternBuckets);
  for (size_t i = 0; i < literals_.size(); ++i)
    buckets[static_cast<uint32_t>(javaHash(*literals_[i].text)) & (kInternBuckets - 1)].push_back(i);
  std::vector<int> next(literals_.size(), -1);
  for (const auto& b : buckets)
    for (size_t j = 0; j + 1 < b.size(); ++j) next[b[j]] = literals_[b[j + 1]].chunk;
  ClassInfo* stringClass = model_.find("java/lang/String");
  // Each chunk made at its size: a large suite has tens of thousands of literals.
  image_.body(pool_).bytes.reserve((static_cast<size_t>(poolBytes_) + 3) / 4 * 4);
  for (size_t i = 0; i < literals_.size(); ++i) {
    const Literal& l = literals_[i];
    const int k = l.chunk;
    ChunkBody& body = image_.body(k);
    body.bytes.reserve(body.bytes.size() + 32);
    body.relocs.reserve(body.relocs.size() + 3);
    image_.putRef(k, descriptor(stringClass));
    image_.put32(k, nextHashWord());
    image_.put32(k, 2 * l.lockIndex + 1);
    image_.put32(k, 0);                                      // value: none
    image_.putRef(k, Target{pool_, "", l.poolOffset});       // offset: the pool characters
    image_.put32(k, static_cast<uint32_t>(l.text->size()));  // count
    image_.putRef(k, next[i] >= 0 ? Target{next[i], "", 0} : Target{});
    image_.put8(k, 1);  // interned
    image_.put8(k, 0);
    image_.alignTo(k, 4);
    for (char16_t ch : *l.text) image_.put16(pool_, ch);
  }
  image_.alignTo(pool_, 4);
  std::vector<Target> heads;
  for (const auto& b : buckets) heads.push_back(b.empty() ? Target{} : Target{literals_[b[0]].chunk, "", 0});
  intern_ = image_.newChunk(kPlaceIntern);
  image_.putRef(intern_, descriptor(model_.find("[Ljava/lang/String;")));
  image_.put32(intern_, nextHashWord());
  image_.put32(intern_, 1);
  image_.put32(intern_, kInternBuckets);
  for (const Target& t : heads) image_.putRef(intern_, t);
}

void Builder::writeHeaderAndTables() {
  components_ = image_.newChunk(kPlaceComponents, "vorn_image_components");
  image_.put32(components_, 1);
  image_.put32(components_, 0);
  image_.putRef(components_, Target{classTable_, "", 0});
  image_.putRef(components_, Target{bootList_, "", 0});

  segmentTable_ = image_.newChunk(kPlaceSegmentTable);
  image_.put32(segmentTable_, kImageSegmentCount);
  for (int s = 0; s < 3; ++s) image_.putRef(segmentTable_, Target{mapChunk_[s], "", 0});

  const uint32_t stamp = stamp_ = imageStamp();

  const int h = header_;
  for (int i = 0; i < 4; ++i) image_.put32(h, 0);
  image_.putRef(h, Target{-1, kStaticsSymbol, 0});
  image_.putRef(h, Target{-1, kStaticsSymbol, model_.staticSize});
  image_.putRef(h, Target{h, "", 0});
  image_.putRef(h, Target{segmentTable_, "", 16});
  image_.put32(h, kImageSegmentCount);
  image_.put32(h, 0);
  image_.put32(h, kImageBuildParameter);
  image_.put32(h, stamp);
  image_.putRef(h, Target{intern_, "", 0});
  image_.put32(h, 0);
  image_.put32(h, kImageBuildParameter2);
  image_.put32(h, stamp);
  for (int i = 0; i < 3; ++i) image_.put32(h, 0);
  image_.put32(h, kImageThreadStackSize);
  image_.put32(h, kImageThreadStackMax);
  image_.put32(h, kImageOptionBits);
  image_.putRef(h, Target{-1, kStaticsSymbol, model_.referenceStaticStart});
  image_.putRef(h, Target{-1, kStaticsSymbol, model_.referenceStaticEnd});
  for (int i = 0; i < 3; ++i) image_.put32(h, 0);
  image_.put32(h, lockCount_ + 1);
  image_.put32(h, kImageNativeStackReserve);
  image_.put32(h, kImageKernelParameter);
  image_.putRef(h, Target{propertyTable_, "", 0});
  image_.put32(h, kImageThreadTableLength);
  image_.put32(h, kImageSlicePeriodMicros);
  image_.putRef(h, Target{segmentTable_, "", 0});
  image_.put32(h, 0);
  image_.put32(h, kFreeListSentinelSize);
  while (image_.size(h) < sizeof(ImageHeader)) image_.put32(h, 0);

  // After the table: two words the kernel does not read, then each segment's (start, end).
  trailer_ = image_.newChunk(kPlaceTrailer);
  image_.put32(trailer_, 0x130003);
  image_.put32(trailer_, 0x7ffff);
}

// The build stamp: a hash of everything the image holds but its header, in its layout order, so
// that any change of a class, of the code or of the layout gives another stamp. Suite images
// record the stamp of the library they were linked against.
uint32_t Builder::imageStamp() const {
  std::vector<int> order(image_.chunks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return image_.chunks[static_cast<size_t>(a)].placement < image_.chunks[static_cast<size_t>(b)].placement;
  });
  uint32_t stamp = 2166136261u;
  auto mix = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) stamp = (stamp ^ ((v >> (8 * i)) & 0xff)) * 16777619u;
  };
  for (int i : order) {
    if (i == header_) continue;
    const Chunk& c = image_.chunks[static_cast<size_t>(i)];
    const std::vector<uint8_t>& bytes = image_.bytesOf(i);
    mix(static_cast<uint32_t>(c.placement));
    mix(static_cast<uint32_t>(bytes.size()));
    for (uint8_t b : bytes) stamp = (stamp ^ b) * 16777619u;
    for (const Reloc& r : image_.relocs(i)) {
      mix(r.at);
      mix(static_cast<uint32_t>(r.chunk()));
      mix(r.addend);
      for (char ch : image_.symbolOf(r)) stamp = (stamp ^ static_cast<uint8_t>(ch)) * 16777619u;
    }
  }
  return stamp;
}

// Places the chunks in placement order (chunks of one placement in the order they were made).
void Builder::layOut() {
  std::vector<int> order(image_.chunks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return image_.chunks[static_cast<size_t>(a)].placement < image_.chunks[static_cast<size_t>(b)].placement;
  });
  uint64_t at = 0;
  for (int i : order) {
    Chunk& c = image_.chunks[static_cast<size_t>(i)];
    const uint32_t size = image_.size(i);
    if (size % 4 != 0) throw BuildError("internal: unaligned chunk");
    c.offset = static_cast<uint32_t>(at);
    at += size;
    if (at > 0x7fffffff) throw BuildError("the image is larger than 2 GB");
  }
  order_ = std::move(order);
}

// What a suite image needs of this library (library_link.h): every class with its addresses.
std::vector<uint8_t> Builder::linkDescription(uint32_t stamp) const {
  LibraryLinkSource source{&model_, stamp, options_.baseAddress, lockCount_ + 1, &packages_, &classes_, &signatures_,
                           &methods_, &fields_, {}, {}, {}, {}, {}};
  for (const Literal& l : literals_) source.literals.emplace_back(*l.text, chunkAddress(l.chunk));
  for (const ClassInfo* c : allClasses_) {
    source.classAddress[c] = chunkAddress(c->classChunk);
    if (c->descChunk >= 0) source.descriptorAddress[c] = chunkAddress(c->descChunk) + c->descOffset;
    if (c->file == nullptr) continue;
    for (const MethodInfo& m : c->methods)
      if (m.chunk >= 0) source.codeAddress[&m] = chunkAddress(m.chunk);
    for (size_t f = 0; f < c->fields.size(); ++f)
      if (c->fields[f].isConstant)
        source.constantAddress[&c->fields[f]] =
            chunkAddress(c->classChunk) +
            static_cast<uint32_t>(ClassObject::kRecordsOffset + 16 * c->methods.size() + 16 * f + 8);
  }
  return writeLibraryLink(source);
}

std::string Builder::emit() {
  layOut();
  const std::vector<int>& order = order_;
  // Segment starts for the trailer: the header, then the first chunk of segments 1 and 2.
  int segmentStart[3] = {header_, -1, -1};
  for (int i : order) {
    const int p = image_.chunks[static_cast<size_t>(i)].placement;
    if (p >= kPlaceCode1 && p < kPlaceCode2 && segmentStart[1] < 0) segmentStart[1] = i;
    if (p >= kPlaceCode2 && segmentStart[2] < 0) segmentStart[2] = i;
  }
  for (int s = 0; s < 3; ++s) {
    image_.putRef(trailer_, Target{segmentStart[s], "", 0});
    image_.putRef(trailer_, s < 2 ? Target{segmentStart[s + 1], "", 0} : Target{segmentTable_, "", 16});
  }
  std::ostringstream s;
  s << "# The class image, written by vorn_image_build from " << model_.loaded.size()
    << " classes. Do not edit.\n";
  s << "\t.section " << options_.sectionName << ",\"a\",@progbits\n\t.balign 16\n";
  char buf[64];
  for (int i : order) {
    const Chunk& c = image_.chunks[static_cast<size_t>(i)];
    if (const std::string& label = image_.labelOf(c); !label.empty())
      s << "\t.globl " << label << "\n\t.type " << label << ",@object\n" << label << ":\n";
    const std::vector<uint8_t>& bytes = image_.bytesOf(i);
    const std::span<const Reloc> relocs = image_.relocs(i);
    size_t r = 0;
    for (size_t w = 0; w < bytes.size(); w += 4) {
      if (r < relocs.size() && relocs[r].at == w) {
        const Reloc& t = relocs[r];
        if (t.chunk() >= 0) {
          std::snprintf(buf, sizeof buf, "0x%x", image_.chunks[static_cast<size_t>(t.chunk())].offset + t.addend);
          s << "\t.long vorn_image+" << buf << "\n";
        } else {
          std::snprintf(buf, sizeof buf, "0x%x", t.addend);
          s << "\t.long " << image_.symbolOf(t) << "+" << buf << "\n";
        }
        ++r;
        continue;
      }
      uint32_t v;
      std::memcpy(&v, &bytes[w], 4);
      std::snprintf(buf, sizeof buf, "\t.long 0x%x\n", v);
      s << buf;
    }
    if (r != relocs.size()) throw BuildError("internal: unaligned relocation");
  }
  s << "\t.section .vorn_statics,\"aw\",@nobits\n\t.balign 8\n\t.globl " << kStaticsSymbol << "\n"
    << kStaticsSymbol << ":\n\t.zero " << model_.staticSize << "\n";
  // The library's link description, which the suite builder in the program reads.
  s << "\t.section .vorn_link,\"a\",@progbits\n\t.balign 8\n\t.globl vorn_image_link\nvorn_image_link:\n";
  if (!options_.linkFile.empty()) s << "\t.incbin \"" << options_.linkFile << "\"\n";
  s << "\t.globl vorn_image_link_end\nvorn_image_link_end:\n";
  s << "\t.section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

// What every image holds first: the classes with their names as interned literals (so that
// Class.getName needs no allocation), the translated code, the descriptors and Class objects.
void Builder::writeClassesAndCode() {
  static const char* const kPrimitiveNames[] = {"boolean", "char", "float", "double", "byte", "short", "int", "long"};
  for (ClassInfo* c : allClasses_) {
    std::string name = c->isPrimitive ? kPrimitiveNames[c->primitive - kTypeBoolean] : c->name;
    std::replace(name.begin(), name.end(), '/', '.');
    stringLiteral(name);
  }
  if (file_ != nullptr) {
    // The header's place, then the code as it is translated: the layout puts the code chunks
    // right after the header, in the order they were made (the order they are translated in).
    for (size_t i = 0; i < image_.chunks.size(); ++i)
      if (image_.chunks[i].placement == kPlaceCode0) filedOrder_.push_back(static_cast<int>(i));
    for (size_t i = 0; i < image_.chunks.size(); ++i)
      if (image_.chunks[i].placement == kPlaceCode1) filedOrder_.push_back(static_cast<int>(i));
    const std::vector<uint8_t> header(sizeof(SuiteImageHeader), 0);
    file_->append(header.data(), header.size());
    written_ = header.size();
  }
  for (ClassInfo* c : model_.loaded) {
    const ClassBody body(c);
    for (MethodInfo& m : c->methods) {
      if (m.chunk < 0) continue;
      mapSites(m, translateMethod(model_, image_, *this, m));
      fileCodeUpTo(m.chunk);
    }
    if (c->suite >= 0) releaseTranslated(c);
  }
  fileCodeUpTo(std::numeric_limits<int>::max());
  // Each Class object and descriptor is complete once written: it keeps no room to grow.
  auto finished = [&](int chunk) {
    ChunkBody& k = image_.body(chunk);
    k.bytes.shrink_to_fit();
    k.relocs.shrink_to_fit();
  };
  for (ClassInfo* c : allClasses_) {
    if (c->descChunk >= 0) {
      writeDescriptor(c);
      finished(c->descChunk);
    }
    writeClass(c);
    finished(c->classChunk);
  }
  fieldConstants_.clear();
}

// Writes to the image's file the code chunks, in the layout's order, that are finished: every chunk
// made up to `chunk` (methods are translated in the order of their chunks). Each keeps its size
// and its relocations.
void Builder::fileCodeUpTo(int chunk) {
  if (file_ == nullptr) return;
  for (; nextFiled_ < filedOrder_.size() && filedOrder_[nextFiled_] <= chunk; ++nextFiled_) {
    const int chunk = filedOrder_[nextFiled_];
    const std::vector<uint8_t>& bytes = image_.bytesOf(chunk);
    if (bytes.size() % 4 != 0 || bytes.size() > UINT32_MAX - written_) throw BuildError("internal: unaligned chunk");
    file_->append(bytes.data(), bytes.size());
    written_ += bytes.size();
    image_.file(chunk);
  }
}

// A suite's class has no use for its bytecode and its constant pool once its methods are
// translated: only its constant fields' values are kept, for its Class object. (The library's
// static initialisers are read again for the boot order.)
void Builder::releaseTranslated(ClassInfo* c) {
  for (const FieldInfo& f : c->fields)
    if (f.isConstant) fieldConstants_[&f] = fieldConstant(c, f);
  for (MemberInfo& member : c->file->methods) member.body.reset();
  std::vector<Constant>().swap(c->file->pool);
  c->classBytes = PackedBytes();
}

// The value of a constant field: a String's text in utf8.
Constant Builder::fieldConstant(const ClassInfo* c, const FieldInfo& f) const {
  if (auto kept = fieldConstants_.find(&f); kept != fieldConstants_.end()) return kept->second;
  Constant v = c->file->pool.at(static_cast<size_t>(f.member->constantValue));
  if (v.tag == kTagString) v.utf8 = c->file->utf8(v.a);
  return v;
}

BuiltImage Builder::run() {
  loadClasses();
  makeTypes();
  bindNatives();
  assignCallerShapes();
  makeNames();
  makeChunks();
  writeClassesAndCode();
  writePropertyTable();
  writeSuites();
  writeStrings();
  writeCodeMaps();
  writeNameTable(packages_, "vorn_image_package_names");
  writeNameTable(classes_, "vorn_image_class_names");
  writeNameTable(signatures_, "vorn_image_signature_names");
  writeNameTable(methods_, "vorn_image_method_names");
  writeNameTable(fields_, "vorn_image_field_names");
  writeClassTable();
  writeUnnamedClasses();
  writeBootList();
  writeHeaderAndTables();
  BuiltImage built;
  built.assembly = emit();
  built.nativeCallers = nativeCallers();
  built.link = linkDescription(stamp_);
  return built;
}

void Builder::writeSuiteHeader() {
  const int h = header_;
  for (char ch : kSuiteImageMagic) image_.put8(h, static_cast<uint8_t>(ch));
  image_.put32(h, kSuiteImageVersion);
  image_.put32(h, 0);  // checksum, image size and relocation count: when the image is emitted
  image_.put32(h, link_.stamp);
  image_.put32(h, link_.base);
  image_.put32(h, 0);
  image_.put32(h, 0);
  image_.put32(h, model_.staticSize);
  image_.put32(h, model_.referenceStaticStart);
  image_.put32(h, model_.referenceStaticEnd);
  image_.put32(h, lockCount_ + 1);
  image_.putRef(h, Target{classTable_, "", 0});
  for (int table : suiteNameTables_) image_.putRef(h, Target{table, "", 0});
  image_.putRef(h, Target{mapChunk_[1], "", 0});
  image_.putRef(h, Target{intern_, "", 0});
  image_.putRef(h, Target{suitesTable_, "", 0});
  int firstCode = mapChunk_[1];
  for (size_t i = 0; i < image_.chunks.size(); ++i) {
    if (image_.chunks[i].placement == kPlaceCode1) {
      firstCode = static_cast<int>(i);
      break;
    }
  }
  image_.putRef(h, Target{firstCode, "", 0});
  image_.putRef(h, Target{mapChunk_[1], "", 0});
  while (image_.size(h) < sizeof(SuiteImageHeader)) image_.put32(h, 0);
}

// Makes the bytes of chunk i what the suite image's file holds: each relocated word holds its value
// as if the image stood at 0, and the header the image's size and relocation count (its checksum
// is written last). The relocation words of the chunk's relocated words are appended to
// *relocations.
void Builder::relocateFiled(int i, uint8_t* bytes, uint32_t imageSize, uint32_t relocationCount,
                            std::vector<uint32_t>* relocations) const {
  const Chunk& c = image_.chunks[static_cast<size_t>(i)];
  const uint32_t size = image_.size(i);
  for (const Reloc& r : image_.relocs(i)) {
    uint32_t value = r.addend, kind;
    const std::string& symbol = image_.symbolOf(r);
    if (r.chunk() >= 0) {
      value += image_.chunks[static_cast<size_t>(r.chunk())].offset;
      kind = kRelocateImage;
    } else if (symbol == kStaticsSymbol) {
      kind = kRelocateStatics;
    } else if (symbol == kLibraryStaticsSymbol) {
      kind = kRelocateLibraryStatics;
    } else {
      throw BuildError("internal: a suite image refers to the symbol " + symbol);
    }
    if (size < 4 || r.at > size - 4) throw BuildError("internal: a relocation outside its chunk");
    std::memcpy(bytes + r.at, &value, 4);
    relocations->push_back((c.offset + r.at) | kind);
  }
  if (i == header_) {
    if (c.offset != 0 || size != sizeof(SuiteImageHeader)) throw BuildError("internal: the header is not first");
    std::memcpy(bytes + offsetof(SuiteImageHeader, imageSize), &imageSize, 4);
    std::memcpy(bytes + offsetof(SuiteImageHeader, relocationCount), &relocationCount, 4);
  }
}

// The suite image as a file: the chunks as if the image stood at 0, then a relocation word for
// every word that holds an address of the image or of a static area. The file holds the header's
// place and the code already: the code is read back a piece at a time, its relocated words
// completed and written again; every other chunk is appended and given back, then the relocation
// words; the header, with the checksum of all that follows it, is written last.
void Builder::emitSuiteImage() {
  ImageFile& file = *file_;
  fileCodeUpTo(std::numeric_limits<int>::max());
  layOut();
  uint64_t size = 0, relocationCount = 0;
  for (size_t i = 0; i < image_.chunks.size(); ++i) {
    size += image_.size(static_cast<int>(i));
    relocationCount += image_.relocs(static_cast<int>(i)).size();
  }
  if (size > UINT32_MAX || relocationCount > (UINT32_MAX - size) / 4) throw BuildError("the suite image is too large");
  const uint32_t imageSize = static_cast<uint32_t>(size), count = static_cast<uint32_t>(relocationCount);
  // What the file holds must be where the layout puts it: the header, then the code in its order.
  if (order_.size() <= filedOrder_.size() || order_[0] != header_ || nextFiled_ != filedOrder_.size() ||
      !std::equal(filedOrder_.begin(), filedOrder_.end(), order_.begin() + 1))
    throw BuildError("internal: the code written is not where the layout puts it");
  std::vector<uint32_t> relocations;
  relocations.reserve(count);
  constexpr size_t kChecked = offsetof(SuiteImageHeader, libraryStamp);  // the checksum covers what follows
  uLong checksum = crc32(0, nullptr, 0);
  std::vector<uint8_t>& header = image_.body(header_).bytes;
  relocateFiled(header_, header.data(), imageSize, count, &relocations);
  checksum = crc32(checksum, header.data() + kChecked, static_cast<uInt>(header.size() - kChecked));
  // The code, read back in pieces of about kPieceBytes (a larger method's code alone).
  constexpr uint64_t kPieceBytes = 256 << 10;
  std::vector<uint8_t> piece;
  for (size_t k = 1; k <= filedOrder_.size();) {
    const uint32_t start = image_.chunks[static_cast<size_t>(order_[k])].offset;
    size_t end = k;
    uint64_t bytes = 0;
    do {
      bytes += image_.size(order_[end]);
      ++end;
    } while (end <= filedOrder_.size() && bytes + image_.size(order_[end]) <= kPieceBytes);
    piece.resize(static_cast<size_t>(bytes));
    file.read(start, piece.data(), piece.size());
    for (size_t j = k; j < end; ++j)
      relocateFiled(order_[j], piece.data() + (image_.chunks[static_cast<size_t>(order_[j])].offset - start), imageSize,
                    count, &relocations);
    file.rewrite(start, piece.data(), piece.size());
    checksum = crc32(checksum, piece.data(), static_cast<uInt>(piece.size()));
    k = end;
  }
  std::vector<uint8_t>().swap(piece);
  image_.dropFiledRelocs();
  for (size_t k = filedOrder_.size() + 1; k < order_.size(); ++k) {
    const int i = order_[k];
    if (written_ != image_.chunks[static_cast<size_t>(i)].offset) throw BuildError("internal: a chunk is not where the layout puts it");
    if (image_.size(i) == 0) continue;
    std::vector<uint8_t>& bytes = image_.body(i).bytes;
    relocateFiled(i, bytes.data(), imageSize, count, &relocations);
    file.append(bytes.data(), bytes.size());
    written_ += bytes.size();
    checksum = crc32(checksum, bytes.data(), static_cast<uInt>(bytes.size()));
    image_.release(i);
  }
  if (written_ != imageSize) throw BuildError("internal: the image's size is not what the layout gives");
  const auto* words = reinterpret_cast<const uint8_t*>(relocations.data());
  checksum = crc32(checksum, words, static_cast<uInt>(4 * relocations.size()));
  file.append(words, 4 * relocations.size());
  const uint32_t value = static_cast<uint32_t>(checksum);
  std::memcpy(header.data() + offsetof(SuiteImageHeader, checksum), &value, 4);
  file.rewrite(0, header.data(), header.size());
}

BuiltSuite Builder::runSuite(ImageFile& file) {
  file_ = &file;
  loadClasses();
  makeTypes();
  makeNames();
  makeChunks();
  writeClassesAndCode();
  // The members of the suite's classes are in their Class objects and descriptors now: what is
  // left to write (the suite's table, the strings, the code maps and the name and class tables)
  // needs no more than the classes' names and places.
  for (ClassInfo* c : model_.loaded) {
    if (c->suite < 0 || c->file == nullptr) continue;
    std::vector<MethodInfo>().swap(c->methods);
    std::vector<FieldInfo>().swap(c->fields);
    std::vector<MethodInfo*>().swap(c->vtable);
    std::vector<MemberInfo>().swap(c->file->methods);
    std::vector<MemberInfo>().swap(c->file->fields);
  }
  BuiltSuite built;
  const Suite& suite = suites_.at(0);
  built.attributes = suite.attributes;
  built.midlets = suite.midlets;
  for (auto [from, to] : {std::pair{&model_.setAside, &built.setAside}, std::pair{&model_.setAsideAdded, &built.setAsideAdded}}) {
    for (std::string name : *from) {
      std::replace(name.begin(), name.end(), '/', '.');
      to->push_back(std::move(name));
    }
    std::sort(to->begin(), to->end());
  }
  // The launcher shows each MIDlet's icon (else the suite's) without the suite's image.
  std::vector<std::string> iconNames;
  for (const MidletEntry& m : suite.midlets) iconNames.push_back(m.icon);
  if (const std::string* icon = findAttribute(suite.attributes, "MIDlet-Icon")) iconNames.push_back(*icon);
  for (std::string name : iconNames) {
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (name.empty()) continue;
    for (const JarEntry& e : suite.resources)
      if (e.name == name && std::none_of(built.icons.begin(), built.icons.end(), [&](const auto& i) { return i.first == name; }))
        built.icons.emplace_back(name, e.bytes);
  }
  writeSuites();
  writeStrings();
  writeCodeMaps();
  for (const NameTableBuilder* t : {&packages_, &classes_, &signatures_, &methods_, &fields_}) {
    writeNameTable(*t, "");
    suiteNameTables_.push_back(nameTableChunks_[""]);
  }
  writeClassTable();
  writeSuiteHeader();
  // What the image does not need, let go before it is written.
  model_ = Model{};
  emitSuiteImage();
  return built;
}

}  // namespace

BuiltImage buildImage(const BuildOptions& options) {
  Builder b(options);
  return b.run();
}

BuiltSuite buildSuiteImage(const SuiteInput& suite, const uint8_t* link, size_t linkSize) {
  return buildSuiteImage(readSuite(suite), link, linkSize);
}

namespace {

// An image file in memory, for those who want the image's bytes.
class MemoryImageFile : public ImageFile {
 public:
  void append(const uint8_t* bytes, size_t size) override { image.insert(image.end(), bytes, bytes + size); }
  void read(uint64_t at, uint8_t* bytes, size_t size) override {
    if (at > image.size() || size > image.size() - at) throw BuildError("internal: a read beyond the image");
    std::memcpy(bytes, image.data() + at, size);
  }
  void rewrite(uint64_t at, const uint8_t* bytes, size_t size) override {
    if (at > image.size() || size > image.size() - at) throw BuildError("internal: a write beyond the image");
    std::memcpy(image.data() + at, bytes, size);
  }
  std::vector<uint8_t> image;
};

}  // namespace

BuiltSuite buildSuiteImage(Suite suite, const uint8_t* link, size_t linkSize, bool verify) {
  MemoryImageFile file;
  BuiltSuite built = buildSuiteImage(std::move(suite), link, linkSize, file, verify);
  built.image = std::move(file.image);
  return built;
}

BuiltSuite buildSuiteImage(Suite suite, const uint8_t* link, size_t linkSize, ImageFile& file, bool verify) {
  BuildOptions options;
  options.baseAddress = 0;
  options.verifySuites = verify;
  Builder b(options, link, linkSize);
  b.setSuite(std::move(suite));
  return b.runSuite(file);
}

std::string setAsideLine(const BuiltSuite& built) {
  auto listed = [](std::string text, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? " " : ", ") + names[i];
    return text;
  };
  std::string line;
  if (!built.setAside.empty()) line = listed("the JAR's copies of the library's classes", built.setAside);
  if (!built.setAsideAdded.empty()) {
    line += (line.empty() ? "" : "; ") +
            listed("the classes the JAR adds to the library's packages", built.setAsideAdded) +
            " (NoClassDefFoundError where used)";
  }
  return line.empty() ? line : "set aside " + line;
}

}  // namespace imagebuild
