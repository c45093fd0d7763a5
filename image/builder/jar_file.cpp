#include "image/builder/jar_file.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "image/builder/class_file.h"

namespace imagebuild {

namespace {

constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kDirectoryRecord = 0x02014b50;
constexpr uint32_t kLocalRecord = 0x04034b50;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kDirectoryRecordSize = 46;
constexpr uint64_t kLocalRecordSize = 30;
constexpr uint32_t kFlagEncrypted = 1;
constexpr uint32_t kFlagDataDescriptor = 8;  // the local header's CRC and sizes may be 0
constexpr uint32_t kStored = 0;
constexpr uint32_t kDeflated = 8;

// An entry's name as a message shows it: control characters as '?', a long one cut.
std::string shown(const std::string& name) {
  std::string out = name.substr(0, 200);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name.size() > out.size() ? out + "..." : out;
}

// Why a name cannot be an entry's, or nothing: names are paths inside the suite, and a path that
// leaves it (absolute, a drive, a ".." segment) or is cut short by a NUL is no suite's.
const char* badName(const std::string& name) {
  if (name.empty()) return "an entry without a name";
  if (name.find('\0') != std::string::npos) return "holds a NUL";
  if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return "is an absolute path";
  for (size_t at = 0; at <= name.size();) {
    const size_t end = std::min(name.find_first_of("/\\", at), name.size());
    if (std::string_view(name).substr(at, end - at) == "..") return "has a \"..\" segment";
    at = end + 1;
  }
  return nullptr;
}

// One entry as the central directory gives it, once checked against its local header.
struct Record {
  std::string name;
  uint32_t method = 0, crc = 0;
  uint64_t packed = 0, size = 0;
  uint64_t localAt = 0, dataAt = 0;  // its local header, and its data after it
};

// Packed bytes where they lie (in the archive, or kept).
struct PackedRange {
  const uint8_t* data;
  size_t length;
  bool deflated;
  uint32_t size, crc;
};

// The CRC-32 of the bytes, as a ZIP archive's records give it.
uint32_t crcOf(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(::crc32(::crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> unpackRange(const PackedRange& packed, const std::string& what) {
  const auto fail = [&](const std::string& why) { throw BuildError(what + why); };
  std::vector<uint8_t> out;
  if (!packed.deflated) {
    if (packed.length != packed.size) fail(" does not inflate to its size of " + std::to_string(packed.size) + " bytes");
    out.assign(packed.data, packed.data + packed.length);
  } else {
    // Nothing is allocated for a size deflate cannot reach from the packed length.
    if (packed.size > (static_cast<uint64_t>(packed.length) + 1) * kMaxDeflateRatio)
      fail(" does not inflate to its size of " + std::to_string(packed.size) + " bytes");
    out.resize(packed.size);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail(": cannot start inflating");
    z.next_in = const_cast<Bytef*>(packed.data);
    z.avail_in = static_cast<uInt>(packed.length);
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
    if (status != Z_STREAM_END || produced != packed.size)
      fail(" does not inflate to its size of " + std::to_string(packed.size) + " bytes");
  }
  if (crcOf(out) != packed.crc) fail(" fails its CRC check");
  return out;
}

class Archive {
 public:
  Archive(const std::string& path, const std::vector<uint8_t>& bytes, const JarSource* source)
      : path_(path), bytes_(bytes), source_(source) {}

  [[noreturn]] void fail(const std::string& what) const { throw BuildError(path_ + ": " + what); }

  // The little-endian field of `width` bytes at `at`; a field past the end means a cut archive.
  uint32_t field(uint64_t at, int width) const {
    if (at + static_cast<uint64_t>(width) > bytes_.size()) fail("truncated JAR (the archive ends inside a record)");
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes_[static_cast<size_t>(at) + static_cast<size_t>(i)];
    return v;
  }

  std::vector<JarEntry> entries(bool classesPacked) const {
    const std::vector<Record> records = directory();
    std::vector<JarEntry> out;
    out.reserve(records.size());
    for (const Record& r : records) {
      JarEntry e;
      e.name = r.name;
      if (!e.isFolder()) {
        const auto* in = bytes_.data() + r.dataAt;
        const PackedRange range{in, static_cast<size_t>(r.packed), r.method == kDeflated,
                                static_cast<uint32_t>(r.size), r.crc};
        e.bytes = unpackRange(range, path_ + ": entry " + shown(r.name));
        if (classesPacked && isClassEntry(e.name)) {
          // The entry's range, checked just now (a copy, or where the source reads it again): the
          // archive's bytes may go once it is read.
          std::vector<uint8_t>().swap(e.bytes);
          if (source_ == nullptr) e.packed.data.assign(in, in + r.packed);
          e.packed.source = source_;
          e.packed.at = r.dataAt;
          e.packed.length = static_cast<uint32_t>(r.packed);
          e.packed.deflated = range.deflated;
          e.packed.size = range.size;
          e.packed.crc = range.crc;
        }
      }
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  // Every record of the central directory, checked whole before anything is inflated: a refused
  // archive costs no more than reading its directory.
  std::vector<Record> directory() const {
    const uint64_t end = findEnd();
    if (field(end + 4, 2) != 0 || field(end + 6, 2) != 0) fail("a JAR that spans several disks is not supported");
    const uint32_t count = field(end + 10, 2);
    const uint64_t directorySize = field(end + 12, 4);
    const uint64_t directoryAt = field(end + 16, 4);
    if (count == 0xffff || directorySize == 0xffffffff || directoryAt == 0xffffffff)
      fail("ZIP64 archives are not supported");
    if (field(end + 8, 2) != count) fail("damaged JAR (its end record gives two entry counts)");
    const uint64_t directoryEnd = directoryAt + directorySize;
    if (directoryEnd > end) fail("truncated JAR (the central directory lies past its end record)");
    std::vector<Record> records;
    records.reserve(count);
    uint64_t total = 0;
    uint64_t at = directoryAt;
    for (uint32_t i = 0; i < count; ++i) {
      if (at + kDirectoryRecordSize > directoryEnd || field(at, 4) != kDirectoryRecord)
        fail("truncated JAR (central directory entry " + std::to_string(i) + " is damaged)");
      const uint32_t flags = field(at + 8, 2);
      Record r;
      r.method = field(at + 10, 2);
      r.crc = field(at + 16, 4);
      r.packed = field(at + 20, 4);
      r.size = field(at + 24, 4);
      const uint64_t nameLength = field(at + 28, 2);
      const uint64_t extraLength = field(at + 30, 2);
      const uint64_t commentLength = field(at + 32, 2);
      r.localAt = field(at + 42, 4);
      const uint64_t next = at + kDirectoryRecordSize + nameLength + extraLength + commentLength;
      if (next > directoryEnd) fail("truncated JAR (an entry's name is cut)");
      r.name.assign(bytes_.begin() + static_cast<long>(at + kDirectoryRecordSize),
                    bytes_.begin() + static_cast<long>(at + kDirectoryRecordSize + nameLength));
      at = next;
      const std::string what = "entry " + shown(r.name);
      if (const char* bad = badName(r.name)) fail(r.name.empty() ? bad : what + " " + bad);
      if (flags & kFlagEncrypted) fail(what + " is encrypted");
      if (r.packed == 0xffffffff || r.size == 0xffffffff) fail("ZIP64 archives are not supported");
      if (r.method != kStored && r.method != kDeflated)
        fail(what + " uses compression method " + std::to_string(r.method));
      if (r.method == kStored && r.packed != r.size) fail(what + " is stored with two different sizes");
      if (r.method == kDeflated && r.size > (r.packed + 1) * kMaxDeflateRatio)
        fail(what + " claims to inflate " + std::to_string(r.packed) + " bytes to " + std::to_string(r.size) +
             ", more than deflate can");
      total += r.size;
      if (total > kMaxJarBytes)
        fail("the entries add up to more than " + std::to_string(kMaxJarBytes >> 20) + " MB");
      checkLocalHeader(what, r);
      if (r.dataAt + r.packed > directoryAt) fail("truncated JAR (" + what + " is cut)");
      records.push_back(std::move(r));
    }
    checkDistinct(records);
    return records;
  }

  // The local header that comes before the data says what the directory says: an archive read
  // front to back (as a download is) holds the same entries as one read by its directory.
  void checkLocalHeader(const std::string& what, Record& r) const {
    if (field(r.localAt, 4) != kLocalRecord) fail("truncated JAR (" + what + " has no local record)");
    const uint32_t flags = field(r.localAt + 6, 2);
    const uint64_t nameLength = field(r.localAt + 26, 2);
    const uint64_t extraLength = field(r.localAt + 28, 2);
    r.dataAt = r.localAt + kLocalRecordSize + nameLength + extraLength;
    if (r.dataAt > bytes_.size()) fail("truncated JAR (" + what + " is cut)");
    const auto* name = bytes_.data() + r.localAt + kLocalRecordSize;
    if (nameLength != r.name.size() || !std::equal(r.name.begin(), r.name.end(), name))
      fail(what + ": its local header names another entry");
    if (flags & kFlagEncrypted) fail(what + " is encrypted");
    if (field(r.localAt + 8, 2) != r.method) fail(what + ": its local header gives another compression method");
    // With a data descriptor after the data, the header's CRC and sizes may be left 0.
    const uint64_t local[3] = {field(r.localAt + 14, 4), field(r.localAt + 18, 4), field(r.localAt + 22, 4)};
    const uint64_t central[3] = {r.crc, r.packed, r.size};
    for (int i = 0; i < 3; ++i)
      if (local[i] != central[i] && !((flags & kFlagDataDescriptor) && local[i] == 0))
        fail(what + ": its local header gives another " + (i == 0 ? "CRC" : i == 1 ? "packed size" : "size"));
  }

  // No name twice, and no two entries over the same bytes (many entries inflating one stream are
  // a way to multiply what a small archive holds).
  void checkDistinct(const std::vector<Record>& records) const {
    std::vector<const Record*> order(records.size());
    for (size_t i = 0; i < records.size(); ++i) order[i] = &records[i];
    std::sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->name < b->name; });
    for (size_t i = 1; i < order.size(); ++i)
      if (order[i]->name == order[i - 1]->name) fail("entry " + shown(order[i]->name) + " is given twice");
    std::sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->localAt < b->localAt; });
    for (size_t i = 1; i < order.size(); ++i)
      if (order[i]->localAt < order[i - 1]->dataAt + order[i - 1]->packed)
        fail("entries " + shown(order[i - 1]->name) + " and " + shown(order[i]->name) + " overlap");
  }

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

  const std::string& path_;
  const std::vector<uint8_t>& bytes_;
  const JarSource* source_;
};

}  // namespace

std::vector<uint8_t> unpack(const PackedBytes& packed, const std::string& what) {
  if (packed.source == nullptr)
    return unpackRange(PackedRange{packed.data.data(), packed.data.size(), packed.deflated, packed.size, packed.crc}, what);
  std::vector<uint8_t> bytes(packed.length);
  if (!packed.source->read(packed.at, bytes.size(), bytes.data())) throw BuildError(what + " cannot be read again");
  return unpackRange(PackedRange{bytes.data(), bytes.size(), packed.deflated, packed.size, packed.crc}, what);
}

PackedBytes storedBytes(std::vector<uint8_t> bytes, const std::string& what) {
  PackedBytes p;
  if (bytes.size() > UINT32_MAX) throw BuildError(what + ": larger than 4 GB");
  p.size = static_cast<uint32_t>(bytes.size());
  p.crc = crcOf(bytes);
  p.data = std::move(bytes);
  return p;
}

bool isClassEntry(const std::string& name) {
  return name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0;
}

std::vector<JarEntry> parseJar(const std::string& path, const std::vector<uint8_t>& bytes, bool classesPacked,
                               const JarSource* source) {
  return Archive(path, bytes, source).entries(classesPacked);
}

std::vector<uint8_t> readJarFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw BuildError(path + (error                                  ? ": cannot open (" + error.message() + ")"
                             : std::filesystem::exists(path, error) ? ": not a file"
                                                                    : ": cannot open (no such file)"));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot open");
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) throw BuildError(path + ": cannot read");
  if (static_cast<uint64_t>(length) > kMaxJarFileBytes)
    throw BuildError(path + ": larger than " + std::to_string(kMaxJarFileBytes >> 20) + " MB, more than a suite may be");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in) throw BuildError(path + ": cannot read");
  return bytes;
}

std::vector<JarEntry> readJar(const std::string& path) { return parseJar(path, readJarFile(path)); }

}  // namespace imagebuild
