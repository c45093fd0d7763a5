// The storage folder of an installed suite under windows/appdb of the device root, as the
// application manager names it: the vendor's and the name's letters and digits (others as '-'),
// and the CRC-32 of "vendor\nname".
#pragma once

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace testsupport {

inline std::string suiteStorageFolder(const std::string& vendor, const std::string& name) {
  auto readable = [](std::string text) {
    for (char& c : text) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    return text;
  };
  const std::string identity = vendor + "\n" + name;
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08lx",
                crc32(0L, reinterpret_cast<const Bytef*>(identity.data()), static_cast<uInt>(identity.size())));
  return "windows/appdb/" + readable(vendor) + "_" + readable(name) + "_" + crc;
}

}  // namespace testsupport
