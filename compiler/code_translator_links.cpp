// The instructions that link to a class, a field or a method (code_translator_impl.h): ldc of a
// String or a Class, the field instructions, the invokes, new, the array allocations and the type
// tests, with the initialisation checks before them. A suite's reference that cannot be linked
// becomes code that throws the error where the instruction runs; the library's is refused.
#include <string>
#include <vector>

#include "compiler/code_translator_impl.h"

namespace imagebuild {

using namespace vorn;

// The instruction cannot be linked: a suite's code gets, in its place, a call of the linkage
// helper that makes the error (`maker`, with the message) and a throw of it; the library's is
// refused with the reason.
void MethodTranslator::linkError(const char* maker, const std::string& message, const std::string& reason) {
  if (!lazy_) throw fail(reason);
  Unit text;
  text.words = {kOpPush32, 0};
  text.relocs.emplace_back(1, linker_.stringLiteral(message));
  units_.push_back(std::move(text));
  Unit call;
  call.words = {kOpInvokeStatic | 1u << 8, 0};
  call.relocs.emplace_back(1, linker_.linkageHelper(maker, "(Ljava/lang/String;)Ljava/lang/Error;"));
  call.site = true;
  call.mask = maskWithout(0);
  units_.push_back(std::move(call));
  Unit raise;
  raise.words = {kOpAthrow};
  raise.site = true;
  raise.mask = maskWithout(0);
  units_.push_back(std::move(raise));
  hasLinkErrors_ = true;
  linkFailed_ = true;
}

// The class a reference names, or null when the suite's code cannot link it (its error is then in
// place of the instruction).
ClassInfo* MethodTranslator::classRef(const std::string& name) {
  if (!lazy_) return model_.need(name, where_);
  ClassInfo* c = model_.linkable(name);
  if (c == nullptr) {
    // Named as the JVM names it: the class missing, by its internal name.
    linkError("noClass", model_.missingClass(name), where_ + " refers to class " + name);
    return nullptr;
  }
  const ClassInfo* base = c->isArray ? c->base : c;
  if (!base->isPrimitive && !base->external && (base->file->access & kAccPublic) == 0 &&
      base->packageName() != owner_.packageName()) {
    linkError("illegalAccess", dotted(base->name), where_ + " cannot reach class " + base->name);
    return nullptr;
  }
  return c;
}

// Whether code of the method's class may reach a member of `declaring` with these access flags.
bool MethodTranslator::accessible(const ClassInfo* declaring, uint16_t access) const {
  if (!lazy_ || (access & kAccPublic) != 0) return true;
  if ((access & 0x0002) != 0) return declaring == &owner_;
  const bool samePackage = !declaring->external && declaring->packageName() == owner_.packageName();
  if ((access & 0x0004) != 0) return samePackage || owner_.isSubclassOf(declaring);
  return samePackage;
}

// An initialisation check before the instruction: a unit of its own, whose call of the class
// initialiser sees every local and the whole operand stack.
void MethodTranslator::initialise(ClassInfo* target) {
  if (!linker_.needsInitialisationCheck(&owner_, target)) return;
  Unit check;
  check.words = {kOpInitClass, 0, 0};
  check.relocs.emplace_back(1, linker_.classObject(target));
  check.relocs.emplace_back(2, linker_.classInitialiser());
  check.site = true;
  check.mask = maskWithout(0);
  units_.push_back(std::move(check));
  hasChecks_ = true;
}

// ldc, ldc_w and ldc2_w.
void MethodTranslator::translateLdc() {
  const uint16_t index = op_ == 0x12 ? code_[pc_ + 1] : poolIndex();
  if (index == 0 || index >= cf_.pool.size()) throw fail("bad ldc index");
  const Constant& k = cf_.pool[index];
  switch (k.tag) {
    case kTagInteger: imm(static_cast<int32_t>(k.value)); break;
    case kTagFloat: push32(k.value); break;
    case kTagLong: case kTagDouble: push64(k.value, k.high); break;
    case kTagString: withRef(kOpPush32, 0, linker_.stringLiteral(cf_.utf8(k.a))); break;
    case kTagClass:
      if (ClassInfo* c = classRef(cf_.utf8(k.a))) withRef(kOpPush32, 0, linker_.classObject(c));
      break;
    default: throw fail("unsupported ldc constant");
  }
}

// getstatic, putstatic, getfield and putfield.
void MethodTranslator::translateField() {
  const uint8_t op = op_;
  const Constant& ref = cf_.at(poolIndex(), kTagFieldref);
  const Constant& nat = cf_.at(ref.b, kTagNameAndType);
  ClassInfo* c = classRef(cf_.className(ref.a));
  if (c == nullptr) return;
  const std::string& name = cf_.utf8(nat.a);
  const std::string& desc = cf_.utf8(nat.b);
  const std::string member = dotted(c->name) + "." + name;
  FieldInfo* field = model_.resolveField(c, name, desc);
  if (field == nullptr) {
    linkError("noField", member, "no field " + c->name + "." + name + " " + desc);
    return;
  }
  const bool wantStatic = op <= 0xb3;
  if (field->isStatic != wantStatic) {
    linkError("incompatible", member, "field " + name + " static-ness mismatch");
    return;
  }
  // A final field is written only by its own class.
  if (!accessible(field->owner, field->member->access) ||
      (lazy_ && (op == 0xb3 || op == 0xb5) && (field->member->access & kAccFinal) != 0 && field->owner != &owner_)) {
    linkError("illegalAccess", member, "field " + name + " is out of reach");
    return;
  }
  const size_t w = field->kind == kFieldW64 ? 2 : 1;
  switch (op) {
    case 0xb2:
      if (!field->isConstant) initialise(field->owner);
      withRef(kOpGetStatic + field->kind, 0, linker_.staticField(field));
      break;
    case 0xb3:
      if (field->isConstant) {
        linkError("illegalAccess", member, "stores into the constant " + name);
        break;
      }
      initialise(field->owner);
      withRef(kOpPutStatic + field->kind, 0, linker_.staticField(field));
      break;
    case 0xb4:
      word0(kOpGetField + field->kind, field->offset);
      site(1);
      break;
    case 0xb5:
      word0(kOpPutField + field->kind, field->offset);
      site(1 + w);
      break;
  }
}

// invokevirtual, invokespecial, invokestatic and invokeinterface: the method resolved and checked
// against the way it is called.
void MethodTranslator::translateInvoke() {
  const uint8_t op = op_;
  const uint16_t index = poolIndex();
  if (index == 0 || index >= cf_.pool.size() ||
      (cf_.pool[index].tag != kTagMethodref && cf_.pool[index].tag != kTagInterfaceMethodref))
    throw fail("bad method reference " + std::to_string(index));
  const Constant& ref = cf_.pool[index];
  const Constant& nat = cf_.at(ref.b, kTagNameAndType);
  ClassInfo* c = classRef(cf_.className(ref.a));
  if (c == nullptr) return;
  const std::string& name = cf_.utf8(nat.a);
  const std::string& desc = cf_.utf8(nat.b);
  const std::string member = dotted(c->name) + "." + name + desc;
  std::vector<std::string> ps;
  std::string r;
  if (!splitMethodDescriptor(desc, ps, r)) throw fail("bad descriptor " + desc);
  int args = op == 0xb8 ? 0 : 1;
  for (const std::string& p : ps) args += wordsOf(p);
  // Every array has clone(), which the class library's Object does not declare.
  if (c->isArray && op == 0xb6 && name == "clone" && desc == "()Ljava/lang/Object;") {
    withRef(kOpInvokeStatic, 1, linker_.linkageHelper("cloneArray", "(Ljava/lang/Object;)Ljava/lang/Object;"));
    site(1);
    return;
  }
  MethodInfo* target = model_.resolveMethod(c, name, desc);
  if (target == nullptr) {
    linkError("noMethod", member, "no method " + c->name + "." + name + desc);
    return;
  }
  if (op == 0xb8 && !target->isStatic) {
    linkError("incompatible", member, name + " is not static");
    return;
  }
  if (op != 0xb8 && target->isStatic) {
    linkError("incompatible", member, name + " is static");
    return;
  }
  if (lazy_ && ((op == 0xb9) != c->isInterface || name == "<clinit>" || (name == "<init>" && op != 0xb7))) {
    linkError("incompatible", member, name + " is called the wrong way");
    return;
  }
  if (!accessible(target->owner, target->member->access)) {
    linkError("illegalAccess", member, name + " is out of reach");
    return;
  }
  translateCall(target, args, name, member);
}

// The call of a resolved method: named (static and special calls, and virtual calls of a method no
// vtable holds), through its vtable slot, or through its interface.
void MethodTranslator::translateCall(MethodInfo* target, int args, const std::string& name, const std::string& member) {
  const uint8_t op = op_;
  auto direct = [&](uint32_t opcode) {
    if (target->owner->external ? target->codeAddress == 0 : target->chunk < 0) {
      linkError("abstractMethod", member, "calls the abstract method " + target->owner->name + "." + name);
      return;
    }
    withRef(opcode, static_cast<uint32_t>(args), linker_.code(target));
  };
  if (op == 0xb8) {
    initialise(target->owner);
    direct(kOpInvokeStatic);
  } else if (op == 0xb7) {
    direct(kOpInvokeSpecial);
  } else if (target->owner->isInterface) {
    withRef(kOpInvokeInterface,
            static_cast<uint32_t>(args) | static_cast<uint32_t>(target->interfaceIndex) << 8,
            linker_.classObject(target->owner));
  } else if (target->vtableSlot >= 0) {
    word0(kOpInvokeVirtual, static_cast<uint32_t>(target->vtableSlot) | static_cast<uint32_t>(args) << 16);
  } else {
    direct(kOpInvokeSpecial);
  }
  if (!linkFailed_) site(static_cast<size_t>(args));
}

// new: an instance of a concrete class, its class initialised first.
void MethodTranslator::translateNew() {
  ClassInfo* c = classRef(cf_.className(poolIndex()));
  if (c == nullptr) return;
  if (!c->concrete() || c->isArray) {
    linkError("instantiation", dotted(c->name), "new of the abstract class or interface " + c->name);
    return;
  }
  initialise(c);
  withRef(kOpNew, 0, linker_.classObject(c));
  site(0);
}

// newarray and anewarray.
void MethodTranslator::translateNewArray() {
  ClassInfo* arr;
  if (op_ == 0xbc) {
    arr = model_.arrayClass(std::string("[") + "ZCFDBSIJ"[code_[pc_ + 1] - 4]);
  } else {
    const std::string& el = cf_.className(poolIndex());
    arr = classRef(el[0] == '[' ? "[" + el : "[L" + el + ";");
    if (arr == nullptr) return;
  }
  withRef(kOpNewArray, 0, linker_.classObject(arr));
  site(1);
}

// checkcast (a site: it may throw) and instanceof.
void MethodTranslator::translateTypeCheck() {
  ClassInfo* c = classRef(cf_.className(poolIndex()));
  if (c == nullptr) return;
  withRef(op_ == 0xc0 ? kOpCheckCast : kOpInstanceOf, 0, linker_.classObject(c));
  if (op_ == 0xc0) site(1);
}

void MethodTranslator::translateMultiNewArray() {
  ClassInfo* c = classRef(cf_.className(poolIndex()));
  if (c == nullptr) return;
  const uint32_t dims = code_[pc_ + 3];
  if (!c->isArray || dims == 0 || static_cast<int>(dims) > c->dims) throw fail("bad multianewarray");
  withRef(kOpMultiNewArray, dims, linker_.classObject(c));
  site(dims);
}

}  // namespace imagebuild
