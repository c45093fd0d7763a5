// The translator of one method's bytecode (code_translator.h), shared by its two files:
// code_translator.cpp walks the method's flow, translates the instructions that name no constant
// of the pool and lays the code out; code_translator_links.cpp translates those that link to a
// class, a field or a method (and, in a suite, turns a reference it cannot link into code that
// throws the error where it runs).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "compiler/code_translator.h"
#include "compiler/code_units.h"

namespace imagebuild {

class MethodTranslator {
 public:
  // Works out the method's flow; throws BuildError when its code cannot be translated.
  MethodTranslator(Model& model, Image& image, Linker& linker, MethodInfo& method, const std::string& where);
  // Writes the rest of the method's code chunk (after its header's first fields) and returns its sites.
  SiteList translate();

 private:
  // The walk and the layout (code_translator.cpp).
  void translateInstruction(uint32_t i);
  void translateJump(const FlowInstruction& fi);
  void translateBytecode();
  void fuse();
  std::vector<uint32_t> unitOffsets();
  SiteList writeCode(const std::vector<uint32_t>& unitOffset);
  void writeHandlers(const std::vector<uint32_t>& unitOffset);
  BuildError fail(const std::string& what) const { return BuildError(where_ + ": " + what); }

  // The pieces of the current instruction's unit (code_translator.cpp).
  std::vector<bool> maskWithout(size_t popped);
  void word0(uint32_t opcode, uint32_t a = 0) { e_.words.push_back(opcode | a << 8); }
  void site(size_t popped);
  void imm(int32_t v);
  void push32(uint32_t v);
  void push64(uint32_t lo, uint32_t hi);
  void withRef(uint32_t opcode, uint32_t a, const Target& t);
  uint16_t poolIndex() const;

  // Instructions that name no constant of the pool (code_translator.cpp).
  void translateConstant();
  void translateLocal();
  void translateIInc(uint32_t index, int32_t increment);
  void translateArrayAccess();
  void translateBranch();
  void translateSwitch();
  void translateWide();
  void translatePlain();

  // Instructions that link (code_translator_links.cpp).
  void linkError(const char* maker, const std::string& message, const std::string& reason);
  ClassInfo* classRef(const std::string& name);
  bool accessible(const ClassInfo* declaring, uint16_t access) const;
  void initialise(ClassInfo* target);
  void translateLdc();
  void translateField();
  void translateInvoke();
  void translateCall(MethodInfo* target, int args, const std::string& name, const std::string& member);
  void translateNew();
  void translateNewArray();
  void translateTypeCheck();
  void translateMultiNewArray();

  Model& model_;
  Image& image_;
  Linker& linker_;
  MethodInfo& method_;
  ClassInfo& owner_;
  const ClassFile& cf_;
  const MemberInfo& m_;
  const std::string& where_;
  const int chunk_;
  // A suite's code is linked lazily: a reference it cannot link becomes code that throws the
  // error where the instruction runs. The library's own must link, or the image is not built.
  const bool lazy_;
  const MethodFlow flow_;
  FlowFrames frames_;
  const std::vector<uint8_t>& code_;

  // The units of each flow instruction, in order; start_[i] is the first unit of instruction i.
  std::vector<Unit> units_;
  std::vector<size_t> start_;
  bool hasChecks_ = false;
  bool hasLinkErrors_ = false;

  // The instruction being translated: its flow index, bytecode offset and opcode, its targets,
  // its unit, and whether its link error took its place.
  uint32_t i_ = 0;
  uint32_t pc_ = 0;
  uint8_t op_ = 0;
  std::span<const uint32_t> targets_;
  Unit e_;
  bool linkFailed_ = false;
};

// "java/lang/String" as "java.lang.String".
std::string dotted(std::string name);

}  // namespace imagebuild
