// The bytecode verifier: what the classes of a MIDlet suite may do, checked before the builder
// translates them. The class library is trusted and never verified.
//
// Each method is checked as the JVM checks it. Where the class file declares its frames (the
// StackMapTable of version 50 and later, the StackMap a CLDC preverifier writes into older
// classes), the code is type-checked against them in one linear pass; where it does not, the
// frames are inferred by data flow, as the JVM's older verifier does, and a version below 51
// whose declared frames do not check falls back to inference, as the JVM lets it. Subroutines
// (jsr and ret, only in classes without stack maps) are verified on the expanded code that
// code_flow.h makes of them, which is exactly the code the translator writes and the engine
// runs: each copy of a subroutine is checked in the context of its calls, so no return-address
// polymorphism is needed.
//
// What is checked: every instruction's operand types and the values it leaves; locals (types,
// halves of longs and doubles, max_locals) and operand stack depth (max_stack); branch targets,
// code bounds and flow falling off the end; exception handlers (ranges, entries, catch types that
// are Throwables); the constructor rules (an uninitialised `this` or `new` object is used only to
// call its constructor, fields of `this` excepted, and a constructor returns only once a
// superclass or sibling constructor ran on `this`; a `new` runs again only when its object left
// the operand stack); assignability of references by the class hierarchy, where any reference
// goes to an interface type as the JVM treats them; array types and their elements; field and
// method descriptors and return types; constant-pool references and ConstantValue attributes;
// final classes and methods; protected members of a superclass in another package reached only
// through the current class or its subclasses. Besides what the JVM checks, what the engine
// cannot run is refused (code_flow.h: frame words, subroutine expansion, handler coverage).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/code_flow.h"
#include "image/builder/image_model.h"

namespace imagebuild {

// How the verifier finds the classes that a suite's class names.
class ClassLookup {
 public:
  virtual ~ClassLookup() = default;
  // The class of an internal name ("java/lang/String"; never an array type), or null when the
  // suite cannot link it: there is no such class, or the suite may not use it. A class returned
  // has its superclass and interfaces resolved (ClassInfo::super, ClassInfo::interfaces) and no
  // cycle in its hierarchy.
  virtual const ClassInfo* find(const std::string& internalName) = 0;
};

// A class that breaks a rule of verification. what() is
// "<file>: <class>.<method><descriptor> at offset <pc>: <reason>", or "<file>: <class>: <reason>"
// for a rule of the class as a whole (method empty, pc -1); the file of a suite's class is
// "<jar>!/<entry>".
struct VerifyError : CodeError {
  VerifyError(const ClassInfo& c, const std::string& method, int64_t pc, const std::string& reason);
  std::string className;
  std::string method;  // name and descriptor
};

// A class whose verification needs a class that the suite cannot link: it names a class that
// assignability must look at (a method's argument, a merge of two types, a catch type) and the
// lookup does not find. The JVM throws NoClassDefFoundError when such a class is linked, at its
// first use; nothing in the class broke a rule as far as the verifier could tell.
struct MissingClassError : BuildError {
  MissingClassError(const ClassInfo& c, const std::string& method, int64_t pc, const std::string& missing);
  std::string className;
  std::string missing;  // internal name of the class that cannot be linked
};

// Verifies classes of suites, keeping what it learnt of the class hierarchy from one class to
// the next.
class Verifier {
 public:
  explicit Verifier(ClassLookup& classes);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Verifies one class: the class itself, its fields and every method. Throws VerifyError when it
  // breaks a rule, else MissingClassError when a question needed a class the suite cannot link
  // (every method is looked at first, so a class is refused when any method breaks a rule).
  void verify(const ClassInfo& c);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace imagebuild
