#include "image/build/jar_file.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <set>

#include "image/build/class_file.h"

namespace imagebuild {

namespace {

constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kDirectoryRecord = 0x02014b50;
constexpr uint32_t kLocalRecord = 0x04034b50;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kDirectoryRecordSize = 46;
constexpr uint64_t kLocalRecordSize = 30;

class Archive {
 public:
  Archive(const std::string& path, const std::vector<uint8_t>& bytes) : path_(path), bytes_(bytes) {}

  [[noreturn]] void fail(const std::string& what) const { throw BuildError(path_ + ": " + what); }

  // The little-endian field of `width` bytes at `at`; a field past the end means a cut archive.
  uint32_t field(uint64_t at, int width) const {
    if (at + static_cast<uint64_t>(width) > bytes_.size()) fail("truncated JAR (the archive ends inside a record)");
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes_[static_cast<size_t>(at) + static_cast<size_t>(i)];
    return v;
  }

  std::vector<JarEntry> entries() const {
    const uint64_t end = findEnd();
    if (field(end + 4, 2) != 0 || field(end + 6, 2) != 0) fail("a JAR that spans several disks is not supported");
    const uint32_t count = field(end + 10, 2);
    const uint64_t directorySize = field(end + 12, 4);
    const uint64_t directoryAt = field(end + 16, 4);
    if (count == 0xffff || directorySize == 0xffffffff || directoryAt == 0xffffffff)
      fail("ZIP64 archives are not supported");
    if (directoryAt + directorySize > end) fail("truncated JAR (the central directory lies past its end record)");
    std::vector<JarEntry> out;
    std::set<std::string> names;
    uint64_t total = 0;
    uint64_t at = directoryAt;
    for (uint32_t i = 0; i < count; ++i) {
      if (field(at, 4) != kDirectoryRecord) fail("truncated JAR (central directory entry " + std::to_string(i) + " is damaged)");
      const uint32_t flags = field(at + 8, 2);
      const uint32_t method = field(at + 10, 2);
      const uint32_t crc = field(at + 16, 4);
      const uint64_t packed = field(at + 20, 4);
      const uint64_t size = field(at + 24, 4);
      const uint64_t nameLength = field(at + 28, 2);
      const uint64_t extraLength = field(at + 30, 2);
      const uint64_t commentLength = field(at + 32, 2);
      const uint64_t localAt = field(at + 42, 4);
      if (at + kDirectoryRecordSize + nameLength > bytes_.size()) fail("truncated JAR (an entry's name is cut)");
      JarEntry e;
      e.name.assign(bytes_.begin() + static_cast<long>(at + kDirectoryRecordSize),
                    bytes_.begin() + static_cast<long>(at + kDirectoryRecordSize + nameLength));
      const std::string what = "entry " + e.name;
      if (e.name.empty()) fail("an entry without a name");
      if (!names.insert(e.name).second) fail(what + " is given twice");
      if (flags & 1) fail(what + " is encrypted");
      if (packed == 0xffffffff || size == 0xffffffff) fail("ZIP64 archives are not supported");
      total += size;
      if (total > kMaxJarBytes)
        fail("the entries add up to more than " + std::to_string(kMaxJarBytes >> 20) + " MB");
      // The data follows the entry's local record, whose own name and extra field may differ in
      // length from the directory's.
      if (field(localAt, 4) != kLocalRecord) fail("truncated JAR (" + what + " has no local record)");
      const uint64_t dataAt = localAt + kLocalRecordSize + field(localAt + 26, 2) + field(localAt + 28, 2);
      if (dataAt + packed > bytes_.size()) fail("truncated JAR (" + what + " is cut)");
      if (!e.isFolder()) {
        e.bytes = unpack(what, method, dataAt, packed, size);
        const uint32_t actual = static_cast<uint32_t>(
            ::crc32(::crc32(0, nullptr, 0), e.bytes.data(), static_cast<uInt>(e.bytes.size())));
        if (actual != crc) fail(what + " fails its CRC check");
      }
      out.push_back(std::move(e));
      at += kDirectoryRecordSize + nameLength + extraLength + commentLength;
    }
    return out;
  }

 private:
  // The end-of-central-directory record: searched backwards over the largest comment it may have.
  uint64_t findEnd() const {
    if (bytes_.size() < kEndRecordSize) fail(bytes_.size() >= 4 && field(0, 4) == kLocalRecord
                                                 ? "truncated JAR (no end record)"
                                                 : "not a JAR (no ZIP archive)");
    const uint64_t last = bytes_.size() - kEndRecordSize;
    const uint64_t first = last > 0xffff ? last - 0xffff : 0;
    for (uint64_t at = last + 1; at-- > first;) {
      if (field(at, 4) == kEndRecord && at + kEndRecordSize + field(at + 20, 2) <= bytes_.size()) return at;
    }
    fail(field(0, 4) == kLocalRecord ? "truncated JAR (no end record)" : "not a JAR (no ZIP archive)");
  }

  std::vector<uint8_t> unpack(const std::string& what, uint32_t method, uint64_t at, uint64_t packed,
                              uint64_t size) const {
    const auto* in = bytes_.data() + at;
    if (method == 0) {
      if (packed != size) fail(what + " is stored with two different sizes");
      return std::vector<uint8_t>(in, in + size);
    }
    if (method != 8) fail(what + " uses compression method " + std::to_string(method));
    std::vector<uint8_t> out(static_cast<size_t>(size));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("cannot start inflating " + what);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(packed);
    // One byte of room beyond the size tells a stream that inflates to more than it says.
    uint8_t spare = 0;
    z.next_out = out.empty() ? &spare : out.data();
    z.avail_out = static_cast<uInt>(out.empty() ? 1 : out.size());
    int status = inflate(&z, Z_FINISH);
    if (status == Z_BUF_ERROR && z.avail_out == 0 && !out.empty()) {
      z.next_out = &spare;
      z.avail_out = 1;
      status = inflate(&z, Z_FINISH);
    }
    const uint64_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || produced != size) fail(what + " does not inflate to its size of " + std::to_string(size) + " bytes");
    return out;
  }

  const std::string& path_;
  const std::vector<uint8_t>& bytes_;
};

}  // namespace

std::vector<JarEntry> parseJar(const std::string& path, const std::vector<uint8_t>& bytes) {
  return Archive(path, bytes).entries();
}

std::vector<JarEntry> readJar(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot open");
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) throw BuildError(path + ": cannot read");
  // Beyond the entries' own limit there is room only for the archive's records.
  if (static_cast<uint64_t>(length) > 2 * kMaxJarBytes) throw BuildError(path + ": larger than a suite may be");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in) throw BuildError(path + ": cannot read");
  return parseJar(path, bytes);
}

}  // namespace imagebuild
