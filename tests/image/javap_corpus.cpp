/*
 * Checks the builder's bytecode reader against javap over the same class files. Each file is
 * parsed directly for its methods' Code bytes, which instructionLength and branchTargets walk into
 * instruction starts and branch targets. javap -c -p's text listing is parsed into the same shape.
 * checkAgainstJavap runs javap over batches of files, pairs classes by their place in the batch
 * and methods by their place among those with code, and records differences and running counts in
 * one CorpusCheck.
 */
#include "tests/image/javap_corpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "compiler/bytecode.h"
#include "tests/support/vorn_program.h"

namespace imagetest {

namespace {

// Class files per javap run: the command line stays short, and one JVM start serves many files.
constexpr size_t kBatch = 400;
// Caps the list of differences; later ones are dropped while the counts keep growing.
constexpr size_t kMaxDifferences = 300;

// One method's code as either side reads it: the offsets of its instructions and, for each, the
// branch targets (a switch's cases in the order javap prints them, its default last).
struct MethodCode {
  std::vector<uint32_t> starts;
  // Parallel to starts, one entry per instruction; empty for an instruction that does not branch.
  std::vector<std::vector<int64_t>> targets;
};

// The code of every method that has some, in the class file's order, read past everything else;
// false for a file that is no class file.
bool readMethodCode(const std::vector<uint8_t>& b, std::vector<std::vector<uint8_t>>* codes) {
  size_t at = 0;
  bool ok = true;
  // Once a read would run past the end, ok turns false and stays so: later reads yield 0, skips
  // stop advancing, and every loop below ends on !ok.
  auto need = [&](size_t n) {
    if (at > b.size() || b.size() - at < n) ok = false;
    return ok;
  };
  auto u1 = [&]() -> uint32_t { return need(1) ? b[at++] : 0; };
  // Big-endian, as class files store numbers: bytes 0x12 0x34 give 0x1234.
  auto u2 = [&]() -> uint32_t {
    const uint32_t hi = u1();
    return hi << 8 | u1();
  };
  auto u4 = [&]() -> uint32_t {
    const uint32_t hi = u2();
    return hi << 16 | u2();
  };
  auto skip = [&](size_t n) {
    if (need(n)) at += n;
  };
  if (u4() != 0xCAFEBABE) return false;
  // Skips the minor and major version after the magic number.
  skip(4);
  const uint32_t count = u2();
  // Pool entries are numbered from 1, so slot 0 stays empty; only UTF-8 entries (tag 1) keep their
  // text, to recognise the "Code" attribute name.
  std::vector<std::string> utf8(count);
  for (uint32_t i = 1; i < count && ok; ++i) {
    switch (u1()) {
      case 1: {
        const uint32_t n = u2();
        if (need(n)) utf8[i].assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        skip(n);
        break;
      }
      // Long and double constants take two pool slots, hence the extra ++i.
      case 5: case 6: skip(8); ++i; break;
      case 7: case 8: case 16: case 19: case 20: skip(2); break;
      case 15: skip(3); break;
      case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: skip(4); break;
      // An unknown tag means the rest of the pool cannot be sized.
      default: return false;
    }
  }
  // Access flags, this class and super class (6 bytes), then the interface indexes, two bytes
  // each.
  skip(6);
  skip(2 * static_cast<size_t>(u2()));
  for (int kind = 0; kind < 2 && ok; ++kind) {  // fields, then methods
    const uint32_t members = u2();
    for (uint32_t m = 0; m < members && ok; ++m) {
      skip(6);
      const uint32_t attributes = u2();
      for (uint32_t a = 0; a < attributes && ok; ++a) {
        const uint32_t name = u2();
        const uint32_t length = u4();
        if (!need(length)) break;
        // length >= 8 guarantees max_stack, max_locals and code_length fit inside the attribute.
        if (kind == 1 && name < count && utf8[name] == "Code" && length >= 8) {
          const size_t end = at + length;
          skip(4);
          const uint32_t codeLength = u4();
          // The code must lie within its attribute; otherwise the file is rejected.
          if (codeLength > end - at) return false;
          codes->emplace_back(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + codeLength));
          // Jumps over the exception table and nested attributes to the attribute's end.
          at = end;
        } else {
          skip(length);
        }
      }
    }
  }
  return ok;
}

// The builder's reading of a method's code; false at a place it finds malformed.
bool builderReading(const std::vector<uint8_t>& code, MethodCode* out, uint32_t* malformedAt) {
  std::vector<int64_t> targets;
  for (uint32_t pc = 0; pc < code.size();) {
    const uint32_t length = imagebuild::instructionLength(code, pc);
    // A length of 0 is how instructionLength reports bytes it cannot decode.
    if (length == 0) {
      *malformedAt = pc;
      return false;
    }
    imagebuild::branchTargets(code, pc, targets);
    // Moves the first target to the end so a switch's list matches javap's order, default last.
    if (!targets.empty() && (code[pc] == imagebuild::op::tableswitch || code[pc] == imagebuild::op::lookupswitch))
      std::rotate(targets.begin(), targets.begin() + 1, targets.end());  // the default last, as javap prints it
    out->starts.push_back(pc);
    out->targets.push_back(targets);
    pc += length;
  }
  return true;
}

// True for ifeq, if_icmplt, ifnull and the other "if" forms, plus goto and jsr and their wide
// forms: the mnemonics whose one operand javap prints as an absolute target.
bool isBranch(const std::string& mnemonic) {
  return mnemonic.rfind("if", 0) == 0 || mnemonic == "goto" || mnemonic == "goto_w" || mnemonic == "jsr" ||
         mnemonic == "jsr_w";
}

// A number at `at` (an optional '-', then digits), and where it ends; false when none starts there.
bool numberAt(const std::string& s, size_t at, int64_t* value, size_t* end) {
  size_t i = at;
  if (i < s.size() && s[i] == '-') ++i;
  const size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // A bare "-" or no digits fails; more than 12 digits fails too, keeping stoll within int64_t.
  // Example: "  12: goto 40" at 2 gives 12 with end 4.
  if (i == digits || i - digits > 12) return false;
  *value = std::stoll(s.substr(at, i - at));
  *end = i;
  return true;
}

// javap's listing, split into classes (in the order of the files given) and each class into the
// methods that have code. A class starts at a line at the margin that opens a brace; an
// instruction is "<offset>: <mnemonic> <operands>", a switch's case "<key>: <target>" or
// "default: <target>" up to its closing brace.
std::vector<std::vector<MethodCode>> javapReading(const std::string& listing, size_t* switches, size_t* empty) {
  std::vector<std::vector<MethodCode>> classes;
  MethodCode* method = nullptr;
  bool inSwitch = false;
  size_t switchCases = 0;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ' && line.back() == '{') {
      classes.emplace_back();
      method = nullptr;
      continue;
    }
    // Lines before the first class header are ignored.
    if (classes.empty()) continue;
    if (line == "    Code:") {
      classes.back().emplace_back();
      method = &classes.back().back();
      continue;
    }
    // Outside a Code: section (fields, signatures, exception tables) lines are ignored.
    if (method == nullptr) continue;
    const size_t first = line.find_first_not_of(' ');
    int64_t label = 0, value = 0;
    size_t end = 0;
    if (inSwitch) {
      // Inside a switch, "5: 40" or "default: 52" appends 40 or 52 to the switch instruction's
      // targets; only keyed cases count toward switchCases.
      const bool isDefault = line.compare(first, 9, "default: ") == 0;
      if ((isDefault || (numberAt(line, first, &label, &end) && line.compare(end, 2, ": ") == 0)) &&
          numberAt(line, isDefault ? first + 9 : end + 2, &value, &end) && end == line.size()) {
        method->targets.back().push_back(value);
        switchCases += !isDefault;
        continue;
      }
      // The first line that is no case ends the switch; its closing brace is consumed, and a
      // switch without any keyed case is counted in *empty.
      inSwitch = false;
      if (line.find('}') != std::string::npos) {
        if (switchCases == 0) ++*empty;
        continue;
      }
    }
    // An instruction, or the code has ended (its exception table, or the next member).
    if (first == std::string::npos || !numberAt(line, first, &label, &end) || label < 0 ||
        line.compare(end, 2, ": ") != 0) {
      method = nullptr;
      continue;
    }
    const size_t mnemonicEnd = std::min(line.find(' ', end + 2), line.size());
    const std::string mnemonic = line.substr(end + 2, mnemonicEnd - end - 2);
    method->starts.push_back(static_cast<uint32_t>(label));
    method->targets.emplace_back();
    if (mnemonic == "tableswitch" || mnemonic == "lookupswitch") {
      inSwitch = true;
      switchCases = 0;
      ++*switches;
    } else if (isBranch(mnemonic)) {
      const size_t operand = line.find_first_not_of(' ', mnemonicEnd);
      if (operand != std::string::npos && numberAt(line, operand, &value, &end)) method->targets.back().push_back(value);
    }
  }
  return classes;
}

}  // namespace

std::vector<std::string> classFilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  // Throws, as std::filesystem does, if the folder cannot be read.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path().extension() == ".class" && name != "module-info.class" &&
        name != "package-info.class")
      files.push_back(entry.path().string());
  }
  // Sorted so batches and difference reports come out the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

CorpusCheck checkAgainstJavap(const std::string& javap, const std::vector<std::string>& classFiles) {
  CorpusCheck check;
  auto differ = [&](const std::string& what) {
    if (check.differences.size() < kMaxDifferences) check.differences.push_back(what);
  };
  // javap prints classes in the order the files are given, so listing class k pairs with batch[k].
  for (size_t first = 0; first < classFiles.size(); first += kBatch) {
    const std::vector<std::string> batch(classFiles.begin() + static_cast<long>(first),
                                         classFiles.begin() + static_cast<long>(std::min(first + kBatch, classFiles.size())));
    std::vector<std::string> args = {"-c", "-p"};
    args.insert(args.end(), batch.begin(), batch.end());
    std::string listing;
    // On a non-zero status the whole batch is skipped, keeping the first 2000 characters of output
    // as the difference.
    if (testsupport::runProgram(javap, args, &listing) != 0) {
      differ("javap failed over the files from " + batch.front() + ":\n" + listing.substr(0, 2000));
      continue;
    }
    size_t switches = 0, empty = 0;
    const std::vector<std::vector<MethodCode>> javapClasses = javapReading(listing, &switches, &empty);
    // With a different class count, positions cannot be paired, so nothing in the batch is
    // compared.
    if (javapClasses.size() != batch.size()) {
      differ("javap listed " + std::to_string(javapClasses.size()) + " classes of the " +
             std::to_string(batch.size()) + " from " + batch.front());
      continue;
    }
    // Switch counts are added only for batches whose listing was paired.
    check.switches += switches;
    check.lookupswitchesWithoutPairs += empty;
    for (size_t k = 0; k < batch.size(); ++k) {
      std::ifstream in(batch[k], std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::vector<uint8_t>> codes;
      // A file that fails to parse is neither counted nor compared.
      if (!readMethodCode(bytes, &codes)) {
        differ(batch[k] + ": not read as a class file");
        continue;
      }
      ++check.classes;
      const std::vector<MethodCode>& expected = javapClasses[k];
      if (codes.size() != expected.size()) {
        differ(batch[k] + ": " + std::to_string(codes.size()) + " methods with code, javap lists " +
               std::to_string(expected.size()));
        continue;
      }
      for (size_t i = 0; i < codes.size(); ++i) {
        ++check.methods;
        const std::string where = batch[k] + ", method " + std::to_string(i);
        MethodCode ours;
        uint32_t malformedAt = 0;
        if (!builderReading(codes[i], &ours, &malformedAt)) {
          differ(where + ": malformed at " + std::to_string(malformedAt) + " for the builder");
          continue;
        }
        check.instructions += ours.starts.size();
        // d is the first differing index: ours {0,3,5} against javap {0,3,6} gives d=2, "starts at
        // 5, javap 6". Targets are compared only when all starts agree, since otherwise the
        // indexes do not line up.
        if (ours.starts != expected[i].starts) {
          size_t d = 0;
          while (d < ours.starts.size() && d < expected[i].starts.size() && ours.starts[d] == expected[i].starts[d]) ++d;
          differ(where + ": instruction " + std::to_string(d) + " starts at " +
                 (d < ours.starts.size() ? std::to_string(ours.starts[d]) : "none") + ", javap " +
                 (d < expected[i].starts.size() ? std::to_string(expected[i].starts[d]) : "none"));
          continue;
        }
        // Each instruction whose targets differ is reported separately, by its offset.
        for (size_t n = 0; n < ours.starts.size(); ++n)
          if (ours.targets[n] != expected[i].targets[n]) differ(where + ": the targets at " + std::to_string(ours.starts[n]));
      }
    }
  }
  return check;
}

}  // namespace imagetest
