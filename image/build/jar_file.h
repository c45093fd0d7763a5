// Reading a MIDlet suite's JAR (a ZIP archive): every entry's name and bytes, stored or deflated,
// each checked against its CRC-32. Sizes and offsets from the archive are checked in 64-bit
// arithmetic before anything is allocated or copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagebuild {

struct JarEntry {
  std::string name;            // as stored, '/' separators; a folder's name ends with '/'
  std::vector<uint8_t> bytes;  // empty for folders
  bool isFolder() const { return !name.empty() && name.back() == '/'; }
};

// The archive's entries in the order of its central directory. Throws BuildError naming the file
// and what is wrong: not a ZIP archive, truncated, an entry that is encrypted, spans several
// disks, uses ZIP64 or a compression other than stored or deflated, does not inflate to its size
// or CRC, is given twice, or the entries together exceed kMaxJarBytes.
std::vector<JarEntry> readJar(const std::string& path);
std::vector<JarEntry> parseJar(const std::string& path, const std::vector<uint8_t>& bytes);

// What the entries of one JAR may add up to once inflated.
inline constexpr uint64_t kMaxJarBytes = 256u << 20;

}  // namespace imagebuild
