/*
 * Rebuilds, from a log written by the preloaded recorder, every folder tree that a power cut
 * during the run could have left. A Recording is built from the folder first, so that each node's
 * initial bytes and entries are those the logged operations start from; read() then turns the log
 * into operations, per-file lists of writes and file flushes, and name changes, each tied to the
 * later folder sync that makes it durable. treeAt() applies a Cut to these, states() enumerates
 * the distinct trees over all cuts, and materialize() writes one out for the product to open. The
 * remaining helpers build the environments for the recorder and the fault shim and pick sweep
 * points.
 */
#include "tests/image/power_cut_replay.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

namespace powercut {
namespace {

namespace fs = std::filesystem;

// The recorder's kinds of record.
enum Kind : uint32_t { kLink = 1, kUnlink, kRename, kWrite, kTruncate, kSync, kOutput };

// A file that cannot be opened yields an empty string, since a failed stream gives an empty
// iterator range.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat, like the recorder's AT_SYMLINK_NOFOLLOW, so a symlink's own inode is used; 0 on failure.
uint64_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// FNV-1a, 64 bits.
struct Hash {
  uint64_t value = 14695981039346656037ULL;
  void add(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ULL;
  }
  // The trailing zero byte keeps successive strings apart, so "ab" then "c" hashes differently
  // from "a" then "bc".
  void add(const std::string& s) {
    add(s.data(), s.size());
    add("", 1);
  }
  // Hashes the object's raw bytes, so the value depends on the type's width and the host's byte
  // order.
  template <class T>
  void add(T number) {
    add(&number, sizeof number);
  }
};

std::string hashText(const std::string& bytes) {
  Hash h;
  h.add(bytes.data(), bytes.size());
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h.value));
  return text;
}

// Reads the record fields in turn; `ok` turns false at the first that is not there.
class Reader {
 public:
  // Only a reference is kept: the string must outlive the Reader, as the record body in read()
  // does.
  Reader(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t left() const { return bytes_.size() - at_; }
  uint64_t u64() { return number<uint64_t>(); }
  uint32_t u32() { return number<uint32_t>(); }
  uint8_t u8() { return number<uint8_t>(); }
  std::string name() { return take(u32()); }
  std::string rest() { return take(left()); }

 private:
  template <class T>
  T number() {
    T value{};
    const std::string b = take(sizeof value);
    if (ok_) std::memcpy(&value, b.data(), sizeof value);
    return value;
  }
  // Once one field is missing, every later take returns empty and every number 0, so a case can
  // read all its fields and the caller checks ok() once.
  std::string take(size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      return std::string();
    }
    std::string out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }
  const std::string& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

// For example at 5, bytes kept and namesLost 3 gives "a cut after operation 5 (unflushed bytes
// kept, unflushed name change 3 alone lost)".
std::string Cut::describe() const {
  std::string names = namesLost == -2   ? "all unflushed names kept"
                      : namesLost == -1 ? "all unflushed names lost"
                                        : "unflushed name change " + std::to_string(namesLost) + " alone lost";
  return "a cut after operation " + std::to_string(at) + " (" + (bytesKept ? "unflushed bytes kept, " : "unflushed bytes lost, ") +
         names + ")";
}

// Node 0 is the root; each regular file's bytes at construction become its initial content for
// bytesOf().
Recording::Recording(const std::string& root) {
  nodes_.push_back(Node{true, {}, {}, {}});
  root_ = 0;
  inodes_[inodeOf(root)] = root_;
  std::function<void(const std::string&, int)> walk = [&](const std::string& host, int folder) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(host, ec)) {
      const fs::file_status status = e.symlink_status();
      // Skipped entries get no node, so read() later passes over unlinks and renames of them.
      if (!fs::is_directory(status) && !fs::is_regular_file(status)) continue;  // sockets and the like
      const std::string path = e.path().string();
      Node node;
      node.folder = fs::is_directory(status);
      if (!node.folder) node.initial = fileBytes(path);
      const int id = static_cast<int>(nodes_.size());
      nodes_.push_back(std::move(node));
      inodes_[inodeOf(path)] = id;
      // Keyed by (folder node, name), the same key treeAt() edits.
      initialEntries_[{folder, e.path().filename().string()}] = id;
      if (nodes_[id].folder) walk(path, id);
    }
  };
  walk(root, root_);
}

int Recording::nodeOf(uint64_t inode) {
  const auto found = inodes_.find(inode);
  return found == inodes_.end() ? -1 : found->second;
}

bool Recording::read(const std::string& log, std::string* why) {
  const std::string bytes = fileBytes(log);
  std::map<int, int64_t> sizes;  // the bytes of each file as the run goes, to pass over truncations to its size
  auto sizeOf = [&](int node) -> int64_t& {
    auto found = sizes.find(node);
    if (found == sizes.end()) found = sizes.emplace(node, static_cast<int64_t>(nodes_[node].initial.size())).first;
    return found->second;
  };
  // For each folder node, the indexes of the successful syncs of that folder, in log order.
  std::map<int, std::vector<size_t>> folderFlushes;
  size_t at = 0;
  while (at < bytes.size()) {
    // A run killed while the recorder wrote leaves its last record cut short: the operation
    // before it is the last one known.
    if (bytes.size() - at < 8) break;
    uint32_t kind, length;
    std::memcpy(&kind, bytes.data() + at, 4);
    std::memcpy(&length, bytes.data() + at + 4, 4);
    // The unsigned subtraction cannot wrap because at least 8 bytes are left here.
    if (bytes.size() - at - 8 < length) break;
    const std::string body = bytes.substr(at + 8, length);
    at += 8 + length;
    Reader r(body);
    Op op;
    op.kind = kind;
    const size_t index = ops_.size();
    // Returns false so that a case can end read() with return unknown(...).
    auto unknown = [&](const char* what, uint64_t inode) {
      *why = std::string("operation ") + std::to_string(index) + " names a " + what + " not in the tree (inode " +
             std::to_string(inode) + ")";
      return false;
    };
    switch (kind) {
      case kLink: {
        op.folder = r.u64();
        op.inode = r.u64();
        op.isFolder = r.u8() != 0;
        op.name = r.name();
        // The folder is looked up before the new inode is mapped; every link makes a new node, and
        // a reused inode is pointed at it from then on.
        const int folder = nodeOf(op.folder);
        if (folder < 0) return unknown("folder", op.folder);
        const int node = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{op.isFolder, {}, {}, {}});
        inodes_[op.inode] = node;
        changes_.push_back(Change{index, folder, op.name, node, true, groups_++, folder});
        break;
      }
      case kUnlink: {
        op.folder = r.u64();
        op.inode = r.u64();
        op.name = r.name();
        const int node = nodeOf(op.inode);
        const int folder = nodeOf(op.folder);
        // An unlink of an inode without a node is dropped without error; its folder is only
        // checked for known entries.
        if (node < 0) break;  // a socket or another entry that is no file of the device
        if (folder < 0) return unknown("folder", op.folder);
        changes_.push_back(Change{index, folder, op.name, node, false, groups_++, folder});
        break;
      }
      case kRename: {
        op.folder = r.u64();
        op.folderTo = r.u64();
        op.inode = r.u64();
        op.replaced = r.u64();
        op.name = r.name();
        op.nameTo = r.name();
        const int node = nodeOf(op.inode);
        if (node < 0) break;
        const int from = nodeOf(op.folder);
        const int to = nodeOf(op.folderTo);
        if (from < 0) return unknown("folder", op.folder);
        if (to < 0) return unknown("folder", op.folderTo);
        // One change, on the disk with the folder the name goes to.
        const int group = groups_++;
        // Both halves share one group and the target folder's syncs, so a cut keeps or loses the
        // whole rename. The replaced inode is not used: the add overwrites the target entry.
        changes_.push_back(Change{index, from, op.name, node, false, group, to});
        changes_.push_back(Change{index, to, op.nameTo, node, true, group, to});
        break;
      }
      case kWrite:
      case kTruncate: {
        op.inode = r.u64();
        if (kind == kWrite) {
          op.offset = r.u64();
          op.bytes = r.rest();
        } else {
          op.length = r.u64();
        }
        op.node = nodeOf(op.inode);
        if (op.node < 0) return unknown("file", op.inode);
        int64_t& size = sizeOf(op.node);
        // For example ftruncate to 10 on a 10-byte file adds no write and so no new version.
        if (kind == kTruncate && static_cast<int64_t>(op.length) == size) break;  // changes nothing
        // For example a 10-byte file written 4 bytes at offset 8 becomes 12; written at offset 0
        // it stays 10.
        size = kind == kTruncate ? static_cast<int64_t>(op.length)
                                 : std::max<int64_t>(size, static_cast<int64_t>(op.offset + op.bytes.size()));
        // Indexes are pushed in log order, so writes stays sorted for the binary search in
        // versionAt().
        nodes_[op.node].writes.push_back(index);
        break;
      }
      case kSync: {
        op.inode = r.u64();
        op.isFolder = r.u8() != 0;
        const int node = nodeOf(op.inode);
        if (node < 0) return unknown(op.isFolder ? "folder" : "file", op.inode);
        if (op.isFolder) {
          folderFlushes[node].push_back(index);
        } else {
          // Each file flush stores its index and how many writes came before it, the version it
          // makes durable.
          nodes_[node].flushes.emplace_back(index, nodes_[node].writes.size());
        }
        break;
      }
      case kOutput:
        op.bytes = r.rest();
        break;
      default:
        *why = "a record of unknown kind " + std::to_string(kind);
        return false;
    }
    if (!r.ok()) {
      *why = "record " + std::to_string(index) + " is cut short";
      return false;
    }
    ops_.push_back(std::move(op));
  }
  // For a change at op 4 with folder syncs at 2, 7 and 9, flushed is 7; with no later sync it is
  // SIZE_MAX, meaning never durable.
  for (Change& c : changes_) {
    const std::vector<size_t>& flushes = folderFlushes[c.flushedWith];
    const auto next = std::upper_bound(flushes.begin(), flushes.end(), c.op);
    c.flushed = next == flushes.end() ? SIZE_MAX : *next;
  }
  return true;
}

// At is the number of operations done, so this is what the program had printed before the cut.
std::string Recording::outputBefore(size_t at) const {
  std::string out;
  for (size_t i = 0; i < at && i < ops_.size(); ++i) {
    if (ops_[i].kind == kOutput) out += ops_[i].bytes;
  }
  return out;
}

// Kept bytes: the count of writes with index below at, e.g. writes {3, 6, 9} and at 7 give 2. Lost
// bytes: the count stored by the last file flush before at, e.g. flushes {(5, 1), (8, 3)} and at 7
// give 1.
size_t Recording::versionAt(int node, size_t at, bool bytesKept) const {
  const Node& n = nodes_[node];
  if (bytesKept) return static_cast<size_t>(std::lower_bound(n.writes.begin(), n.writes.end(), at) - n.writes.begin());
  size_t version = 0;
  for (const auto& [op, then] : n.flushes) {
    if (op >= at) break;
    version = then;
  }
  return version;
}

// Truncates shrink or zero-extend; a write past the end zero-fills the gap before replacing bytes.
std::string Recording::bytesOf(int node, size_t version) const {
  const Node& n = nodes_[node];
  std::string bytes = n.initial;
  for (size_t v = 0; v < version; ++v) {
    const Op& op = ops_[n.writes[v]];
    if (op.kind == kTruncate) {
      bytes.resize(op.length, '\0');
      continue;
    }
    if (bytes.size() < op.offset + op.bytes.size()) bytes.resize(op.offset + op.bytes.size(), '\0');
    bytes.replace(op.offset, op.bytes.size(), op.bytes);
  }
  return bytes;
}

// Starts from the initial entries and applies, in log order, each change made before the cut that
// is kept: flushed before it, all names kept (-2), or one group lost and this change outside it.
Recording::Tree Recording::treeAt(const Cut& cut) const {
  std::map<std::pair<int, std::string>, int> entries = initialEntries_;
  for (const Change& c : changes_) {
    if (c.op >= cut.at) break;
    const bool kept = c.flushed < cut.at || cut.namesLost == -2 || (cut.namesLost >= 0 && c.group != cut.namesLost);
    if (!kept) continue;
    const std::pair<int, std::string> key{c.folder, c.name};
    if (c.add) {
      entries[key] = c.node;
    } else if (auto found = entries.find(key); found != entries.end() && found->second == c.node) {
      entries.erase(found);
    }
  }
  Tree tree;
  std::function<void(int, const std::string&, int)> walk = [&](int folder, const std::string& prefix, int depth) {
    // Recursion stops at 64 folder levels; anything deeper is left out of the tree.
    if (depth > 64) return;
    // Entries are ordered by (folder, name), so this visits one folder's names in sorted order; a
    // folder gets a trailing slash and version 0 and is listed before its contents.
    for (auto it = entries.lower_bound({folder, std::string()}); it != entries.end() && it->first.first == folder; ++it) {
      const int node = it->second;
      const std::string path = prefix + it->first.second;
      if (nodes_[node].folder) {
        tree.emplace_back(path + "/", std::make_pair(node, size_t{0}));
        walk(node, path + "/", depth + 1);
      } else {
        tree.emplace_back(path, std::make_pair(node, versionAt(node, cut.at, cut.bytesKept)));
      }
    }
  };
  walk(root_, std::string(), 0);
  return tree;
}

std::vector<State> Recording::states() const {
  std::vector<State> found;
  std::map<uint64_t, size_t> bySignature;
  // At runs from 0 (nothing done) to ops_.size() (everything done), so both ends are cuts too.
  for (size_t at = 0; at <= ops_.size(); ++at) {
    std::set<int> unflushed;
    for (const Change& c : changes_) {
      if (c.op >= at) break;
      // Same rule as treeAt(): a change is unflushed when no folder sync came before the cut.
      if (c.flushed >= at) unflushed.insert(c.group);
    }
    // With nothing unflushed, -2 and each group would give the same tree as -1, so only -1 is
    // tried.
    std::vector<int> names = {-1};
    if (!unflushed.empty()) {
      names.push_back(-2);
      names.insert(names.end(), unflushed.begin(), unflushed.end());
    }
    for (int lost : names) {
      for (bool kept : {false, true}) {
        const Cut cut{at, kept, lost};
        Hash h;
        for (const auto& [path, what] : treeAt(cut)) {
          h.add(path);
          h.add(what.first);
          h.add(what.second);
        }
        // Trees are told apart by the hash of their (path, node, version) list; the first cut with
        // a new hash represents the state.
        const auto [slot, fresh] = bySignature.emplace(h.value, found.size());
        if (fresh) found.push_back(State{cut, {}, h.value});
        std::vector<size_t>& ats = found[slot->second].ats;
        // Each cut point is listed once per state even when several variants at it match, and the
        // list stays ascending.
        if (ats.empty() || ats.back() != at) ats.push_back(at);
      }
    }
  }
  return found;
}

// Folders come before their contents in treeAt()'s order, and each file is written whole from
// bytesOf().
void Recording::materialize(const Cut& cut, const std::string& root) const {
  fs::create_directories(root);
  for (const auto& [path, what] : treeAt(cut)) {
    const std::string host = root + "/" + path;
    if (nodes_[what.first].folder) {
      fs::create_directories(host);
    } else {
      std::ofstream(host, std::ios::binary) << bytesOf(what.first, what.second);
    }
  }
}

namespace {

// Sorting makes the text independent of directory order, so describeEnd() and describe() compare
// as strings.
std::string sortedText(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// For example "a/b 3:" then the 16 hex digits of the bytes' hash.
std::string fileLine(const std::string& path, const std::string& bytes) {
  return path + " " + std::to_string(bytes.size()) + ":" + hashText(bytes) + "\n";
}

}  // namespace

std::string Recording::describeEnd() const {
  std::vector<std::string> lines;
  // The end of the run with every byte and name kept: what the folder should hold after the run,
  // to compare with describe().
  for (const auto& [path, what] : treeAt(Cut{ops_.size(), true, -2})) {
    lines.push_back(nodes_[what.first].folder ? path + "\n" : fileLine(path, bytesOf(what.first, what.second)));
  }
  return sortedText(std::move(lines));
}

std::string Recording::describe(const std::string& root) {
  std::vector<std::string> lines;
  std::error_code ec;
  // An error ends the walk silently; symlinks and other non-regular entries are left out, as the
  // constructor leaves them.
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status();
    const std::string path = fs::relative(it->path(), root).string();
    if (fs::is_directory(status)) {
      lines.push_back(path + "/\n");
    } else if (fs::is_regular_file(status)) {
      lines.push_back(fileLine(path, fileBytes(it->path().string())));
    }
  }
  return sortedText(std::move(lines));
}

void forEachState(const std::vector<State>& states, const std::function<void(size_t, const State&)>& check) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // next++ hands out each index once, so every state is checked exactly once, but check runs on
    // three threads at a time and must allow that.
    for (size_t i = next++; i < states.size(); i = next++) check(i, states[i]);
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
}

std::map<std::string, std::string> recorderSettings(const std::string& root, const std::string& log) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {
      {"LD_PRELOAD", VORN_POWER_CUT_RECORDER},
      // The recorder comes before the sanitizer's runtime in the list of libraries.
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
      {"VORN_RECORD_UNDER", root},
      {"VORN_RECORD_LOG", log},
  };
}

std::map<std::string, std::string> faultSettings(const std::string& under, const std::string& counter,
                                                 const std::string& mode, int64_t at) {
  // The counter starts as 8 zero bytes before each run, and faultCount() reads it back.
  std::ofstream(counter, std::ios::binary) << std::string(8, '\0');
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::map<std::string, std::string> s = {
      {"LD_PRELOAD", VORN_FAULT_SHIM},
      // The fault comes before the sanitizer's runtime in the list of libraries.
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
      {"VORN_FAULT_UNDER", under},
      {"VORN_FAULT_COUNTER", counter},
      {"VORN_FAULT_MODE", mode},
  };
  // VORN_FAULT_AT is set only for a positive at.
  if (at > 0) s["VORN_FAULT_AT"] = std::to_string(at);
  return s;
}

int64_t faultCount(const std::string& counter) {
  std::ifstream in(counter, std::ios::binary);
  int64_t n = 0;
  in.read(reinterpret_cast<char*>(&n), sizeof n);
  // 8 bytes in host order; a missing or short file gives 0.
  return in.gcount() == sizeof n ? n : 0;
}

// For 20 points the stride is 2, giving 1, 3, ..., 19 and then 20; with 0 points the result is
// {0}.
std::vector<int64_t> sweepPoints(int64_t points) {
  std::vector<int64_t> chosen;
  const char* full = std::getenv("VORN_FULL_SWEEPS");
  // Any value of VORN_FULL_SWEEPS other than empty or one starting with '0' checks every point.
  const int64_t stride = full != nullptr && *full != '\0' && *full != '0' ? 1 : std::max<int64_t>(1, points / 8);
  for (int64_t n = 1; n <= points; n += stride) chosen.push_back(n);
  if (chosen.empty() || chosen.back() != points) chosen.push_back(points);
  return chosen;
}

}  // namespace powercut
