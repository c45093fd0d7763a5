// JARs made byte by byte for the builder's tests and fuzz seeds: ZIP archives of stored or
// deflated entries with their sizes and CRCs in both headers (no data descriptors), and where each
// record lies, so that a test can damage exactly one field of a valid archive.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

struct JarMember {
  std::string name;
  std::string data;
  bool deflate = true;
};

struct MadeJar {
  std::string bytes;
  std::vector<size_t> local;      // each entry's local header
  std::vector<size_t> directory;  // each entry's central directory record
  size_t end = 0;                 // the end record
};

inline void put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v);
  out[at + 1] = static_cast<char>(v >> 8);
}

inline void put32(std::string& out, size_t at, uint32_t v) {
  put16(out, at, v & 0xffff);
  put16(out, at + 2, v >> 16);
}

// Raw deflate, as ZIP entries hold it.
inline std::string deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline MadeJar makeJar(const std::vector<JarMember>& members) {
  MadeJar jar;
  std::string directory;
  auto header = [](std::string& out, uint32_t signature, const JarMember& m, uint32_t crc, size_t packed,
                   bool central, size_t localAt) {
    const size_t at = out.size();
    out.append(central ? 46 : 30, '\0');
    put32(out, at, signature);
    const size_t fields = central ? at + 2 : at;  // the central record has "version made by" first
    put16(out, fields + 4, 20);                   // version needed
    put16(out, fields + 8, m.deflate ? 8 : 0);
    put32(out, fields + 14, crc);
    put32(out, fields + 18, static_cast<uint32_t>(packed));
    put32(out, fields + 22, static_cast<uint32_t>(m.data.size()));
    put16(out, fields + 26, static_cast<uint32_t>(m.name.size()));
    if (central) put32(out, at + 42, static_cast<uint32_t>(localAt));
    out += m.name;
  };
  for (const JarMember& m : members) {
    const uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const std::string data = m.deflate ? deflated(m.data) : m.data;
    jar.local.push_back(jar.bytes.size());
    header(jar.bytes, 0x04034b50, m, crc, data.size(), false, 0);
    jar.bytes += data;
    jar.directory.push_back(directory.size());
    header(directory, 0x02014b50, m, crc, data.size(), true, jar.local.back());
  }
  const size_t directoryAt = jar.bytes.size();
  for (size_t& at : jar.directory) at += directoryAt;
  jar.bytes += directory;
  jar.end = jar.bytes.size();
  jar.bytes.append(22, '\0');
  put32(jar.bytes, jar.end, 0x06054b50);
  put16(jar.bytes, jar.end + 8, static_cast<uint32_t>(members.size()));
  put16(jar.bytes, jar.end + 10, static_cast<uint32_t>(members.size()));
  put32(jar.bytes, jar.end + 12, static_cast<uint32_t>(directory.size()));
  put32(jar.bytes, jar.end + 16, static_cast<uint32_t>(directoryAt));
  return jar;
}

// The members of one of the tests' own JARs (names and data, each as its packing says), read by
// its central directory, as makeJar takes them: a test packs a suite's entries again its own way.
inline std::vector<JarMember> readMembers(const std::string& jar) {
  auto get = [&](size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(jar.at(at + static_cast<size_t>(i)));
    return v;
  };
  const size_t end = jar.rfind(std::string("PK\x05\x06", 4));
  std::vector<JarMember> members;
  if (end == std::string::npos) return members;
  size_t at = get(end + 16, 4);
  for (uint32_t i = 0, count = get(end + 10, 2); i < count; ++i) {
    JarMember m;
    m.deflate = get(at + 10, 2) == 8;
    const size_t packed = get(at + 20, 4), size = get(at + 24, 4), local = get(at + 42, 4);
    m.name = jar.substr(at + 46, get(at + 28, 2));
    at += 46 + get(at + 28, 2) + get(at + 30, 2) + get(at + 32, 2);
    const std::string data = jar.substr(local + 30 + get(local + 26, 2) + get(local + 28, 2), packed);
    if (!m.deflate) {
      m.data = data;
    } else {
      m.data.assign(size, '\0');
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(m.data.data());
      z.avail_out = static_cast<uInt>(m.data.size());
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
    }
    members.push_back(std::move(m));
  }
  return members;
}

}  // namespace imagetest
