// Reading a MIDlet suite's JAR (a ZIP archive): every entry's name and bytes, stored or deflated,
// each checked against its CRC-32; a class entry may be kept as the archive packs it. A JAR is
// hostile input: the whole central directory is checked before anything is inflated (sizes,
// offsets and names, each entry's local header against its directory record, no two entries
// sharing bytes), sizes and offsets in 64-bit arithmetic, and nothing is allocated beyond what the
// checked sizes allow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagebuild {

// Where a JAR's bytes can be read again once its buffer is gone (the JAR's file): read gives the
// `count` bytes at `at`, false when they cannot be read.
class JarSource {
 public:
  virtual ~JarSource() = default;
  virtual bool read(uint64_t at, size_t count, uint8_t* out) const = 0;
};

// An entry's bytes as the archive holds them (a raw deflate stream, or the stored bytes themselves)
// with the size and CRC-32 they unpack to: a class file kept this way costs what it costs in the
// JAR, and is unpacked (and checked again) each time it is read. The packed bytes are held in
// data, or (with a source) read again from the source's range [at, at + length) each time.
struct PackedBytes {
  std::vector<uint8_t> data;
  const JarSource* source = nullptr;
  uint64_t at = 0;
  uint32_t length = 0;
  bool deflated = false;
  uint32_t size = 0, crc = 0;
  bool empty() const { return data.empty() && source == nullptr; }
};

// The bytes packed unpacked, checked against their size and CRC-32. Throws BuildError starting
// with `what` when they inflate to another size (" does not inflate to its size of N bytes"), fail
// the CRC (" fails its CRC check") or cannot be read from their source (" cannot be read again").
std::vector<uint8_t> unpack(const PackedBytes& packed, const std::string& what);
// Bytes kept as they are, as a stored entry keeps them; throws BuildError naming `what` beyond 4 GB.
PackedBytes storedBytes(std::vector<uint8_t> bytes, const std::string& what);

struct JarEntry {
  std::string name;            // as stored, '/' separators; a folder's name ends with '/'
  std::vector<uint8_t> bytes;  // empty for folders and for an entry kept packed
  PackedBytes packed;          // a class entry's bytes as the archive holds them, when kept packed
  bool isFolder() const { return !name.empty() && name.back() == '/'; }
};

// A class file's entry: a name ending in ".class".
bool isClassEntry(const std::string& name);

// What the entries of one JAR may add up to once inflated: far beyond a real suite (a large game
// is a few MB), and few enough that building one at the limit stays within a desktop's memory.
inline constexpr uint64_t kMaxJarBytes = 64u << 20;
// A JAR file larger than this is not read: room for the entries and the archive's records.
inline constexpr uint64_t kMaxJarFileBytes = 2 * kMaxJarBytes;
// Deflate codes at most 258 bytes in 2 bits, so no entry inflates to more than this many times
// its packed size (plus a block's worth): a size beyond is a lie, refused before anything is
// allocated for it.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

// The archive's entries in the order of its central directory. Throws BuildError naming the file
// and what is wrong: not a ZIP archive, truncated, an entry that is encrypted, spans several
// disks, uses ZIP64 or a compression other than stored or deflated, claims a size deflate cannot
// reach, does not inflate to its size or CRC, has a local header that differs from its directory
// record, shares bytes with another entry, is given twice, has a name that holds NUL, is absolute
// or has a ".." segment; or the entries together exceed kMaxJarBytes. With classesPacked, every
// class entry is still unpacked and checked (one at a time) but kept packed in place of its
// bytes: a copy of its range of the archive, or, with a source that reads the archive again, only
// where that range lies.
std::vector<JarEntry> readJar(const std::string& path);
std::vector<JarEntry> parseJar(const std::string& path, const std::vector<uint8_t>& bytes, bool classesPacked = false,
                               const JarSource* source = nullptr);

// The bytes of a JAR file of at most kMaxJarFileBytes; throws BuildError naming the file otherwise.
std::vector<uint8_t> readJarFile(const std::string& path);

}  // namespace imagebuild
