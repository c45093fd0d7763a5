// The builder's model of the image: name tables, the classes loaded and laid out, and the chunks
// the image is assembled from in memory (byte blocks with relocations against other chunks or
// outside symbols), which the writer lays out in placement order and writes as assembler data:
// internal addresses become vorn_image + offset, natives and statics outside symbols, so the
// linker fixes every address when it links the program.
#include "image/builder/image_model.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "kernel/name_table.h"

namespace imagebuild {

using namespace vorn;

// ---------------------------------------------------------------------------------------------
// Names

void NameTableBuilder::collect(const std::string& name) {
  if (finished) throw BuildError("internal: the " + what + " name table is already laid out");
  if (library != nullptr && library->count(name) != 0) return;
  if (ids.emplace(name, 0).second) names.push_back(name);
}

void NameTableBuilder::finish() {
  // Ids are (bucket << S) + position, with the base one bit more; names added at run time have
  // bit 15 set, so the image's ids stay below it.
  const uint32_t idBits = 15 - (base ? 1 : 0);
  std::vector<uint32_t> hashes;
  for (const std::string& n : names)
    hashes.push_back(nameHash(reinterpret_cast<const uint8_t*>(n.data()), static_cast<uint32_t>(n.size())));
  for (uint32_t s = positionBits; s <= 15 && s < idBits; ++s) {
    for (uint32_t b = bucketBits; b <= 15 && b + s <= idBits; ++b) {
      std::vector<uint32_t> counts(1u << b, 0);
      bool fits = true;
      for (uint32_t h : hashes) {
        if (++counts[h & ((1u << b) - 1)] > (1u << s) - 1) {
          fits = false;
          break;
        }
      }
      if (!fits) continue;
      bucketBits = b;
      positionBits = s;
      chains.assign(1u << b, {});
      for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t bucket = hashes[i] & ((1u << b) - 1);
        chains[bucket].push_back(names[i]);
        const uint32_t position = static_cast<uint32_t>(chains[bucket].size());
        ids[names[i]] = static_cast<uint16_t>(base ? (bucket << (s + 1)) + (1u << s) + position : (bucket << s) + position);
      }
      finished = true;
      return;
    }
  }
  throw BuildError("the " + what + " name table cannot take its " + std::to_string(names.size()) + " names");
}

uint16_t NameTableBuilder::id(const std::string& name) const {
  if (library != nullptr) {
    if (auto known = library->find(name); known != library->end()) return known->second;
  }
  auto it = ids.find(name);
  if (!finished || it == ids.end()) throw BuildError("internal: no id for the " + what + " name " + name);
  return library != nullptr ? static_cast<uint16_t>(it->second | vorn::kRuntimeNameBit) : it->second;
}

uint32_t NameTableBuilder::headerWord() const {
  return bucketBits | positionBits << 4 | runtimeByte << 8 | (base ? 1u << 16 : 0);
}

void appendNameLength(std::vector<uint8_t>& out, uint32_t length) {
  // 7-bit groups, most significant first; only the last carries bit 7.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(length & 0x7f);
    length >>= 7;
  } while (length != 0);
  for (int i = n - 1; i >= 0; --i) out.push_back(i == 0 ? (groups[i] | 0x80) : groups[i]);
}

// ---------------------------------------------------------------------------------------------
// Chunks

int Image::newChunk(int placement, const std::string& label) {
  chunks.push_back(Chunk{});
  chunks.back().placement = placement;
  chunks.back().label = symbolNumber(label);
  return static_cast<int>(chunks.size()) - 1;
}

uint32_t Image::symbolNumber(const std::string& symbol) {
  if (symbol.empty()) return 0;
  auto [it, fresh] = symbolNumbers.emplace(symbol, static_cast<uint32_t>(symbols.size()));
  if (fresh) symbols.push_back(symbol);
  return it->second;
}

std::span<const Reloc> RelocStore::keep(std::span<const Reloc> relocs) {
  if (relocs.empty()) return {};
  Reloc* at;
  if (relocs.size() > kBlock) {
    // More than a block holds: a block of their own, and the next ones start another.
    blocks_.push_back(std::make_unique_for_overwrite<Reloc[]>(relocs.size()));
    used_ = kBlock;
    at = blocks_.back().get();
  } else {
    if (relocs.size() > kBlock - used_) {
      blocks_.push_back(std::make_unique_for_overwrite<Reloc[]>(kBlock));
      used_ = 0;
    }
    at = blocks_.back().get() + used_;
    used_ += relocs.size();
  }
  std::copy(relocs.begin(), relocs.end(), at);
  return {at, relocs.size()};
}

void RelocStore::clear() {
  std::vector<std::unique_ptr<Reloc[]>>().swap(blocks_);
  used_ = kBlock;
}

ChunkBody& Image::body(int c) {
  Chunk& k = chunks[static_cast<size_t>(c)];
  if (k.filed) throw BuildError("internal: a chunk is added to after it was written");
  if (k.body == nullptr) k.body = std::make_unique<ChunkBody>();
  return *k.body;
}

const std::vector<uint8_t>& Image::bytesOf(int c) const {
  static const std::vector<uint8_t> kNone;
  const Chunk& k = chunks[static_cast<size_t>(c)];
  return k.body != nullptr ? k.body->bytes : kNone;
}

std::span<const Reloc> Image::relocs(int c) const {
  const Chunk& k = chunks[static_cast<size_t>(c)];
  if (k.filed) return {k.filedRelocs, k.filedRelocCount};
  if (k.body == nullptr) return {};
  return k.body->relocs;
}

void Image::file(int c) {
  Chunk& k = chunks[static_cast<size_t>(c)];
  const std::span<const Reloc> kept = filedRelocs.keep(relocs(c));
  k.filedRelocs = kept.data();
  k.filedRelocCount = static_cast<uint32_t>(kept.size());
  release(c);
}

void Image::dropFiledRelocs() {
  for (Chunk& k : chunks) {
    k.filedRelocs = nullptr;
    k.filedRelocCount = 0;
  }
  filedRelocs.clear();
}

void Image::release(int c) {
  Chunk& k = chunks[static_cast<size_t>(c)];
  if (k.filed) return;
  k.filedSize = size(c);
  k.filed = true;
  k.body.reset();
}

void Image::put8(int c, uint32_t v) { body(c).bytes.push_back(static_cast<uint8_t>(v)); }
void Image::put16(int c, uint32_t v) {
  put8(c, v);
  put8(c, v >> 8);
}
void Image::put32(int c, uint32_t v) {
  ChunkBody& b = body(c);
  for (int i = 0; i < 4; ++i) b.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Image::putRef(int c, const Target& t) {
  if (t.chunk < 0 && t.symbol.empty()) {
    put32(c, t.addend);
    return;
  }
  ChunkBody& b = body(c);
  if (t.chunk >= 0 && !t.symbol.empty()) throw BuildError("internal: a relocation to a chunk and a symbol");
  const int32_t target = t.chunk >= 0 ? t.chunk : -1 - static_cast<int32_t>(symbolNumber(t.symbol));
  b.relocs.push_back(Reloc{static_cast<uint32_t>(b.bytes.size()), t.addend, target});
  put32(c, 0);
}
void Image::alignTo(int c, uint32_t a) {
  while (size(c) % a != 0) put8(c, 0);
}
uint32_t Image::size(int c) const {
  const Chunk& k = chunks[static_cast<size_t>(c)];
  return k.filed ? k.filedSize : static_cast<uint32_t>(bytesOf(c).size());
}

// ---------------------------------------------------------------------------------------------
// Descriptors and types

uint8_t primitiveCode(char letter) {
  switch (letter) {
    case 'Z': return kTypeBoolean;
    case 'C': return kTypeChar;
    case 'F': return kTypeFloat;
    case 'D': return kTypeDouble;
    case 'B': return kTypeByte;
    case 'S': return kTypeShort;
    case 'I': return kTypeInt;
    case 'J': return kTypeLong;
    default: return 0;
  }
}

FieldKind fieldKindOf(const std::string& descriptor) {
  switch (descriptor[0]) {
    case 'B': case 'Z': return kFieldI8;
    case 'C': return kFieldU16;
    case 'S': return kFieldI16;
    case 'I': case 'F': return kFieldW32;
    case 'J': case 'D': return kFieldW64;
    default: return kFieldRef;
  }
}

uint32_t fieldKindSize(FieldKind k) {
  static const uint32_t sizes[kFieldKinds] = {1, 2, 2, 4, 8, 4};
  return sizes[k];
}

// Splits a method descriptor into its parameter descriptors and the return descriptor.
bool splitMethodDescriptor(const std::string& d, std::vector<std::string>& params,
                           std::string& ret) {
  if (d.empty() || d[0] != '(') return false;
  size_t i = 1;
  auto one = [&](std::string& out) -> bool {
    const size_t start = i;
    while (i < d.size() && d[i] == '[') ++i;
    if (i >= d.size()) return false;
    if (d[i] == 'L') {
      const size_t semi = d.find(';', i);
      if (semi == std::string::npos) return false;
      i = semi + 1;
    } else if (primitiveCode(d[i]) != 0 || (d[i] == 'V' && start == i)) {
      ++i;
    } else {
      return false;
    }
    out = d.substr(start, i - start);
    return true;
  };
  while (i < d.size() && d[i] != ')') {
    std::string p;
    if (!one(p) || p == "V") return false;
    params.push_back(p);
  }
  if (i >= d.size()) return false;
  ++i;
  return one(ret) && i == d.size();
}

int wordsOf(const std::string& type) {
  if (type == "V") return 0;
  return (type == "J" || type == "D") ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// The model

ClassInfo* Model::find(const std::string& name) {
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

ClassInfo* Model::need(const std::string& name, const std::string& user) {
  ClassInfo* c = name[0] == '[' ? arrayClass(name) : find(name);
  if (c == nullptr) throw BuildError(user + " refers to class " + name + ", which is not in the image");
  return c;
}

bool isInternalClass(const std::string& name) {
  return name.rfind("com/vorn/", 0) == 0 && name != "com/vorn/Extensions";
}

bool isSystemPackageClass(const std::string& name) {
  return name.rfind("java/", 0) == 0 || name.rfind("javax/", 0) == 0;
}

ClassInfo* Model::linkable(const std::string& name) {
  if (!suiteMode) return name.empty() ? nullptr : name[0] == '[' ? arrayClass(name) : find(name);
  if (name.empty()) return nullptr;
  if (name[0] == '[') {
    // An array is as reachable as its element type.
    size_t dims = 0;
    while (dims < name.size() && name[dims] == '[') ++dims;
    if (dims == name.size() || dims > 255) return nullptr;
    const std::string element = name.substr(dims);
    if (element.size() == 1) return primitiveCode(element[0]) != 0 ? arrayClass(name) : nullptr;
    if (element.size() < 3 || element[0] != 'L' || element.back() != ';') return nullptr;
    return linkable(element.substr(1, element.size() - 2)) != nullptr ? arrayClass(name) : nullptr;
  }
  ClassInfo* c = find(name);
  if (c == nullptr || c->erroneous || c->isPrimitive) return nullptr;
  // The library's own internals and the classes it keeps to its packages are not the suite's to link.
  if (c->external && (isInternalClass(name) || (c->file->access & vorn::kAccPublic) == 0)) return nullptr;
  return c;
}

ClassInfo* Model::primitiveClass(uint8_t code) {
  for (ClassInfo* c : primitives)
    if (c->primitive == code) return c;
  return nullptr;
}

// The class of a field type or array element: a primitive class, a loaded class or an array.
ClassInfo* Model::classOfType(const std::string& type, const std::string& user) {
  if (suiteMode && (type[0] == 'L' || type[0] == '[')) {
    // A suite's descriptors may name classes it cannot link: such a type stands as Object.
    ClassInfo* c = linkable(type[0] == 'L' ? type.substr(1, type.size() - 2) : type);
    return c != nullptr ? c : find("java/lang/Object");
  }
  if (type[0] == 'L') return need(type.substr(1, type.size() - 2), user);
  if (type[0] == '[') return arrayClass(type);
  ClassInfo* p = primitiveClass(primitiveCode(type[0]));
  if (p == nullptr) throw BuildError(user + ": bad type " + type);
  return p;
}

ClassInfo* Model::arrayClass(const std::string& descriptor) {
  if (ClassInfo* c = find(descriptor)) return c;
  if (descriptor.size() < 2 || descriptor[0] != '[')
    throw BuildError("bad array type " + descriptor);
  // The JVM's limit; it also bounds the recursion through the element types below.
  if (descriptor.find_first_not_of('[') > 255)
    throw BuildError("array type of more than 255 dimensions " + descriptor.substr(0, 300));
  if (typesFrozen)
    throw BuildError("array class " + descriptor + " is needed after the class table was made");
  const std::string component = descriptor.substr(1);
  ClassInfo* element = classOfType(component, descriptor);
  auto owned = std::make_unique<ClassInfo>();
  ClassInfo* c = owned.get();
  c->name = descriptor;
  c->isArray = true;
  c->component = element;
  c->dims = element->isArray ? element->dims + 1 : 1;
  c->base = element->isArray ? element->base : element;
  // Arrays made while building a suite image belong to the suite, whatever their element type.
  c->suite = suiteMode ? 0 : c->base->suite;
  c->super = need("java/lang/Object", descriptor);
  c->depth = 1;
  c->laidOut = true;
  storage.push_back(std::move(owned));
  byName[descriptor] = c;
  arrays.push_back(c);
  return c;
}

std::string Model::missingClass(const std::string& name) {
  // An array is missing its element class.
  std::string at = name;
  const size_t dims = name.find_first_not_of('[');
  if (dims != 0 && dims != std::string::npos && name.size() > dims + 2 && name[dims] == 'L' && name.back() == ';')
    at = name.substr(dims + 1, name.size() - dims - 2);
  // Each step goes to a class the previous one needed; the chain cannot be longer than the classes.
  for (size_t steps = 0; steps <= loaded.size(); ++steps) {
    const ClassInfo* c = find(at);
    if (c == nullptr || !c->erroneous || c->missing.empty() || c->missing == at) break;
    at = c->missing;
  }
  return at;
}

bool ClassInfo::isSubclassOf(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->super)
    if (c == other) return true;
  return false;
}

std::string ClassInfo::packageName() const {
  const ClassInfo* named = isArray ? base : this;
  const size_t slash = named->name.rfind('/');
  return slash == std::string::npos ? std::string() : named->name.substr(0, slash);
}

std::string ClassInfo::simpleName() const {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// Loading and layout

namespace {

const char* const kObject = "java/lang/Object";

// Adds an interface and every interface it extends to a class's list, each once, in the order a
// depth-first walk meets them. The interface's own list was made when it was laid out, so each
// class's list is made once, from its direct interfaces' lists, and never grows past
// kMaxInterfaces (which bounds the work too).
void addTransitiveInterfaces(ClassInfo* iface, std::vector<ClassInfo*>& out, const std::string& user) {
  auto add = [&](ClassInfo* i) {
    if (std::find(out.begin(), out.end(), i) != out.end()) return;
    if (out.size() >= kMaxInterfaces)
      throw BuildError(user + " has more than " + std::to_string(kMaxInterfaces) +
                       " interfaces with those it inherits and those they extend");
    out.push_back(i);
  };
  add(iface);
  for (ClassInfo* i : iface->allInterfaces) add(i);
}

bool samePackage(const ClassInfo* a, const ClassInfo* b) {
  return a->packageName() == b->packageName();
}

}  // namespace

ClassBody::ClassBody(ClassInfo* c) {
  if (c->file == nullptr || !c->file->pool.empty()) return;
  if (c->classBytes.empty()) throw BuildError("internal: the class file of " + c->name + " is gone");
  ClassFile again = parseClassFile(c->file->path, unpack(c->classBytes, c->file->path), c->file->names);
  if (again.methods.size() != c->file->methods.size()) throw BuildError("internal: " + c->name + " read twice differs");
  c->file->pool = std::move(again.pool);
  for (size_t i = 0; i < again.methods.size(); ++i) c->file->methods[i].body = std::move(again.methods[i].body);
  c_ = c;
}

ClassBody::~ClassBody() {
  if (c_ != nullptr) release(c_);
}

void ClassBody::release(ClassInfo* c) {
  if (c->file == nullptr || c->classBytes.empty()) return;
  std::vector<Constant>().swap(c->file->pool);
  for (MemberInfo& m : c->file->methods) m.body.reset();
}

bool Model::libraryHasForSuites(const std::string& name) const {
  auto it = byName.find(name);
  if (it == byName.end()) return false;
  const ClassInfo* c = it->second;
  return c->suite < 0 && !c->isArray && !c->isPrimitive && !isInternalClass(name);
}

void Model::load(std::vector<ClassSource> sources) {
  // A suite's copy of a class the library has is set aside, as a phone's class loader, which asks
  // the system's classes first, never uses it: the library's class is used in its place. So is a
  // class a suite would add to the system packages (java.*, javax.*), which no suite may define:
  // a phone that links lazily runs such a suite until it reaches the class, which it cannot load,
  // so references to it stay unlinked here and throw NoClassDefFoundError where they run. A class
  // found by its entry's name is not even read; one under another entry by the name its class
  // file gives. Either way nothing of it is kept. (The runtime's own packages are another matter:
  // a suite's class there is refused below.)
  auto setAsideCopy = [&](const std::string& name) {
    if (libraryHasForSuites(name)) {
      setAside.insert(name);
      return true;
    }
    if (!isSystemPackageClass(name)) return false;
    setAsideAdded.insert(name);
    return true;
  };
  for (ClassSource& source : sources) {
    if (source.suite >= 0 && source.entry.size() > 6 && setAsideCopy(source.entry.substr(0, source.entry.size() - 6)))
      continue;
    auto owned = std::make_unique<ClassInfo>();
    // A suite's class files are unpacked one at a time, each only while it is parsed.
    if (source.suite >= 0 && !source.packed.empty()) source.bytes = unpack(source.packed, source.path);
    owned->file = std::make_unique<ClassFile>(source.suite < 0 ? readClassFile(source.path, names)
                                                               : parseClassFile(source.path, source.bytes, names));
    if (source.suite >= 0 && rereadBodies) {
      owned->classBytes = source.packed.empty() ? storedBytes(std::move(source.bytes), source.path)
                                                : std::move(source.packed);
      ClassBody::release(owned.get());
    }
    std::vector<uint8_t>().swap(source.bytes);
    source.packed = PackedBytes();
    owned->name = owned->file->name;
    owned->suite = source.suite;
    if (ClassInfo* other = find(owned->name)) {
      if (source.suite >= 0 && other->suite < 0) {
        if (setAsideCopy(owned->name)) continue;
        throw BuildError(source.path + ": class " + owned->name + " is a class of the library");
      }
      throw BuildError(source.path + ": class " + owned->name + " given twice");
    }
    // A suite brings its own classes; the runtime's own packages are the library's alone.
    if (source.suite >= 0) {
      if (setAsideCopy(owned->name)) continue;
      if (owned->name.rfind("com/vorn/", 0) == 0)
        throw BuildError(source.path + ": class " + owned->name + " is in a package of the library");
    }
    byName[owned->name] = owned.get();
    loaded.push_back(owned.get());
    storage.push_back(std::move(owned));
  }
  std::sort(loaded.begin(), loaded.end(),
            [](const ClassInfo* a, const ClassInfo* b) { return a->name < b->name; });
  if (find(kObject) == nullptr) throw BuildError("the image needs java/lang/Object");
  for (ClassInfo* c : loaded) {
    c->isInterface = (c->file->access & kAccInterface) != 0;
    c->isAbstract = (c->file->access & kAccAbstract) != 0;
  }
  for (ClassInfo* c : loaded) {
    const ClassFile& cf = *c->file;
    if (suiteMode) {
      // A suite's class whose superclass or interface it cannot link fails to link itself: it
      // stays in the image as an erroneous class, as the JVM fails such a class on first use.
      if (cf.superName.empty()) throw BuildError(c->name + " has no superclass");
      c->super = linkable(cf.superName);
      if (c->super == nullptr) c->missing = cf.superName;
      for (const std::string& i : cf.interfaces) {
        ClassInfo* iface = linkable(i);
        if (iface == nullptr) {
          if (c->missing.empty()) c->missing = i;
          continue;
        }
        if (!iface->isInterface) throw BuildError(c->name + " implements " + i + ", which is a class");
        c->interfaces.push_back(iface);
      }
      if (c->super != nullptr && c->super->isInterface)
        throw BuildError(c->name + " extends the interface " + c->super->name);
      if (c->super != nullptr && !c->super->external && c->super->suite != c->suite)
        throw BuildError(c->name + " extends " + c->super->name + " of another suite");
      if (c->super != nullptr && (c->super->file->access & kAccFinal) != 0)
        throw BuildError(c->name + " extends the final class " + c->super->name);
      continue;
    }
    if (!cf.superName.empty()) c->super = need(cf.superName, c->name);
    else if (c->name != kObject) throw BuildError(c->name + " has no superclass");
    for (const std::string& i : cf.interfaces) {
      ClassInfo* iface = need(i, c->name);
      if (!iface->isInterface) throw BuildError(c->name + " implements " + i + ", which is a class");
      c->interfaces.push_back(iface);
    }
    if (c->super != nullptr && c->super->isInterface)
      throw BuildError(c->name + " extends the interface " + c->super->name);
  }
  if (suiteMode) {
    // Erroneous classes make their subclasses and implementors erroneous too.
    for (bool changed = true; changed;) {
      changed = false;
      for (ClassInfo* c : loaded) {
        if (c->erroneous) continue;
        std::string missing = c->missing;
        if (missing.empty() && c->super != nullptr && c->super->erroneous) missing = c->super->name;
        for (const ClassInfo* i : c->interfaces)
          if (missing.empty() && i->erroneous) missing = i->name;
        if (missing.empty()) continue;
        c->erroneous = true;
        c->missing = missing;
        c->super = nullptr;
        c->interfaces.clear();
        changed = true;
      }
    }
    return;  // the primitives came with the library
  }
  static const char kLetters[] = "ZCFDBSIJ";
  for (const char* l = kLetters; *l; ++l) {
    auto owned = std::make_unique<ClassInfo>();
    owned->isPrimitive = true;
    owned->primitive = primitiveCode(*l);
    owned->name = std::string(1, *l);
    owned->laidOut = true;
    primitives.push_back(owned.get());
    storage.push_back(std::move(owned));
  }
}

void Model::layoutClass(ClassInfo* c, std::vector<ClassInfo*>& stack) {
  if (c->laidOut) return;
  if (c->erroneous) {
    // Nothing of it is ever made or run: it keeps only its Class object.
    c->instanceSize = -1;
    c->laidOut = true;
    return;
  }
  if (std::find(stack.begin(), stack.end(), c) != stack.end())
    throw BuildError("class " + c->name + " is its own ancestor");
  // A longer chain of superclasses and interfaces would be refused anyway (kMaxClassDepth,
  // kMaxInterfaces); stopping here keeps the recursion off the end of the stack.
  if (stack.size() >= kMaxClassDepth + kMaxInterfaces)
    throw BuildError("class " + stack.front()->name + " has more than " +
                     std::to_string(kMaxClassDepth + kMaxInterfaces) + " superclasses and interfaces above it");
  stack.push_back(c);
  if (c->super != nullptr) layoutClass(c->super, stack);
  for (ClassInfo* i : c->interfaces) layoutClass(i, stack);
  stack.pop_back();

  const ClassFile& cf = *c->file;
  c->depth = c->super == nullptr ? 0 : (c->isInterface ? 1 : c->super->depth + 1);
  // Every interface of the class and of its superclasses, with their superinterfaces.
  if (c->super != nullptr) c->allInterfaces = c->super->allInterfaces;
  for (ClassInfo* i : c->interfaces) addTransitiveInterfaces(i, c->allInterfaces, c->name);
  if (!c->isInterface) {
    for (const ClassInfo* i : c->allInterfaces)
      if (i->name == kFinalizableInterface) c->finalizable = true;
  }
  // Instance fields follow the superclass's, in declaration order, each aligned to its size.
  uint32_t size = c->super != nullptr && !c->isInterface ? c->super->instanceSize : 12;
  if (c->super != nullptr && !c->isInterface) c->refOffsets = c->super->refOffsets;
  c->fields.reserve(cf.fields.size());
  for (const MemberInfo& m : cf.fields) {
    FieldInfo f;
    f.member = &m;
    f.owner = c;
    f.isStatic = (m.access & kAccStatic) != 0;
    f.kind = fieldKindOf(m.descriptor());
    f.isConstant = f.isStatic && (m.access & kAccFinal) != 0 && m.constantValue != 0;
    const uint32_t width = fieldKindSize(f.kind);
    if (!f.isStatic) {
      size = (size + width - 1) & ~(width - 1);
      f.offset = size;
      size += width;
      if (size > 0x7fff) throw BuildError(c->name + ": instances larger than 32767 bytes");
      if (f.kind == kFieldRef) c->refOffsets.push_back(static_cast<uint16_t>(f.offset));
    } else if (!f.isConstant) {
      f.offset = allocateStatic(f.kind);
    }
    c->fields.push_back(f);
  }
  if (c->finalizable && !c->super->finalizable) {
    // The topmost finalizable class of a chain ends with the finalisation link, a word the
    // collector walks as its own list: it is not in the reference offsets, so the list does not
    // keep unreachable objects alive. Subclasses keep it where it is and add their fields after.
    size = (size + 3) & ~3u;
    size += 4;
    if (size > 0x7fff) throw BuildError(c->name + ": instances larger than 32767 bytes");
  }
  c->instanceSize = static_cast<int32_t>(size);
  if (c->name == "java/lang/Class") {
    // Class objects made at run time take 96 bytes: the image layout, the kernel's fields, room.
    if (size > static_cast<uint32_t>(kRuntimeClassSize))
      throw BuildError("java/lang/Class declares fields beyond its 96 bytes");
    c->instanceSize = kRuntimeClassSize;
  }

  // Methods and virtual slots.
  c->methods.reserve(cf.methods.size());
  for (const MemberInfo& m : cf.methods) {
    MethodInfo mi;
    mi.member = &m;
    mi.owner = c;
    mi.isStatic = (m.access & kAccStatic) != 0;
    mi.isNative = (m.access & 0x0100) != 0;
    mi.isAbstract = (m.access & kAccAbstract) != 0;
    std::vector<std::string> params;
    std::string ret;
    if (!splitMethodDescriptor(m.descriptor(), params, ret))
      throw BuildError(c->name + "." + m.name() + ": bad descriptor " + m.descriptor());
    int words = mi.isStatic ? 0 : 1;
    for (const std::string& p : params) words += wordsOf(p);
    if (words > 255) throw BuildError(c->name + "." + m.name() + ": more than 255 argument words");
    mi.argWords = words;
    mi.returnKind = ret == "V" ? kReturnVoid
                    : (ret == "J" || ret == "D") ? kReturnWide
                    : (ret[0] == 'L' || ret[0] == '[') ? kReturnReference
                                                       : kReturnWord;
    if (!mi.isAbstract && !mi.isNative && !m.hasCode)
      throw BuildError(c->name + "." + m.name() + m.descriptor() + " has no code");
    c->methods.push_back(mi);
  }
  if (c->isInterface) {
    int index = 0;
    for (MethodInfo& m : c->methods) {
      if (m.isStatic || m.member->name() == "<clinit>") continue;
      if (!m.isAbstract)
        throw BuildError(c->name + "." + m.member->name() + ": interface methods with a body are not supported");
      m.interfaceIndex = index++;
    }
  } else {
    if (c->super != nullptr) c->vtable = c->super->vtable;
    const bool finalClass = (cf.access & kAccFinal) != 0;
    auto assign = [&](MethodInfo& m) {
      const std::string& n = m.member->name();
      if (m.isStatic || n == "<init>" || n == "<clinit>" || (m.member->access & 0x0002) != 0) return;
      for (size_t s = 0; s < c->vtable.size(); ++s) {
        const MethodInfo* old = c->vtable[s];
        if (old->member->name() != n || old->member->descriptor() != m.member->descriptor()) continue;
        const bool accessible = (old->member->access & (kAccPublic | 0x0004)) != 0 ||
                                samePackage(old->owner, c);
        if (!accessible) continue;
        if ((old->member->access & kAccFinal) != 0)
          throw BuildError(c->name + "." + n + " overrides a final method");
        m.vtableSlot = static_cast<int>(s);
        c->vtable[s] = &m;
        return;
      }
      if ((m.member->access & kAccFinal) != 0 || finalClass) return;  // called directly
      m.vtableSlot = static_cast<int>(c->vtable.size());
      c->vtable.push_back(&m);
    };
    if (c->name == kObject) {
      // Slots 0, 1 and 2 are hashCode, equals and toString in every vtable.
      static const char* const kFixed[3][2] = {{"hashCode", "()I"},
                                               {"equals", "(Ljava/lang/Object;)Z"},
                                               {"toString", "()Ljava/lang/String;"}};
      for (const auto& fixed : kFixed) {
        MethodInfo* m = c->findDeclared(fixed[0], fixed[1]);
        if (m == nullptr || m->isStatic || (m->member->access & kAccFinal) != 0)
          throw BuildError(std::string("java/lang/Object must declare a virtual ") + fixed[0] + fixed[1]);
        m->vtableSlot = static_cast<int>(c->vtable.size());
        c->vtable.push_back(m);
      }
    }
    for (MethodInfo& m : c->methods)
      if (m.vtableSlot < 0) assign(m);
    if (c->vtable.size() > 0xfffe) throw BuildError(c->name + ": too many virtual methods");
    // A large suite has thousands of classes, each with its whole vtable: none keeps room to grow.
    c->vtable.shrink_to_fit();
  }
  c->refOffsets.shrink_to_fit();
  c->laidOut = true;
}

MethodInfo* ClassInfo::findDeclared(const std::string& n, const std::string& d) {
  for (MethodInfo& m : methods)
    if (m.member->name() == n && m.member->descriptor() == d) return &m;
  return nullptr;
}

uint32_t Model::allocateStatic(FieldKind kind) {
  // Reference statics go to their own range, which the collector scans as roots; the others are
  // packed by size afterwards (see finishStatics).
  pendingStatics.push_back(kind);
  return static_cast<uint32_t>(pendingStatics.size() - 1);  // a ticket, replaced by finishStatics
}

void Model::finishStatics() {
  // The library's static area starts with room for the copy of the image header (words
  // 0x10..0x8b); a suite's has its statics alone.
  uint32_t at = suiteMode ? 0 : kStaticHeaderCopyBytes;
  std::vector<uint32_t> offsets(pendingStatics.size());
  referenceStaticStart = at;
  for (size_t i = 0; i < pendingStatics.size(); ++i)
    if (pendingStatics[i] == kFieldRef) offsets[i] = at, at += 4;
  referenceStaticEnd = at;
  static const FieldKind kOrder[] = {kFieldW64, kFieldW32, kFieldI16, kFieldU16, kFieldI8};
  for (FieldKind k : kOrder) {
    const uint32_t w = fieldKindSize(k);
    at = (at + w - 1) & ~(w - 1);
    for (size_t i = 0; i < pendingStatics.size(); ++i)
      if (pendingStatics[i] == k) offsets[i] = at, at += w;
  }
  staticSize = (at + 7) & ~7u;
  staticOffsets = offsets;
  for (ClassInfo* c : loaded)
    for (FieldInfo& f : c->fields)
      if (f.isStatic && !f.isConstant) f.offset = offsets[f.offset];
}

FieldInfo* Model::resolveField(ClassInfo* c, const std::string& n, const std::string& d) {
  for (ClassInfo* k = c; k != nullptr; k = k->super) {
    for (FieldInfo& f : k->fields)
      if (f.member->name() == n && f.member->descriptor() == d) return &f;
    for (ClassInfo* i : k->allInterfaces)
      for (FieldInfo& f : i->fields)
        if (f.member->name() == n && f.member->descriptor() == d) return &f;
  }
  return nullptr;
}

MethodInfo* Model::resolveMethod(ClassInfo* c, const std::string& n, const std::string& d) {
  for (ClassInfo* k = c; k != nullptr; k = k->super)
    if (MethodInfo* m = k->findDeclared(n, d)) return m;
  // An interface's own list holds what it extends; the interface itself comes after them.
  std::vector<ClassInfo*> ifaces = c->allInterfaces;
  if (c->isInterface) ifaces.push_back(c);
  for (ClassInfo* i : ifaces)
    if (MethodInfo* m = i->findDeclared(n, d)) return m;
  if (c->isInterface || c->isArray) return find(kObject)->findDeclared(n, d);
  return nullptr;
}

// The implementation a concrete class runs for a method name and descriptor.
MethodInfo* Model::implementation(ClassInfo* c, const std::string& n, const std::string& d) {
  for (ClassInfo* k = c; k != nullptr; k = k->super) {
    MethodInfo* m = k->findDeclared(n, d);
    if (m != nullptr && !m->isStatic && !m->isAbstract) return m;
  }
  return nullptr;
}

}  // namespace imagebuild
