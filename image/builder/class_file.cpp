#include "image/builder/class_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace imagebuild {

namespace {

class Reader {
 public:
  Reader(const std::string& path, const std::vector<uint8_t>& bytes) : path_(path), bytes_(bytes) {}

  uint8_t u1() {
    need(1);
    return bytes_[pos_++];
  }
  uint16_t u2() {
    need(2);
    uint16_t v = static_cast<uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t u4() {
    need(4);
    uint32_t v = static_cast<uint32_t>(bytes_[pos_]) << 24 | bytes_[pos_ + 1] << 16 |
                 bytes_[pos_ + 2] << 8 | bytes_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  std::vector<uint8_t> take(uint64_t n) {
    need(n);
    std::vector<uint8_t> out(bytes_.begin() + static_cast<long>(pos_),
                             bytes_.begin() + static_cast<long>(pos_ + n));
    pos_ += static_cast<size_t>(n);
    return out;
  }
  void skip(uint64_t n) {
    need(n);
    pos_ += static_cast<size_t>(n);
  }
  size_t pos() const { return pos_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw BuildError(path_ + ": " + what);
  }

 private:
  void need(uint64_t n) const {
    if (static_cast<uint64_t>(pos_) + n > bytes_.size()) fail("truncated class file");
  }
  const std::string& path_;
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

constexpr uint16_t kStatic = 0x0008;

// A class's internal name as this_class, super_class and interfaces give it: identifiers
// separated by '/', none of them empty, without '.', ';' or '['.
bool isClassName(std::string_view n) {
  return !n.empty() && n.front() != '/' && n.back() != '/' && n.find("//") == std::string_view::npos &&
         n.find_first_of(".;[") == std::string_view::npos;
}

// A field's or method's name: not empty, without '.', ';', '[' or '/'; a method's also without
// '<' or '>' but for the two special methods.
bool isMemberName(std::string_view n, bool method) {
  if (method && (n == "<init>" || n == "<clinit>")) return true;
  return !n.empty() && n.find_first_of(method ? ".;[/<>" : ".;[/") == std::string_view::npos;
}

// The end of the field type that starts at `at`, or npos when none starts there.
size_t fieldTypeEnd(std::string_view d, size_t at) {
  const size_t first = at;
  while (at < d.size() && d[at] == '[') ++at;
  if (at - first > 255 || at >= d.size()) return std::string_view::npos;  // at most 255 dimensions
  if (std::string_view("BCDFIJSZ").find(d[at]) != std::string_view::npos) return at + 1;
  if (d[at] != 'L') return std::string_view::npos;
  const size_t semicolon = d.find(';', at);
  if (semicolon == std::string_view::npos || !isClassName(d.substr(at + 1, semicolon - at - 1)))
    return std::string_view::npos;
  return semicolon + 1;
}

bool isDescriptor(std::string_view d, bool method) {
  if (!method) return fieldTypeEnd(d, 0) == d.size();
  if (d.empty() || d[0] != '(') return false;
  size_t at = 1;
  while (at < d.size() && d[at] != ')') {
    at = fieldTypeEnd(d, at);
    if (at == std::string_view::npos) return false;
  }
  if (at >= d.size()) return false;
  return d.substr(at + 1) == "V" || fieldTypeEnd(d, at + 1) == d.size();
}

// What a static field's ConstantValue must be for the field's type.
uint8_t constantTagOf(const std::string& descriptor) {
  if (descriptor == "J") return kTagLong;
  if (descriptor == "F") return kTagFloat;
  if (descriptor == "D") return kTagDouble;
  if (descriptor == "Ljava/lang/String;") return kTagString;
  if (descriptor.size() == 1 && std::string_view("BCISZ").find(descriptor[0]) != std::string_view::npos)
    return kTagInteger;
  return 0;
}

}  // namespace

const Constant& ClassFile::at(uint16_t index, uint8_t tag) const {
  if (index == 0 || index >= pool.size() || pool[index].tag != tag)
    throw BuildError(path + ": bad constant-pool reference " + std::to_string(index));
  return pool[index];
}

const std::string& ClassFile::utf8(uint16_t index) const { return at(index, kTagUtf8).utf8; }

const std::string& ClassFile::className(uint16_t classIndex) const {
  return utf8(at(classIndex, kTagClass).a);
}

const CodeAttribute MemberInfo::kNoCode{};
const std::string MemberInfo::kNoName;

const std::string* NamePool::intern(std::string_view s) {
  auto it = strings_.find(s);
  if (it == strings_.end()) it = strings_.emplace(s).first;
  return &*it;
}

ClassFile parseClassFile(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::shared_ptr<NamePool> names) {
  Reader r(path, bytes);
  ClassFile cf;
  cf.path = path;
  cf.names = names != nullptr ? std::move(names) : std::make_shared<NamePool>();
  if (r.u4() != 0xCAFEBABE) r.fail("not a class file");
  const uint16_t minor = cf.minor = r.u2();
  const uint16_t major = cf.major = r.u2();
  // What MIDlet suites hold: from the oldest compilers' 45.3 up to Java 8's 52.0.
  if (major < 45 || (major == 45 && minor < 3) || major > 52 || (major == 52 && minor != 0))
    r.fail("class file version " + std::to_string(major) + "." + std::to_string(minor) +
           " (versions 45.3 to 52.0 are built; compile with -target 8 or older)");
  const uint16_t count = r.u2();
  cf.pool.resize(count);
  for (uint16_t i = 1; i < count; ++i) {
    Constant& c = cf.pool[i];
    c.tag = r.u1();
    switch (c.tag) {
      case kTagUtf8: {
        const uint16_t n = r.u2();
        auto b = r.take(n);
        c.utf8.assign(b.begin(), b.end());
        break;
      }
      case kTagInteger:
      case kTagFloat:
        c.value = r.u4();
        break;
      case kTagLong:
      case kTagDouble:
        c.high = r.u4();
        c.value = r.u4();
        if (i + 1 >= count) r.fail("a long or double constant in the constant pool's last entry");
        ++i;  // takes two entries
        break;
      case kTagClass:
      case kTagString:
        c.a = r.u2();
        break;
      case kTagFieldref:
      case kTagMethodref:
      case kTagInterfaceMethodref:
      case kTagNameAndType:
      case kTagInvokeDynamic:
        c.a = r.u2();
        c.b = r.u2();
        break;
      case kTagMethodHandle:
        c.value = r.u1();
        c.a = r.u2();
        break;
      case kTagMethodType:
        c.a = r.u2();
        break;
      default:
        r.fail("unsupported constant-pool tag " + std::to_string(c.tag));
    }
  }
  // Every entry that names others names entries of the kinds it needs, so that whoever follows an
  // entry later finds what it expects.
  for (uint16_t i = 1; i < count; ++i) {
    const Constant& c = cf.pool[i];
    switch (c.tag) {
      case kTagClass:
      case kTagString:
      case kTagMethodType:
        cf.utf8(c.a);
        break;
      case kTagFieldref:
      case kTagMethodref:
      case kTagInterfaceMethodref:
        cf.at(c.a, kTagClass);
        cf.at(c.b, kTagNameAndType);
        break;
      case kTagNameAndType:
        cf.utf8(c.a);
        cf.utf8(c.b);
        break;
      case kTagMethodHandle:
        if (c.a == 0 || c.a >= count || cf.pool[c.a].tag < kTagFieldref || cf.pool[c.a].tag > kTagInterfaceMethodref)
          r.fail("bad constant-pool reference " + std::to_string(c.a));
        break;
      case kTagInvokeDynamic:
        cf.at(c.b, kTagNameAndType);
        break;
      default:
        break;
    }
  }
  auto className = [&](uint16_t index) -> const std::string& {
    const std::string& name = cf.className(index);
    if (!isClassName(name)) r.fail("\"" + name + "\" is no class name");
    return name;
  };
  cf.access = r.u2();
  cf.name = className(r.u2());
  const uint16_t super = r.u2();
  if (super != 0) cf.superName = className(super);
  for (uint16_t n = r.u2(); n > 0; --n) cf.interfaces.push_back(className(r.u2()));

  auto readMembers = [&](std::vector<MemberInfo>& out, bool methods) {
    const uint16_t count = r.u2();
    // Room for the members the file can hold (each takes at least eight bytes), so that a large
    // suite's members take no more than they need.
    out.reserve(std::min<uint64_t>(count, (bytes.size() - r.pos()) / 8));
    for (uint16_t n = count; n > 0; --n) {
      MemberInfo m;
      m.access = r.u2();
      const std::string& name = cf.utf8(r.u2());
      const std::string& descriptor = cf.utf8(r.u2());
      if (!isMemberName(name, methods)) r.fail("\"" + name + "\" is no " + (methods ? "method" : "field") + " name");
      if (!isDescriptor(descriptor, methods)) r.fail(name + ": bad descriptor " + descriptor);
      m.setName(*cf.names, name, descriptor);
      for (uint16_t a = r.u2(); a > 0; --a) {
        const std::string& attr = cf.utf8(r.u2());
        const uint32_t length = r.u4();
        const size_t end = r.pos() + length;
        if (attr == "ConstantValue" && !methods && (m.access & kStatic) != 0) {
          const uint16_t index = r.u2();
          const uint8_t tag = constantTagOf(m.descriptor());
          if (tag == 0 || index == 0 || index >= cf.pool.size() || cf.pool[index].tag != tag)
            r.fail(m.name() + ": a ConstantValue that is no constant of the field's type " + m.descriptor());
          m.constantValue = index;
        } else if (attr == "Code" && methods) {
          if (m.hasCode) r.fail(m.name() + ": two Code attributes");
          m.hasCode = true;
          CodeAttribute& code = m.code();
          code.maxStack = r.u2();
          code.maxLocals = r.u2();
          const uint32_t codeLength = r.u4();
          if (codeLength == 0 || codeLength >= 65536) r.fail(m.name() + ": bad code length");
          code.code = r.take(codeLength);
          for (uint16_t h = r.u2(); h > 0; --h) {
            ExceptionEntry e;
            e.start = r.u2();
            e.end = r.u2();
            e.handler = r.u2();
            e.catchType = r.u2();
            code.handlers.push_back(e);
          }
          // Of its own attributes only the stack map is needed (not line numbers or local
          // variables).
          const char* const stackMapName = major >= 50 ? "StackMapTable" : "StackMap";
          for (uint16_t ca = r.u2(); ca > 0; --ca) {
            const std::string& codeAttr = cf.utf8(r.u2());
            const uint32_t codeAttrLength = r.u4();
            if (codeAttr != stackMapName) {
              r.skip(codeAttrLength);
              continue;
            }
            if (code.hasStackMap) r.fail(m.name() + ": more than one " + stackMapName + " attribute");
            code.hasStackMap = true;
            code.stackMap = r.take(codeAttrLength);
          }
        }
        if (r.pos() > end) r.fail(m.name() + ": attribute " + attr + " overruns its length");
        r.skip(end - r.pos());
      }
      out.push_back(std::move(m));
    }
  };
  readMembers(cf.fields, false);
  readMembers(cf.methods, true);
  // The class's own attributes (source file, inner classes) are not needed, but end the file.
  for (uint16_t a = r.u2(); a > 0; --a) {
    cf.utf8(r.u2());
    r.skip(r.u4());
  }
  if (r.pos() != bytes.size()) r.fail("bytes after the end of the class file");
  return cf;
}

ClassFile readClassFile(const std::string& path, std::shared_ptr<NamePool> names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot open");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseClassFile(path, bytes, std::move(names));
}

}  // namespace imagebuild
