/*
 * Writes and reads the library's link description in a little-endian byte format: magic and
 * version, the image's stamp, base and lock-table length, five name tables, the string literals,
 * then every exported class. Writer appends fixed-width values and length-prefixed strings to a
 * vector. Reader reads them back, checks the bounds on every read and turns any shortfall into one
 * BuildError. Classes are written in two passes, names and kinds first and then each class's
 * record, so any record can name any class by its index, with 0xffffffff for none. readLibraryLink
 * reads the fields in exactly the order writeLibraryLink writes them.
 */
#include "image/builder/library_link.h"

#include <cstring>

namespace imagebuild {

namespace {

const char kMagic[8] = {'V', 'O', 'R', 'N', 'L', 'I', 'N', 'K'};
// readLibraryLink refuses any other version with its own message, so a change to the layout on
// either side must be matched on the other.
constexpr uint32_t kVersion = 1;

// Written as each class's kind byte; the reader refuses any value above kPrimitive.
enum ClassKind : uint8_t { kLoaded = 0, kArray = 1, kPrimitive = 2 };

class Writer {
 public:
  void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void str(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> out;
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  uint32_t u8() {
    need(1);
    return *p_++;
  }
  uint32_t u16() {
    const uint32_t lo = u8();
    // lo is read into its own variable first because the operands of | may be evaluated in either
    // order, and the low byte must come first.
    return lo | u8() << 8;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | u16() << 16;
  }
  std::string str() {
    const uint32_t n = u32();
    need(n);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // A count of items that take at least `each` bytes: never more than the bytes left allow.
  uint32_t count(size_t each) {
    const uint32_t n = u32();
    // The product is taken in 64 bits, so it cannot overflow. For example, 1,000,000 items of at
    // least 8 bytes need 8,000,000 bytes left, or the description is refused before anything is
    // allocated for them.
    if (static_cast<uint64_t>(n) * each > static_cast<uint64_t>(end_ - p_)) bad();
    return n;
  }
  void need(size_t n) const {
    if (static_cast<size_t>(end_ - p_) < n) bad();
  }
  [[noreturn]] static void bad() { throw BuildError("the class library's link description is damaged"); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// An array is judged by its base class. An array of a suite's class (suite >= 0) stays out of the
// description, even though arrays of library classes go in.
bool exported(const ClassInfo* c) {
  const ClassInfo* named = c->isArray ? c->base : c;
  return named->suite < 0;
}

void writeNames(Writer& w, const NameTableBuilder& t) {
  w.u32(static_cast<uint32_t>(t.names.size()));
  for (const std::string& n : t.names) {
    w.str(n);
    w.u16(t.id(n));
  }
}

void readNames(Reader& r, std::map<std::string, uint16_t>& into) {
  // Each name takes at least 6 bytes: a 4-byte length and a 2-byte id.
  const uint32_t n = r.count(6);
  for (uint32_t i = 0; i < n; ++i) {
    std::string name = r.str();
    into[std::move(name)] = static_cast<uint16_t>(r.u16());
  }
}

}  // namespace

std::vector<uint8_t> writeLibraryLink(const LibraryLinkSource& s) {
  Writer w;
  w.out.insert(w.out.end(), kMagic, kMagic + 8);
  w.u32(kVersion);
  w.u32(s.stamp);
  w.u32(s.base);
  w.u32(s.lockTableLength);
  for (const NameTableBuilder* t : {s.packages, s.classes, s.signatures, s.methods, s.fields}) writeNames(w, *t);
  w.u32(static_cast<uint32_t>(s.literals.size()));
  for (const auto& [text, address] : s.literals) {
    w.u32(static_cast<uint32_t>(text.size()));
    for (char16_t ch : text) w.u16(ch);
    w.u32(address);
  }

  // Every class of the library: first the names and kinds, so that later records can name any
  // class by its index.
  const Model& m = *s.model;
  // Primitives come first, then the exported loaded classes, then the exported arrays; a class's
  // index is its position in this order.
  std::vector<const ClassInfo*> all;
  for (const ClassInfo* p : m.primitives) all.push_back(p);
  for (const ClassInfo* c : m.loaded)
    if (exported(c)) all.push_back(c);
  for (const ClassInfo* a : m.arrays)
    if (exported(a)) all.push_back(a);
  std::map<const ClassInfo*, uint32_t> index;
  for (size_t i = 0; i < all.size(); ++i) index[all[i]] = static_cast<uint32_t>(i);
  auto indexOf = [&](const ClassInfo* c) -> uint32_t {
    // A missing class (such as the root class's super) is written as 0xffffffff, which the
    // reader's at() turns back into nullptr.
    if (c == nullptr) return 0xffffffffu;
    auto it = index.find(c);
    if (it == index.end()) throw BuildError("internal: " + c->name + " is not in the library's link description");
    return it->second;
  };
  auto addressOf = [](const std::map<const ClassInfo*, uint32_t>& map, const ClassInfo* c) {
    auto it = map.find(c);
    // A class with no address in the map is written with address 0.
    return it == map.end() ? 0u : it->second;
  };
  w.u32(static_cast<uint32_t>(all.size()));
  for (const ClassInfo* c : all) {
    w.str(c->name);
    w.u8(c->isPrimitive ? kPrimitive : c->isArray ? kArray : kLoaded);
  }
  for (const ClassInfo* c : all) {
    w.u32(addressOf(s.classAddress, c));
    w.u32(addressOf(s.descriptorAddress, c));
    w.u32(c->typeId);
    w.u16(c->packageId);
    w.u16(c->classNameId);
    w.u8(c->hasRow ? 1 : 0);
    if (c->isPrimitive) {
      w.u8(c->primitive);
      continue;
    }
    if (c->isArray) {
      w.u32(indexOf(c->component));
      continue;
    }
    w.u16(c->file->access);
    w.u32(indexOf(c->super));
    w.u32(static_cast<uint32_t>(c->interfaces.size()));
    for (const ClassInfo* i : c->interfaces) w.u32(indexOf(i));
    // The bits are 1 for finalizable, 2 for interface and 4 for abstract; readLibraryLink decodes
    // the same bits.
    w.u8((c->finalizable ? 1 : 0) | (c->isInterface ? 2 : 0) | (c->isAbstract ? 4 : 0));
    w.u16(static_cast<uint32_t>(c->depth));
    w.u32(static_cast<uint32_t>(c->instanceSize));
    w.u32(static_cast<uint32_t>(c->refOffsets.size()));
    for (uint16_t o : c->refOffsets) w.u16(o);
    w.u32(static_cast<uint32_t>(c->fields.size()));
    for (const FieldInfo& f : c->fields) {
      w.str(f.member->name());
      w.str(f.member->descriptor());
      w.u16(f.member->access);
      w.u8((f.isStatic ? 1 : 0) | (f.isConstant ? 2 : 0));
      w.u8(f.kind);
      w.u32(f.offset);
      auto it = s.constantAddress.find(&f);
      w.u32(it == s.constantAddress.end() ? 0 : it->second);
      w.u16(f.nameId);
    }
    w.u32(static_cast<uint32_t>(c->methods.size()));
    for (const MethodInfo& mi : c->methods) {
      w.str(mi.member->name());
      w.str(mi.member->descriptor());
      w.u16(mi.member->access);
      w.u8((mi.isStatic ? 1 : 0) | (mi.isNative ? 2 : 0) | (mi.isAbstract ? 4 : 0));
      w.u8(static_cast<uint32_t>(mi.argWords));
      w.u8(mi.returnKind);
      w.u32(static_cast<uint32_t>(mi.vtableSlot));
      w.u32(static_cast<uint32_t>(mi.interfaceIndex));
      auto it = s.codeAddress.find(&mi);
      w.u32(it == s.codeAddress.end() ? 0 : it->second);
      w.u16(mi.nameId);
      w.u16(mi.signatureId);
    }
    w.u32(static_cast<uint32_t>(c->vtable.size()));
    for (const MethodInfo* v : c->vtable) {
      w.u32(indexOf(v->owner));
      // The slot is stored as the owning class's index plus the method's position in that owner's
      // methods. This requires v to point into owner->methods; the reader rebuilds the slot as
      // &o->methods[method].
      w.u32(static_cast<uint32_t>(v - v->owner->methods.data()));
    }
    w.u32(static_cast<uint32_t>(c->allInterfaces.size()));
    for (const ClassInfo* i : c->allInterfaces) w.u32(indexOf(i));
  }
  return std::move(w.out);
}

void readLibraryLink(const uint8_t* bytes, size_t size, Model& model, LibraryLink& link) {
  Reader r(bytes, size);
  // Ensures 8 bytes exist before memcmp reads them. The u8 loop then moves the reader past the
  // magic.
  r.need(8);
  if (std::memcmp(bytes, kMagic, 8) != 0) Reader::bad();
  for (int i = 0; i < 8; ++i) r.u8();
  if (r.u32() != kVersion) throw BuildError("the class library's link description has another version");
  link.stamp = r.u32();
  link.base = r.u32();
  link.lockTableLength = r.u32();
  for (auto* t : {&link.packages, &link.classes, &link.signatures, &link.methods, &link.fields}) readNames(r, *t);
  // Each literal takes at least 8 bytes: its unit count and its address.
  const uint32_t literals = r.count(8);
  for (uint32_t i = 0; i < literals; ++i) {
    const uint32_t units = r.count(2);
    std::u16string text(units, u'\0');
    for (uint32_t k = 0; k < units; ++k) text[k] = static_cast<char16_t>(r.u16());
    link.literals[std::move(text)] = r.u32();
  }

  // Each class takes at least 5 bytes here: an empty name's length and the kind byte.
  const uint32_t count = r.count(5);
  std::vector<ClassInfo*> all(count);
  std::vector<uint8_t> kinds(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto owned = std::make_unique<ClassInfo>();
    owned->name = r.str();
    kinds[i] = static_cast<uint8_t>(r.u8());
    // Refuses a name the model already finds, whether it appears twice in the description or
    // clashes with a class the model already holds.
    if (kinds[i] > kPrimitive || model.find(owned->name) != nullptr) Reader::bad();
    owned->external = true;
    owned->laidOut = true;
    all[i] = owned.get();
    // The primitive types go by their codes (Model::primitiveClass), never by name: their letters
    // are class names a suite may give its own classes (B, I, Z...).
    if (kinds[i] != kPrimitive) model.byName[owned->name] = owned.get();
    // The ClassInfo is owned by model.storage; the raw pointers in all and byName stay valid
    // because only the unique_ptr moves.
    model.storage.push_back(std::move(owned));
  }
  // Every ClassInfo already exists after the first pass, so an index may refer to a class whose
  // record comes later.
  auto at = [&](uint32_t i) -> ClassInfo* {
    if (i == 0xffffffffu) return nullptr;
    if (i >= count) Reader::bad();
    return all[i];
  };
  // Vtable slots point into other classes' methods, which may not have been read yet. They are
  // kept as index pairs and resolved once every class is read.
  struct PendingVtable {
    ClassInfo* c;
    std::vector<std::pair<uint32_t, uint32_t>> slots;
  };
  std::vector<PendingVtable> vtables;
  for (uint32_t i = 0; i < count; ++i) {
    ClassInfo* c = all[i];
    c->classAddress = r.u32();
    c->descAddress = r.u32();
    c->typeId = r.u32();
    c->packageId = static_cast<uint16_t>(r.u16());
    c->classNameId = static_cast<uint16_t>(r.u16());
    c->hasRow = r.u8() != 0;
    if (kinds[i] == kPrimitive) {
      c->isPrimitive = true;
      c->primitive = static_cast<uint8_t>(r.u8());
      model.primitives.push_back(c);
      continue;
    }
    if (kinds[i] == kArray) {
      c->isArray = true;
      c->component = at(r.u32());
      if (c->component == nullptr) Reader::bad();
      continue;
    }
    // A ClassFile built only from what the description carries: name, access, super and interface
    // names, and the members' names and descriptors.
    auto file = std::make_unique<ClassFile>();
    file->names = model.names;
    file->name = c->name;
    file->access = static_cast<uint16_t>(r.u16());
    c->super = at(r.u32());
    if (c->super != nullptr) file->superName = c->super->name;
    const uint32_t ifaces = r.count(4);
    for (uint32_t k = 0; k < ifaces; ++k) {
      ClassInfo* iface = at(r.u32());
      if (iface == nullptr) Reader::bad();
      c->interfaces.push_back(iface);
      file->interfaces.push_back(iface->name);
    }
    const uint32_t flags = r.u8();
    c->finalizable = (flags & 1) != 0;
    c->isInterface = (flags & 2) != 0;
    c->isAbstract = (flags & 4) != 0;
    c->depth = static_cast<int>(r.u16());
    c->instanceSize = static_cast<int32_t>(r.u32());
    const uint32_t refs = r.count(2);
    for (uint32_t k = 0; k < refs; ++k) c->refOffsets.push_back(static_cast<uint16_t>(r.u16()));
    // The members' names and descriptors first, so that the records below can point at them.
    const uint32_t fieldCount = r.count(16);
    std::vector<FieldInfo> fields(fieldCount);
    file->fields.resize(fieldCount);
    for (uint32_t k = 0; k < fieldCount; ++k) {
      MemberInfo& mi = file->fields[k];
      const std::string name = r.str();
      // name is read into its own variable first because the order in which arguments are
      // evaluated is unspecified, and the name precedes the descriptor in the bytes.
      mi.setName(*file->names, name, r.str());
      mi.access = static_cast<uint16_t>(r.u16());
      const uint32_t f = r.u8();
      fields[k].isStatic = (f & 1) != 0;
      fields[k].isConstant = (f & 2) != 0;
      const uint32_t kind = r.u8();
      // The kind is checked before the cast, so no FieldKind outside the enum's range is ever
      // stored.
      if (kind >= vorn::kFieldKinds) Reader::bad();
      fields[k].kind = static_cast<vorn::FieldKind>(kind);
      fields[k].offset = r.u32();
      fields[k].constantAddress = r.u32();
      fields[k].nameId = static_cast<uint16_t>(r.u16());
    }
    const uint32_t methodCount = r.count(22);
    std::vector<MethodInfo> methods(methodCount);
    file->methods.resize(methodCount);
    for (uint32_t k = 0; k < methodCount; ++k) {
      MemberInfo& mi = file->methods[k];
      const std::string name = r.str();
      mi.setName(*file->names, name, r.str());
      mi.access = static_cast<uint16_t>(r.u16());
      const uint32_t f = r.u8();
      methods[k].isStatic = (f & 1) != 0;
      methods[k].isNative = (f & 2) != 0;
      methods[k].isAbstract = (f & 4) != 0;
      methods[k].argWords = static_cast<int>(r.u8());
      methods[k].returnKind = static_cast<uint8_t>(r.u8());
      methods[k].vtableSlot = static_cast<int>(r.u32());
      methods[k].interfaceIndex = static_cast<int>(r.u32());
      methods[k].codeAddress = r.u32();
      methods[k].nameId = static_cast<uint16_t>(r.u16());
      methods[k].signatureId = static_cast<uint16_t>(r.u16());
    }
    // The member pointers are taken after the move: the ClassFile, now owned by c, keeps its
    // fields and methods vectors where they were.
    c->file = std::move(file);
    for (uint32_t k = 0; k < fieldCount; ++k) {
      fields[k].member = &c->file->fields[k];
      fields[k].owner = c;
    }
    for (uint32_t k = 0; k < methodCount; ++k) {
      methods[k].member = &c->file->methods[k];
      methods[k].owner = c;
    }
    c->fields = std::move(fields);
    c->methods = std::move(methods);
    PendingVtable v{c, {}};
    const uint32_t slots = r.count(8);
    for (uint32_t k = 0; k < slots; ++k) {
      const uint32_t owner = r.u32();
      // owner is read first for the same reason as the name at setName: the arguments could
      // otherwise be read in either order.
      v.slots.emplace_back(owner, r.u32());
    }
    vtables.push_back(std::move(v));
    const uint32_t allIfaces = r.count(4);
    for (uint32_t k = 0; k < allIfaces; ++k) {
      ClassInfo* iface = at(r.u32());
      if (iface == nullptr) Reader::bad();
      c->allInterfaces.push_back(iface);
    }
  }
  for (PendingVtable& v : vtables) {
    for (const auto& [owner, method] : v.slots) {
      ClassInfo* o = at(owner);
      // The owner must be a loaded class, since arrays and primitives have no file, and the method
      // index must fall within its methods.
      if (o == nullptr || o->file == nullptr || method >= o->methods.size()) Reader::bad();
      v.c->vtable.push_back(&o->methods[method]);
    }
  }
  // Arrays: their base class and dimensions follow from their components.
  for (uint32_t i = 0; i < count; ++i) {
    ClassInfo* c = all[i];
    if (!c->isArray) continue;
    int dims = 1;
    ClassInfo* base = c->component;
    for (int guard = 0; base->isArray; ++guard) {
      if (guard > 255) Reader::bad();
      base = base->component;
      ++dims;
    }
    c->dims = dims;
    c->base = base;
    c->super = model.find("java/lang/Object");
    c->depth = 1;
    // suite -1 marks the array as the library's, which is what exported() tests for.
    c->suite = -1;
  }
  // Only loaded classes are listed as external; arrays and primitives are not.
  for (uint32_t i = 0; i < count; ++i)
    if (kinds[i] == kLoaded) model.external.push_back(all[i]);
  // This check also covers the arrays above, whose super would otherwise stay null when the
  // library lacks java/lang/Object.
  if (model.find("java/lang/Object") == nullptr) throw BuildError("the class library has no java/lang/Object");
}

}  // namespace imagebuild
