/*
 * Builds the verifier's test fixtures. It loads the class library's class files and the assembled
 * suite classes into one model and lays them out, then asks the verifier for a verdict on a named
 * class. It can run work in a forked child, under a time limit, to measure its CPU time and memory
 * growth, and it writes assembler sources of hostile or heavy code. A Classes object must exist
 * before verify, verifyAndAnalyse or dropStackMaps use it, and dropStackMaps changes the loaded
 * class files in place. Work passed to measured runs in the child, so what it changes never
 * reaches the caller; only its text comes back through the pipe.
 */
#include "tests/image/verifier_fixtures.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "compiler/code_flow.h"
#include "tests/image/class_assembler.h"

namespace verifytest {

using namespace imagebuild;

std::vector<std::string> libraryClassFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(VORN_PRODUCT_CLASSES))
    if (e.path().extension() == ".class") files.push_back(e.path().string());
  // The directory iterator's order is unspecified, so sorting gives every run the same list.
  std::sort(files.begin(), files.end());
  return files;
}

Assembled assembled(const std::string& source) {
  return Assembled{testsupport::assembledClassName(source), testsupport::assembleClass(source)};
}

Classes::Classes(const std::vector<Assembled>& suite) {
  std::vector<ClassSource> sources;
  // Library classes get suite -1, so loops that verify only classes with suite >= 0 pass over
  // them.
  for (const std::string& f : libraryClassFiles()) sources.push_back(ClassSource{f, {}, -1, {}, {}});
  for (const Assembled& a : suite) {
    const std::string path = "test.jar!/" + a.name + ".class";
    try {
      // Parsing first means a class the reader refuses is recorded under its name and kept out of
      // the sources handed to model.load.
      parseClassFile(path, a.bytes);
    } catch (const BuildError& e) {
      unreadable[a.name] = e.what();
      continue;
    }
    sources.push_back(ClassSource{path, a.bytes, 0, {}, {}});
  }
  model.load(std::move(sources));
  std::vector<ClassInfo*> stack;
  for (ClassInfo* c : model.loaded) model.layoutClass(c, stack);
}

Verdict verify(Classes& classes, const std::string& name) {
  if (auto it = classes.unreadable.find(name); it != classes.unreadable.end()) {
    // The reader's message is "<path>: <reason>", and its refusals concern the class as a whole.
    const std::string& message = it->second;
    // For the message "test.jar!/v/X.class: bad magic", the search finds ".class: " and skipping
    // its 8 characters leaves "bad magic"; the pc -1 marks a refusal of the whole class, and -2
    // elsewhere means no offset applies.
    const size_t colon = message.find(".class: ");
    return Verdict{"refused", message, colon == std::string::npos ? message : message.substr(colon + 8), -1};
  }
  Verifier verifier(classes);
  const ClassInfo* c = classes.model.find(name);
  if (c == nullptr) return Verdict{"no class " + name, "", "", -2};
  try {
    verifier.verify(*c);
    return Verdict{"ok", "", "", -2};
  } catch (const VerifyError& e) {
    return Verdict{"refused", e.what(), e.reason, e.pc};
  } catch (const MissingClassError& e) {
    return Verdict{"missing " + e.missing, e.what(), "", -2};
  }
}

void dropStackMaps(Classes& classes) {
  for (ClassInfo* c : classes.model.loaded) {
    c->file->major = 49;
    for (MemberInfo& m : c->file->methods) m.code().hasStackMap = false;
  }
}

std::string verifyAndAnalyse(Classes& classes, const std::string& name) {
  const Verdict v = verify(classes, name);
  // A refused or missing class returns here, so the flow analysis only ever runs on code the
  // verifier accepted.
  if (v.outcome != "ok") return v.outcome + ": " + v.message;
  const ClassInfo* c = classes.model.find(name);
  size_t frames = 0;
  for (const MemberInfo& m : c->file->methods) {
    if (!m.hasCode) continue;
    const MethodFlow flow = analyseMethod(*c->file, m, (m.access & vorn::kAccStatic) != 0, name);
    FlowFrames walk(*c->file, m, flow, name);
    // This counts the instructions whose frame holds at least one local, so a static method
    // without parameters or locals adds nothing.
    for (uint32_t i = 0; i < flow.code.size(); ++i) frames += walk.at(i).locals.size() > 0;
  }
  return "ok: " + std::to_string(frames) + " frames";
}

// Adds user and system time; the microsecond parts are summed before dividing, so 1 s 600000 µs
// plus 0 s 700000 µs gives 1 + 1.3 = 2.3 s.
double cpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Cost measured(const std::function<std::string()>& work, int limitSeconds) {
  int fds[2];
  // Without a pipe nothing is run, and the default Cost reports finished as false.
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::string said = work();
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss growth divided by 1024 is sent as the last line after a newline; the parent reads
    // it back as growthMb.
    said += "\n" + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024);
    (void)!write(fds[1], said.data(), said.size());
    // _exit ends the child without running exit handlers or flushing the stdio buffers copied from
    // the parent.
    _exit(0);
  }
  close(fds[1]);
  Cost cost;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  char buffer[4096];
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fds[0], POLLIN, 0};
    // poll returns 0 only when the time left runs out; then the child is killed and the output so
    // far is kept.
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      timedOut = true;
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    // A read of 0 means the child closed its end of the pipe, normally by exiting after its write.
    if (n <= 0) break;
    cost.said.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child, even one that was killed, and returns its own resource usage, which
  // gives the CPU time.
  wait4(pid, &status, 0, &usage);
  cost.cpuSeconds = cpuSeconds(usage);
  cost.finished = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const size_t lastLine = cost.said.rfind('\n');
  // For said "ok: 3 frames\n12", growthMb becomes 12 and said "ok: 3 frames"; only a finished
  // child's last line is taken as the figure.
  if (cost.finished && lastLine != std::string::npos) {
    cost.growthMb = std::stol(cost.said.substr(lastLine + 1));
    cost.said.resize(lastLine);
  } else if (timedOut) {
    cost.said += "[test: the work still ran after " + std::to_string(limitSeconds) + " s and was stopped]";
  }
  return cost;
}

// Repeats a piece of source, `{}` in it standing for the copy's number.
std::string repeated(int times, const std::string& piece) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    std::string p = piece;
    // For the piece "L{}:\n" repeated twice, this gives "L0:\nL1:\n"; the search resumes at the
    // inserted number, which never contains "{}".
    for (size_t at = p.find("{}"); at != std::string::npos; at = p.find("{}", at)) p.replace(at, 2, std::to_string(i));
    out += p;
  }
  return out;
}

// A frame far beyond what the code map describes, over the longest code: before, every
// instruction kept a copy of a max_locals-sized frame (4 GB).
std::string hugeFrames() {
  // 65,534 nops and a return make 65,535 bytes of code.
  return ".class public v/bomb/HugeFrames\n.method static f()V\n .limit locals 65535\n .limit stack 65535\n" +
         repeated(65534, " nop\n") + " return\n.end method\n";
}

// The largest frame the engine takes over the longest code, in blocks of two instructions (a
// branch each), so that frames are kept for 16,000 blocks: valid, verified and analysed.
std::string bigFrames() {
  return ".class public v/bomb/BigFrames\n.method static f(Ljava/lang/Object;)V\n .limit locals 480\n .limit stack 9\n" +
         repeated(16000, " aload_0\n ifnull L{}\nL{}:\n") + " return\n.end method\n";
}

// Subroutines that each call the next twice: 2^depth copies of the deepest one.
std::string jsrFanOut(int depth) {
  // Local k holds the return address of subroutine Sk, so depth subroutines need locals up to
  // depth, plus the spare below.
  std::string s = ".class public v/bomb/FanOut\n.method static f()V\n .limit locals " + std::to_string(depth + 2) +
                  "\n .limit stack 2\n jsr S1\n return\n";
  for (int i = 1; i < depth; ++i) {
    const std::string k = std::to_string(i), next = std::to_string(i + 1);
    // Each Sk stores its return address and calls Sk+1 twice before returning, so the deepest one
    // is reached 2^(depth-1) times.
    s += "S" + k + ":\n astore " + k + "\n jsr S" + next + "\n jsr S" + next + "\n ret " + k + "\n";
  }
  const std::string last = std::to_string(depth);
  return s + "S" + last + ":\n astore " + last + "\n ret " + last + "\n.end method\n";
}

// The longest exception table, each entry over the whole code.
std::string handlerTable() {
  // Every entry covers S to E with the same handler H, which rethrows.
  return ".class public v/bomb/Handlers\n.method static f()V\nS:\n" + repeated(1000, " invokestatic v/helper/Box.run()V\n") +
         "E:\n return\nH:\n athrow\n" + repeated(65535, ".catch S E H\n") + ".end method\n";
}

// A loop whose blocks copy each local into the next in the order that lets a change travel
// one local a pass: the data flow must settle, or be refused, within bounds.
std::string slowToSettle(int locals, const std::string& name) {
  std::string s = ".class public v/bomb/" + name + "\n.method static f(ILjava/lang/Object;)V\n .limit locals " +
                  std::to_string(locals + 2) + "\n .limit stack 2\n";
  // Locals 2 to locals+1 start as strings, so the loop begins from a known type in each.
  for (int k = 2; k < locals + 2; ++k) s += " ldc \"s\"\n astore " + std::to_string(k) + "\n";
  s += "L:\n";
  // Copying from the highest local down means a change to local 2 reaches local 3 only on the next
  // pass, then local 4, and so on.
  for (int k = locals + 1; k > 2; --k)
    s += " iload_0\n ifeq C" + std::to_string(k) + "\nC" + std::to_string(k) + ":\n aload " + std::to_string(k - 1) +
         "\n astore " + std::to_string(k) + "\n";
  // Storing the Object parameter into local 2 is the change that must travel through every local
  // before the flow settles.
  return s + " aload_1\n astore_2\n iinc 0 1\n iload_0\n ifne L\n return\n.end method\n";
}

// Methods of the largest frames and many blocks, over many classes: what a large JAR of
// generated code holds.
std::vector<std::string> manyMethods(int classes, int methods) {
  std::vector<std::string> out;
  for (int c = 0; c < classes; ++c) {
    std::string s = ".class public v/bomb/Many" + std::to_string(c) + "\n";
    for (int m = 0; m < methods; ++m)
      s += ".method static m" + std::to_string(m) + "(I)I\n .limit locals 470\n .limit stack 19\n" +
           repeated(600, " iload_0\n ifeq L{}\n iinc 0 1\nL{}:\n") + " iload_0\n ireturn\n.end method\n";
    out.push_back(s);
  }
  return out;
}

// Interfaces, each extending the one before.
std::vector<std::string> interfaceChain(int length) {
  // I0 extends nothing, so the chain has a root.
  std::vector<std::string> sources{".class public abstract interface v/chain/I0\n"};
  for (int i = 1; i < length; ++i)
    sources.push_back(".class public abstract interface v/chain/I" + std::to_string(i) + "\n.implements v/chain/I" +
                      std::to_string(i - 1) + "\n");
  return sources;
}

std::vector<std::string> classChain(int length) {
  std::vector<std::string> sources{".class public v/chain/C0\n"};
  for (int i = 1; i < length; ++i)
    sources.push_back(".class public v/chain/C" + std::to_string(i) + "\n.super v/chain/C" + std::to_string(i - 1) + "\n");
  return sources;
}

Cost layoutCost(const std::vector<Assembled>& suite) {
  return measured([&]() {
    try {
      Classes classes(suite);
      // The map is ordered by name, so this is the refusal of the first refused class in name
      // order.
      if (!classes.unreadable.empty()) return classes.unreadable.begin()->second;
    } catch (const BuildError& e) {
      return std::string(e.what());
    }
    return std::string("(laid out)");
  });
}

}  // namespace verifytest
