// What the verifier's tests and benchmark share: suites of assembled classes in a model beside
// the class library, the verifier's verdict on one of them, work measured in a child process of
// its own, and the sources of hostile and heavy code.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image/builder/image_model.h"
#include "compiler/verifier.h"

namespace verifytest {

using imagebuild::ClassInfo;

// The class files of the class library (VORN_PRODUCT_CLASSES), in a stable order.
std::vector<std::string> libraryClassFiles();

struct Assembled {
  std::string name;
  std::vector<uint8_t> bytes;
};

Assembled assembled(const std::string& source);

// Classes in a model with the library's, laid out, as the builder holds them before it verifies a
// suite (the classes are suite 0, from "test.jar"); the lookup finds what the model holds. A class
// the class-file reader refuses never reaches the model: its refusal is kept by name.
struct Classes : imagebuild::ClassLookup {
  explicit Classes(const std::vector<Assembled>& suite);
  const ClassInfo* find(const std::string& name) override { return model.find(name); }
  imagebuild::Model model;
  std::map<std::string, std::string> unreadable;  // class name -> the reader's refusal
};

// What the verifier makes of a class: "ok", "refused", or "missing <class>"; for a refusal its
// message, reason and offset.
struct Verdict {
  std::string outcome;
  std::string message;
  std::string reason;
  int64_t pc = -2;
};
Verdict verify(Classes& classes, const std::string& name);

double cpuSeconds(const rusage& u);

// What a piece of work cost, run in a child process of its own: what it said, its CPU time and
// how far its resident memory grew beyond what the child started with.
struct Cost {
  bool finished = false;  // within the limit, without a crash
  std::string said;
  double cpuSeconds = 0;
  long growthMb = 0;
};
Cost measured(const std::function<std::string()>& work, int limitSeconds = 240);

// Makes every class of the model look as classes before version 50 without a preverifier's stack
// map come (version 49, no StackMap), so that the verifier infers their frames.
void dropStackMaps(Classes& classes);

// Lays out the classes beside the library in a child process of its own: what that cost, and the
// builder's refusal or "(laid out)".
Cost layoutCost(const std::vector<Assembled>& suite);

// Everything a suite's method goes through before its code is written: verification, then the
// flow analysis with the frame of every instruction, as the translator walks them. "ok: <n>
// frames", or the verdict and its message.
std::string verifyAndAnalyse(Classes& classes, const std::string& name);

// Sources (class_assembler.h) of hostile and heavy code.
std::string repeated(int times, const std::string& piece);  // `{}` in the piece: the copy's number
std::string hugeFrames();
std::string bigFrames();
std::string jsrFanOut(int depth);
std::string handlerTable();  // calls v/helper/Box.run()V
std::string slowToSettle(int locals, const std::string& name);
std::vector<std::string> manyMethods(int classes, int methods);
std::vector<std::string> interfaceChain(int length);  // v/chain/I<n>, each extending the one before
std::vector<std::string> classChain(int length);      // v/chain/C<n>, each extending the one before

}  // namespace verifytest
