// Reading JVM class files of versions 45.3 to 52.0: the constant pool, fields, methods with their
// Code attributes (bytecode, handlers and stack map) and the ConstantValue of constant fields.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace imagebuild {

// Every refusal of the builder: a message for the user and a non-zero exit.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum ConstantTag : uint8_t {
  kTagUtf8 = 1,
  kTagInteger = 3,
  kTagFloat = 4,
  kTagLong = 5,
  kTagDouble = 6,
  kTagClass = 7,
  kTagString = 8,
  kTagFieldref = 9,
  kTagMethodref = 10,
  kTagInterfaceMethodref = 11,
  kTagNameAndType = 12,
  kTagMethodHandle = 15,
  kTagMethodType = 16,
  kTagInvokeDynamic = 18,
};

struct Constant {
  uint8_t tag = 0;
  std::string utf8;       // kTagUtf8
  uint32_t value = 0;     // Integer, Float; low word of Long, Double
  uint32_t high = 0;      // high word of Long, Double
  uint16_t a = 0, b = 0;  // Class: a = name; String: a = utf8; refs: a = class, b = NameAndType;
                          // NameAndType: a = name, b = descriptor
};

struct ExceptionEntry {
  uint16_t start, end, handler, catchType;
};

struct CodeAttribute {
  uint16_t maxStack = 0, maxLocals = 0;
  std::vector<uint8_t> code;
  std::vector<ExceptionEntry> handlers;
  // The frames a compiler or preverifier declared for the verifier, as the attribute's bytes after
  // its length: the StackMapTable of a class of version 50 or later, the StackMap of an older
  // (CLDC preverified) one. The other kind is ignored, as the JVM of each version ignores it.
  bool hasStackMap = false;
  std::vector<uint8_t> stackMap;
};

// The names and descriptors of members, each kept once: a large suite has tens of thousands of
// members but far fewer distinct names and descriptors ("<init>", "()V", ...). What it hands out
// stays where it is for as long as the pool lives.
class NamePool {
 public:
  const std::string* intern(std::string_view s);
  size_t size() const { return strings_.size(); }

 private:
  std::set<std::string, std::less<>> strings_;
};

struct MemberInfo {
  // The Code attribute apart, so that the many members a large suite has cost little once their
  // code is translated and given back (null: none, or given back).
  std::unique_ptr<CodeAttribute> body;
  int constantValue = 0;  // constant-pool index of ConstantValue, 0 if none
  uint16_t access = 0;
  bool hasCode = false;

  // The name and descriptor as the class's NamePool keeps them (empty until set).
  const std::string& name() const { return *name_; }
  const std::string& descriptor() const { return *descriptor_; }
  void setName(NamePool& pool, std::string_view name, std::string_view descriptor) {
    name_ = pool.intern(name);
    descriptor_ = pool.intern(descriptor);
  }

  const CodeAttribute& code() const { return body != nullptr ? *body : kNoCode; }
  CodeAttribute& code() {
    if (body == nullptr) body = std::make_unique<CodeAttribute>();
    return *body;
  }

 private:
  static const CodeAttribute kNoCode;
  static const std::string kNoName;
  const std::string* name_ = &kNoName;
  const std::string* descriptor_ = &kNoName;
};

struct ClassFile {
  std::string path;
  uint16_t major = 0, minor = 0;  // the class-file version
  std::vector<Constant> pool;
  uint16_t access = 0;
  std::string name, superName;
  std::vector<std::string> interfaces;
  std::vector<MemberInfo> fields, methods;
  // Where the members' names and descriptors are kept: shared by the classes of one model.
  std::shared_ptr<NamePool> names;

  const std::string& utf8(uint16_t index) const;
  const std::string& className(uint16_t classIndex) const;
  const Constant& at(uint16_t index, uint8_t tag) const;
};

// Reads one class file; throws BuildError naming the file on any malformed input. What it returns
// is checked as far as the file's structure goes: every constant-pool entry that names another
// names one of the kind it needs; the class's, its superclass's and its interfaces' names, its
// members' names and descriptors are well formed; a static field's ConstantValue is a constant of
// the field's type; a method has at most one Code attribute; nothing follows the class's
// attributes. What the code's instructions name is checked where the code is.
ClassFile readClassFile(const std::string& path, std::shared_ptr<NamePool> names = nullptr);
// The members' names go to `names` (a pool of the class's own when null).
ClassFile parseClassFile(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::shared_ptr<NamePool> names = nullptr);

}  // namespace imagebuild
