/*
 * Assembles a line-oriented text description of a Java class into class-file bytes. Assembler::run
 * parses directives line by line into class-level state and per-method Method records, then
 * classFile serialises everything. Method bodies are encoded only at that point, in two passes, so
 * that forward labels resolve. One shared Pool deduplicates constant-pool entries, so every index
 * must be requested before Pool::write emits the pool. Bytes is the big-endian byte sink used
 * throughout, and assembledClassName rescans the same text only to report the class name.
 */
#include "tests/image/class_assembler.h"

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "compiler/bytecode.h"

namespace testsupport {

namespace {

using imagebuild::opcodeInfo;
namespace op = imagebuild::op;

// Big-endian byte sink; u1 keeps only the low 8 bits, so u2(0x1234) appends 12 34 and higher bits
// are dropped silently.
struct Bytes {
  std::vector<uint8_t> b;
  void u1(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u2(uint32_t v) { u1(v >> 8), u1(v); }
  void u4(uint32_t v) { u2(v >> 16), u2(v); }
  void add(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// The constant pool, each entry once.
class Pool {
 public:
  // Tag 1 entry with a 2-byte length; the string's raw bytes are copied as they are, without
  // re-encoding.
  uint16_t utf8(const std::string& s) {
    Bytes e;
    e.u1(1), e.u2(static_cast<uint32_t>(s.size()));
    e.b.insert(e.b.end(), s.begin(), s.end());
    return add(e.b);
  }
  // Class and string entries first add the name's utf8 entry, so that entry always gets the lower
  // index.
  uint16_t cls(const std::string& name) { return ref(7, utf8(name)); }
  uint16_t str(const std::string& s) { return ref(8, utf8(s)); }
  uint16_t word(uint8_t tag, uint32_t v) {
    Bytes e;
    e.u1(tag), e.u4(v);
    return add(e.b);
  }
  // Eight-byte constants take two pool slots, which add records through its twoSlots flag.
  uint16_t wide(uint8_t tag, uint64_t v) {
    Bytes e;
    e.u1(tag), e.u4(static_cast<uint32_t>(v >> 32)), e.u4(static_cast<uint32_t>(v));
    return add(e.b, true);
  }
  // Builds a NameAndType entry (tag 12) from name and descriptor, then the member entry pointing
  // at the owner class and that pair; tag 9, 10 or 11 comes from the caller.
  uint16_t member(uint8_t tag, const std::string& owner, const std::string& name, const std::string& desc) {
    Bytes nat;
    nat.u1(12), nat.u2(utf8(name)), nat.u2(utf8(desc));
    Bytes e;
    e.u1(tag), e.u2(cls(owner)), e.u2(add(nat.b));
    return add(e.b);
  }
  // The count written is next_, one more than the last used index; for example, three single-slot
  // entries give a count of 4.
  void write(Bytes& out) const {
    out.u2(next_);
    for (const auto& e : entries_) out.add(e);
  }

 private:
  uint16_t ref(uint8_t tag, uint16_t index) {
    Bytes e;
    e.u1(tag), e.u2(index);
    return add(e.b);
  }
  // Identical byte sequences map to the same index, so repeated requests never grow the pool; only
  // a fresh entry advances next_.
  uint16_t add(const std::vector<uint8_t>& e, bool twoSlots = false) {
    auto [it, fresh] = ids_.emplace(e, next_);
    if (fresh) {
      entries_.push_back(e);
      next_ = static_cast<uint16_t>(next_ + (twoSlots ? 2 : 1));
    }
    return it->second;
  }
  // Keyed by the full encoded entry, so two entries are equal only if their tag and every payload
  // byte match.
  std::map<std::vector<uint8_t>, uint16_t> ids_;
  std::vector<std::vector<uint8_t>> entries_;
  // Index 0 is never handed out; numbering starts at 1.
  uint16_t next_ = 1;
};

// Words of a line; a quoted string is one word (with its quotes).
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    if (isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '"') {
      // An unterminated quote makes end npos, so the word takes the rest of the line and scanning
      // stops.
      const size_t end = line.find('"', i + 1);
      out.push_back(line.substr(i, end - i + 1));
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !isspace(static_cast<unsigned char>(line[end]))) ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// ORs together the flags in words [from, to); any unknown word throws, and an empty range gives 0.
// "super" and "synchronized" share bit 0x20.
uint32_t flagsOf(const std::vector<std::string>& w, size_t from, size_t to) {
  static const std::map<std::string, uint32_t> kFlags = {
      {"public", 0x1},     {"private", 0x2},   {"protected", 0x4},      {"static", 0x8},     {"final", 0x10},
      {"super", 0x20},     {"synchronized", 0x20}, {"volatile", 0x40},  {"transient", 0x80}, {"native", 0x100},
      {"interface", 0x200}, {"abstract", 0x400}};
  uint32_t flags = 0;
  for (size_t i = from; i < to; ++i) {
    auto it = kFlags.find(w[i]);
    if (it == kFlags.end()) throw std::runtime_error("unknown flag " + w[i]);
    flags |= it->second;
  }
  return flags;
}

// A stack-map frame at a label, with its locals and stack given as type words that frameType
// encodes.
struct Frame {
  std::string label;
  std::vector<std::string> locals, stack;
};

// Per-method record filled while parsing; bytecode is produced only later, from lines, once labels
// can be resolved.
struct Method {
  uint32_t flags = 0;
  std::string name, descriptor;
  uint32_t maxStack = 4, maxLocals = 4;
  std::vector<std::vector<std::string>> lines;  // instructions and labels in order
  struct Catch {
    std::string start, end, handler, type;
  };
  std::vector<Catch> catches;
  std::vector<Frame> frames;
  bool hasRawStackMap = false;
  std::vector<uint8_t> rawStackMap;
};

// Parses every word from index from onward as base-16 and keeps its low byte; a non-hex word makes
// stoul throw.
std::vector<uint8_t> hexBytes(const std::vector<std::string>& w, size_t from) {
  std::vector<uint8_t> out;
  for (size_t i = from; i < w.size(); ++i) out.push_back(static_cast<uint8_t>(std::stoul(w[i], nullptr, 16)));
  return out;
}

class Assembler {
 public:
  // Any exception raised while handling a line is rethrown with the line number and text. Errors
  // found later in classFile, such as a missing label, carry no line number.
  std::vector<uint8_t> run(const std::string& source) {
    std::istringstream in(source);
    std::string line;
    Method* method = nullptr;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::vector<std::string> w = words(line);
      // Blank lines, and lines whose first word starts with '#', are skipped.
      if (w.empty() || w[0][0] == '#') continue;
      try {
        if (w[0] == ".class") {
          // With only ".class Name" the access defaults to 0x21, public|super by kFlags; otherwise
          // every word between the directive and the name must be a flag.
          access_ = w.size() > 2 ? flagsOf(w, 1, w.size() - 1) : 0x21;
          name_ = w.back();
        } else if (w[0] == ".version") {
          major_ = static_cast<uint16_t>(std::stoul(w.at(1)));
          minor_ = w.size() > 2 ? static_cast<uint16_t>(std::stoul(w[2])) : 0;
        } else if (w[0] == ".super") {
          super_ = w.at(1);
        } else if (w[0] == ".implements") {
          interfaces_.push_back(w.at(1));
        } else if (w[0] == ".field") {
          addField(w);
        } else if (w[0] == ".method") {
          // method points at the vector's last element and is reassigned after each emplace_back,
          // so it never outlives a reallocation.
          methods_.emplace_back();
          method = &methods_.back();
          method->flags = flagsOf(w, 1, w.size() - 1);
          const std::string& sig = w.back();
          // The signature word is name(args)ret. Without '(' the second substr is given npos and
          // throws, and the error is reported with the line number.
          method->name = sig.substr(0, sig.find('('));
          method->descriptor = sig.substr(sig.find('('));
        } else if (w[0] == ".end") {
          // After ".end" only class-level directives are accepted until the next ".method".
          method = nullptr;
        } else if (method == nullptr) {
          throw std::runtime_error("outside a method");
        } else if (w[0] == ".limit") {
          (w.at(1) == "stack" ? method->maxStack : method->maxLocals) = static_cast<uint32_t>(std::stoul(w.at(2)));
        } else if (w[0] == ".catch") {
          // An empty type string means the handler catches every exception type (type index 0
          // later).
          method->catches.push_back({w.at(1), w.at(2), w.at(3), w.size() > 4 ? w[4] : ""});
        } else if (w[0] == ".frame") {
          Frame f{w.at(1), {}, {}};
          bool stack = false;
          for (size_t i = 2; i < w.size(); ++i) {
            // Types before "|" are locals and those after it are stack entries.
            if (w[i] == "|") stack = true;
            else (stack ? f.stack : f.locals).push_back(w[i]);
          }
          method->frames.push_back(f);
        } else if (w[0] == ".stackmap") {
          method->hasRawStackMap = true;
          method->rawStackMap = hexBytes(w, 1);
        } else {
          // Everything else, including "label:" lines, is kept in order for the two-pass encoder.
          method->lines.push_back(w);
        }
      } catch (const std::exception& e) {
        throw std::runtime_error("line " + std::to_string(number) + " (" + line + "): " + e.what());
      }
    }
    return classFile();
  }

 private:
  // Expects flags, name, descriptor, then optionally "= value". The name and descriptor sit just
  // before "=" or at the line's end, and a value adds one ConstantValue attribute of length 2.
  void addField(const std::vector<std::string>& w) {
    size_t eq = std::find(w.begin(), w.end(), "=") - w.begin();
    const size_t end = eq < w.size() ? eq : w.size();
    Bytes f;
    f.u2(flagsOf(w, 1, end - 2));
    f.u2(pool_.utf8(w.at(end - 2)));
    f.u2(pool_.utf8(w.at(end - 1)));
    if (eq < w.size()) {
      f.u2(1);
      f.u2(pool_.utf8("ConstantValue"));
      f.u4(2);
      f.u2(constant(w.at(eq + 1), false));
    } else {
      f.u2(0);
    }
    fields_.push_back(f.b);
  }

  // A constant-pool operand for ldc and ConstantValue.
  uint16_t constant(const std::string& v, bool wide) {
    // "#N" uses a raw pool index, a quoted word a string, and the suffixes L, d and f a long,
    // double or float; anything else is parsed as an int. For example, 10L makes a two-slot entry
    // holding 10.
    if (v[0] == '#') return static_cast<uint16_t>(std::stoul(v.substr(1)));
    if (v[0] == '"') return pool_.str(v.substr(1, v.size() - 2));
    const char last = v.back();
    if (last == 'L') return pool_.wide(5, static_cast<uint64_t>(std::stoll(v.substr(0, v.size() - 1))));
    if (last == 'd') {
      const double d = std::stod(v.substr(0, v.size() - 1));
      uint64_t bits;
      // The double's bit pattern is copied byte for byte into the integer, not converted by value.
      std::memcpy(&bits, &d, 8);
      return pool_.wide(6, bits);
    }
    if (last == 'f') {
      const float f = std::stof(v.substr(0, v.size() - 1));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return pool_.word(4, bits);
    }
    (void)wide;
    return pool_.word(3, static_cast<uint32_t>(std::stol(v)));
  }

  // "#N" is taken as a raw index; any other word names a class.
  uint16_t classOperand(const std::string& v) {
    return v[0] == '#' ? static_cast<uint16_t>(std::stoul(v.substr(1))) : pool_.cls(v);
  }

  // Methods are written owner.name(desc)ret with the descriptor inside the word. Fields are
  // written owner.name, with the descriptor as a separate word, and "?" is used by the caller when
  // it is absent. The owner ends at the last dot before any '('.
  uint16_t memberOperand(const std::string& v, const std::string& desc, uint8_t tag) {
    if (v[0] == '#') return static_cast<uint16_t>(std::stoul(v.substr(1)));
    const size_t dot = v.rfind('.', v.find('('));
    if (desc.empty()) {
      const size_t paren = v.find('(');
      return pool_.member(tag, v.substr(0, dot), v.substr(dot + 1, paren - dot - 1), v.substr(paren));
    }
    return pool_.member(tag, v.substr(0, dot), v.substr(dot + 1), desc);
  }

  // One instruction's bytes at pc; labels resolve through `at` (0 while their places are not known).
  void encode(const std::vector<std::string>& w, uint32_t pc, Bytes& out, const std::function<int64_t(const std::string&)>& at) {
    if (w[0] == ".bytes") {
      out.add(hexBytes(w, 1));
      return;
    }
    const bool isWide = w[0] == "wide";
    const std::string& mnemonic = isWide ? w.at(1) : w[0];
    const size_t a = isWide ? 2 : 1;  // first operand
    int o = -1;
    // Linear scan of all opcode names; o keeps the last match, and -1 if none matches.
    for (int k = 0; k < op::count; ++k)
      if (mnemonic == opcodeInfo(static_cast<uint8_t>(k)).name) o = k;
    if (o < 0) throw std::runtime_error("unknown mnemonic " + mnemonic);
    // Offsets are relative to pc, the address of this instruction's first byte, and truncated to
    // the operand width.
    auto branch = [&](const std::string& label, uint32_t from) { return static_cast<uint32_t>(at(label) - from); };
    if (isWide) out.u1(op::wide);
    out.u1(static_cast<uint32_t>(o));
    switch (o) {
      case op::bipush: out.u1(static_cast<uint32_t>(std::stol(w.at(a)))); break;
      case op::sipush: out.u2(static_cast<uint32_t>(std::stol(w.at(a)))); break;
      case op::ldc: case op::ldc_w: case op::ldc2_w: {
        // "ldc class X" loads a class entry; plain ldc has a 1-byte index, so any entry above 255
        // is rejected.
        const uint16_t index = w.at(a) == "class" ? pool_.cls(w.at(a + 1)) : constant(w.at(a), o == op::ldc2_w);
        if (o == op::ldc) {
          if (index > 255) throw std::runtime_error("ldc of constant-pool entry " + std::to_string(index));
          out.u1(index);
        } else {
          out.u2(index);
        }
        break;
      }
      case op::iload: case op::lload: case op::fload: case op::dload: case op::aload: case op::istore: case op::lstore:
      case op::fstore: case op::dstore: case op::astore: case op::ret: {
        const uint32_t index = static_cast<uint32_t>(std::stoul(w.at(a)));
        // Without wide a local index must fit in one byte; with wide it may be up to 0xffff.
        if (index > (isWide ? 0xffffu : 0xffu)) throw std::runtime_error("local " + w[a] + " needs wide");
        isWide ? out.u2(index) : out.u1(index);
        break;
      }
      case op::iinc: {
        const uint32_t index = static_cast<uint32_t>(std::stoul(w.at(a)));
        const uint32_t by = static_cast<uint32_t>(std::stol(w.at(a + 1)));
        if (index > (isWide ? 0xffffu : 0xffu)) throw std::runtime_error("local " + w[a] + " needs wide");
        // The increment is truncated to 1 or 2 bytes, so -1 becomes ff or ffff.
        isWide ? (out.u2(index), out.u2(by)) : (out.u1(index), out.u1(by));
        break;
      }
      case op::goto_w: case op::jsr_w: out.u4(branch(w.at(a), pc)); break;
      // Zero padding makes the operands start at a multiple of 4. For example, with pc 5 and the
      // opcode already in out (6 bytes), two zeros bring the total to 8.
      case op::tableswitch: case op::lookupswitch: {
        while ((out.b.size() + pc) % 4 != 0 && out.b.size() < 4) out.u1(0);
        while ((pc + out.b.size()) % 4 != 0) out.u1(0);
        if (o == op::tableswitch) {
          // Operands are low, default, then targets; the high bound is low plus the number of
          // targets minus 1, so "tableswitch 3 D A B" gives high 4.
          out.u4(branch(w.at(a + 1), pc));
          const int32_t low = std::stoi(w.at(a));
          const size_t cases = w.size() - a - 2;
          out.u4(static_cast<uint32_t>(low));
          out.u4(static_cast<uint32_t>(low + static_cast<int32_t>(cases) - 1));
          for (size_t i = a + 2; i < w.size(); ++i) out.u4(branch(w[i], pc));
        } else {
          out.u4(branch(w.at(a), pc));
          // Each pair word is key:label; the pair count is every word after the default.
          out.u4(static_cast<uint32_t>(w.size() - a - 1));
          for (size_t i = a + 1; i < w.size(); ++i) {
            const size_t colon = w[i].find(':');
            out.u4(static_cast<uint32_t>(std::stol(w[i].substr(0, colon))));
            out.u4(branch(w[i].substr(colon + 1), pc));
          }
        }
        break;
      }
      case op::getstatic: case op::putstatic: case op::getfield: case op::putfield:
        out.u2(memberOperand(w.at(a), w.size() > a + 1 ? w[a + 1] : "?", 9));
        break;
      case op::invokevirtual: case op::invokespecial: case op::invokestatic:
        // A trailing "interface" word switches the reference to tag 11.
        out.u2(memberOperand(w.at(a), "", w.size() > a + 1 && w[a + 1] == "interface" ? 11 : 10));
        break;
      case op::invokeinterface: {
        out.u2(memberOperand(w.at(a), "", 11));
        uint32_t count = 1;
        // An explicit count word wins; otherwise the count is computed from the descriptor,
        // starting at 1 for the receiver.
        if (w.size() > a + 1) {
          count = static_cast<uint32_t>(std::stoul(w[a + 1]));
        } else {
          const std::string& m = w.at(a);
          const std::string params = m.substr(m.find('(') + 1, m.find(')') - m.find('(') - 1);
          for (size_t i = 0; i < params.size(); ++i) {
            while (params[i] == '[') ++i;
            if (params[i] == 'L') i = params.find(';', i);
            // long and double take two slots unless they are array elements. For example, (IJ[D)V
            // gives 1+1+2+1 = 5; an object type skips to ';' and counts 1.
            count += (params[i] == 'J' || params[i] == 'D') && (i == 0 || params[i - 1] != '[') ? 2 : 1;
          }
        }
        out.u1(count);
        // A trailing zero byte is written after the count.
        out.u1(0);
        break;
      }
      case op::new_: case op::anewarray: case op::checkcast: case op::instanceof: out.u2(classOperand(w.at(a))); break;
      case op::multianewarray:
        out.u2(classOperand(w.at(a)));
        out.u1(static_cast<uint32_t>(std::stoul(w.at(a + 1))));
        break;
      case op::newarray: {
        static const std::map<std::string, uint32_t> kTypes = {{"boolean", 4}, {"char", 5}, {"float", 6},
                                                               {"double", 7},  {"byte", 8}, {"short", 9},
                                                               {"int", 10},    {"long", 11}};
        auto it = kTypes.find(w.at(a));
        // A primitive name maps to its array-type code; any other word is taken as a number.
        out.u1(it != kTypes.end() ? it->second : static_cast<uint32_t>(std::stoul(w.at(a))));
        break;
      }
      default:
        // The remaining branch opcodes take a 2-byte offset; every other leftover opcode must have
        // no operands.
        if ((o >= op::ifeq && o <= op::jsr) || o == op::ifnull || o == op::ifnonnull) out.u2(branch(w.at(a), pc));
        else if (w.size() > a) throw std::runtime_error(mnemonic + " takes no operand");
    }
  }

  std::vector<uint8_t> code(const Method& m, std::map<std::string, uint32_t>& labels) {
    Bytes code;
    // Pass 0 records every label's address and uses 0 for labels not yet seen. An instruction's
    // size depends only on its pc, not on label values, so pass 1 rebuilds the same layout with
    // all targets known.
    for (int pass = 0; pass < 2; ++pass) {
      code.b.clear();
      for (const auto& w : m.lines) {
        // A lone word ending in ':' defines a label at the current offset and emits no bytes.
        if (w.size() == 1 && w[0].back() == ':') {
          labels[w[0].substr(0, w[0].size() - 1)] = static_cast<uint32_t>(code.b.size());
          continue;
        }
        Bytes one;
        encode(w, static_cast<uint32_t>(code.b.size()), one, [&](const std::string& label) -> int64_t {
          auto it = labels.find(label);
          if (it == labels.end()) {
            // Only the second pass treats an undefined label as an error.
            if (pass == 1) throw std::runtime_error("no label " + label);
            return 0;
          }
          return it->second;
        });
        code.add(one.b);
      }
    }
    return code.b;
  }

  // T, I, F, D, J, N and U map to tags 0 to 6. "new:label" encodes tag 8 with that label's offset,
  // and any other word is a class, in either plain or L...; form.
  void frameType(Bytes& out, const std::string& t, const std::map<std::string, uint32_t>& labels) {
    static const std::map<std::string, uint32_t> kTags = {{"T", 0}, {"I", 1}, {"F", 2}, {"D", 3},
                                                          {"J", 4}, {"N", 5}, {"U", 6}};
    if (auto it = kTags.find(t); it != kTags.end()) {
      out.u1(it->second);
    } else if (t.rfind("new:", 0) == 0) {
      out.u1(8);
      out.u2(labels.at(t.substr(4)));
    } else {
      out.u1(7);
      out.u2(t[0] == 'L' ? pool_.cls(t.substr(1, t.size() - 2)) : pool_.cls(t));
    }
  }

  // Frames are sorted by offset. Each one is written as a full frame (255) with a delta from
  // version 50 on, or as an absolute offset in the older StackMap form. A frame label that is not
  // defined makes labels.at throw.
  std::vector<uint8_t> stackMap(const Method& m, const std::map<std::string, uint32_t>& labels) {
    std::vector<std::pair<uint32_t, const Frame*>> frames;
    for (const Frame& f : m.frames) frames.emplace_back(labels.at(f.label), &f);
    std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes out;
    out.u2(static_cast<uint32_t>(frames.size()));
    // Starting at -1 makes the first delta equal its pc. For example, frames at 0 and 7 give
    // deltas 0 and 6.
    int64_t previous = -1;
    for (const auto& [pc, f] : frames) {
      if (major_ >= 50) {
        out.u1(255);
        out.u2(static_cast<uint32_t>(pc - previous - 1));
      } else {
        out.u2(pc);
      }
      previous = pc;
      out.u2(static_cast<uint32_t>(f->locals.size()));
      for (const std::string& t : f->locals) frameType(out, t, labels);
      out.u2(static_cast<uint32_t>(f->stack.size()));
      for (const std::string& t : f->stack) frameType(out, t, labels);
    }
    return out.b;
  }

  std::vector<uint8_t> method(const Method& m) {
    Bytes out;
    out.u2(m.flags);
    out.u2(pool_.utf8(m.name));
    out.u2(pool_.utf8(m.descriptor));
    // A method with no lines that is abstract or native (0x400|0x100) gets no Code attribute.
    if (m.lines.empty() && (m.flags & 0x500) != 0) {
      out.u2(0);
      return out.b;
    }
    std::map<std::string, uint32_t> labels;
    const std::vector<uint8_t> bytecode = code(m, labels);
    Bytes attr;
    attr.u2(m.maxStack);
    attr.u2(m.maxLocals);
    attr.u4(static_cast<uint32_t>(bytecode.size()));
    attr.add(bytecode);
    attr.u2(static_cast<uint32_t>(m.catches.size()));
    for (const Method::Catch& c : m.catches) {
      attr.u2(labels.at(c.start));
      attr.u2(labels.at(c.end));
      attr.u2(labels.at(c.handler));
      // Handler ranges are label offsets, and 0 as the type means any exception.
      attr.u2(c.type.empty() ? 0 : classOperand(c.type));
    }
    if (m.frames.empty() && !m.hasRawStackMap) {
      attr.u2(0);
    } else {
      // A raw ".stackmap" replaces any generated map; the attribute name follows the class
      // version.
      const std::vector<uint8_t> map = m.hasRawStackMap ? m.rawStackMap : stackMap(m, labels);
      attr.u2(1);
      attr.u2(pool_.utf8(major_ >= 50 ? "StackMapTable" : "StackMap"));
      attr.u4(static_cast<uint32_t>(map.size()));
      attr.add(map);
    }
    out.u2(1);
    out.u2(pool_.utf8("Code"));
    out.u4(static_cast<uint32_t>(attr.b.size()));
    out.add(attr.b);
    return out.b;
  }

  // All pool indexes, including those created while encoding methods, are gathered before
  // pool_.write. Writing the pool first would drop any entry added afterwards.
  std::vector<uint8_t> classFile() {
    const uint16_t self = pool_.cls(name_);
    const uint16_t super = pool_.cls(super_);
    std::vector<uint16_t> interfaces;
    for (const std::string& i : interfaces_) interfaces.push_back(pool_.cls(i));
    std::vector<std::vector<uint8_t>> methods;
    for (const Method& m : methods_) methods.push_back(method(m));
    Bytes out;
    out.u4(0xCAFEBABE);
    out.u2(minor_);
    out.u2(major_);
    pool_.write(out);
    out.u2(access_);
    out.u2(self);
    out.u2(super);
    out.u2(static_cast<uint32_t>(interfaces.size()));
    for (uint16_t i : interfaces) out.u2(i);
    out.u2(static_cast<uint32_t>(fields_.size()));
    for (const auto& f : fields_) out.add(f);
    out.u2(static_cast<uint32_t>(methods.size()));
    for (const auto& m : methods) out.add(m);
    // The class itself has no attributes.
    out.u2(0);
    return out.b;
  }

  Pool pool_;
  uint32_t access_ = 0x21;
  std::string name_, super_ = "java/lang/Object";
  // Defaults are version 49.0, so without ".version" stack maps use the older StackMap form.
  uint16_t major_ = 49, minor_ = 0;
  std::vector<std::string> interfaces_;
  std::vector<std::vector<uint8_t>> fields_;
  std::vector<Method> methods_;
};

}  // namespace

std::vector<uint8_t> assembleClass(const std::string& source) { return Assembler().run(source); }

// Returns the last word of the last ".class" line, or an empty string if there is none; nothing
// else is parsed.
std::string assembledClassName(const std::string& source) {
  std::istringstream in(source);
  std::string line, name;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = words(line);
    if (!w.empty() && w[0] == ".class") name = w.back();
  }
  return name;
}

}  // namespace testsupport
