#include "compiler/bytecode.h"

namespace imagebuild {

namespace {

constexpr const char* kSpecial = nullptr;

// One row an opcode, in opcode order.
constexpr OpcodeInfo kOpcodes[] = {
    {"nop", "", ""},
    {"aconst_null", "", "N"},
    {"iconst_m1", "", "I"}, {"iconst_0", "", "I"}, {"iconst_1", "", "I"}, {"iconst_2", "", "I"},
    {"iconst_3", "", "I"}, {"iconst_4", "", "I"}, {"iconst_5", "", "I"},
    {"lconst_0", "", "J"}, {"lconst_1", "", "J"},
    {"fconst_0", "", "F"}, {"fconst_1", "", "F"}, {"fconst_2", "", "F"},
    {"dconst_0", "", "D"}, {"dconst_1", "", "D"},
    {"bipush", "", "I"}, {"sipush", "", "I"},
    {"ldc", kSpecial, kSpecial}, {"ldc_w", kSpecial, kSpecial}, {"ldc2_w", kSpecial, kSpecial},
    {"iload", kSpecial, kSpecial}, {"lload", kSpecial, kSpecial}, {"fload", kSpecial, kSpecial},
    {"dload", kSpecial, kSpecial}, {"aload", kSpecial, kSpecial},
    {"iload_0", kSpecial, kSpecial}, {"iload_1", kSpecial, kSpecial}, {"iload_2", kSpecial, kSpecial},
    {"iload_3", kSpecial, kSpecial}, {"lload_0", kSpecial, kSpecial}, {"lload_1", kSpecial, kSpecial},
    {"lload_2", kSpecial, kSpecial}, {"lload_3", kSpecial, kSpecial}, {"fload_0", kSpecial, kSpecial},
    {"fload_1", kSpecial, kSpecial}, {"fload_2", kSpecial, kSpecial}, {"fload_3", kSpecial, kSpecial},
    {"dload_0", kSpecial, kSpecial}, {"dload_1", kSpecial, kSpecial}, {"dload_2", kSpecial, kSpecial},
    {"dload_3", kSpecial, kSpecial}, {"aload_0", kSpecial, kSpecial}, {"aload_1", kSpecial, kSpecial},
    {"aload_2", kSpecial, kSpecial}, {"aload_3", kSpecial, kSpecial},
    {"iaload", kSpecial, kSpecial}, {"laload", kSpecial, kSpecial}, {"faload", kSpecial, kSpecial},
    {"daload", kSpecial, kSpecial}, {"aaload", kSpecial, kSpecial}, {"baload", kSpecial, kSpecial},
    {"caload", kSpecial, kSpecial}, {"saload", kSpecial, kSpecial},
    {"istore", kSpecial, kSpecial}, {"lstore", kSpecial, kSpecial}, {"fstore", kSpecial, kSpecial},
    {"dstore", kSpecial, kSpecial}, {"astore", kSpecial, kSpecial},
    {"istore_0", kSpecial, kSpecial}, {"istore_1", kSpecial, kSpecial}, {"istore_2", kSpecial, kSpecial},
    {"istore_3", kSpecial, kSpecial}, {"lstore_0", kSpecial, kSpecial}, {"lstore_1", kSpecial, kSpecial},
    {"lstore_2", kSpecial, kSpecial}, {"lstore_3", kSpecial, kSpecial}, {"fstore_0", kSpecial, kSpecial},
    {"fstore_1", kSpecial, kSpecial}, {"fstore_2", kSpecial, kSpecial}, {"fstore_3", kSpecial, kSpecial},
    {"dstore_0", kSpecial, kSpecial}, {"dstore_1", kSpecial, kSpecial}, {"dstore_2", kSpecial, kSpecial},
    {"dstore_3", kSpecial, kSpecial}, {"astore_0", kSpecial, kSpecial}, {"astore_1", kSpecial, kSpecial},
    {"astore_2", kSpecial, kSpecial}, {"astore_3", kSpecial, kSpecial},
    {"iastore", kSpecial, kSpecial}, {"lastore", kSpecial, kSpecial}, {"fastore", kSpecial, kSpecial},
    {"dastore", kSpecial, kSpecial}, {"aastore", kSpecial, kSpecial}, {"bastore", kSpecial, kSpecial},
    {"castore", kSpecial, kSpecial}, {"sastore", kSpecial, kSpecial},
    {"pop", kSpecial, kSpecial}, {"pop2", kSpecial, kSpecial}, {"dup", kSpecial, kSpecial},
    {"dup_x1", kSpecial, kSpecial}, {"dup_x2", kSpecial, kSpecial}, {"dup2", kSpecial, kSpecial},
    {"dup2_x1", kSpecial, kSpecial}, {"dup2_x2", kSpecial, kSpecial}, {"swap", kSpecial, kSpecial},
    {"iadd", "II", "I"}, {"ladd", "JJ", "J"}, {"fadd", "FF", "F"}, {"dadd", "DD", "D"},
    {"isub", "II", "I"}, {"lsub", "JJ", "J"}, {"fsub", "FF", "F"}, {"dsub", "DD", "D"},
    {"imul", "II", "I"}, {"lmul", "JJ", "J"}, {"fmul", "FF", "F"}, {"dmul", "DD", "D"},
    {"idiv", "II", "I"}, {"ldiv", "JJ", "J"}, {"fdiv", "FF", "F"}, {"ddiv", "DD", "D"},
    {"irem", "II", "I"}, {"lrem", "JJ", "J"}, {"frem", "FF", "F"}, {"drem", "DD", "D"},
    {"ineg", "I", "I"}, {"lneg", "J", "J"}, {"fneg", "F", "F"}, {"dneg", "D", "D"},
    {"ishl", "II", "I"}, {"lshl", "JI", "J"}, {"ishr", "II", "I"}, {"lshr", "JI", "J"},
    {"iushr", "II", "I"}, {"lushr", "JI", "J"},
    {"iand", "II", "I"}, {"land", "JJ", "J"}, {"ior", "II", "I"}, {"lor", "JJ", "J"},
    {"ixor", "II", "I"}, {"lxor", "JJ", "J"},
    {"iinc", kSpecial, kSpecial},
    {"i2l", "I", "J"}, {"i2f", "I", "F"}, {"i2d", "I", "D"}, {"l2i", "J", "I"}, {"l2f", "J", "F"},
    {"l2d", "J", "D"}, {"f2i", "F", "I"}, {"f2l", "F", "J"}, {"f2d", "F", "D"}, {"d2i", "D", "I"},
    {"d2l", "D", "J"}, {"d2f", "D", "F"}, {"i2b", "I", "I"}, {"i2c", "I", "I"}, {"i2s", "I", "I"},
    {"lcmp", "JJ", "I"}, {"fcmpl", "FF", "I"}, {"fcmpg", "FF", "I"}, {"dcmpl", "DD", "I"}, {"dcmpg", "DD", "I"},
    {"ifeq", "I", ""}, {"ifne", "I", ""}, {"iflt", "I", ""}, {"ifge", "I", ""}, {"ifgt", "I", ""},
    {"ifle", "I", ""},
    {"if_icmpeq", "II", ""}, {"if_icmpne", "II", ""}, {"if_icmplt", "II", ""}, {"if_icmpge", "II", ""},
    {"if_icmpgt", "II", ""}, {"if_icmple", "II", ""}, {"if_acmpeq", "RR", ""}, {"if_acmpne", "RR", ""},
    {"goto", "", ""},
    {"jsr", kSpecial, kSpecial}, {"ret", kSpecial, kSpecial},
    {"tableswitch", "I", ""}, {"lookupswitch", "I", ""},
    {"ireturn", kSpecial, kSpecial}, {"lreturn", kSpecial, kSpecial}, {"freturn", kSpecial, kSpecial},
    {"dreturn", kSpecial, kSpecial}, {"areturn", kSpecial, kSpecial}, {"return", kSpecial, kSpecial},
    {"getstatic", kSpecial, kSpecial}, {"putstatic", kSpecial, kSpecial}, {"getfield", kSpecial, kSpecial},
    {"putfield", kSpecial, kSpecial},
    {"invokevirtual", kSpecial, kSpecial}, {"invokespecial", kSpecial, kSpecial},
    {"invokestatic", kSpecial, kSpecial}, {"invokeinterface", kSpecial, kSpecial},
    {"invokedynamic", kSpecial, kSpecial},
    {"new", kSpecial, kSpecial}, {"newarray", kSpecial, kSpecial}, {"anewarray", kSpecial, kSpecial},
    {"arraylength", kSpecial, kSpecial}, {"athrow", kSpecial, kSpecial}, {"checkcast", kSpecial, kSpecial},
    {"instanceof", "A", "I"},
    {"monitorenter", "R", ""}, {"monitorexit", "R", ""},
    {"wide", kSpecial, kSpecial}, {"multianewarray", kSpecial, kSpecial},
    {"ifnull", "R", ""}, {"ifnonnull", "R", ""},
    {"goto_w", "", ""},
    {"jsr_w", kSpecial, kSpecial},
};
static_assert(sizeof kOpcodes / sizeof kOpcodes[0] == op::count);

constexpr OpcodeInfo kUnknown = {"(unknown)", kSpecial, kSpecial};

}  // namespace

const OpcodeInfo& opcodeInfo(uint8_t opcode) { return opcode < op::count ? kOpcodes[opcode] : kUnknown; }

uint32_t instructionLength(const std::vector<uint8_t>& code, uint32_t pc) {
  const uint8_t o = code[pc];
  auto within = [&](uint64_t n) { return static_cast<uint64_t>(pc) + n <= code.size() ? static_cast<uint32_t>(n) : 0; };
  if (o == op::tableswitch || o == op::lookupswitch) {
    // After the padding: tableswitch's default, low and high, lookupswitch's default and npairs
    // alone (a lookupswitch of no pairs may end the code 8 bytes after its padding).
    const uint32_t pad = (4 - (pc + 1) % 4) % 4;
    const uint64_t base = static_cast<uint64_t>(pc) + 1 + pad;
    const uint64_t header = o == op::tableswitch ? 12 : 8;
    if (base + header > code.size()) return 0;
    if (o == op::tableswitch) {
      const int64_t low = s4at(code, base + 4), high = s4at(code, base + 8);
      if (high < low) return 0;
      return within(1 + pad + header + 4 * static_cast<uint64_t>(high - low + 1));
    }
    const int64_t pairs = s4at(code, base + 4);
    if (pairs < 0) return 0;
    return within(1 + pad + header + 8 * static_cast<uint64_t>(pairs));
  }
  if (o == op::wide) {
    if (pc + 1 >= code.size()) return 0;
    const uint8_t w = code[pc + 1];
    if (w == op::iinc) return within(6);
    if ((w >= op::iload && w <= op::aload) || (w >= op::istore && w <= op::astore) || w == op::ret) return within(4);
    return 0;
  }
  uint32_t n = 1;
  if (o == op::bipush || o == op::ldc || (o >= op::iload && o <= op::aload) || (o >= op::istore && o <= op::astore) ||
      o == op::ret || o == op::newarray)
    n = 2;
  else if (o == op::sipush || o == op::ldc_w || o == op::ldc2_w || o == op::iinc || (o >= op::ifeq && o <= op::jsr) ||
           (o >= op::getstatic && o <= op::invokestatic) || o == op::new_ || o == op::anewarray || o == op::checkcast ||
           o == op::instanceof || o == op::ifnull || o == op::ifnonnull)
    n = 3;
  else if (o == op::multianewarray)
    n = 4;
  else if (o == op::invokeinterface || o == op::invokedynamic || o == op::goto_w || o == op::jsr_w)
    n = 5;
  else if (o >= op::count)
    return 0;
  return within(n);
}

bool fallsThrough(const std::vector<uint8_t>& code, uint32_t pc) {
  switch (code[pc]) {
    case op::goto_: case op::goto_w: case op::jsr: case op::jsr_w: case op::ret: case op::tableswitch:
    case op::lookupswitch: case op::ireturn: case op::lreturn: case op::freturn: case op::dreturn:
    case op::areturn: case op::return_: case op::athrow:
      return false;
    case op::wide:
      return code[pc + 1] != op::ret;
    default:
      return true;
  }
}

void branchTargets(const std::vector<uint8_t>& code, uint32_t pc, std::vector<int64_t>& out) {
  out.clear();
  const uint8_t o = code[pc];
  if ((o >= op::ifeq && o <= op::jsr) || o == op::ifnull || o == op::ifnonnull) {
    out.push_back(static_cast<int64_t>(pc) + static_cast<int16_t>(u2at(code, pc + 1)));
  } else if (o == op::goto_w || o == op::jsr_w) {
    out.push_back(static_cast<int64_t>(pc) + s4at(code, pc + 1));
  } else if (o == op::tableswitch || o == op::lookupswitch) {
    const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
    out.push_back(static_cast<int64_t>(pc) + s4at(code, base));
    if (o == op::tableswitch) {
      const int64_t cases = static_cast<int64_t>(s4at(code, base + 8)) - s4at(code, base + 4) + 1;
      for (int64_t i = 0; i < cases; ++i) out.push_back(static_cast<int64_t>(pc) + s4at(code, base + 12 + 4 * static_cast<size_t>(i)));
    } else {
      const int32_t pairs = s4at(code, base + 4);
      for (int32_t i = 0; i < pairs; ++i) out.push_back(static_cast<int64_t>(pc) + s4at(code, base + 12 + 8 * static_cast<size_t>(i)));
    }
  }
}

int64_t retLocal(const std::vector<uint8_t>& code, uint32_t pc) {
  if (code[pc] == op::ret) return code[pc + 1];
  if (code[pc] == op::wide && code[pc + 1] == op::ret) return u2at(code, pc + 2);
  return -1;
}

}  // namespace imagebuild
