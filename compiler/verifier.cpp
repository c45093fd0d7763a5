/*
 * Checks class files for the image builder: rules for the class as a whole first, then each method
 * that has code. A method is either type-checked against its declared stack map frames or has its
 * frames inferred by data flow. Types interns class and array names as small ids, which a VType
 * word packs with a Kind, and caches its answers on assignability and merging; ClassContext builds
 * on it to parse the constant pool's field and method references once per class. MethodVerifier
 * applies one instruction at a time to a Frame through step, while typeCheck and infer drive step
 * over the code and keep the exception handlers' frames current from a log of written slots.
 * Checks throw Refused or NeedsClass, which checkMethod and verify turn into VerifyError or
 * MissingClassError carrying the method and offset; verify reports a missing class only after it
 * has tried every method.
 */
#include "compiler/verifier.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_map>

namespace imagebuild {

// The message names the file, the class and, when m is not empty, the method as "path: Class.m";
// verify passes an empty m for refusals of the class itself. The offset and reason go to
// CodeError.
VerifyError::VerifyError(const ClassInfo& c, const std::string& m, int64_t at, const std::string& why)
    : CodeError(c.file->path + ": " + c.name + (m.empty() ? std::string() : "." + m), at, why),
      className(c.name),
      method(m) {}

// The offset appears only when at is 0 or more; -1, used for class-wide checks and for failures
// with no known instruction, leaves it out. With at 12 the message reads "...: Class.m at offset
// 12: verifying it needs the class X, which cannot be linked".
MissingClassError::MissingClassError(const ClassInfo& c, const std::string& m, int64_t at, const std::string& name)
    : BuildError(c.file->path + ": " + c.name + (m.empty() ? std::string() : "." + m) +
                 (at >= 0 ? " at offset " + std::to_string(at) : std::string()) + ": verifying it needs the class " +
                 name + ", which cannot be linked"),
      className(c.name),
      missing(name) {}

namespace {

using vorn::kAccAbstract;
using vorn::kAccFinal;
using vorn::kAccStatic;
// The class file's access flag bits for private, protected and native, which vorn does not supply
// here.
constexpr uint32_t kAccPrivate = 0x0002;
constexpr uint32_t kAccProtected = 0x0004;
constexpr uint32_t kAccNative = 0x0100;

// Compared by name throughout: Object may lack a superclass, its constructor starts with this
// already initialised, and it is the top of every merge.
constexpr const char* kObject = "java/lang/Object";
constexpr const char* kThrowable = "java/lang/Throwable";

// Why the method (or class) being verified is refused, or the class a question needed and could
// not find: thrown inside the verifier and turned into VerifyError or MissingClassError where
// the method and offset are known.
struct Refused {
  std::string reason;
};
struct NeedsClass {
  std::string name;
};

// Every check in the verifier ends in this throw. Refused never leaves the verifier: checkMethod
// and verify turn it into VerifyError.
[[noreturn]] void refuse(const std::string& reason) { throw Refused{reason}; }

// ---------------------------------------------------------------------------------------------
// Verification types

// What a frame slot (a local or an operand stack word) holds as far as the verifier knows. A long
// or double takes two slots: the value's kind and then its second half.
enum Kind : uint8_t {
  kTop,            // nothing usable
  kInt,            // boolean, byte, char, short, int
  kFloat,
  kLong,
  // A second half is never loaded or stored on its own. setLocal clears a wide value when either
  // of its halves is overwritten, and needWhole refuses to move a half alone.
  kLong2,
  kDouble,
  kDouble2,
  kNull,
  kUninitThis,     // `this` in a constructor before a superclass or sibling constructor ran
  kUninit,         // an object made by the `new` at the payload's offset, before its constructor ran
  kRef,            // a class or array type: the payload is its name's index in the name table
  kReturnAddress,  // what jsr pushes
};

// A kind and its payload in one word.
using VType = uint32_t;
// The low 4 bits hold the kind and the rest holds the payload. kRef is the eleventh kind (value
// 10), so vtype(kRef, 3) is 3 << 4 | 10 = 58. Two VTypes are equal exactly when kind and payload
// are, so equal reference words mean the same interned name.
constexpr VType vtype(Kind k, uint32_t payload = 0) { return payload << 4 | k; }
constexpr Kind kindOf(VType t) { return static_cast<Kind>(t & 15); }
constexpr uint32_t payloadOf(VType t) { return t >> 4; }

constexpr VType kTopType = vtype(kTop);
constexpr VType kIntType = vtype(kInt);
constexpr VType kFloatType = vtype(kFloat);
constexpr VType kLongType = vtype(kLong);
constexpr VType kDoubleType = vtype(kDouble);
constexpr VType kNullType = vtype(kNull);
constexpr VType kUninitThisType = vtype(kUninitThis);
constexpr VType kReturnAddressType = vtype(kReturnAddress);
// ofName refuses to intern a name beyond this count, which keeps each id within the payload bits.
constexpr uint32_t kMaxNames = 1u << 27;  // what a payload holds

bool isWide(VType t) { return kindOf(t) == kLong || kindOf(t) == kDouble; }
bool isSecondHalf(VType t) { return kindOf(t) == kLong2 || kindOf(t) == kDouble2; }
// Any type that is not kLong yields kDouble2, so callers pass only wide types.
VType secondHalf(VType t) { return vtype(kindOf(t) == kLong ? kLong2 : kDouble2); }
// Null counts as initialised. kUninit and kUninitThis do not, so popReference(f, false) rejects an
// object whose constructor has not run.
bool isInitialisedReference(VType t) { return kindOf(t) == kNull || kindOf(t) == kRef; }
bool isReference(VType t) { return isInitialisedReference(t) || kindOf(t) == kUninit || kindOf(t) == kUninitThis; }

// A class name as the class file spells it: an internal name with '/' separators, no empty
// part and none of the characters '.', ';', '['.
bool isClassName(std::string_view n) {
  // Examples: "java/lang/String" passes; "", "/a", "a/" and "a//b" fail, and so does
  // "java.lang.String" because of its '.'.
  if (n.empty() || n.front() == '/' || n.back() == '/' || n.find("//") != std::string_view::npos) return false;
  return n.find_first_of(".;[") == std::string_view::npos;
}

// The length of the field type at the start of d, or 0 when there is none: a primitive letter,
// "L<class name>;" or an array of up to 255 dimensions.
size_t fieldTypeLength(std::string_view d) {
  // Leading '[' characters count dimensions; more than 255 fail, and a descriptor that is only
  // brackets has no element, so both return 0.
  size_t dims = 0;
  while (dims < d.size() && d[dims] == '[') ++dims;
  if (dims > 255 || dims >= d.size()) return 0;
  if (d[dims] == 'L') {
    // The class name runs from just after 'L' to the first ';'. "Ljava/lang/String;I" gives 18 and
    // leaves "I" for the caller, which is how splitDescriptor walks a parameter list.
    const size_t semi = d.find(';', dims);
    if (semi == std::string_view::npos || !isClassName(d.substr(dims + 1, semi - dims - 1))) return 0;
    return semi + 1;
  }
  // 'V' is not among these letters, so void is accepted only as a return type, by splitDescriptor.
  // "[[I" gives dims 2 and length 3.
  return std::string_view("ZBCSIJFD").find(d[dims]) == std::string_view::npos ? 0 : dims + 1;
}

bool isFieldDescriptor(std::string_view d) { return !d.empty() && fieldTypeLength(d) == d.size(); }

// A method descriptor's parameters and return type, or false when it is none.
bool splitDescriptor(std::string_view d, std::vector<std::string_view>& params, std::string_view& ret) {
  // params is cleared first, so a failed split leaves no stale entries from an earlier call.
  params.clear();
  if (d.empty() || d[0] != '(') return false;
  size_t i = 1;
  // Example "(JI)V": fieldTypeLength takes "J", then "I", stops at ')' and leaves ret "V". An
  // unknown letter returns 0 and fails the whole descriptor.
  while (i < d.size() && d[i] != ')') {
    const size_t n = fieldTypeLength(d.substr(i));
    if (n == 0) return false;
    params.push_back(d.substr(i, n));
    i += n;
  }
  // Reaching the end without ')' fails. The return must be "V" or exactly one field type, so
  // "()II" is refused.
  if (i >= d.size()) return false;
  ret = d.substr(i + 1);
  return ret == "V" || isFieldDescriptor(ret);
}

// Dotted form, used only in messages.
std::string javaName(std::string_view internal) {
  std::string s(internal);
  std::replace(s.begin(), s.end(), '/', '.');
  return s;
}

// "a/b/C" gives "a/b". The default package gives "", so two classes without a package compare as
// the same package.
std::string packageOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The classes that the class being verified sees, by name, and the questions of assignability
// and merging among them, each answered once.
class Types {
 public:
  // Object is interned before any other name, so its id is 0 and object_ is vtype(kRef, 0).
  explicit Types(ClassLookup& lookup) : lookup_(lookup) {
    object_ = ofName(kObject);
  }

  // The type of a class or array name as the constant pool gives it ("java/lang/String", "[I").
  VType ofName(std::string_view name) {
    // ids_ keeps one id per distinct name, so comparing VTypes compares names. An array records a
    // one-letter element as primitiveElement and otherwise interns the element through
    // ofDescriptor before taking its own id. "[[Ljava/lang/String;" interns "[Ljava/lang/String;"
    // and then "java/lang/String" along the way.
    auto it = ids_.find(std::string(name));
    if (it != ids_.end()) return vtype(kRef, it->second);
    if (names_.size() >= kMaxNames) refuse("names more classes than the verifier can follow");
    Name n;
    n.name = name;
    if (name[0] == '[') {
      const std::string_view element = name.substr(1);
      if (element.size() == 1) n.primitiveElement = element[0];
      else n.element = ofDescriptor(element);
    }
    const uint32_t id = static_cast<uint32_t>(names_.size());
    names_.push_back(std::move(n));
    ids_.emplace(std::string(name), id);
    return vtype(kRef, id);
  }

  // The type of a value of a field descriptor (long and double: their first slot).
  VType ofDescriptor(std::string_view d) {
    // Long and double give only their first slot. The default case treats the descriptor itself as
    // a name, which is how array descriptors such as "[I" become reference types.
    switch (d[0]) {
      case 'Z': case 'B': case 'C': case 'S': case 'I': return kIntType;
      case 'F': return kFloatType;
      case 'J': return kLongType;
      case 'D': return kDoubleType;
      case 'L': return ofName(d.substr(1, d.size() - 2));
      default: return ofName(d);
    }
  }

  VType object() const { return object_; }
  const std::string& name(VType t) const { return names_[payloadOf(t)].name; }
  // An array is recognised by the first character of its interned name.
  bool isArray(VType t) const { return kindOf(t) == kRef && names_[payloadOf(t)].name[0] == '['; }
  char primitiveElement(VType t) const { return names_[payloadOf(t)].primitiveElement; }
  VType element(VType t) const { return names_[payloadOf(t)].element; }

  // How a message names a type.
  std::string describe(VType t) const {
    switch (kindOf(t)) {
      case kTop: return "an unusable value";
      case kInt: return "int";
      case kFloat: return "float";
      case kLong: return "long";
      case kDouble: return "double";
      case kLong2: return "the second half of a long";
      case kDouble2: return "the second half of a double";
      case kNull: return "null";
      case kUninitThis: return "uninitialised this";
      case kUninit: return "an uninitialised object (new at " + std::to_string(payloadOf(t)) + ")";
      case kReturnAddress: return "a return address";
      case kRef: break;
    }
    const std::string& n = name(t);
    size_t dims = 0;
    while (n[dims] == '[') ++dims;
    std::string base;
    // A letter names a primitive element only in an array's name: a class may be named "B".
    switch (dims == 0 ? 'L' : n[dims]) {
      case 'Z': base = "boolean"; break;
      case 'B': base = "byte"; break;
      case 'C': base = "char"; break;
      case 'S': base = "short"; break;
      case 'I': base = "int"; break;
      case 'J': base = "long"; break;
      case 'F': base = "float"; break;
      case 'D': base = "double"; break;
      default: base = javaName(dims == 0 ? std::string_view(n) : std::string_view(n).substr(dims + 1, n.size() - dims - 2));
    }
    for (size_t i = 0; i < dims; ++i) base += "[]";
    return base;
  }

  // Whether a value of type `from` may go where the type `to` is expected.
  bool assignable(VType from, VType to) {
    if (from == to) return true;
    switch (kindOf(to)) {
      case kTop: return true;
      case kRef:
        if (kindOf(from) == kNull) return true;
        return kindOf(from) == kRef && refAssignable(payloadOf(from), payloadOf(to));
      case kReturnAddress: return kindOf(from) == kReturnAddress;
      default: return false;
    }
  }

  // The type both may be taken for where two paths meet: the first common superclass of two
  // classes (java/lang/Object when either is an interface, as the JVM merges them), arrays by
  // their elements, top when they have nothing in common.
  VType merge(VType a, VType b) {
    if (a == b) return a;
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kNull && kb == kRef) return b;
    if (kb == kNull && ka == kRef) return a;
    if (ka == kRef && kb == kRef) return vtype(kRef, mergeRefs(payloadOf(a), payloadOf(b)));
    if (ka == kReturnAddress && kb == kReturnAddress) return a;
    return kTopType;
  }

  // The class of a type that is no array, or NeedsClass.
  const ClassInfo* classOf(VType t) {
    Name& n = names_[payloadOf(t)];
    if (!n.looked) {
      n.looked = true;
      n.info = lookup_.find(n.name);
    }
    if (n.info == nullptr) throw NeedsClass{n.name};
    return n.info;
  }

  // The depth of a class in its hierarchy (java/lang/Object 0), refused beyond kMaxClassDepth.
  static uint32_t depth(const ClassInfo* c) {
    uint32_t d = 0;
    for (const ClassInfo* k = c; k->super != nullptr; k = k->super)
      if (++d > kMaxClassDepth)
        refuse("the class hierarchy of " + javaName(c->name) + " is deeper than " + std::to_string(kMaxClassDepth) +
               " classes");
    return d;
  }

  // c is raised to the depth of `of` and the two are compared. When c is no deeper than `of`, the
  // loop does nothing and only the same class passes.
  static bool isSubclass(const ClassInfo* c, const ClassInfo* of) {
    const uint32_t dc = depth(c), dof = depth(of);
    for (uint32_t d = dc; d > dof; --d) c = c->super;
    return c == of;
  }

 private:
  struct Name {
    std::string name;
    char primitiveElement = 0;  // arrays of a primitive type: its descriptor letter
    VType element = 0;          // arrays of references: the element type
    bool looked = false;        // classes: looked up, and what was found
    const ClassInfo* info = nullptr;
  };

  // The key puts `from` in the high 32 bits and `to` in the low, so the two directions of a pair
  // are cached apart, unlike in mergeRefs.
  bool refAssignable(uint32_t from, uint32_t to) {
    const uint64_t key = static_cast<uint64_t>(from) << 32 | to;
    if (auto it = assignable_.find(key); it != assignable_.end()) return it->second;
    const bool result = computeRefAssignable(from, to);
    assignable_.emplace(key, result);
    return result;
  }

  // Reference arrays are covariant through their elements: "[Ljava/lang/String;" goes to
  // "[Ljava/lang/Object;" when String goes to Object. Arrays of primitives pass only through the
  // from == to test in assignable.
  bool computeRefAssignable(uint32_t from, uint32_t to) {
    const VType f = vtype(kRef, from), t = vtype(kRef, to);
    if (t == object_) return true;
    if (isArray(t)) {
      if (!isArray(f) || primitiveElement(f) != 0 || primitiveElement(t) != 0) return false;
      return assignable(element(f), element(t));
    }
    // Arrays are Objects, Cloneable and Serializable; the JVM verifier lets any class go to an
    // interface and leaves the check to the instructions that use it as one.
    if (isArray(f)) return name(t) == "java/lang/Cloneable" || name(t) == "java/io/Serializable";
    // Only the target is looked up before the interface test, so an interface target accepts any
    // class without the class of `from` being found.
    const ClassInfo* target = classOf(t);
    if (target->isInterface) return true;
    return isSubclass(classOf(f), target);
  }

  // The key orders the two ids, so merge(a, b) and merge(b, a) share one cache entry.
  uint32_t mergeRefs(uint32_t a, uint32_t b) {
    const uint64_t key = static_cast<uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
    if (auto it = merged_.find(key); it != merged_.end()) return it->second;
    const uint32_t result = payloadOf(computeMerge(vtype(kRef, a), vtype(kRef, b)));
    merged_.emplace(key, result);
    return result;
  }

  // Arrays of references merge their elements: arrays of String and of Integer merge to an array
  // of the elements' common superclass. A primitive array met with a different array, or an array
  // met with a class, merges to Object.
  VType computeMerge(VType a, VType b) {
    if (a == object_ || b == object_) return object_;
    if (isArray(a) && isArray(b)) {
      if (primitiveElement(a) != 0 || primitiveElement(b) != 0) return object_;
      const VType e = merge(element(a), element(b));
      return ofName("[" + (isArray(e) ? name(e) : "L" + name(e) + ";"));
    }
    if (isArray(a) || isArray(b)) return object_;
    const ClassInfo* x = classOf(a);
    const ClassInfo* y = classOf(b);
    if (x->isInterface || y->isInterface) return object_;
    // The deeper class is raised to the other's depth, then both climb together until they name
    // the same class, which is the first common superclass.
    uint32_t dx = depth(x), dy = depth(y);
    for (; dx > dy; --dx) x = x->super;
    for (; dy > dx; --dy) y = y->super;
    while (x != y) x = x->super, y = y->super;
    return ofName(x->name);
  }

  // names_ is indexed by a reference type's payload, and ids_ maps each name back to it; the two
  // caches hold answers by packed id pairs.
  ClassLookup& lookup_;
  std::vector<Name> names_;
  std::unordered_map<std::string, uint32_t> ids_;
  std::unordered_map<uint64_t, bool> assignable_;
  std::unordered_map<uint64_t, uint32_t> merged_;
  VType object_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The class being verified: its constant pool's references, parsed once.

struct FieldRef {
  std::string className, name, descriptor;
  // The type of the class the reference names. getfield and putfield pop their receiver as this
  // type.
  VType owner = 0;
  VType type = 0;
};

struct MethodRef {
  // Either kTagMethodref or kTagInterfaceMethodref; invoke checks it against the opcode.
  uint8_t tag = 0;
  std::string className, name, descriptor;
  VType owner = 0;
  std::vector<VType> params;  // long and double by their first slot
  VType ret = kTopType;       // kTop: void
  uint32_t argWords = 0;      // without the receiver
};

class ClassContext {
 public:
  // thisType is interned when the context is built, so every method of the class compares its
  // receivers with the same word.
  ClassContext(ClassLookup& lookup, const ClassInfo& c) : cls(c), cf(*c.file), types(lookup) {
    thisType = types.ofName(c.name);
  }

  // Index 0 and slots whose tag is 0 hold no constant, so referring to them is refused.
  const Constant& constant(uint32_t index) const {
    if (index == 0 || index >= cf.pool.size() || cf.pool[index].tag == 0)
      refuse("constant-pool index " + std::to_string(index) + " names no constant");
    return cf.pool[index];
  }

  const std::string& utf8(uint32_t index) const {
    const Constant& c = constant(index);
    if (c.tag != kTagUtf8) refuse("constant-pool entry " + std::to_string(index) + " is no UTF-8 string");
    return c.utf8;
  }

  // The class or array name of a Class constant, checked.
  const std::string& className(uint32_t index) const {
    const Constant& c = constant(index);
    if (c.tag != kTagClass) refuse("constant-pool entry " + std::to_string(index) + " is no class");
    const std::string& n = utf8(c.a);
    if (!(n[0] == '[' ? isFieldDescriptor(n) : isClassName(n)))
      refuse("constant-pool entry " + std::to_string(index) + " names the class \"" + n + "\", which is no class name");
    return n;
  }

  // Parsed entries are kept by pool index. A refusal throws before the slot is filled, so a later
  // use of the same index is checked and refused again.
  const FieldRef& field(uint32_t index) {
    auto& slot = fields_[index];
    if (slot) return *slot;
    const Constant& c = constant(index);
    if (c.tag != kTagFieldref) refuse("constant-pool entry " + std::to_string(index) + " is no field reference");
    auto r = std::make_unique<FieldRef>();
    r->className = className(c.a);
    if (r->className[0] == '[') refuse("a field reference names the array type " + r->className);
    nameAndType(c.b, r->name, r->descriptor);
    if (!isFieldDescriptor(r->descriptor)) refuse("the field " + r->name + " has the bad descriptor " + r->descriptor);
    r->owner = types.ofName(r->className);
    r->type = types.ofDescriptor(r->descriptor);
    slot = std::move(r);
    return *slot;
  }

  // The reference must be to a Methodref or an InterfaceMethodref. Names beginning with '<' other
  // than <init> are refused, and <init> must return void. argWords counts two for long and double,
  // so "(JI)V" takes 3 words; more than 254 is refused.
  const MethodRef& method(uint32_t index) {
    auto& slot = methods_[index];
    if (slot) return *slot;
    const Constant& c = constant(index);
    if (c.tag != kTagMethodref && c.tag != kTagInterfaceMethodref)
      refuse("constant-pool entry " + std::to_string(index) + " is no method reference");
    auto r = std::make_unique<MethodRef>();
    r->tag = c.tag;
    r->className = className(c.a);
    nameAndType(c.b, r->name, r->descriptor);
    std::vector<std::string_view> params;
    std::string_view ret;
    if (!splitDescriptor(r->descriptor, params, ret))
      refuse("the method " + r->name + " has the bad descriptor " + r->descriptor);
    if (r->name.empty() || (r->name[0] == '<' && r->name != "<init>") || (r->name == "<init>" && ret != "V"))
      refuse("a method reference names the method \"" + r->name + r->descriptor + "\"");
    for (std::string_view p : params) {
      r->params.push_back(types.ofDescriptor(p));
      r->argWords += isWide(r->params.back()) ? 2 : 1;
    }
    if (r->argWords > 254) refuse("the method " + r->name + r->descriptor + " takes more than 254 argument words");
    if (ret != "V") r->ret = types.ofDescriptor(ret);
    r->owner = types.ofName(r->className);
    slot = std::move(r);
    return *slot;
  }

  // Public so that MethodVerifier reaches the class, its file and the interned types directly.
  const ClassInfo& cls;
  const ClassFile& cf;
  Types types;
  VType thisType = 0;

 private:
  // Both names come through utf8, so an index that is not a UTF-8 entry is refused.
  void nameAndType(uint32_t index, std::string& name, std::string& descriptor) const {
    const Constant& c = constant(index);
    if (c.tag != kTagNameAndType) refuse("constant-pool entry " + std::to_string(index) + " is no name and type");
    name = utf8(c.a);
    descriptor = utf8(c.b);
  }

  // Keyed by constant-pool index; the references that field and method return stay valid as later
  // entries are added.
  std::unordered_map<uint32_t, std::unique_ptr<FieldRef>> fields_;
  std::unordered_map<uint32_t, std::unique_ptr<MethodRef>> methods_;
};

// ---------------------------------------------------------------------------------------------
// One method

struct Frame {
  // Every frame's locals are sized to max_locals: the entry frame by assignment, declared frames
  // by padding with top.
  std::vector<VType> locals;  // max_locals slots
  std::vector<VType> stack;   // bottom first
  bool thisUninit = false;    // in a constructor: no superclass or sibling constructor ran yet
};

class MethodVerifier {
 public:
  // The entry frame is max_locals slots of top, then the receiver (uninitialised in a constructor
  // of any class but Object), then each parameter, with long and double in two slots. An instance
  // method "(JI)V" with max_locals 4 starts as [this, long, second half, int]; with max_locals 3
  // it is refused.
  MethodVerifier(ClassContext& cc, const MemberInfo& m, const DecodedCode& decoded)
      : cc_(cc), types_(cc.types), m_(m), ca_(m.code()), code_(m.code().code), decoded_(decoded),
        isStatic_((m.access & kAccStatic) != 0), isConstructor_(m.name() == "<init>") {
    std::vector<std::string_view> params;
    std::string_view ret;
    splitDescriptor(m.descriptor(), params, ret);  // checked with the class
    returnType_ = ret == "V" ? kTopType : types_.ofDescriptor(ret);
    Frame& f = entry_;
    f.locals.assign(ca_.maxLocals, kTopType);
    size_t at = 0;
    auto add = [&](VType t) {
      if (at + (isWide(t) ? 2 : 1) > f.locals.size()) refuse("max_locals " + std::to_string(ca_.maxLocals) + " is below the argument words");
      f.locals[at++] = t;
      if (isWide(t)) f.locals[at++] = secondHalf(t);
    };
    if (!isStatic_) {
      f.thisUninit = isConstructor_ && cc.cls.name != kObject;
      add(f.thisUninit ? kUninitThisType : cc.thisType);
    }
    for (std::string_view p : params) add(types_.ofDescriptor(p));
    // Sized for the class file's handlers used by typeCheck; infer resizes both for the handlers
    // of the expanded code.
    handlerStamp_.assign(ca_.handlers.size(), 0);
    handlerLog_.assign(ca_.handlers.size(), 0);
  }

  // The offset for error messages: -1 until a handler or an instruction is looked at, then the
  // last one looked at.
  int64_t pc() const { return pc_; }
  void typeCheck();
  void infer();

 private:
  // -- the instructions

  [[noreturn]] void fail(const std::string& reason) const { refuse(reason); }
  // Reads the opcode at pc_, so messages name the instruction being applied.
  const char* mnemonic() const { return opcodeInfo(code_[pc_]).name; }

  // Long and double count two words against max_stack and are pushed as the value and its second
  // half.
  void push(Frame& f, VType t) {
    if (f.stack.size() + (isWide(t) ? 2 : 1) > ca_.maxStack)
      fail(std::string(mnemonic()) + " overflows the operand stack (max_stack " + std::to_string(ca_.maxStack) + ")");
    f.stack.push_back(t);
    if (isWide(t)) f.stack.push_back(secondHalf(t));
  }

  // Pops a value that must be assignable to `want` (long and double: both words), and returns it.
  VType pop(Frame& f, VType want) {
    const size_t words = isWide(want) ? 2 : 1;
    if (f.stack.size() < words)
      fail(std::string(mnemonic()) + " needs " + types_.describe(want) + " on the operand stack, which holds " +
           (f.stack.empty() ? "nothing" : types_.describe(f.stack.back()) + " alone"));
    const VType got = f.stack[f.stack.size() - words];
    const bool ok = words == 2 ? got == want && f.stack.back() == secondHalf(want) : types_.assignable(got, want);
    if (!ok)
      fail(std::string(mnemonic()) + " needs " + types_.describe(want) + " on the operand stack, found " +
           types_.describe(words == 2 && got != want ? f.stack.back() : got));
    f.stack.resize(f.stack.size() - words);
    return got;
  }

  // Pops a reference: an initialised one or null, or, when `uninitialised`, any.
  VType popReference(Frame& f, bool uninitialised) {
    const VType t = f.stack.empty() ? kTopType : f.stack.back();
    if (f.stack.empty() || !(uninitialised ? isReference(t) : isInitialisedReference(t)))
      fail(std::string(mnemonic()) + " needs a" + (uninitialised ? "" : "n initialised") +
           " reference on the operand stack, " + (f.stack.empty() ? "which is empty" : "found " + types_.describe(t)));
    f.stack.pop_back();
    return t;
  }

  // The letters come from the opcode table and from store. Any letter other than I, F, J, D and A
  // takes a reference whether or not it is initialised.
  VType popLetter(Frame& f, char letter) {
    switch (letter) {
      case 'I': return pop(f, kIntType);
      case 'F': return pop(f, kFloatType);
      case 'J': return pop(f, kLongType);
      case 'D': return pop(f, kDoubleType);
      case 'A': return popReference(f, false);
      default: return popReference(f, true);
    }
  }

  // Pops an array whose elements the instruction reads or writes ('B' byte or boolean, 'L' any
  // reference, else the element's descriptor letter), or null.
  VType popArray(Frame& f, char element) {
    const VType a = popReference(f, false);
    if (kindOf(a) == kNull) return a;
    const char p = types_.isArray(a) ? types_.primitiveElement(a) : '?';
    const bool ok = element == 'L' ? p == 0 : element == 'B' ? (p == 'B' || p == 'Z') : p == element;
    if (!ok) {
      const char* what = element == 'L' ? "references" : element == 'B' ? "byte or boolean" : element == 'I' ? "int"
                         : element == 'J' ? "long" : element == 'F' ? "float" : element == 'D' ? "double"
                         : element == 'C' ? "char" : "short";
      fail(std::string(mnemonic()) + " needs an array of " + what + ", found " + types_.describe(a));
    }
    return a;
  }

  // index is 64-bit, so index + width cannot wrap. A long at local max_locals - 1 fails because it
  // needs a second slot.
  void checkLocal(uint64_t index, uint32_t width) const {
    if (index + width > ca_.maxLocals)
      fail(std::string(mnemonic()) + " uses local " + std::to_string(index) + ", beyond max_locals " +
           std::to_string(ca_.maxLocals));
  }

  // Writes a local, making unusable the long or double whose half it overwrites.
  void setLocal(Frame& f, uint32_t index, VType t) {
    // Unchanged slots are not logged, so coverHandler replays only real changes.
    auto write = [&](uint32_t i, VType v) {
      if (f.locals[i] == v) return;
      f.locals[i] = v;
      log_.push_back(i);
    };
    const uint32_t width = isWide(t) ? 2 : 1;
    // If index held the second half of a wide value, its first half becomes unusable: istore 1
    // over [long, second half, int] turns slot 0 to top.
    if (isSecondHalf(f.locals[index]) && index > 0) write(index - 1, kTopType);
    // If the last slot about to be written holds the first half of a wide value, that value's
    // second half becomes top: lstore 0 over [int, long, second half] clears slot 2.
    if (isWide(f.locals[index + width - 1]) && index + width < f.locals.size()) write(index + width, kTopType);
    write(index, t);
    if (width == 2) write(index + 1, secondHalf(t));
  }

  void setThisUninit(Frame& f, bool value) {
    if (f.thisUninit == value) return;
    f.thisUninit = value;
    // max_locals is one past the last local, so the handler checks read this log entry as the this
    // flag and not as a local.
    log_.push_back(ca_.maxLocals);  // the flag's own slot in the log
  }

  // A reference load takes any reference, uninitialised ones included, so an object may pass
  // through a local before its constructor runs. The local's own type is pushed, not the letter's.
  void load(Frame& f, char type, uint32_t index) {
    checkLocal(index, type == 'J' || type == 'D' ? 2 : 1);
    const VType t = f.locals[index];
    bool ok;
    switch (type) {
      case 'I': ok = t == kIntType; break;
      case 'F': ok = t == kFloatType; break;
      case 'J': ok = t == kLongType && f.locals[index + 1] == secondHalf(t); break;
      case 'D': ok = t == kDoubleType && f.locals[index + 1] == secondHalf(t); break;
      default: ok = isReference(t);
    }
    if (!ok) {
      // Indexed by the letter's place in "IJFDA", in the same order as the list.
      static const char* const kWant[] = {"int", "long", "float", "double", "a reference"};
      fail(std::string(mnemonic()) + " reads local " + std::to_string(index) + " as " +
           kWant[std::string_view("IJFDA").find(type)] + ", and it holds " + types_.describe(t));
    }
    push(f, t);
  }

  // iinc: the local holds an int, and still does.
  void readInt(const Frame& f, uint32_t index) const {
    checkLocal(index, 1);
    if (f.locals[index] != kIntType)
      fail("iinc of local " + std::to_string(index) + ", which holds " + types_.describe(f.locals[index]));
  }

  void store(Frame& f, char type, uint32_t index) {
    checkLocal(index, type == 'J' || type == 'D' ? 2 : 1);
    VType t;
    // astore takes the raw top word, so it also stores a return address from jsr or an
    // uninitialised object.
    if (type == 'A') {
      t = f.stack.empty() ? kTopType : f.stack.back();
      if (!isReference(t) && t != kReturnAddressType)
        fail(std::string(mnemonic()) + " needs a reference or return address on the operand stack, " +
             (f.stack.empty() ? "which is empty" : "found " + types_.describe(t)));
      f.stack.pop_back();
    } else {
      t = popLetter(f, type);
    }
    setLocal(f, index, t);
  }

  // The operand stack's top `words` words hold whole values (no half of a long or double cut
  // off, nothing unusable): what the stack instructions may move.
  void needWhole(const Frame& f, size_t words) const {
    if (f.stack.size() < words)
      fail(std::string(mnemonic()) + " needs " + std::to_string(words) + " words on the operand stack, which holds " +
           std::to_string(f.stack.size()));
    const size_t low = f.stack.size() - words;
    for (size_t i = low; i < f.stack.size(); ++i)
      if (f.stack[i] == kTopType) fail(std::string(mnemonic()) + " moves an unusable value");
    if (isSecondHalf(f.stack[low]))
      fail(std::string(mnemonic()) + " splits a " + (kindOf(f.stack[low]) == kLong2 ? "long" : "double"));
  }

  void shuffle(Frame& f, uint8_t o) {
    // Indexed by o - op::dup, so dup through swap are taken as consecutive opcodes, as the JVM
    // numbers them. Each row lists the word counts at the top that must be whole: dup_x1 needs its
    // top word and its top two words whole.
    static const size_t kWhole[][2] = {{1, 0}, {1, 2}, {1, 3}, {2, 0}, {2, 3}, {2, 4}, {1, 2}};  // dup .. swap
    if (o == op::pop || o == op::pop2) {
      needWhole(f, o == op::pop ? 1 : 2);
      f.stack.resize(f.stack.size() - (o == op::pop ? 1 : 2));
      return;
    }
    for (size_t w : kWhole[o - op::dup])
      if (w != 0) needWhole(f, w);
    // The number of words each form takes off before pushing its result.
    static const size_t kTakes[] = {1, 2, 3, 2, 3, 4, 2};
    const size_t n = kTakes[o - op::dup];
    VType v[4];
    std::copy(f.stack.end() - static_cast<std::ptrdiff_t>(n), f.stack.end(), v);  // v[n - 1] is the top
    f.stack.resize(f.stack.size() - n);
    std::vector<VType> out;
    // dup_x1 over [a, b] with b on top gives v = {a, b} and out = {b, a, b}, so a copy of b goes
    // under a.
    switch (o) {
      case op::dup: out = {v[0], v[0]}; break;
      case op::dup_x1: out = {v[1], v[0], v[1]}; break;
      case op::dup_x2: out = {v[2], v[0], v[1], v[2]}; break;
      case op::dup2: out = {v[0], v[1], v[0], v[1]}; break;
      case op::dup2_x1: out = {v[1], v[2], v[0], v[1], v[2]}; break;
      case op::dup2_x2: out = {v[2], v[3], v[0], v[1], v[2], v[3]}; break;
      default: out = {v[1], v[0]}; break;  // swap
    }
    // Overflow is checked after the taken words are removed, against the grown stack.
    if (f.stack.size() + out.size() > ca_.maxStack)
      fail(std::string(mnemonic()) + " overflows the operand stack (max_stack " + std::to_string(ca_.maxStack) + ")");
    f.stack.insert(f.stack.end(), out.begin(), out.end());
  }

  // The protected rule: a protected member that the current class inherits from a superclass in
  // another package is reached only through the current class or its subclasses.
  void checkProtected(VType receiver, const std::string& className, const std::string& name,
                      const std::string& descriptor, bool isMethod) {
    // A null receiver satisfies the rule, since it names no object of any class.
    if (kindOf(receiver) == kNull) return;
    const ClassInfo* target = nullptr;
    // The rule applies only when the reference names a superclass of the current class; any other
    // class returns here.
    for (const ClassInfo* k = cc_.cls.super; k != nullptr && target == nullptr; k = k->super)
      if (k->name == className) target = k;
    if (target == nullptr) return;
    const MemberInfo* member = nullptr;
    const ClassInfo* holder = nullptr;
    // The member is found by name and descriptor from the named class upward, and holder becomes
    // the class that declares it. No declaration, or one that is not protected, leaves nothing to
    // check.
    for (const ClassInfo* k = target; k != nullptr && member == nullptr; k = k->super) {
      for (const MemberInfo& mi : isMethod ? k->file->methods : k->file->fields) {
        if (mi.name() == name && mi.descriptor() == descriptor) {
          member = &mi;
          holder = k;
          break;
        }
      }
    }
    if (member == nullptr || (member->access & kAccProtected) == 0) return;
    // Code in the declaring class's package reaches protected members through any receiver.
    if (packageOf(holder->name) == packageOf(cc_.cls.name)) return;
    // Arrays answer Object's protected clone() as a public method of their own.
    if (isMethod && name == "clone" && holder->name == kObject && types_.isArray(receiver)) return;
    // Otherwise the receiver must be the current class or a subclass of it.
    if (!types_.assignable(receiver, cc_.thisType))
      fail(std::string(mnemonic()) + " reaches the protected " + (isMethod ? "method " : "field ") +
           javaName(holder->name) + "." + name + " through " + types_.describe(receiver) + ", which is no " +
           javaName(cc_.cls.name));
  }

  // Only instance fields the class file itself declares count; static and inherited fields do not.
  bool declaresInstanceField(const std::string& name, const std::string& descriptor) const {
    for (const MemberInfo& f : cc_.cf.fields)
      if (f.name() == name && f.descriptor() == descriptor && (f.access & kAccStatic) == 0) return true;
    return false;
  }

  // Every slot holding `from` holds `to` from now on (an object's constructor ran).
  void replace(Frame& f, VType from, VType to) {
    // Every copy on the stack and in the locals is changed, so a dup made before <init> is
    // initialised too. Locals go through setLocal so that handlers see the change.
    for (VType& s : f.stack)
      if (s == from) s = to;
    for (uint32_t i = 0; i < f.locals.size(); ++i)
      if (f.locals[i] == from) setLocal(f, i, to);
  }

  void invoke(Frame& f, uint8_t o) {
    const MethodRef& r = cc_.method(u2at(code_, pc_ + 1));
    const bool interfaceRef = r.tag == kTagInterfaceMethodref;
    // invokeinterface needs an InterfaceMethodref and the others need a Methodref. From major 52,
    // invokestatic and invokespecial may also name an interface method, but invokevirtual never
    // may.
    if ((o == op::invokeinterface) != interfaceRef && !(interfaceRef && cc_.cf.major >= 52 && o != op::invokevirtual))
      fail(std::string(mnemonic()) + " names the " + (interfaceRef ? "interface " : "") + "method " +
           javaName(r.className) + "." + r.name + r.descriptor);
    if (r.name == "<init>" && o != op::invokespecial)
      fail(std::string(mnemonic()) + " of the constructor " + javaName(r.className) + ".<init>");
    // The count byte must be the argument words plus the receiver, and the byte after it 0:
    // "(JI)V" needs 4.
    if (o == op::invokeinterface && (code_[pc_ + 3] != r.argWords + 1 || code_[pc_ + 4] != 0))
      fail("invokeinterface of " + r.name + r.descriptor + " with the count " + std::to_string(code_[pc_ + 3]) +
           " (it takes " + std::to_string(r.argWords + 1) + ")");
    // Arguments are popped last first, since the last one is on top.
    for (size_t i = r.params.size(); i-- > 0;) pop(f, r.params[i]);
    if (o != op::invokestatic) {
      if (o == op::invokespecial && r.name == "<init>") {
        construct(f, r);
      } else if (o == op::invokespecial) {
        // invokespecial of an ordinary method must name the current class or a superclass, or,
        // from major 52, an interface the class implements directly. The receiver must be of the
        // current class.
        bool ours = r.className == cc_.cls.name;
        for (const ClassInfo* k = cc_.cls.super; k != nullptr && !ours; k = k->super) ours = k->name == r.className;
        if (cc_.cf.major >= 52)
          for (const ClassInfo* i : cc_.cls.interfaces) ours = ours || i->name == r.className;
        if (!ours)
          fail("invokespecial of " + javaName(r.className) + "." + r.name + ", which is no method of " +
               javaName(cc_.cls.name) + " or its superclasses");
        pop(f, cc_.thisType);
      } else {
        // Other instance calls pop a receiver assignable to the class the reference names. The
        // protected rule is checked only for invokevirtual.
        const VType receiver = pop(f, r.owner);
        if (o == op::invokevirtual) checkProtected(receiver, r.className, r.name, r.descriptor, true);
      }
    }
    if (r.ret != kTopType) push(f, r.ret);
  }

  // invokespecial <init>: the object's constructor runs, and every copy of it is initialised.
  void construct(Frame& f, const MethodRef& r) {
    // The top word is the object, since the arguments above it are already popped.
    const VType object = f.stack.empty() ? kTopType : f.stack.back();
    if (kindOf(object) == kUninit) {
      // The payload of an uninitialised object is the offset of its new, so the pool index of the
      // class it made is read from that instruction.
      const uint32_t at = payloadOf(object);
      const std::string& made = cc_.className(u2at(code_, at + 1));
      if (made != r.className)
        fail("invokespecial of " + javaName(r.className) + ".<init> on the new " + javaName(made) + " (new at " +
             std::to_string(at) + ")");
      f.stack.pop_back();
      replace(f, object, types_.ofName(made));
    } else if (kindOf(object) == kUninitThis) {
      const bool sibling = r.className == cc_.cls.name;
      if (!sibling && (cc_.cls.super == nullptr || r.className != cc_.cls.super->name))
        fail("invokespecial of " + javaName(r.className) + ".<init> on this, which is neither " + javaName(cc_.cls.name) +
             " nor its superclass");
      f.stack.pop_back();
      replace(f, object, cc_.thisType);
      setThisUninit(f, false);
    } else {
      fail("invokespecial of " + javaName(r.className) + ".<init> needs an uninitialised object, " +
           (f.stack.empty() ? "and the operand stack is empty" : "found " + types_.describe(object)));
    }
  }

  void returnValue(Frame& f, uint8_t o) {
    // Indexed by o - op::ireturn, for ireturn, lreturn, freturn, dreturn and areturn in that
    // order. Any reference return type reads as 'A'; the pop then checks assignability to the
    // declared type.
    static const char kLetters[] = "IJFDA";
    const char want = o == op::return_ ? 'V' : kLetters[o - op::ireturn];
    const Kind k = kindOf(returnType_);
    const char have = returnType_ == kTopType ? 'V'
                      : k == kInt                ? 'I'
                      : k == kLong               ? 'J'
                      : k == kFloat              ? 'F'
                      : k == kDouble             ? 'D'
                                                 : 'A';
    if (want != have)
      fail(std::string(mnemonic()) + " in a method that returns " +
           (returnType_ == kTopType ? std::string("void") : types_.describe(returnType_)));
    if (want != 'V') pop(f, returnType_);
    // A constructor may not return while this is uninitialised.
    if (f.thisUninit) fail("the constructor returns before a constructor of its superclass or class ran on this");
  }

  // Applies the instruction at pc_ to the frame (jsr and ret are the caller's business).
  void step(Frame& f) {
    const uint8_t o = code_[pc_];
    const OpcodeInfo& info = opcodeInfo(o);
    // instanceof only has its class constant checked here; its operand effect comes from the table
    // below.
    if (o == op::instanceof) cc_.className(u2at(code_, pc_ + 1));
    if (o == op::lookupswitch) {
      // The operands start at the next multiple of 4 after the opcode: at pc 10, (4 - 11 % 4) % 4
      // = 1 gives base 12.
      const uint32_t base = pc_ + 1 + (4 - (pc_ + 1) % 4) % 4;
      // npairs lies at base + 4 and the 8-byte pairs start at base + 8, key first. Keys must rise
      // strictly: 1, 5, 9 passes, while 1, 1 fails.
      for (int32_t k = 1; k < s4at(code_, base + 4); ++k)
        if (s4at(code_, base + 8 + 8 * static_cast<size_t>(k)) <= s4at(code_, base + 8 + 8 * static_cast<size_t>(k - 1)))
          fail("lookupswitch keys out of order");
    }
    // Opcodes whose effect is given as letters: pops are applied from the last letter, which is
    // the top, and pushes from the first. 'I', 'F', 'J' and 'D' push those types, and any other
    // letter pushes null.
    if (info.pops != nullptr) {
      for (size_t i = std::char_traits<char>::length(info.pops); i-- > 0;) popLetter(f, info.pops[i]);
      for (const char* p = info.pushes; *p; ++p)
        push(f, *p == 'I' ? kIntType : *p == 'F' ? kFloatType : *p == 'J' ? kLongType : *p == 'D' ? kDoubleType : kNullType);
      return;
    }
    switch (o) {
      case op::ldc: case op::ldc_w: case op::ldc2_w: {
        const uint32_t index = o == op::ldc ? code_[pc_ + 1] : u2at(code_, pc_ + 1);
        const Constant& c = cc_.constant(index);
        const bool wide = c.tag == kTagLong || c.tag == kTagDouble;
        // ldc2_w loads only long and double constants; ldc and ldc_w load int, float, String and
        // Class.
        if (wide != (o == op::ldc2_w) || !(wide || c.tag == kTagInteger || c.tag == kTagFloat || c.tag == kTagString ||
                                           c.tag == kTagClass))
          fail(std::string(mnemonic()) + " of constant-pool entry " + std::to_string(index) + ", which it cannot load");
        switch (c.tag) {
          case kTagInteger: push(f, kIntType); break;
          case kTagFloat: push(f, kFloatType); break;
          case kTagLong: push(f, kLongType); break;
          case kTagDouble: push(f, kDoubleType); break;
          // A String constant has its UTF-8 entry checked, and a Class constant its name, before
          // the type is pushed.
          case kTagString: cc_.utf8(c.a); push(f, types_.ofName("java/lang/String")); break;
          default: cc_.className(index); push(f, types_.ofName("java/lang/Class")); break;
        }
        break;
      }
      case op::iload: case op::lload: case op::fload: case op::dload: case op::aload:
        // Relies on iload through aload being consecutive opcodes in the order of "IJFDA".
        load(f, "IJFDA"[o - op::iload], code_[pc_ + 1]);
        break;
      case op::istore: case op::lstore: case op::fstore: case op::dstore: case op::astore:
        store(f, "IJFDA"[o - op::istore], code_[pc_ + 1]);
        break;
      case op::iaload: case op::laload: case op::faload: case op::daload: case op::aaload: case op::baload:
      case op::caload: case op::saload: {
        // Indexed from iaload through saload. baload's 'B' accepts byte and boolean arrays, and
        // aaload pushes the element type, or null when the array is null.
        static const char kElements[] = "IJFDLBCS";
        const char element = kElements[o - op::iaload];
        pop(f, kIntType);
        const VType array = popArray(f, element);
        if (element == 'L') push(f, kindOf(array) == kNull ? kNullType : types_.element(array));
        else push(f, element == 'J' ? kLongType : element == 'F' ? kFloatType : element == 'D' ? kDoubleType : kIntType);
        break;
      }
      case op::iastore: case op::lastore: case op::fastore: case op::dastore: case op::aastore: case op::bastore:
      case op::castore: case op::sastore: {
        static const char kElements[] = "IJFDLBCS";
        const char element = kElements[o - op::iastore];
        // aastore takes any initialised reference as the value; whether it fits the array's
        // element type is not checked here.
        if (element == 'L') popReference(f, false);
        else pop(f, element == 'J' ? kLongType : element == 'F' ? kFloatType : element == 'D' ? kDoubleType : kIntType);
        pop(f, kIntType);
        popArray(f, element);
        break;
      }
      case op::pop: case op::pop2: case op::dup: case op::dup_x1: case op::dup_x2: case op::dup2: case op::dup2_x1:
      case op::dup2_x2: case op::swap:
        shuffle(f, o);
        break;
      case op::iinc: readInt(f, code_[pc_ + 1]); break;
      case op::jsr: case op::jsr_w: case op::ret:
        // Refused as bytecode: infer gives calls and returns their own flow forms and does not
        // call step for them.
        fail(std::string(mnemonic()) + " in code that has stack maps");
      case op::ireturn: case op::lreturn: case op::freturn: case op::dreturn: case op::areturn: case op::return_:
        returnValue(f, o);
        break;
      // Static field access has no receiver, so only the field's value moves.
      case op::getstatic: push(f, cc_.field(u2at(code_, pc_ + 1)).type); break;
      case op::putstatic: pop(f, cc_.field(u2at(code_, pc_ + 1)).type); break;
      case op::getfield: {
        const FieldRef& r = cc_.field(u2at(code_, pc_ + 1));
        const VType receiver = pop(f, r.owner);
        checkProtected(receiver, r.className, r.name, r.descriptor, false);
        push(f, r.type);
        break;
      }
      case op::putfield: {
        const FieldRef& r = cc_.field(u2at(code_, pc_ + 1));
        // The value lies above the receiver, so it comes off first.
        pop(f, r.type);
        const VType receiver = f.stack.empty() ? kTopType : f.stack.back();
        // A constructor may set the fields its own class declares before the superclass's
        // constructor ran (javac does for the outer instance of an inner class).
        if (receiver == kUninitThisType && r.className == cc_.cls.name && declaresInstanceField(r.name, r.descriptor)) {
          f.stack.pop_back();
          break;
        }
        pop(f, r.owner);
        checkProtected(receiver, r.className, r.name, r.descriptor, false);
        break;
      }
      case op::invokevirtual: case op::invokespecial: case op::invokestatic: case op::invokeinterface:
        invoke(f, o);
        break;
      // Refused outright, for every class version.
      case op::invokedynamic: fail("invokedynamic is not supported (string concatenation with + or lambdas)");
      case op::new_: {
        const std::string& name = cc_.className(u2at(code_, pc_ + 1));
        if (name[0] == '[') fail("new of the array type " + name);
        // The object's type records the offset of this new.
        const VType made = vtype(kUninit, static_cast<uint32_t>(pc_));
        // If the object made here before is still on the stack, the new one would share its type,
        // so that is refused. Locals holding it are made unusable instead.
        if (std::find(f.stack.begin(), f.stack.end(), made) != f.stack.end())
          fail("new runs again while the object it made before is still on the operand stack uninitialised");
        for (uint32_t i = 0; i < f.locals.size(); ++i)
          if (f.locals[i] == made) setLocal(f, i, kTopType);
        push(f, made);
        break;
      }
      case op::newarray: {
        const uint8_t type = code_[pc_ + 1];
        // Array types 4 through 11 map in order to "ZCFDBSIJ": 4 makes "[Z" and 10 makes "[I".
        if (type < 4 || type > 11) fail("newarray of the unknown element type " + std::to_string(type));
        pop(f, kIntType);
        push(f, types_.ofName(std::string("[") + "ZCFDBSIJ"[type - 4]));
        break;
      }
      case op::anewarray: {
        const std::string& name = cc_.className(u2at(code_, pc_ + 1));
        // "java/lang/String" gives "[Ljava/lang/String;" and "[I" gives "[[I". A name that already
        // has 255 dimensions fails isFieldDescriptor.
        const std::string array = "[" + (name[0] == '[' ? name : "L" + name + ";");
        if (!isFieldDescriptor(array)) fail("anewarray makes an array of more than 255 dimensions");
        pop(f, kIntType);
        push(f, types_.ofName(array));
        break;
      }
      case op::arraylength: {
        const VType a = popReference(f, false);
        // Null passes; any other reference must be an array.
        if (kindOf(a) != kNull && !types_.isArray(a)) fail("arraylength needs an array, found " + types_.describe(a));
        push(f, kIntType);
        break;
      }
      case op::athrow: pop(f, types_.ofName(kThrowable)); break;
      case op::checkcast: {
        // The class constant is checked before the pop; any initialised reference is taken and the
        // named type is pushed.
        const VType to = types_.ofName(cc_.className(u2at(code_, pc_ + 1)));
        popReference(f, false);
        push(f, to);
        break;
      }
      case op::wide: {
        const uint8_t w = code_[pc_ + 1];
        // wide widens the local index to two bytes and carries the real opcode in the byte after
        // it.
        const uint32_t index = u2at(code_, pc_ + 2);
        if (w == op::iinc) {
          readInt(f, index);
        } else if (w >= op::iload && w <= op::aload) {
          load(f, "IJFDA"[w - op::iload], index);
        } else if (w >= op::istore && w <= op::astore) {
          store(f, "IJFDA"[w - op::istore], index);
        } else {
          fail("wide ret in code that has stack maps");
        }
        break;
      }
      case op::multianewarray: {
        const std::string& name = cc_.className(u2at(code_, pc_ + 1));
        const uint32_t dims = code_[pc_ + 3];
        size_t arrayDims = 0;
        while (arrayDims < name.size() && name[arrayDims] == '[') ++arrayDims;
        // The dimension byte must be at least 1 and at most the named type's dimensions: "[[I"
        // with 2 pops two ints and pushes "[[I".
        if (dims == 0 || dims > arrayDims)
          fail("multianewarray of " + std::to_string(dims) + " dimensions of " + types_.describe(types_.ofName(name)));
        for (uint32_t d = 0; d < dims; ++d) pop(f, kIntType);
        push(f, types_.ofName(name));
        break;
      }
      default:
        // The short forms come in groups of four per type: (o - iload_0) / 4 picks the letter and
        // % 4 picks the local. lload_2 is iload_0 + 6, so it reads 'J' from local 2.
        if (o >= op::iload_0 && o <= op::aload_3) load(f, "IJFDA"[(o - op::iload_0) / 4], (o - op::iload_0) % 4u);
        else if (o >= op::istore_0 && o <= op::astore_3) store(f, "IJFDA"[(o - op::istore_0) / 4], (o - op::istore_0) % 4u);
        else fail("unknown opcode " + std::to_string(o));
    }
  }

  // -- exception handlers

  // The type of the exception a handler catches: a Throwable.
  VType catchType(uint16_t index) {
    // Index 0 catches everything, which the verifier treats as Throwable.
    if (index == 0) return types_.ofName(kThrowable);
    auto it = catchTypes_.find(index);
    if (it != catchTypes_.end()) return it->second;
    const std::string& name = cc_.className(index);
    const VType t = types_.ofName(name);
    // Arrays and classes not assignable to Throwable are refused. The check may need the class
    // looked up, and so may throw NeedsClass.
    if (name[0] == '[' || !types_.assignable(t, types_.ofName(kThrowable)))
      fail("an exception handler catches " + types_.describe(t) + ", which is no Throwable");
    catchTypes_.emplace(index, t);
    return t;
  }

  // Brings handler `h`'s frame up to date with the locals before the current instruction: all of
  // them the first time in a pass, then only those written since (a handler's frame only ever
  // grows more general, so the other slots still agree).
  template <class Slot, class All>
  void coverHandler(size_t h, Slot&& slot, All&& all) {
    // A stamp other than the current pass means the handler has not been checked since the pass
    // began, so every slot and the this flag are checked. Otherwise only the slots logged since
    // the last check are replayed: a handler checked at pc 0 sees, at pc 1, only the local that pc
    // 0 stored.
    if (handlerStamp_[h] != stamp_) {
      all();
      handlerStamp_[h] = stamp_;
    } else {
      for (size_t i = handlerLog_[h]; i < log_.size(); ++i) slot(log_[i]);
    }
    handlerLog_[h] = log_.size();
  }

  void newPass() {
    // A new stamp makes every handler take a full check at its next instruction. The log restarts
    // with it, because positions from the old pass mean nothing.
    ++stamp_;
    log_.clear();
  }

  // -- type checking against the declared frames

  struct DeclaredFrame {
    // Declared frames are kept in ascending pc order; readStackMap refuses any other order.
    uint32_t pc;
    Frame frame;
    uint32_t localsDeclared;  // slots the frame names; StackMapTable's chop and append work on them
  };

  class MapReader;
  std::vector<DeclaredFrame> readStackMap();
  const Frame* declaredAt(uint32_t pc) const;
  void checkAssignable(const Frame& from, const Frame& to, const std::string& where);

  // -- inference

  bool mergeInto(Frame& into, const Frame& from);

  ClassContext& cc_;
  Types& types_;
  const MemberInfo& m_;
  const CodeAttribute& ca_;
  const std::vector<uint8_t>& code_;
  const DecodedCode& decoded_;
  bool isStatic_, isConstructor_;
  VType returnType_ = kTopType;
  Frame entry_;
  int64_t pc_ = -1;
  // Sorted by pc, so declaredAt can search them by halving.
  std::vector<DeclaredFrame> declared_;
  // Keyed by constant-pool index, so each catch type is resolved and checked once per method.
  std::unordered_map<uint16_t, VType> catchTypes_;
  // Slots written since the pass began (max_locals stands for the `this` flag), and for each
  // handler the pass and the log position it was last brought up to date at.
  std::vector<uint32_t> log_;
  // Starts above the handlers' 0, so no handler counts as checked before its first full check.
  uint64_t stamp_ = 1;
  std::vector<uint64_t> handlerStamp_;
  std::vector<size_t> handlerLog_;
};

// Reads the big-endian stack map attribute, refusing what runs past its end.
class MethodVerifier::MapReader {
 public:
  explicit MapReader(const std::vector<uint8_t>& b) : b_(b) {}
  uint32_t u1() {
    need(1);
    return b_[at_++];
  }
  uint32_t u2() {
    need(2);
    // Two bytes, big-endian.
    const uint32_t v = static_cast<uint32_t>(b_[at_] << 8 | b_[at_ + 1]);
    at_ += 2;
    return v;
  }
  bool done() const { return at_ == b_.size(); }

 private:
  void need(size_t n) const {
    // A read past the attribute's end is refused before any byte is touched.
    if (at_ + n > b_.size()) refuse("the stack map ends inside a frame");
  }
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
};

std::vector<MethodVerifier::DeclaredFrame> MethodVerifier::readStackMap() {
  MapReader r(ca_.stackMap);
  // From major 50 the frames come as a StackMapTable of changes; below that, each frame is given
  // whole with its own offset.
  const bool table = cc_.cf.major >= 50;
  std::vector<DeclaredFrame> frames;
  // One verification type: into `slots` (long and double take two), which may hold `limit`.
  auto type = [&](std::vector<VType>& slots, size_t limit, const char* what) {
    // The tags are the class file's verification types. Tag 7 names a class constant, and tag 8
    // must give the offset of a new instruction.
    const uint32_t tag = r.u1();
    VType t;
    switch (tag) {
      case 0: t = kTopType; break;
      case 1: t = kIntType; break;
      case 2: t = kFloatType; break;
      case 3: t = kDoubleType; break;
      case 4: t = kLongType; break;
      case 5: t = kNullType; break;
      case 6: t = kUninitThisType; break;
      case 7: t = types_.ofName(cc_.className(r.u2())); break;
      case 8: {
        const uint32_t at = r.u2();
        if (!decoded_.isInstruction(at) || code_[at] != op::new_)
          refuse("the stack map names an object made at " + std::to_string(at) + ", where no new is");
        t = vtype(kUninit, at);
        break;
      }
      default: refuse("the stack map holds the unknown type tag " + std::to_string(tag));
    }
    // Each slot is checked against max_locals or max_stack, wide types counting two.
    if (slots.size() + (isWide(t) ? 2 : 1) > limit)
      refuse(std::string("a stack map frame holds more ") + what + " than the method has room for");
    slots.push_back(t);
    if (isWide(t)) slots.push_back(secondHalf(t));
  };
  auto finish = [&](uint32_t pc, std::vector<VType> locals, std::vector<VType> stack) {
    // Offsets must rise strictly and land on instruction starts. this counts as uninitialised when
    // any declared local holds uninitialised this. localsDeclared keeps the count from before
    // padding to max_locals.
    if (!frames.empty() && pc <= frames.back().pc) refuse("stack map frames out of order at " + std::to_string(pc));
    if (!decoded_.isInstruction(pc)) refuse("a stack map frame at " + std::to_string(pc) + ", which is no instruction");
    DeclaredFrame d{pc, {}, static_cast<uint32_t>(locals.size())};
    d.frame.thisUninit = std::find(locals.begin(), locals.end(), kUninitThisType) != locals.end();
    locals.resize(ca_.maxLocals, kTopType);
    d.frame.locals = std::move(locals);
    d.frame.stack = std::move(stack);
    frames.push_back(std::move(d));
  };
  const uint32_t count = r.u2();
  if (!table) {
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t pc = r.u2();
      std::vector<VType> locals, stack;
      for (uint32_t k = r.u2(); k > 0; --k) type(locals, ca_.maxLocals, "locals");
      for (uint32_t k = r.u2(); k > 0; --k) type(stack, ca_.maxStack, "stack words");
      finish(pc, std::move(locals), std::move(stack));
    }
  } else {
    // Each frame is told as a change of the one before, the first of the method's entry frame.
    std::vector<VType> locals;
    // The implicit first frame is the entry frame's leading slots up to the first top, second
    // halves included.
    uint32_t declared = 0;
    for (const VType& t : entry_.locals) {
      if (t == kTopType) break;
      ++declared;
    }
    locals.assign(entry_.locals.begin(), entry_.locals.begin() + declared);
    int64_t pc = -1;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t kind = r.u1();
      // 128 through 246 are reserved. 0-63 keep the locals with an empty stack, 64-127 add one
      // stack item, and their offset delta is kind % 64.
      if (kind >= 128 && kind < 247) refuse("the stack map holds the unknown frame type " + std::to_string(kind));
      const uint32_t delta = kind < 128 ? kind % 64 : r.u2();
      std::vector<VType> stack;
      if (kind >= 64 && kind < 128) {
        type(stack, ca_.maxStack, "stack words");
      } else if (kind == 247) {
        type(stack, ca_.maxStack, "stack words");
      } else if (kind >= 248 && kind <= 250) {
        // Chop 248, 249 and 250 drop 3, 2 and 1 locals. A long or double counts as one: its second
        // half goes first, then the wide first slot under it.
        for (uint32_t k = 251 - kind; k > 0; --k) {
          if (locals.empty()) refuse("a stack map frame chops more locals than there are");
          locals.pop_back();
          if (!locals.empty() && isWide(locals.back())) locals.pop_back();
        }
      } else if (kind >= 252 && kind <= 254) {
        // Append 252, 253 and 254 add 1, 2 and 3 locals; 255 gives the locals and the stack in
        // full. 251 matches no branch and keeps the locals with an empty stack.
        for (uint32_t k = kind - 251; k > 0; --k) type(locals, ca_.maxLocals, "locals");
      } else if (kind == 255) {
        locals.clear();
        for (uint32_t k = r.u2(); k > 0; --k) type(locals, ca_.maxLocals, "locals");
        for (uint32_t k = r.u2(); k > 0; --k) type(stack, ca_.maxStack, "stack words");
      }
      // Starting at -1 makes the first frame's offset its delta; each later one is the previous
      // offset + delta + 1. Deltas 5 and then 3 give offsets 5 and 9.
      pc += delta + 1;
      finish(static_cast<uint32_t>(pc), locals, std::move(stack));
    }
  }
  // Bytes left over after the counted frames are refused.
  if (!r.done()) refuse("the stack map holds more than its frames");
  return frames;
}

const Frame* MethodVerifier::declaredAt(uint32_t pc) const {
  // Relies on declared_ being sorted ascending by pc.
  auto it = std::lower_bound(declared_.begin(), declared_.end(), pc,
                             [](const DeclaredFrame& d, uint32_t p) { return d.pc < p; });
  return it != declared_.end() && it->pc == pc ? &it->frame : nullptr;
}

void MethodVerifier::checkAssignable(const Frame& from, const Frame& to, const std::string& where) {
  // Stack heights must match exactly, and each local and stack word must be assignable to the
  // declared one. Locals are compared over all max_locals slots, since both frames are padded to
  // that.
  if (from.stack.size() != to.stack.size())
    fail("the operand stack holds " + std::to_string(from.stack.size()) + " words, and the stack map frame " + where +
         " " + std::to_string(to.stack.size()));
  for (size_t i = 0; i < from.locals.size(); ++i)
    if (!types_.assignable(from.locals[i], to.locals[i]))
      fail("local " + std::to_string(i) + " holds " + types_.describe(from.locals[i]) + ", and the stack map frame " +
           where + " " + types_.describe(to.locals[i]));
  for (size_t i = 0; i < from.stack.size(); ++i)
    if (!types_.assignable(from.stack[i], to.stack[i]))
      fail("operand stack word " + std::to_string(i) + " holds " + types_.describe(from.stack[i]) +
           ", and the stack map frame " + where + " " + types_.describe(to.stack[i]));
  // Uninitialised this may not flow into a frame where it is initialised; the other way round
  // passes.
  if (from.thisUninit && !to.thisUninit)
    fail("this is uninitialised, and the stack map frame " + where + " has it initialised");
}

// One pass over the code in bytecode order: the frame before each instruction is the declared
// one where there is one (the frame coming in must be assignable to it), else the frame after the
// instruction before; every branch target and handler must have a declared frame.
void MethodVerifier::typeCheck() {
  // Without a stack map declared_ stays empty, so any branch target or handler is refused.
  if (ca_.hasStackMap) declared_ = readStackMap();
  for (const ExceptionEntry& e : ca_.handlers) {
    pc_ = e.handler;
    const Frame* target = declaredAt(e.handler);
    // Every handler needs a declared frame whose stack is one word that the caught type fits. The
    // loop below relies on this when it dereferences the handler's frame without a test.
    if (target == nullptr) fail("the exception handler has no stack map frame");
    const VType caught = catchType(e.catchType);
    if (target->stack.size() != 1 || !types_.assignable(caught, target->stack[0]))
      fail("the stack map frame of the exception handler does not take " + types_.describe(caught));
  }
  Frame f = entry_;
  // Whether control falls into the current instruction from the one before. When it does not, the
  // instruction must have a declared frame.
  bool reached = true;  // by the instruction before
  std::vector<int64_t> targets;
  newPass();
  for (uint32_t pc : decoded_.starts()) {
    pc_ = pc;
    if (const Frame* d = declaredAt(pc)) {
      // The declared frame replaces the computed one, so the pass restarts and every handler takes
      // a full check again.
      if (reached) checkAssignable(f, *d, "here holds");
      f = *d;
      newPass();
    } else if (!reached) {
      fail("no stack map frame where the code after an unconditional branch begins");
    }
    // Handlers covering pc are checked against the locals before the instruction. Slot max_locals
    // stands for the this flag.
    for (uint16_t h : decoded_.handlersAt(pc)) {
      const Frame& target = *declaredAt(ca_.handlers[h].handler);
      auto slot = [&](uint32_t i) {
        if (i == ca_.maxLocals ? (f.thisUninit && !target.thisUninit) : !types_.assignable(f.locals[i], target.locals[i]))
          fail("the exception handler at " + std::to_string(ca_.handlers[h].handler) +
               " does not take the frame here: " +
               (i == ca_.maxLocals ? std::string("this is uninitialised")
                                   : "local " + std::to_string(i) + " holds " + types_.describe(f.locals[i]) +
                                         ", and its frame " + types_.describe(target.locals[i])));
      };
      coverHandler(h, slot, [&]() {
        for (uint32_t i = 0; i <= ca_.maxLocals; ++i) slot(i);
      });
    }
    step(f);
    // Every branch target, switch targets included, must have a declared frame that the frame
    // after the instruction fits.
    branchTargets(code_, pc, targets);
    for (int64_t t : targets) {
      const Frame* d = declaredAt(static_cast<uint32_t>(t));
      if (d == nullptr) fail("no stack map frame at the branch target " + std::to_string(t));
      checkAssignable(f, *d, "at " + std::to_string(t) + " holds");
    }
    reached = fallsThrough(code_, pc);
    // Flow may not run off the end of the code.
    if (reached && pc + decoded_.length(pc) >= code_.size()) fail("the code ends where the flow goes on");
  }
}

// Merges a frame coming in into a block's frame: locals that differ become unusable, operand
// stack words must agree (as merged references), and `this` stays uninitialised if it is on
// either path. True when the block's frame changed.
bool MethodVerifier::mergeInto(Frame& into, const Frame& from) {
  bool changed = false;
  // Paths that meet must agree on stack height; a stack word that merges to top is refused.
  if (into.stack.size() != from.stack.size())
    fail("the operand stack holds " + std::to_string(from.stack.size()) + " words here and " +
         std::to_string(into.stack.size()) + " on another path to the same instruction");
  for (size_t i = 0; i < into.stack.size(); ++i) {
    if (into.stack[i] == from.stack[i]) continue;
    const VType m = types_.merge(into.stack[i], from.stack[i]);
    if (m == kTopType)
      fail("operand stack word " + std::to_string(i) + " holds " + types_.describe(from.stack[i]) + " here and " +
           types_.describe(into.stack[i]) + " on another path to the same instruction");
    if (m != into.stack[i]) into.stack[i] = m, changed = true;
  }
  // Differing locals merge silently. Meeting int and float makes the local top, which refuses only
  // a later read of it.
  for (size_t i = 0; i < into.locals.size(); ++i) {
    if (into.locals[i] == from.locals[i]) continue;
    const VType m = types_.merge(into.locals[i], from.locals[i]);
    if (m != into.locals[i]) into.locals[i] = m, changed = true;
  }
  // Uninitialised this on either path keeps it uninitialised after the merge.
  if (from.thisUninit && !into.thisUninit) into.thisUninit = true, changed = true;
  return changed;
}

// Data flow over the code as code_flow expands it: each block's frame is the merge of every
// frame that reaches it, and blocks are visited again, lowest first, until no frame changes.
void MethodVerifier::infer() {
  const MethodFlow flow = analyseMethod(cc_.cf, m_, isStatic_, cc_.cls.file->path);
  const size_t n = flow.code.size();
  // An instruction whose flow frame is 0 or more starts a block, and blocks are numbered in code
  // order. The priority queue below therefore takes the earliest block first.
  std::vector<uint32_t> blockOf(n, UINT32_MAX);
  uint32_t blocks = 0;
  for (size_t i = 0; i < n; ++i)
    if (flow.code[i].frame >= 0) blockOf[i] = blocks++;
  // The handlers (runs of the expanded code) over each instruction of the list.
  std::vector<uint32_t> coverFirst(n + 1, 0), cover;
  // Counting sort into a compressed list: coverFirst[i] .. coverFirst[i + 1] indexes the handlers
  // covering instruction i. Handler 0 over [1, 3) and handler 1 over [2, 4) give {0} at 1, {0, 1}
  // at 2 and {1} at 3.
  for (const FlowHandler& h : flow.handlers)
    for (uint32_t i = h.start; i < h.end; ++i) ++coverFirst[i + 1];
  for (size_t i = 0; i < n; ++i) coverFirst[i + 1] += coverFirst[i];
  cover.resize(coverFirst[n]);
  {
    std::vector<uint32_t> fill(coverFirst.begin(), coverFirst.end() - 1);
    for (uint32_t r = 0; r < flow.handlers.size(); ++r)
      for (uint32_t i = flow.handlers[r].start; i < flow.handlers[r].end; ++i) cover[fill[i]++] = r;
  }
  // Sized for the expanded code's handlers, which take the place of the class file's here.
  handlerStamp_.assign(flow.handlers.size(), 0);
  handlerLog_.assign(flow.handlers.size(), 0);
  std::vector<VType> runTypes;
  // pc_ is set to each handler's own offset first, so a bad catch type is reported there.
  for (const FlowHandler& h : flow.handlers) {
    pc_ = flow.code[h.handler].pc;
    runTypes.push_back(catchType(h.catchType));
  }

  std::vector<Frame> frames(blocks);
  std::vector<bool> reached(blocks, false), queued(blocks, false);
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> work;
  std::vector<uint32_t> firstOf(blocks);
  for (size_t i = 0; i < n; ++i)
    if (blockOf[i] != UINT32_MAX) firstOf[blockOf[i]] = static_cast<uint32_t>(i);
  // The first frame to reach a block becomes its frame; later frames merge in. The block is queued
  // only on first arrival or when the merge changed something.
  auto reach = [&](uint32_t index, const Frame& f) {
    const uint32_t b = blockOf[index];
    if (!reached[b]) {
      frames[b] = f;
      reached[b] = true;
    } else if (!mergeInto(frames[b], f)) {
      return;
    }
    if (!queued[b]) queued[b] = true, work.push(b);
  };
  reach(0, entry_);
  // Up to kMaxFlowPasses instruction visits per instruction, plus slack for small methods: with n
  // = 100 that is kMaxFlowPasses × 356. Beyond it the method is refused.
  const uint64_t budget = static_cast<uint64_t>(kMaxFlowPasses) * (n + 256);
  uint64_t visits = 0;
  Frame f, exception;
  while (!work.empty()) {
    const uint32_t b = work.top();
    work.pop();
    queued[b] = false;
    // The walk uses a copy, so the block's own frame changes only through merges.
    f = frames[b];
    newPass();
    for (uint32_t i = firstOf[b];; ++i) {
      const FlowInstruction& fi = flow.code[i];
      pc_ = fi.pc;
      if (++visits > budget)
        fail("its data flow does not settle within " + std::to_string(kMaxFlowPasses) + " passes over its code");
      // Before each instruction, the locals flow into every handler covering it. The first time in
      // a pass this goes through reach with the caught type as the only stack word; later only the
      // slots logged since are merged, and the handler's block is queued again when one changes.
      for (uint32_t k = coverFirst[i]; k < coverFirst[i + 1]; ++k) {
        const uint32_t r = cover[k];
        const uint32_t hb = blockOf[flow.handlers[r].handler];
        auto slot = [&](uint32_t s) {
          Frame& into = frames[hb];
          bool changed = false;
          if (s == ca_.maxLocals) {
            changed = f.thisUninit && !into.thisUninit;
            into.thisUninit = into.thisUninit || f.thisUninit;
          } else if (const VType m = types_.merge(into.locals[s], f.locals[s]); m != into.locals[s]) {
            into.locals[s] = m;
            changed = true;
          }
          if (changed && !queued[hb]) queued[hb] = true, work.push(hb);
        };
        coverHandler(r, slot, [&]() {
          exception.locals = f.locals;
          exception.stack.assign(1, runTypes[r]);
          exception.thisUninit = f.thisUninit;
          // Checked here because a handler's frame needs one stack word for the exception.
          if (ca_.maxStack < 1) fail("an exception handler takes a word of operand stack, and max_stack is 0");
          reach(flow.handlers[r].handler, exception);
        });
      }
      const std::span<const uint32_t> targets = flow.targets(fi);
      switch (fi.form) {
        case FlowInstruction::kBytecode: step(f); break;
        // A subroutine call pushes the return address that its ret will later check.
        case FlowInstruction::kCall: push(f, kReturnAddressType); break;
        case FlowInstruction::kReturn: {
          const int64_t local = retLocal(code_, fi.pc);
          if (f.locals[static_cast<size_t>(local)] != kReturnAddressType)
            fail("ret of local " + std::to_string(local) + ", which holds " +
                 types_.describe(f.locals[static_cast<size_t>(local)]));
          break;
        }
        case FlowInstruction::kJump: break;
      }
      // Each flow target gets the frame after the instruction, merged with what it already holds.
      for (uint32_t t : targets) reach(t, f);
      // The walk goes on through the block and stops where flow does not fall through. Flow forms
      // other than bytecode always end it, and the next block start takes the frame instead of
      // being walked.
      if (fi.form != FlowInstruction::kBytecode || !fallsThrough(code_, fi.pc)) break;
      if (blockOf[i + 1] != UINT32_MAX) {
        reach(i + 1, f);
        break;
      }
    }
  }
}

// The method's name and descriptor as messages give them.
std::string methodName(const MemberInfo& m) { return m.name() + m.descriptor(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Classes

struct Verifier::Impl {
  explicit Impl(ClassLookup& l) : lookup(l) {}

  // What a class declares by name and descriptor, for the final-method rule.
  const MemberInfo* declaredMethod(const ClassInfo* c, const std::string& key) {
    // A class's methods are indexed by name plus descriptor the first time the class is asked
    // about.
    auto [it, fresh] = methodsByClass.try_emplace(c);
    if (fresh)
      for (const MemberInfo& m : c->file->methods) it->second.emplace(m.name() + m.descriptor(), &m);
    auto found = it->second.find(key);
    return found == it->second.end() ? nullptr : found->second;
  }

  void checkClass(const ClassInfo& c, ClassContext& cc);
  void checkMethod(ClassContext& cc, const MemberInfo& m);

  ClassLookup& lookup;
  std::unordered_map<const ClassInfo*, std::unordered_map<std::string, const MemberInfo*>> methodsByClass;
};

// The rules of the class as a whole: its superclass is no final class, its hierarchy is not too
// deep, no method of it overrides a final method it can reach, fields and methods are well
// described, and each constant field's ConstantValue is of the field's type.
void Verifier::Impl::checkClass(const ClassInfo& c, ClassContext& cc) {
  const ClassFile& cf = *c.file;
  // Only Object may lack a superclass, and an interface's superclass must be Object.
  if (c.super != nullptr && (c.super->file->access & kAccFinal) != 0)
    refuse("it extends the final class " + javaName(c.super->name));
  if (c.name != kObject && c.super == nullptr) refuse("it has no superclass");
  if (c.isInterface && c.super != nullptr && c.super->name != kObject)
    refuse("it is an interface whose superclass is " + javaName(c.super->name));
  // Called only for its refusal of a hierarchy deeper than kMaxClassDepth.
  Types::depth(&c);
  for (const MemberInfo& f : cf.fields) {
    if (!isFieldDescriptor(f.descriptor())) refuse("the field " + f.name() + " has the bad descriptor " + f.descriptor());
    // Only static fields have their ConstantValue checked. long, float and double need their own
    // tags; reference fields need a String constant and must be java/lang/String; every other type
    // needs an integer.
    if (f.constantValue == 0 || (f.access & kAccStatic) == 0) continue;
    const Constant& v = cc.constant(static_cast<uint32_t>(f.constantValue));
    const char t = f.descriptor()[0];
    const uint8_t want = t == 'J' ? kTagLong : t == 'F' ? kTagFloat : t == 'D' ? kTagDouble
                         : (t == 'L' || t == '[') ? kTagString : kTagInteger;
    if (v.tag != want || (want == kTagString && f.descriptor() != "Ljava/lang/String;"))
      refuse("the constant value of the field " + f.name() + " is not of its type " + f.descriptor());
    if (v.tag == kTagString) cc.utf8(v.a);
  }
  for (const MemberInfo& m : cf.methods) {
    std::vector<std::string_view> params;
    std::string_view ret;
    if (!splitDescriptor(m.descriptor(), params, ret)) refuse("the method " + m.name() + " has the bad descriptor " + m.descriptor());
    const bool isStatic = (m.access & kAccStatic) != 0;
    // The builder runs a class's <clinit>()V as its initialiser, with no receiver.
    if ((m.name() == "<init>" && (isStatic || ret != "V")) || (m.name() == "<clinit>" && (m.descriptor() != "()V" || !isStatic)) ||
        (!m.name().empty() && m.name()[0] == '<' && m.name() != "<init>" && m.name() != "<clinit>") || m.name().empty())
      refuse("it declares the method \"" + m.name() + m.descriptor() + "\"");
    // A method has code exactly when it is neither abstract nor native.
    if (m.hasCode == ((m.access & (kAccAbstract | kAccNative)) != 0))
      refuse("the method " + methodName(m) + (m.hasCode ? " is abstract or native and has code" : " has no code"));
    // A method that the subclass can override hides no final method of a superclass that it can
    // reach (one private to its class or, package-private, to another package it cannot).
    if (isStatic || (m.access & kAccPrivate) != 0 || m.name()[0] == '<') continue;
    const std::string key = m.name() + m.descriptor();
    for (const ClassInfo* k = c.super; k != nullptr; k = k->super) {
      const MemberInfo* s = declaredMethod(k, key);
      // A superclass method counts only when it is final and neither static nor private. It blocks
      // the override when public or protected, or when package-private in the subclass's own
      // package.
      if (s == nullptr || (s->access & kAccFinal) == 0 || (s->access & (kAccStatic | kAccPrivate)) != 0) continue;
      const bool reachable = (s->access & (vorn::kAccPublic | kAccProtected)) != 0 || packageOf(k->name) == packageOf(c.name);
      if (reachable) refuse("the method " + methodName(m) + " overrides the final method of " + javaName(k->name));
    }
  }
}

// A method is type-checked against its declared frames where the class file has them (always
// from version 51, where a method without a StackMapTable declares none), else its frames are
// inferred; below version 51 a stack map that does not check gives way to inference.
void Verifier::Impl::checkMethod(ClassContext& cc, const MemberInfo& m) {
  const ClassInfo& c = cc.cls;
  const std::string where = c.file->path + ": " + c.name + "." + methodName(m);
  int64_t pc = -1;
  try {
    // The code is decoded once, and both attempts share it.
    const DecodedCode decoded(m.code(), where);
    auto attempt = [&](bool typeCheck) {
      MethodVerifier v(cc, m, decoded);
      try {
        if (typeCheck) v.typeCheck();
        else v.infer();
      } catch (...) {
        // The verifier's offset is kept before rethrowing, because the verifier is gone once the
        // catch outside runs.
        pc = v.pc();
        throw;
      }
    };
    // From major 51 the method is always type-checked, against no frames when it has no map. Below
    // 51 without a map its frames are inferred. Below 51 with a map, a Refused or NeedsClass from
    // type checking drops that failure's offset and falls back to inference; any other error from
    // type checking is not retried.
    const bool declared = cc.cf.major >= 51 || m.code().hasStackMap;
    if (!declared || cc.cf.major >= 51) {
      attempt(declared);
      return;
    }
    try {
      attempt(true);
    } catch (const Refused&) {
      pc = -1;
      attempt(false);
    } catch (const NeedsClass&) {
      pc = -1;
      attempt(false);
    }
  } catch (const CodeError& e) {
    // A CodeError carries its own offset; a Refused uses the offset recorded by attempt.
    throw VerifyError(c, methodName(m), e.pc, e.reason);
  } catch (const Refused& e) {
    throw VerifyError(c, methodName(m), pc, e.reason);
  } catch (const NeedsClass& e) {
    throw MissingClassError(c, methodName(m), pc, e.name);
  }
}

Verifier::Verifier(ClassLookup& classes) : impl_(std::make_unique<Impl>(classes)) {}
Verifier::~Verifier() = default;

void Verifier::verify(const ClassInfo& c) {
  // Built before the class checks, so the interned types and parsed references are shared by every
  // method.
  std::unique_ptr<ClassContext> cc;
  try {
    cc = std::make_unique<ClassContext>(impl_->lookup, c);
    impl_->checkClass(c, *cc);
  } catch (const Refused& e) {
    // Class-wide failures carry no method and no offset.
    throw VerifyError(c, "", -1, e.reason);
  } catch (const NeedsClass& e) {
    throw MissingClassError(c, "", -1, e.name);
  }
  std::unique_ptr<MissingClassError> missing;
  for (const MemberInfo& m : c.file->methods) {
    // Methods without code, abstract and native ones, are not checked.
    if (!m.hasCode) continue;
    try {
      impl_->checkMethod(*cc, m);
    } catch (const MissingClassError& e) {
      if (!missing) missing = std::make_unique<MissingClassError>(e);
    }
  }
  if (missing) throw *missing;
}

}  // namespace imagebuild
