// Power cuts replayed: the file operations of one run of vorn over a device root, recorded in order
// by the preloaded recorder (power_cut_recorder.c) with the bytes they wrote, and every state a
// power cut during that run could leave on the disk, made again on a fresh device root so that the
// next start of vorn can be checked there.
//
// The model of a power cut after the first k operations (a kill leaves more: the page cache):
// - a file's bytes are those of its last flush (fsync or fdatasync) before the cut; later writes
//   and truncations may be lost, and each state is tried with all of them lost and with all kept;
// - a name made, removed or moved (a file made by an open, mkdir, unlink, rename) lives in its
//   folder and is on the disk only once that folder was flushed after it, before the cut; unflushed
//   changes of names may be lost in any combination, and each state is tried with all of them
//   lost, all kept, and each one alone lost (the rest kept). A rename is one change, which the
//   file systems that keep a journal make whole or not at all; one from a folder to another is on
//   the disk with the folder it goes to (where the name now lives).
// Many cuts leave the same state; each state is made and checked once, with every cut that leaves
// it (so that what the program had said by each can be checked).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace powercut {

// One way a power cut after `at` operations may leave the disk.
struct Cut {
  size_t at = 0;
  bool bytesKept = false;  // unflushed writes kept (else all lost)
  // Unflushed changes of names: -2 all kept, -1 all lost, n >= 0 all kept but change n.
  int namesLost = -1;
  std::string describe() const;
};

// A state of the device root that some cuts leave.
struct State {
  Cut first;                // the earliest cut that leaves it
  std::vector<size_t> ats;  // the number of operations of every cut that leaves it, ascending
  uint64_t signature = 0;
};

class Recording {
 public:
  // The tree under `root` as it is now, before the recorded run.
  explicit Recording(const std::string& root);

  // Reads the recorder's log of the run; false, with the reason, when it cannot be read or names
  // what the tree does not hold.
  bool read(const std::string& log, std::string* why);

  size_t operations() const { return ops_.size(); }
  // What the program had written to its output before operation `at`.
  std::string outputBefore(size_t at) const;

  // Every distinct state of every cut, in the order of their earliest cuts.
  std::vector<State> states() const;
  // Makes the state's tree under `root` (a folder that does not exist yet).
  void materialize(const Cut& cut, const std::string& root) const;

  // The tree after the whole run with everything kept, and the tree of a folder on the disk, each
  // as "path size:hash" lines: the same when the recording missed nothing.
  std::string describeEnd() const;
  static std::string describe(const std::string& root);

 private:
  struct Node {
    bool folder = false;
    std::string initial;
    std::vector<size_t> writes;                       // operations that changed its bytes, in order
    std::vector<std::pair<size_t, size_t>> flushes;   // (operation, version then)
  };
  // A change of a name: an entry added to or removed from a folder.
  struct Change {
    size_t op = 0;
    int folder = 0;
    std::string name;
    int node = 0;
    bool add = false;
    int group = 0;              // a rename is one group of two changes
    int flushedWith = 0;        // the folder whose flush puts it on the disk
    size_t flushed = SIZE_MAX;  // the first flush of that folder after it
  };
  struct Op {
    uint32_t kind = 0;
    uint64_t folder = 0, folderTo = 0, inode = 0, replaced = 0, offset = 0, length = 0;
    bool isFolder = false;
    std::string name, nameTo, bytes;
    int node = -1;  // the file it changed (writes, truncations)
  };
  using Tree = std::vector<std::pair<std::string, std::pair<int, size_t>>>;  // path, (node, version)

  Tree treeAt(const Cut& cut) const;
  size_t versionAt(int node, size_t at, bool bytesKept) const;
  std::string bytesOf(int node, size_t version) const;
  int nodeOf(uint64_t inode);

  std::vector<Node> nodes_;
  std::map<std::pair<int, std::string>, int> initialEntries_;
  std::map<uint64_t, int> inodes_;
  int root_ = 0;
  std::vector<Op> ops_;
  std::vector<Change> changes_;
  int groups_ = 0;
};

// Calls check(index, state) for every state, from a few threads at once (each call with a state of
// its own; the calls may run together).
void forEachState(const std::vector<State>& states, const std::function<void(size_t, const State&)>& check);

// The settings that preload the recorder into vorn: every operation under `root` into `log`.
std::map<std::string, std::string> recorderSettings(const std::string& root, const std::string& log);

// The settings that preload the fault (fault_shim.c) into vorn: operations under `under` counted in
// the file `counter` (made empty here), in the fault's `mode`, failing (or killing) at the `at`-th
// when it is above 0.
std::map<std::string, std::string> faultSettings(const std::string& under, const std::string& counter,
                                                 const std::string& mode, int64_t at);
// The count the fault left in `counter`.
int64_t faultCount(const std::string& counter);

// The points of a sweep of `points` to try: every one when VORN_FULL_SWEEPS is set; otherwise a few
// spread over them (the first, the last and about eight between), which the default test run
// keeps to.
std::vector<int64_t> sweepPoints(int64_t points);

}  // namespace powercut
