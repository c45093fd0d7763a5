// The bytecode verifier of suite classes and the builder's flow analysis: each rule of
// verification as a row of a table (a class that breaks it is refused with its reason, the
// smallest change that keeps it is accepted), classes that need classes the suite cannot link,
// the same classes judged by the JDK's verifier, and hostile inputs (the forged reference,
// subroutine fan-outs, huge frames, interface chains, handler tables) refused within bounds of
// time and memory, in-process and through the builder program as `scripts/run.sh x.jar` runs it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/verifier.h"
#include "tests/image/class_assembler.h"
#include "tests/image/verifier_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_program.h"

namespace imagebuild {
namespace {

using testsupport::assembleClass;
using testsupport::assembledClassName;
using namespace verifytest;

// ---------------------------------------------------------------------------------------------
// Classes the tests assemble, in one model with the library's as the builder has them.

// A row's source with its class's name: `{}` stands for the name's last part, and a source
// without a .class line is a public class in the package v.
std::string withName(const std::string& source, const std::string& id) {
  // When the source holds no ".class" anywhere, a header for a public class in package v with the
  // placeholder name is put in front. For example, the row ".super java/lang/String\n" with the id
  // "Rule0Bad" becomes ".class public v/Rule0Bad\n.super java/lang/String\n". A row that writes
  // its own ".class public v/p2/{}" keeps that line, and with it its package.
  std::string s = source.find(".class") == std::string::npos ? ".class public v/{}\n" + source : source;
  // Every "{}" is replaced, not only the header's, so a row can name its own class in its code
  // (getfield v/{}.f I). The search resumes at the start of the inserted id, so it relies on the
  // id holding no "{}"; the ids from ruleId and linkingId never do.
  for (size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}", at)) s.replace(at, 2, id);
  return s;
}

// Classes that rows use.
const char* const kHelpers[] = {
    R"(.class public v/helper/Box
.field public value I
.field public static name Ljava/lang/String;
.method public <init>()V
  aload_0
  invokespecial java/lang/Object.<init>()V
  return
.end method
.method public static take(Ljava/lang/String;)V
  return
.end method
.method public static keep(Ljava/lang/Object;)V
  return
.end method
.method public static go(Ljava/lang/Runnable;)V
  return
.end method
.method public static run()V
  return
.end method
)",
    R"(.class public v/helper/Base
.method public <init>()V
  aload_0
  invokespecial java/lang/Object.<init>()V
  return
.end method
.method public final m()V
  return
.end method
)",
    R"(.class public v/p1/Base
.field protected f I
.method protected <init>()V
  aload_0
  invokespecial java/lang/Object.<init>()V
  return
.end method
.method protected m()V
  return
.end method
)",
};

// ---------------------------------------------------------------------------------------------
// The rules

struct Rule {
  // Printed before each failure message, so a failing expectation says which row broke.
  const char* name;    // the rule the row shows
  // Assembled under the id RuleNBad; it must be refused with this row's reason and offset.
  const char* bad;     // a class that breaks it
  // Assembled under the id RuleNGood; it must verify with the outcome "ok".
  const char* good;    // the smallest change that keeps it
  // Matched as a substring of the verdict's reason, so a row may give only the start. For example,
  // "getfield needs v." stops where the class's own name would follow.
  const char* reason;  // a part of what the refusal says
  // Compared exactly with the verdict's pc. Offsets count bytes of the code: in "iload_0, areturn"
  // the areturn sits at 1, and in the branch rows the three-byte goto puts the next instruction at
  // 3.
  int64_t pc;          // the offset it names, -1 for the method or class as a whole
  // A false here only leaves the row out of the JDK comparison; the in-process test checks the row
  // like any other.
  bool hotspot = true;  // the JDK's verifier judges the two classes alike
};

// Methods are static unless a row needs an instance; limits are 4 and 4 unless given.
const Rule kRules[] = {
    // Operand types, locals and the operand stack.
    {"a forged reference: an int returned as an Object",
     ".method public static forge(I)Ljava/lang/Object;\n iload_0\n areturn\n.end method",
     ".method public static forge(Ljava/lang/Object;)Ljava/lang/Object;\n aload_0\n areturn\n.end method",
     "areturn needs java.lang.Object on the operand stack, found int", 1},
    {"arithmetic takes its own type",
     ".method static f(I)F\n iload_0\n fconst_1\n fadd\n freturn\n.end method",
     ".method static f(I)F\n iload_0\n i2f\n fconst_1\n fadd\n freturn\n.end method",
     "fadd needs float on the operand stack, found int", 2},
    {"half of a long is no int",
     ".method static f(J)I\n iload_1\n ireturn\n.end method",
     ".method static f(J)I\n lload_0\n l2i\n ireturn\n.end method",
     "iload_1 reads local 1 as int, and it holds the second half of a long", 0},
    {"stack instructions move whole values",
     ".version 52\n.method static f(J)J\n lload_0\n dup\n pop2\n lreturn\n.end method",
     ".version 52\n.method static f(J)J\n lload_0\n dup2\n pop2\n lreturn\n.end method",
     "dup splits a long", 1},
    {"the operand stack does not underflow",
     ".method static f()V\n pop\n return\n.end method",
     ".method static f()V\n iconst_0\n pop\n return\n.end method",
     "pop pops more than the operand stack holds", 0},
    {"the operand stack stays within max_stack",
     ".method static f()V\n .limit stack 1\n iconst_0\n iconst_1\n pop2\n return\n.end method",
     ".method static f()V\n .limit stack 2\n iconst_0\n iconst_1\n pop2\n return\n.end method",
     "iconst_1 overflows the operand stack (max_stack 1)", 1},
    {"locals stay within max_locals",
     ".method static f()V\n .limit locals 1\n iconst_0\n istore_1\n return\n.end method",
     ".method static f()V\n .limit locals 2\n iconst_0\n istore_1\n return\n.end method",
     "istore_1 uses local 1, beyond max_locals 1", 1},
    {"a local is read only after it was written",
     ".method static f()I\n .limit locals 1\n iload_0\n ireturn\n.end method",
     ".method static f()I\n .limit locals 1\n iconst_0\n istore_0\n iload_0\n ireturn\n.end method",
     "iload_0 reads local 0 as int, and it holds an unusable value", 0},
    {"branches stay inside the code",
     ".method static f()V\n .bytes a7 00 64\n return\n.end method",
     ".method static f()V\n .bytes a7 00 03\n return\n.end method",
     "branch to 100, outside the code", 0},
    {"branches land on instructions",
     ".method static f()V\n .bytes a7 00 04 11 00 01 57 b1\n.end method",
     ".method static f()V\n .bytes a7 00 03 11 00 01 57 b1\n.end method",
     "branch to 4, inside an instruction", 0},
    {"the flow does not fall off the end of the code",
     ".method static f()V\n iconst_0\n pop\n.end method",
     ".method static f()V\n iconst_0\n pop\n return\n.end method",
     "the code ends where the flow goes on", 1},
    {"paths meet with operand stacks of one depth",
     ".method static f(I)V\n iload_0\n ifeq L\n iconst_1\nL:\n return\n.end method",
     ".method static f(I)V\n iload_0\n ifeq L\n iconst_1\n pop\nL:\n return\n.end method",
     "the operand stack holds 0 words on one path here and 1 on another", 5},
    {"paths meet with operand stacks of one type",
     ".method static f(I)V\n iload_0\n ifeq A\n iconst_1\n goto M\nA:\n fconst_1\nM:\n pop\n return\n.end method",
     ".method static f(I)V\n iload_0\n ifeq A\n iconst_1\n goto M\nA:\n iconst_2\nM:\n pop\n return\n.end method",
     "operand stack word 0 holds float here and int on another path", 8},
    {"a local that differs where paths meet is unusable",
     ".method static f(I)I\n .limit locals 2\n iload_0\n ifeq A\n iconst_1\n istore_1\n goto M\nA:\n fconst_1\n"
     " fstore_1\nM:\n iload_1\n ireturn\n.end method",
     ".method static f(I)I\n .limit locals 2\n iload_0\n ifeq A\n iconst_1\n istore_1\n goto M\nA:\n iconst_2\n"
     " istore_1\nM:\n iload_1\n ireturn\n.end method",
     "iload_1 reads local 1 as int, and it holds an unusable value", 11},
    {"references merge to their common superclass",
     ".method static f(ILjava/lang/String;Ljava/lang/StringBuffer;)I\n .limit locals 3\n iload_0\n ifeq A\n aload_1\n"
     " goto M\nA:\n aload_2\nM:\n invokevirtual java/lang/String.length()I\n ireturn\n.end method",
     ".method static f(ILjava/lang/String;Ljava/lang/StringBuffer;)I\n .limit locals 3\n iload_0\n ifeq A\n aload_1\n"
     " goto M\nA:\n aload_1\nM:\n invokevirtual java/lang/String.length()I\n ireturn\n.end method",
     "invokevirtual needs java.lang.String on the operand stack, found java.lang.Object", 9},

    // Arrays.
    {"baload reads byte or boolean arrays",
     ".method static f([I)I\n aload_0\n iconst_0\n baload\n ireturn\n.end method",
     ".method static f([I)I\n aload_0\n iconst_0\n iaload\n ireturn\n.end method",
     "baload needs an array of byte or boolean, found int[]", 2},
    {"aaload reads arrays of references",
     ".method static f([I)Ljava/lang/Object;\n aload_0\n iconst_0\n aaload\n areturn\n.end method",
     ".method static f([Ljava/lang/Object;)Ljava/lang/Object;\n aload_0\n iconst_0\n aaload\n areturn\n.end method",
     "aaload needs an array of references, found int[]", 2},
    {"aastore stores references",
     ".method static f([Ljava/lang/Object;)V\n aload_0\n iconst_0\n iconst_1\n aastore\n return\n.end method",
     ".method static f([Ljava/lang/Object;)V\n aload_0\n iconst_0\n aconst_null\n aastore\n return\n.end method",
     "aastore needs an initialised reference on the operand stack, found int", 3},
    {"arraylength takes an array",
     ".method static f(Ljava/lang/Object;)I\n aload_0\n arraylength\n ireturn\n.end method",
     ".method static f([I)I\n aload_0\n arraylength\n ireturn\n.end method",
     "arraylength needs an array, found java.lang.Object", 1},
    {"newarray makes arrays of primitive types",
     ".method static f()Ljava/lang/Object;\n iconst_1\n newarray 3\n areturn\n.end method",
     ".method static f()Ljava/lang/Object;\n iconst_1\n newarray int\n areturn\n.end method",
     "newarray of the unknown element type 3", 1},
    {"multianewarray makes no more dimensions than its type has",
     ".method static f()Ljava/lang/Object;\n iconst_1\n iconst_1\n multianewarray [I 2\n areturn\n.end method",
     ".method static f()Ljava/lang/Object;\n iconst_1\n iconst_1\n multianewarray [[I 2\n areturn\n.end method",
     "multianewarray of 2 dimensions of int[]", 2},

    // Fields, methods and what they return.
    {"getfield takes an object of the field's class",
     ".method static f(Ljava/lang/Object;)I\n aload_0\n getfield v/helper/Box.value I\n ireturn\n.end method",
     ".method static f(Lv/helper/Box;)I\n aload_0\n getfield v/helper/Box.value I\n ireturn\n.end method",
     "getfield needs v.helper.Box on the operand stack, found java.lang.Object", 1},
    {"putfield stores a value of the field's type",
     ".method static f(Lv/helper/Box;)V\n aload_0\n fconst_0\n putfield v/helper/Box.value I\n return\n.end method",
     ".method static f(Lv/helper/Box;)V\n aload_0\n iconst_0\n putfield v/helper/Box.value I\n return\n.end method",
     "putfield needs int on the operand stack, found float", 2},
    {"putstatic stores a value of the field's type",
     ".method static f()V\n iconst_0\n putstatic v/helper/Box.name Ljava/lang/String;\n return\n.end method",
     ".method static f()V\n aconst_null\n putstatic v/helper/Box.name Ljava/lang/String;\n return\n.end method",
     "putstatic needs java.lang.String on the operand stack, found int", 1},
    {"arguments are of the parameters' types",
     ".method static f(Ljava/lang/Object;)V\n aload_0\n invokestatic v/helper/Box.take(Ljava/lang/String;)V\n return\n"
     ".end method",
     ".method static f(Ljava/lang/String;)V\n aload_0\n invokestatic v/helper/Box.take(Ljava/lang/String;)V\n return\n"
     ".end method",
     "invokestatic needs java.lang.String on the operand stack, found java.lang.Object", 1},
    {"invokevirtual takes an object of the method's class",
     ".method static f(Ljava/lang/Object;)I\n aload_0\n invokevirtual java/lang/String.length()I\n ireturn\n.end method",
     ".method static f(Ljava/lang/Object;)I\n aload_0\n checkcast java/lang/String\n"
     " invokevirtual java/lang/String.length()I\n ireturn\n.end method",
     "invokevirtual needs java.lang.String on the operand stack, found java.lang.Object", 1},
    {"invokeinterface counts the words it takes",
     ".method static f(Ljava/lang/Runnable;)V\n aload_0\n invokeinterface java/lang/Runnable.run()V 2\n return\n.end method",
     ".method static f(Ljava/lang/Runnable;)V\n aload_0\n invokeinterface java/lang/Runnable.run()V\n return\n.end method",
     "invokeinterface of run()V with the count 2 (it takes 1)", 1},
    // (The JDK's older verifier, which checks classes below version 51, lets arrays go to any
    // interface; vorn keeps to the newer rule for every version.)
    {"arrays implement no interface but Cloneable and Serializable",
     ".version 51\n.method static f([I)V\n aload_0\n invokeinterface java/lang/Runnable.run()V\n return\n.end method",
     ".version 51\n.method static f(Ljava/lang/Object;)V\n aload_0\n invokeinterface java/lang/Runnable.run()V\n return\n"
     ".end method",
     "invokeinterface needs java.lang.Runnable on the operand stack, found int[]", 1},
    {"invokespecial calls the current class's or a superclass's methods",
     ".method f()V\n aload_0\n invokespecial java/lang/String.length()I\n pop\n return\n.end method",
     ".method f()V\n aload_0\n invokespecial java/lang/Object.hashCode()I\n pop\n return\n.end method",
     "invokespecial of java.lang.String.length, which is no method of v.", 1},
    {"no instruction but invokespecial calls a constructor, none a class initialiser",
     ".method static f()V\n invokestatic v/helper/Box.<clinit>()V\n return\n.end method",
     ".method static f()V\n invokestatic v/helper/Box.run()V\n return\n.end method",
     "names the method \"<clinit>()V\"", 0},
    {"a method returns what its descriptor says",
     ".method static f()V\n iconst_0\n ireturn\n.end method",
     ".method static f()V\n iconst_0\n pop\n return\n.end method",
     "ireturn in a method that returns void", 1},
    {"areturn returns the declared class",
     ".method static f()Ljava/lang/String;\n .limit stack 2\n new java/lang/Object\n dup\n"
     " invokespecial java/lang/Object.<init>()V\n areturn\n.end method",
     ".method static f()Ljava/lang/String;\n .limit stack 2\n new java/lang/Object\n dup\n"
     " invokespecial java/lang/Object.<init>()V\n checkcast java/lang/String\n areturn\n.end method",
     "areturn needs java.lang.String on the operand stack, found java.lang.Object", 7},
    {"athrow throws Throwables",
     ".method static f(Ljava/lang/Object;)V\n aload_0\n athrow\n.end method",
     ".method static f(Ljava/lang/Throwable;)V\n aload_0\n athrow\n.end method",
     "athrow needs java.lang.Throwable on the operand stack, found java.lang.Object", 1},
    {"ldc2_w loads longs and doubles",
     ".method static f()J\n ldc2_w 5\n lreturn\n.end method",
     ".method static f()J\n ldc2_w 5L\n lreturn\n.end method",
     "ldc2_w of constant-pool entry", 0},
    {"lookupswitch keys are sorted",
     ".method static f(I)V\n iload_0\n lookupswitch D 5:A 1:A\nA:\n return\nD:\n return\n.end method",
     ".method static f(I)V\n iload_0\n lookupswitch D 1:A 5:A\nA:\n return\nD:\n return\n.end method",
     "lookupswitch keys out of order", 1},
    {"constant-pool references name constants that exist",
     ".method static f()V\n invokestatic #999\n return\n.end method",
     ".method static f()V\n invokestatic v/helper/Box.run()V\n return\n.end method",
     "constant-pool entry 999, which does not exist", 0},
    {"method references carry method descriptors",
     ".method static f()V\n aconst_null\n invokestatic v/helper/Box.take(Q)V\n return\n.end method",
     ".method static f()V\n aconst_null\n invokestatic v/helper/Box.take(Ljava/lang/String;)V\n return\n.end method",
     "bad descriptor (Q)V", 1},

    // Exception handlers.
    {"handlers catch Throwables",
     ".method static f()V\nS:\n invokestatic v/helper/Box.run()V\nE:\n return\nH:\n pop\n return\n"
     ".catch S E H java/lang/String\n.end method",
     ".method static f()V\nS:\n invokestatic v/helper/Box.run()V\nE:\n return\nH:\n pop\n return\n"
     ".catch S E H java/lang/Exception\n.end method",
     "an exception handler catches java.lang.String, which is no Throwable", 4},
    {"a handler's range is a range of instructions",
     ".method static f()V\nS:\n invokestatic v/helper/Box.run()V\nE:\n return\nH:\n pop\n return\n.catch E S H\n.end method",
     ".method static f()V\nS:\n invokestatic v/helper/Box.run()V\nE:\n return\nH:\n pop\n return\n.catch S E H\n.end method",
     "exception handler range [3, 0) is not a range of its instructions", -1},
    {"a handler sees the locals of every instruction it covers",
     ".method static f()I\n .limit locals 2\n iconst_0\n istore_1\nS:\n invokestatic v/helper/Box.run()V\n fconst_0\n"
     " fstore_1\n invokestatic v/helper/Box.run()V\nE:\n iconst_0\n ireturn\nH:\n pop\n iload_1\n ireturn\n"
     ".catch S E H\n.end method",
     ".method static f()I\n .limit locals 2\n iconst_0\n istore_1\nS:\n invokestatic v/helper/Box.run()V\n iconst_1\n"
     " istore_1\n invokestatic v/helper/Box.run()V\nE:\n iconst_0\n ireturn\nH:\n pop\n iload_1\n ireturn\n"
     ".catch S E H\n.end method",
     "iload_1 reads local 1 as int, and it holds an unusable value", 13},

    // Objects and their constructors.
    {"a new object is used only once its constructor ran",
     ".method static f()I\n new java/lang/Object\n invokevirtual java/lang/Object.hashCode()I\n ireturn\n.end method",
     ".method static f()I\n .limit stack 2\n new java/lang/Object\n dup\n invokespecial java/lang/Object.<init>()V\n"
     " invokevirtual java/lang/Object.hashCode()I\n ireturn\n.end method",
     "invokevirtual needs java.lang.Object on the operand stack, found an uninitialised object (new at 0)", 3},
    {"a constructor returns only after its superclass's constructor ran",
     ".method public <init>()V\n return\n.end method",
     ".method public <init>()V\n aload_0\n invokespecial java/lang/Object.<init>()V\n return\n.end method",
     "the constructor returns before a constructor of its superclass or class ran on this", 0},
    {"this is initialised by the superclass's or the class's own constructor",
     ".method public <init>()V\n aload_0\n invokespecial java/lang/Exception.<init>()V\n return\n.end method",
     ".method public <init>()V\n aload_0\n invokespecial java/lang/Object.<init>()V\n return\n.end method",
     "invokespecial of java.lang.Exception.<init> on this, which is neither v.", 1},
    {"a new object is initialised by its own class's constructor",
     ".method static f()V\n new java/lang/Object\n invokespecial java/lang/StringBuffer.<init>()V\n return\n.end method",
     ".method static f()V\n new java/lang/Object\n invokespecial java/lang/Object.<init>()V\n return\n.end method",
     "invokespecial of java.lang.StringBuffer.<init> on the new java.lang.Object (new at 0)", 3},
    {"a constructor runs on an uninitialised object",
     ".method f()V\n aload_0\n invokespecial java/lang/Object.<init>()V\n return\n.end method",
     ".method public <init>()V\n aload_0\n invokespecial java/lang/Object.<init>()V\n return\n.end method",
     "invokespecial of java.lang.Object.<init> needs an uninitialised object, found v.", 1},
    {"an uninitialised this does not escape",
     ".method public <init>()V\n aload_0\n invokestatic v/helper/Box.keep(Ljava/lang/Object;)V\n aload_0\n"
     " invokespecial java/lang/Object.<init>()V\n return\n.end method",
     ".method public <init>()V\n aload_0\n invokespecial java/lang/Object.<init>()V\n aload_0\n"
     " invokestatic v/helper/Box.keep(Ljava/lang/Object;)V\n return\n.end method",
     "invokestatic needs java.lang.Object on the operand stack, found uninitialised this", 1},
    {"before its superclass's constructor a constructor only sets its own fields",
     ".field f I\n.method public <init>()V\n aload_0\n getfield v/{}.f I\n pop\n aload_0\n"
     " invokespecial java/lang/Object.<init>()V\n return\n.end method",
     ".field f I\n.method public <init>()V\n .limit stack 2\n aload_0\n iconst_1\n putfield v/{}.f I\n aload_0\n"
     " invokespecial java/lang/Object.<init>()V\n return\n.end method",
     "getfield needs v.", 1},
    {"a handler around the superclass's constructor cannot return",
     ".method public <init>()V\nS:\n aload_0\n invokespecial java/lang/Object.<init>()V\nE:\n return\nH:\n pop\n return\n"
     ".catch S E H\n.end method",
     ".method public <init>()V\nS:\n aload_0\n invokespecial java/lang/Object.<init>()V\nE:\n return\nH:\n athrow\n"
     ".catch S E H\n.end method",
     "the constructor returns before a constructor of its superclass or class ran on this", 6},
    {"a new does not run again while its earlier object is on the operand stack",
     ".method static f()V\n .limit locals 2\n jsr S\n jsr S\n pop\n pop\n return\nS:\n astore_1\n new java/lang/Object\n"
     " ret 1\n.end method",
     ".method static f()V\n .limit locals 2\n jsr S\n jsr S\n return\nS:\n astore_1\n new java/lang/Object\n pop\n"
     " ret 1\n.end method",
     "new runs again while the object it made before is still on the operand stack uninitialised", 10},
    {"a new that runs again leaves its earlier object unusable",
     ".method static f()V\n .limit locals 4\n .limit stack 2\n jsr S\n aload_2\n astore_3\n jsr S\n aload_2\n"
     " invokespecial java/lang/Object.<init>()V\n aload_3\n invokevirtual java/lang/Object.hashCode()I\n pop\n return\n"
     "S:\n astore_1\n new java/lang/Object\n astore_2\n ret 1\n.end method",
     ".method static f()V\n .limit locals 4\n .limit stack 2\n jsr S\n aload_2\n astore_3\n jsr S\n aload_2\n"
     " invokespecial java/lang/Object.<init>()V\n aload_2\n invokevirtual java/lang/Object.hashCode()I\n pop\n return\n"
     "S:\n astore_1\n new java/lang/Object\n astore_2\n ret 1\n.end method",
     "aload_3 reads local 3 as a reference, and it holds an unusable value", 12,
     // The JDK's older verifier refuses uninitialised objects that a subroutine hands back at all;
     // vorn checks each copy of the subroutine as the engine runs it, which is as safe.
     false},

    // The class as a whole.
    {"no class extends a final class", ".super java/lang/String\n", ".super java/lang/Object\n",
     "it extends the final class java.lang.String", -1},
    {"no method overrides a final method it can reach",
     ".super v/helper/Base\n.method public m()V\n return\n.end method",
     ".super v/helper/Base\n.method public m2()V\n return\n.end method",
     "the method m()V overrides the final method of v.helper.Base", -1},
    {"a protected field of a superclass in another package is reached through the class",
     ".class public v/p2/{}\n.super v/p1/Base\n.method static f(Lv/p1/Base;)I\n aload_0\n getfield v/p1/Base.f I\n"
     " ireturn\n.end method",
     ".class public v/p2/{}\n.super v/p1/Base\n.method static f(Lv/p2/{};)I\n aload_0\n getfield v/p1/Base.f I\n"
     " ireturn\n.end method",
     "getfield reaches the protected field v.p1.Base.f through v.p1.Base, which is no v.p2.", 1},
    {"a protected method of a superclass in another package is called through the class",
     ".class public v/p2/{}\n.super v/p1/Base\n.method static f(Lv/p1/Base;)V\n aload_0\n invokevirtual v/p1/Base.m()V\n"
     " return\n.end method",
     ".class public v/p1/{}\n.super v/p1/Base\n.method static f(Lv/p1/Base;)V\n aload_0\n invokevirtual v/p1/Base.m()V\n"
     " return\n.end method",
     "invokevirtual reaches the protected method v.p1.Base.m through v.p1.Base, which is no v.p2.", 1},
    // The class-file reader refuses these two before the verifier sees them.
    {"a constant field's value is of its type", ".field static final K Ljava/lang/String; = 5\n",
     ".field static final K Ljava/lang/String; = \"five\"\n",
     "K: a ConstantValue that is no constant of the field's type Ljava/lang/String;", -1},
    {"fields have field descriptors", ".field x Q\n", ".field x I\n", "x: bad descriptor Q", -1},

    // Subroutines (class files before version 51 without stack maps).
    {"ret returns to a return address",
     ".method static f()V\n .limit locals 2\n iconst_0\n istore_1\n ret 1\n.end method",
     ".method static f()V\n .limit locals 2\n jsr S\n return\nS:\n astore_1\n ret 1\n.end method",
     "ret of local 1, which holds no return address", 2},
    {"a subroutine does not call itself",
     ".method static f()V\n .limit locals 2\n jsr S\n return\nS:\n astore_1\n jsr S\n ret 1\n.end method",
     ".method static f()V\n .limit locals 2\n jsr S\n return\nS:\n astore_1\n ret 1\n.end method",
     "the subroutine at 4 calls itself", 5},
    {"a return address is no reference",
     ".method static f()Ljava/lang/Object;\n .limit locals 2\n jsr S\n aconst_null\n areturn\nS:\n astore_1\n aload_1\n"
     " areturn\n.end method",
     ".method static f()Ljava/lang/Object;\n .limit locals 2\n jsr S\n aconst_null\n areturn\nS:\n astore_1\n ret 1\n"
     ".end method",
     "aload_1 reads local 1 as a reference, and it holds a return address", 6},
    {"jsr and ret are gone from version 51",
     ".version 51\n.method static f()V\n .limit locals 2\n jsr S\n return\nS:\n astore_1\n ret 1\n.end method",
     ".version 49\n.method static f()V\n .limit locals 2\n jsr S\n return\nS:\n astore_1\n ret 1\n.end method",
     "jsr in code that has stack maps", 0},

    // Declared frames: StackMapTable from version 50, CLDC StackMap before it.
    {"a branch target has a declared frame",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.end method",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.frame L I\n.end method",
     "no stack map frame at the branch target 4", 1},
    {"the frame at a branch target takes what comes in",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.frame L Ljava/lang/String;\n.end method",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.frame L I\n.end method",
     "local 0 holds int, and the stack map frame at 4 holds java.lang.String", 1},
    {"code after an unconditional branch has a declared frame",
     ".version 52\n.method static f()V\n goto L\n nop\nL:\n return\n.frame L\n.end method",
     ".version 52\n.method static f()V\n goto L\nL:\n return\n.frame L\n.end method",
     "no stack map frame where the code after an unconditional branch begins", 3},
    {"a declared uninitialised object was made by a new",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.frame L I | new:L\n.end method",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.frame L I\n.end method",
     "the stack map names an object made at 4, where no new is", -1},
    {"declared frames are of known types",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.stackmap 00 01 80\n.end method",
     ".version 52\n.method static f(I)V\n iload_0\n ifeq L\nL:\n return\n.stackmap 00 01 04\n.end method",
     "the stack map holds the unknown frame type 128", -1},
    {"a CLDC preverified class follows the rules too",
     ".version 47\n.method static f(I)Ljava/lang/Object;\n iload_0\n ifeq L\n aconst_null\n areturn\nL:\n iload_0\n areturn\n"
     ".frame L I\n.end method",
     ".version 47\n.method static f(I)Ljava/lang/Object;\n iload_0\n ifeq L\n aconst_null\n areturn\nL:\n aconst_null\n"
     " areturn\n.frame L I\n.end method",
     "areturn needs java.lang.Object on the operand stack, found int", 7},

    // What the engine cannot run.
    {"a frame fits the code map's masks",
     ".method static f()V\n .limit locals 480\n .limit stack 20\n return\n.end method",
     ".method static f()V\n .limit locals 480\n .limit stack 9\n return\n.end method",
     "max_locals 480 and max_stack 20 take more than the 489 frame words a method may have", -1, false},
};

// Classes that need a class the suite cannot link (v/missing/Thing): the class fails to link
// when first used, unless the verifier can do without it.
struct Linking {
  // Printed beside the verdict's message when the outcome differs.
  const char* name;
  // Named through withName with the id LinkN, in the same way as a rule's classes.
  const char* source;
  // Compared whole with the verdict's outcome, so a missing class must be named exactly as the
  // verdict names it.
  const char* outcome;  // what the verifier makes of it: "ok", "refused" or "missing v/missing/Thing"
  // When false, the row is left out of TheJdksVerifierJudgesTheTablesAlike and is judged
  // in-process only.
  bool hotspot = true;  // the JDK's verifier makes the same of it
};

// Each row is one class judged as a whole. No class of the tables defines v/missing/Thing, so a
// row whose check must load it reports it missing, and a row the verifier settles without it
// reports "ok". The last row shows that a fault in another method of the class still gives
// "refused".
const Linking kLinking[] = {
    {"a merge needs both classes",
     ".method static f(ILv/missing/Thing;Ljava/lang/String;)Ljava/lang/Object;\n .limit locals 3\n iload_0\n ifeq A\n"
     " aload_1\n goto M\nA:\n aload_2\nM:\n areturn\n.end method",
     "missing v/missing/Thing"},
    {"declared frames spare the merge",
     ".version 52\n.method static f(ILv/missing/Thing;Ljava/lang/String;)Ljava/lang/Object;\n .limit locals 3\n iload_0\n"
     " ifeq A\n aload_1\n goto M\nA:\n aload_2\nM:\n areturn\n.frame A I Lv/missing/Thing; Ljava/lang/String;\n"
     ".frame M I Lv/missing/Thing; Ljava/lang/String; | Ljava/lang/Object;\n.end method",
     "ok"},
    // The JDK ignores CLDC stack maps and infers the frames.
    {"a CLDC preverifier's frames spare the merge",
     ".version 47\n.method static f(ILv/missing/Thing;Ljava/lang/String;)Ljava/lang/Object;\n .limit locals 3\n iload_0\n"
     " ifeq A\n aload_1\n goto M\nA:\n aload_2\nM:\n areturn\n.frame A I Lv/missing/Thing; Ljava/lang/String;\n"
     ".frame M I Lv/missing/Thing; Ljava/lang/String; | Ljava/lang/Object;\n.end method",
     "ok", false},
    {"a missing class's own methods need nothing of it",
     ".method static f()V\n .limit stack 2\n new v/missing/Thing\n dup\n invokespecial v/missing/Thing.<init>()V\n"
     " invokevirtual v/missing/Thing.go()V\n return\n.end method",
     "ok"},
    {"a missing class's object as a String needs the class",
     ".method static f(Lv/missing/Thing;)V\n aload_0\n invokestatic v/helper/Box.take(Ljava/lang/String;)V\n return\n"
     ".end method",
     "missing v/missing/Thing"},
    {"any object goes to an interface",
     ".method static f(Lv/missing/Thing;)V\n aload_0\n invokestatic v/helper/Box.go(Ljava/lang/Runnable;)V\n return\n"
     ".end method",
     "ok"},
    {"a catch type needs its class",
     ".method static f()V\nS:\n invokestatic v/helper/Box.run()V\nE:\n return\nH:\n pop\n return\n"
     ".catch S E H v/missing/Thing\n.end method",
     "missing v/missing/Thing"},
    {"a broken method is refused beside a missing class",
     ".method static f(Lv/missing/Thing;)V\n aload_0\n invokestatic v/helper/Box.take(Ljava/lang/String;)V\n return\n"
     ".end method\n.method static g(I)Ljava/lang/Object;\n iload_0\n areturn\n.end method",
     "refused"},
};

// Row 3's bad class gets "Rule3Bad" and its good one "Rule3Good". The id becomes the last part of
// the class name, so both classes of every row can sit side by side in one model.
std::string ruleId(size_t row, bool bad) { return "Rule" + std::to_string(row) + (bad ? "Bad" : "Good"); }
// Row 0 gets "Link0", which no rule id can equal.
std::string linkingId(size_t row) { return "Link" + std::to_string(row); }

// Every class of the tables, by internal name.
const std::vector<Assembled>& tableClasses() {
  // The lambda runs once, on the first call, and the static keeps its result. The fixture's
  // loading and the JDK test therefore use the same assembled bytes, and the names nameOf derives
  // match them.
  static const std::vector<Assembled> classes = [] {
    std::vector<Assembled> out;
    auto add = [&](const std::string& source) { out.push_back(assembled(source)); };
    // Helpers come first, then each rule's bad and good class, then each linking row. All go into
    // one vector, so a row's class can refer to v/helper/Box, v/helper/Base or v/p1/Base.
    for (const char* h : kHelpers) add(h);
    for (size_t i = 0; i < std::size(kRules); ++i) {
      add(withName(kRules[i].bad, ruleId(i, true)));
      add(withName(kRules[i].good, ruleId(i, false)));
    }
    for (size_t i = 0; i < std::size(kLinking); ++i) add(withName(kLinking[i].source, linkingId(i)));
    return out;
  }();
  return classes;
}

// A fixture of classes loaded once for all its tests, beside the library. Classes that cannot be
// loaded fail every test of the fixture (gtest would report them skipped).
template <const std::vector<Assembled>& (*suite)()>
class OnClasses : public ::testing::Test {
 protected:
  // gtest calls this once, before the fixture's first test. The template takes the function that
  // builds the classes, so VerifierTable and HostileCode are distinct types, each with its own
  // classes_ and loadError_. An exception from loading is caught and its text is kept for SetUp to
  // report.
  static void SetUpTestSuite() {
    try {
      classes_ = std::make_unique<Classes>(suite());
    } catch (const std::exception& e) {
      loadError_ = e.what();
    }
  }
  // Frees the loaded classes after the fixture's last test, so one fixture's model does not
  // outlive its tests.
  static void TearDownTestSuite() { classes_.reset(); }
  // An ASSERT in SetUp ends the test before its body runs, so no test body dereferences a null
  // classes_.
  void SetUp() override { ASSERT_TRUE(classes_) << "the classes could not be loaded: " << loadError_; }
  // An inline static member gives one object per instantiation, with no definition needed outside
  // the class.
  static inline std::unique_ptr<Classes> classes_;
  static inline std::string loadError_;
};

// The name the row's class got (rows may name their package).
std::string nameOf(const std::string& source, const std::string& id) { return assembledClassName(withName(source, id)); }

// The tables' classes, loaded once for the tests that use them.
using VerifierTable = OnClasses<tableClasses>;

// Each row is checked as two classes: the bad one must be refused with the row's reason and
// offset, and the good one must be accepted. A rule that grew too strict or too lax therefore
// fails on its own row.
TEST_F(VerifierTable, EachRuleRefusesTheClassThatBreaksItAndAcceptsTheOneThatKeepsIt) {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    const Rule& r = kRules[i];
    // nameOf repeats withName and reads the resulting .class line. A row that names its own
    // package (v/p2/...) is therefore looked up by the name it really got.
    const Verdict bad = verify(*classes_, nameOf(r.bad, ruleId(i, true)));
    EXPECT_EQ(bad.outcome, "refused") << r.name << ": " << bad.message;
    // find is a substring test, so the row's reason need not be the verdict's whole reason.
    EXPECT_NE(bad.reason.find(r.reason), std::string::npos) << r.name << ": " << bad.message;
    // A row's pc of -1 must meet a verdict pc of -1, so a whole-method or whole-class refusal
    // cannot name an offset.
    EXPECT_EQ(bad.pc, r.pc) << r.name << ": " << bad.message;
    // The message names the JAR's entry, the class and (for a method's rule) the method.
    EXPECT_EQ(bad.message.rfind("test.jar!/" + nameOf(r.bad, ruleId(i, true)) + ".class: ", 0), 0u) << bad.message;
    const Verdict good = verify(*classes_, nameOf(r.good, ruleId(i, false)));
    // Only the outcome of the good class is checked; its message is printed when the outcome is
    // not "ok".
    EXPECT_EQ(good.outcome, "ok") << r.name << ": " << good.message;
  }
}

// Outcomes are compared whole, so "missing v/missing/Thing" must match character for character.
TEST_F(VerifierTable, ClassesTheSuiteCannotLinkFailOnlyWhereTheVerifierNeedsThem) {
  for (size_t i = 0; i < std::size(kLinking); ++i) {
    const Verdict v = verify(*classes_, nameOf(kLinking[i].source, linkingId(i)));
    EXPECT_EQ(v.outcome, kLinking[i].outcome) << kLinking[i].name << ": " << v.message;
  }
}


// ---------------------------------------------------------------------------------------------
// Running things apart: the JDK, the builder program, and work whose cost is measured.

// ---------------------------------------------------------------------------------------------
// The JDK's verifier

// The JDK loads every class of the tables with verification on; each class the tables mark as
// judged alike gets the JDK's verdict that vorn's verifier gives it.
TEST_F(VerifierTable, TheJdksVerifierJudgesTheTablesAlike) {
  // Each class file goes into this folder under its internal name, and the folder then serves as a
  // classpath entry.
  testsupport::TempFolder folder;
  // Stops the test when the folder has no path, before files are written under it.
  ASSERT_FALSE(folder.path().empty());
  // Every table class is written, helpers included, since the rows' classes refer to the helpers.
  for (const Assembled& a : tableClasses()) {
    // For example, v/helper/Box becomes <folder>/v/helper/Box.class, the layout a classpath
    // directory is searched by.
    const std::filesystem::path file = folder.file(a.name + ".class");
    // Package directories are made first, or the stream could not open the file.
    std::filesystem::create_directories(file.parent_path());
    // Binary mode writes the class bytes unchanged.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(a.bytes.data()),
                                                static_cast<std::streamsize>(a.bytes.size()));
  }
  std::map<std::string, std::string> expected;  // binary name -> verdict
  // Turns an internal name into a binary one, "v/helper/Box" into "v.helper.Box"; both the
  // checker's arguments and the output lines use this form.
  auto binary = [](std::string n) {
    std::replace(n.begin(), n.end(), '/', '.');
    return n;
  };
  for (size_t i = 0; i < std::size(kRules); ++i) {
    // Rows marked false are skipped for both of their classes.
    if (!kRules[i].hotspot) continue;
    expected[binary(nameOf(kRules[i].bad, ruleId(i, true)))] = "refused";
    expected[binary(nameOf(kRules[i].good, ruleId(i, false)))] = "ok";
  }
  for (size_t i = 0; i < std::size(kLinking); ++i)
    if (kLinking[i].hotspot) expected[binary(nameOf(kLinking[i].source, linkingId(i)))] = kLinking[i].outcome;
  // -Xverify:all makes the JVM verify every class it loads, and -Xshare:off keeps it from taking
  // classes from a shared archive. The classpath joins the checker's location and the folder with
  // ':', and the main class VerifyCheck gets the class names as its arguments.
  std::vector<std::string> args = {"-Xverify:all", "-Xshare:off", "-cp",
                                   std::string(VORN_VERIFY_CHECK) + ":" + folder.path(), "VerifyCheck"};
  // The map iterates in sorted order, so the arguments come in a stable order.
  for (const auto& [name, verdict] : expected) args.push_back(name);
  std::string output;
  // A nonzero exit fails the test at once and shows the whole output, since no verdict could be
  // read.
  ASSERT_EQ(testsupport::runProgram(VORN_JAVA, args, &output), 0) << output;
  std::map<std::string, std::string> judged;
  std::istringstream lines(output);
  // Each line is read as a name, a space and a verdict. Lines that do not start with an expected
  // name are skipped, so other output of the JVM does not count.
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || expected.count(line.substr(0, space)) == 0) continue;
    const std::string verdict = line.substr(space + 1);
    // A verdict starting "missing " is kept whole, so "v.Link0 missing v/missing/Thing" yields
    // "missing v/missing/Thing". Any other verdict is cut at its first space, so "refused"
    // followed by more text yields "refused".
    judged[line.substr(0, space)] = verdict.rfind("missing ", 0) == 0 ? verdict : verdict.substr(0, verdict.find(' '));
  }
  // judged[name] gives an empty string for a name no line reported, so a class the checker left
  // out fails here and the full output is shown.
  for (const auto& [name, verdict] : expected)
    EXPECT_EQ(judged[name], verdict) << name << "\n" << output;
}

// ---------------------------------------------------------------------------------------------
// Hostile and heavy code

// Bounds that a loaded two-core machine keeps under the sanitizers, far below what these inputs
// cost before (minutes and gigabytes).
constexpr double kBoundSeconds = 30;
// Compared with Cost.growthMb, so the memory bound is in megabytes.
constexpr long kBoundMb = 512;

// A model of the hostile classes beside the Box helper alone, loaded once. The cases below look up
// v/bomb/HugeFrames, BigFrames, FanOut, Handlers, Settles, NeverSettles and Many0 to Many5, the
// names these generators' classes are expected to carry.
const std::vector<Assembled>& hostileClasses() {
  static const std::vector<Assembled> classes = [] {
    std::vector<Assembled> suite;
    auto add = [&](const std::string& source) { suite.push_back(assembled(source)); };
    add(kHelpers[0]);
    add(hugeFrames());
    add(bigFrames());
    add(jsrFanOut(18));
    add(handlerTable());
    add(slowToSettle(40, "Settles"));
    add(slowToSettle(250, "NeverSettles"));
    for (const std::string& s : manyMethods(6, 5)) add(s);
    return suite;
  }();
  return classes;
}

using HostileCode = OnClasses<hostileClasses>;

// Each case measures the verify-and-analyse call for its classes. The case must finish, its text
// must begin with the expected outcome, and it must stay under both bounds.
TEST_F(HostileCode, IsRefusedOrVerifiedWithinBoundsOfTimeAndMemory) {
  struct Case {
    const char* name;
    std::vector<std::string> classes;
    const char* outcome;  // the start of what the verifier and analysis say
  };
  // The six classes v/bomb/Many0 to Many5 run in turn inside one measurement; the case name counts
  // them as 30 methods.
  std::vector<std::string> many;
  for (int c = 0; c < 6; ++c) many.push_back("v/bomb/Many" + std::to_string(c));
  const Case cases[] = {
      {"a frame of 65535 locals", {"v/bomb/HugeFrames"}, "refused: test.jar!/v/bomb/HugeFrames.class: v/bomb/HugeFrames.f()V: "
       "max_locals 65535 and max_stack 65535 take more than the 489 frame words"},
      {"the largest frames over 16,000 blocks", {"v/bomb/BigFrames"}, "ok: "},
      {"a fan-out of subroutines", {"v/bomb/FanOut"}, "refused: test.jar!/v/bomb/FanOut.class: v/bomb/FanOut.f()V at offset"},
      {"65,535 handlers over the whole code", {"v/bomb/Handlers"}, "refused: test.jar!/v/bomb/Handlers.class: "
       "v/bomb/Handlers.f()V: its exception handlers cover 65535000 instructions in all"},
      {"a data flow that settles slowly", {"v/bomb/Settles"}, "ok: "},
      {"a data flow that takes too long to settle", {"v/bomb/NeverSettles"}, "refused: test.jar!/v/bomb/NeverSettles.class: "
       "v/bomb/NeverSettles.f(ILjava/lang/Object;)V at offset 2801: its data flow does not settle within 64 passes"},
      {"30 methods of the largest frames", many, "ok: "},
  };
  for (const Case& c : cases) {
    // measured reports finished, said, cpuSeconds and growthMb, with said being the string the
    // lambda returns.
    const Cost cost = measured([&]() {
      std::string said;
      // said is overwritten for each class, so in the six-class case only the last class's text is
      // matched. The cost covers all six.
      for (const std::string& name : c.classes) said = verifyAndAnalyse(*classes_, name);
      return said;
    });
    // A case that did not finish fails here, and the checks below still run and print its text.
    EXPECT_TRUE(cost.finished) << c.name << ": " << cost.said;
    // A prefix test: "ok: " accepts any text after it, and the refusals are matched up to the part
    // that names their limit.
    EXPECT_EQ(cost.said.rfind(c.outcome, 0), 0u) << c.name << ": " << cost.said;
    EXPECT_LT(cost.cpuSeconds, kBoundSeconds) << c.name << ": " << cost.said;
    EXPECT_LT(cost.growthMb, kBoundMb) << c.name << ": " << cost.said;
    // Prints each case's cost, so slow inputs show in the log even within bounds; the text is cut
    // to 160 characters.
    std::printf("%s: %.2f s, %ld MB: %s\n", c.name, cost.cpuSeconds, cost.growthMb, cost.said.substr(0, 160).c_str());
  }
  // The fan-out stops at the expansion's limit.
  EXPECT_NE(verify(*classes_, "v/bomb/FanOut").reason.find("its subroutines expand the method to more than 131072 "
                                                            "instructions"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Through the builder program, as scripts/run.sh builds a suite

// A JAR of stored entries.
void writeJar(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  // Builds a ZIP whose entries are stored uncompressed. out collects each local header followed by
  // its bytes, directory collects the matching central records, and the end record closes the
  // file. Counts take two bytes and sizes and offsets four, with no ZIP64 records, so the archive
  // holds at most 65535 entries within 4 GiB.
  std::vector<uint8_t> out, directory;
  // Writes v as width little-endian bytes; for example, le(b, 20, 2) appends the bytes 14 00.
  auto le = [](std::vector<uint8_t>& b, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const auto& [name, bytes] : entries) {
    // crc32(0, nullptr, 0) gives zlib's starting value, which is then fed the entry's bytes, as
    // ZIP's CRC-32 requires.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
    // The offset of this entry's local header, which its central record stores so a reader can
    // find the entry.
    const uint32_t at = static_cast<uint32_t>(out.size());
    // One loop writes the fields both records share to both buffers, so their CRC, sizes and name
    // always agree. Only the central record gets the leading version-made-by field and the
    // trailing fields.
    for (std::vector<uint8_t>* b : {&out, &directory}) {
      const bool central = b == &directory;
      le(*b, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) le(*b, 20, 2);
      // Version needed 20, flags 0, method 0 (stored), a four-byte zero time and date, then the
      // CRC.
      le(*b, 20, 2), le(*b, 0, 2), le(*b, 0, 2), le(*b, 0, 4), le(*b, crc, 4);
      // The compressed and the uncompressed size are the same, since the bytes are stored as they
      // are.
      le(*b, static_cast<uint32_t>(bytes.size()), 4), le(*b, static_cast<uint32_t>(bytes.size()), 4);
      // The name's length, then an extra-field length of 0.
      le(*b, static_cast<uint32_t>(name.size()), 2), le(*b, 0, 2);
      // In the central record only: comment length, disk number and internal and external
      // attributes, all 0, then the local header's offset.
      if (central) le(*b, 0, 2), le(*b, 0, 2), le(*b, 0, 2), le(*b, 0, 4), le(*b, at, 4);
      b->insert(b->end(), name.begin(), name.end());
    }
    // The data follows the local header alone; the central record points back to that header.
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // The central directory starts right after the last entry's data, and the end record gives this
  // offset.
  const uint32_t directoryAt = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  // The end-of-central-directory signature, then disk numbers 0, for an archive on a single disk.
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2);
  // The entries on this disk and the entries in all, the same count.
  le(out, static_cast<uint32_t>(entries.size()), 2), le(out, static_cast<uint32_t>(entries.size()), 2);
  // The directory's size, its offset, and an empty comment.
  le(out, static_cast<uint32_t>(directory.size()), 4), le(out, directoryAt, 4), le(out, 0, 2);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// The manifest a MIDlet suite carries, with CRLF line ends and a blank line at the end. MIDlet-1
// gives the name Main, no icon, and v.app.Main as the class, which kMidlet defines.
const char kManifest[] =
    "Manifest-Version: 1.0\r\nMIDlet-Name: Verified\r\nMIDlet-Vendor: Vorn Tests\r\nMIDlet-Version: 1.0\r\n"
    "MIDlet-1: Main, , v.app.Main\r\nMicroEdition-Profile: MIDP-2.0\r\nMicroEdition-Configuration: CLDC-1.1\r\n\r\n";

// The suite's one MIDlet: a constructor that calls MIDlet's, and the three lifecycle methods with
// empty bodies, so every JAR the tests build has a MIDlet to start.
const char kMidlet[] = R"(.class public v/app/Main
.super javax/microedition/midlet/MIDlet
.method public <init>()V
  aload_0
  invokespecial javax/microedition/midlet/MIDlet.<init>()V
  return
.end method
.method protected startApp()V
  return
.end method
.method protected pauseApp()V
  return
.end method
.method protected destroyApp(Z)V
  return
.end method
)";

// A suite of the MIDlet and the classes given, as a JAR in the folder.
std::string suiteJar(const testsupport::TempFolder& folder, const std::string& name, const std::vector<std::string>& sources) {
  // The manifest comes first, then the MIDlet, then each source under the entry name its assembled
  // class name gives.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
  // sizeof counts the terminating NUL, which the - 1 leaves out of the entry.
  entries.emplace_back("META-INF/MANIFEST.MF", std::vector<uint8_t>(kManifest, kManifest + sizeof kManifest - 1));
  entries.emplace_back("v/app/Main.class", assembleClass(kMidlet));
  for (const std::string& s : sources) entries.emplace_back(assembledClassName(s) + ".class", assembleClass(s));
  // Distinct names let one folder hold several JARs, as the tests below build two in each folder.
  const std::string path = folder.file(name + ".jar");
  writeJar(path, entries);
  return path;
}

// What one run of the builder program left.
struct Built {
  // The builder's exit status: the tests expect 0 for a suite that builds and 1 for a refused one.
  int status;
  // The text the program wrote, searched for the error line.
  std::string output;
  // Whether image.s exists after the run.
  bool wroteImage;
};

Built buildSuite(const testsupport::TempFolder& folder, const std::string& jar) {
  // Both output paths lie in the folder and are the same on every call for that folder.
  const std::string image = folder.file("image.s"), callers = folder.file("callers.cpp");
  // The image is removed first so wroteImage reports this run alone; otherwise a second build in
  // the folder would see the first one's file.
  std::filesystem::remove(image);
  Built b{};
  // VORN_LIBRARY_ARGS goes as a single argument after --arguments, and the suite's JAR is passed
  // after --suite.
  b.status = testsupport::runProgram(
      VORN_IMAGE_BUILDER, {"-o", image, "--callers", callers, "--arguments", VORN_LIBRARY_ARGS, "--suite", jar}, &b.output);
  b.wroteImage = std::filesystem::exists(image);
  return b;
}

// The forged reference of a hostile suite (an int returned as an Object, which read and wrote
// other objects' memory) is refused with the class, method, offset and reason, and nothing is
// built; the same class returning a real reference builds.
TEST(SuiteVerification, TheBuilderRefusesAForgedReferenceAndBuildsTheSameShapeWithARealOne) {
  testsupport::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const char* const forge = ".class public v/app/Forge\n.method public static forge(I)Ljava/lang/Object;\n iload_0\n"
                            " areturn\n.end method\n";
  const char* const keep = ".class public v/app/Forge\n.method public static forge(Ljava/lang/Object;)Ljava/lang/Object;\n"
                           " aload_0\n areturn\n.end method\n";
  const std::string bad = suiteJar(folder, "forged", {forge});
  const Built refused = buildSuite(folder, bad);
  // The refusal must end the program with status 1, not with a crash or a success.
  EXPECT_EQ(refused.status, 1) << refused.output;
  // The message carries the JAR's path, the entry, the method with its descriptor, the offset and
  // the same reason the first table row gives in-process.
  EXPECT_NE(refused.output.find("vorn_image_build: error: " + bad + "!/v/app/Forge.class: v/app/Forge.forge(I)Ljava/lang/Object; "
                                "at offset 1: areturn needs java.lang.Object on the operand stack, found int"),
            std::string::npos)
      << refused.output;
  // A refused suite leaves no image behind.
  EXPECT_FALSE(refused.wroteImage);
  // The same folder is reused; buildSuite removes the earlier image first, so this image comes
  // from the kept class.
  const Built built = buildSuite(folder, suiteJar(folder, "kept", {keep}));
  EXPECT_EQ(built.status, 0) << built.output;
  EXPECT_TRUE(built.wroteImage);
}

// Chains of interfaces (6,000 took 53 s before) and of classes, each extending the one before,
// are refused within bounds where they pass what a class may have above it: in the builder as it
// lays out a suite's classes, and by the builder program; a chain of 200 interfaces builds.
TEST(SuiteVerification, TheBuilderRefusesChainsOfInterfacesAndClassesWithinBounds) {
  struct Case {
    const char* name;
    std::vector<std::string> sources;
    const char* said;
  };
  // 400 interfaces fail on the count of inherited interfaces, at I257. The 6,000 interfaces and
  // the 30,000 classes fail on the limit of 512, both named at the thousandth link.
  const Case cases[] = {
      {"400 interfaces", interfaceChain(400),
       "v/chain/I257 has more than 256 interfaces with those it inherits and those they extend"},
      {"6,000 interfaces", interfaceChain(6000), "class v/chain/I1000 has more than 512 superclasses and interfaces above it"},
      {"30,000 classes", classChain(30000), "class v/chain/C1000 has more than 512 superclasses and interfaces above it"},
  };
  for (const Case& c : cases) {
    std::vector<Assembled> chain;
    for (const std::string& s : c.sources) chain.push_back(assembled(s));
    // layoutCost lays the classes out and reports the same fields of Cost as measured.
    const Cost cost = layoutCost(chain);
    EXPECT_TRUE(cost.finished) << c.name << ": " << cost.said;
    // The text is compared whole here, unlike the prefix test of the hostile cases.
    EXPECT_EQ(cost.said, c.said) << c.name;
    EXPECT_LT(cost.cpuSeconds, kBoundSeconds) << c.name;
    EXPECT_LT(cost.growthMb, kBoundMb) << c.name;
  }
  // A chain of 300 classes is laid out; the verifier refuses the classes deeper than 256.
  std::vector<Assembled> classes;
  // Building Classes from 300 links succeeds, as they stay under the layout's limit of 512.
  // Verification still limits depth to 256: C255 passes and C256 is refused.
  for (const std::string& s : classChain(300)) classes.push_back(assembled(s));
  Classes laidOut(classes);
  EXPECT_EQ(verify(laidOut, "v/chain/C255").outcome, "ok");
  EXPECT_NE(verify(laidOut, "v/chain/C256").reason.find("the class hierarchy of v.chain.C256 is deeper than 256 classes"),
            std::string::npos);

  testsupport::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // The same 6,000-interface chain, packed as a JAR and run through the builder program, gives the
  // layout's message as an error line.
  const Built refused = buildSuite(folder, suiteJar(folder, "chain", interfaceChain(6000)));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("error: class v/chain/I1000 has more than 512 superclasses and interfaces above it"),
            std::string::npos)
      << refused.output;
  // 200 interfaces stay under both the limit of 256 and the limit of 512, so the suite builds.
  const Built built = buildSuite(folder, suiteJar(folder, "shortchain", interfaceChain(200)));
  EXPECT_EQ(built.status, 0) << built.output;
}
// An array type of 60,000 dimensions (the JVM allows 255) as a superclass's name or in code:
// refused, where it took the builder's stack before.
TEST(SuiteVerification, ArrayTypesOfTooManyDimensionsAreRefused) {
  // 60,000 '[' followed by I: an int array type of 60,000 dimensions.
  const std::string deep = std::string(60000, '[') + "I";
  // The deep type is used as the superclass's name.
  const Cost asSuper = layoutCost({assembled(".class public v/bomb/Deep\n.super " + deep + "\n")});
  EXPECT_TRUE(asSuper.finished) << asSuper.said;
  // The class reader refuses it: an array type is no class name.
  EXPECT_NE(asSuper.said.find("\" is no class name"), std::string::npos) << asSuper.said.substr(0, 200);
  // The Classes are built inside the measurement, so both loading and verification are counted.
  const Cost inCode = measured([&]() {
    Classes classes({assembled(".class public v/bomb/Deep\n.method static f()V\n iconst_1\n anewarray " + deep +
                               "\n pop\n return\n.end method\n")});
    return verify(classes, "v/bomb/Deep").reason;
  });
  EXPECT_TRUE(inCode.finished) << inCode.said;
  // The reason must start by naming the constant-pool entry that holds the type, and go on to say
  // it is no class name.
  EXPECT_EQ(inCode.said.rfind("constant-pool entry", 0), 0u) << inCode.said.substr(0, 200);
  EXPECT_NE(inCode.said.find("which is no class name"), std::string::npos) << inCode.said.substr(0, 200);
}

// ---------------------------------------------------------------------------------------------
// Real code

// The class library's own classes, as javac made them, verify as a suite's would: type-checked
// with their StackMapTables, and inferred with the stack maps dropped, as classes of old versions
// come.
TEST(RealCode, TheLibrarysClassesVerifyWithTheirStackMapsAndWithout) {
  // A model of the library's classes alone, with no suite classes.
  Classes library({});
  // The first pass type-checks against the classes' own stack maps; the second infers the frames
  // after the maps are dropped.
  for (bool dropMaps : {false, true}) {
    // dropStackMaps changes library in place, and the second pass's Verifier is made after it, so
    // that pass sees no maps.
    if (dropMaps) dropStackMaps(library);
    Verifier verifier(library);
    size_t verified = 0;
    for (const ClassInfo* c : library.model.loaded) {
      // A BuildError is caught for each class, so every failing class is reported; ADD_FAILURE
      // records it and the loop goes on.
      try {
        verifier.verify(*c);
        ++verified;
      } catch (const BuildError& e) {
        ADD_FAILURE() << (dropMaps ? "inferred: " : "type-checked: ") << e.what();
      }
    }
    // Any class that threw leaves verified short of the number of loaded classes, so a pass fails
    // even when its messages scroll by.
    EXPECT_EQ(verified, library.model.loaded.size());
  }
}

}  // namespace
}  // namespace imagebuild
