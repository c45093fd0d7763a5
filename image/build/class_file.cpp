#include "image/build/class_file.h"

#include <fstream>
#include <iterator>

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

ClassFile parseClassFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  Reader r(path, bytes);
  ClassFile cf;
  cf.path = path;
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
  cf.access = r.u2();
  cf.name = cf.className(r.u2());
  const uint16_t super = r.u2();
  if (super != 0) cf.superName = cf.className(super);
  for (uint16_t n = r.u2(); n > 0; --n) cf.interfaces.push_back(cf.className(r.u2()));

  auto readMembers = [&](std::vector<MemberInfo>& out) {
    for (uint16_t n = r.u2(); n > 0; --n) {
      MemberInfo m;
      m.access = r.u2();
      m.name = cf.utf8(r.u2());
      m.descriptor = cf.utf8(r.u2());
      for (uint16_t a = r.u2(); a > 0; --a) {
        const std::string& attr = cf.utf8(r.u2());
        const uint32_t length = r.u4();
        const size_t end = r.pos() + length;
        if (attr == "ConstantValue") {
          m.constantValue = r.u2();
        } else if (attr == "Code") {
          m.hasCode = true;
          CodeAttribute& code = m.code;
          code.maxStack = r.u2();
          code.maxLocals = r.u2();
          const uint32_t codeLength = r.u4();
          if (codeLength == 0 || codeLength >= 65536) r.fail(m.name + ": bad code length");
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
            if (code.hasStackMap) r.fail(m.name + ": more than one " + stackMapName + " attribute");
            code.hasStackMap = true;
            code.stackMap = r.take(codeAttrLength);
          }
        }
        if (r.pos() > end) r.fail(m.name + ": attribute " + attr + " overruns its length");
        r.skip(end - r.pos());
      }
      out.push_back(std::move(m));
    }
  };
  readMembers(cf.fields);
  readMembers(cf.methods);
  return cf;
}

ClassFile readClassFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot open");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseClassFile(path, bytes);
}

}  // namespace imagebuild
