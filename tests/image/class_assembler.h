// A small assembler of JVM class files for the builder's tests, so that a test states a class as
// a few lines of bytecode. One directive or instruction a line ('#' starts a comment only at the
// start of a line):
//
//   .class [public|final|abstract|interface|super ...] <name>
//   .version <major> [<minor>]              (default 49 0)
//   .super <name>                           (default java/lang/Object)
//   .implements <name>
//   .field [public|private|protected|static|final ...] <name> <descriptor> [= <constant>]
//   .method [public|private|protected|static|final|abstract|native|synchronized ...] <name><descriptor>
//     .limit stack <n> | .limit locals <n>  (default 4 and 4)
//     <label>:
//     <mnemonic> <operands>
//     .catch <start> <end> <handler> [<class>]   (no class: any)
//     .frame <label> <locals> | <stack>          a declared frame (StackMapTable or CLDC StackMap)
//     .stackmap <hex bytes>                      the stack map attribute's bytes as they stand
//     .bytes <hex bytes>                         raw code bytes
//   .end method
//
// Operands: numbers; labels for branches; `owner.name descriptor` for fields and
// `owner.name(params)ret` for methods; class names; `"text"`, `5`, `1.5f`, `7L`, `2.5d` and
// `class <name>` for ldc; `#<n>` for any constant-pool operand given by its index; newarray takes
// the element type's name; tableswitch `<low> <default> <labels...>`; lookupswitch `<default>
// <key>:<label>...`; invokeinterface an optional count after the method; `wide` prefixes a local
// instruction. Frame types: I F J D T(op) N(ull) U(ninitialised this), new:<label>, or a
// descriptor (Ljava/lang/String; or [I). Classes of version 50 or later get a StackMapTable,
// older ones a CLDC StackMap, when a method declares frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Throws std::runtime_error naming the line for what it cannot assemble.
std::vector<uint8_t> assembleClass(const std::string& source);

// The internal name the source's .class line gives.
std::string assembledClassName(const std::string& source);

}  // namespace testsupport
