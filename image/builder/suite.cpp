#include "image/builder/suite.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "image/builder/class_file.h"

namespace imagebuild {

namespace {

const char* const kManifest = "META-INF/MANIFEST.MF";

std::string_view trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A JAD's names are MIDP's tokens: no controls and none of its separators. Bytes from 0x80 on
// belong to UTF-8 characters, which a name may hold.
bool isJadNameChar(unsigned char c) {
  return !isControl(c) && std::string_view("()<>@,;:'\"/[]?={} \t").find(static_cast<char>(c)) == std::string_view::npos;
}

// A manifest's names are the JAR format's: letters, digits, '-' and '_'.
bool isManifestNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::u16string decodeUtf8(const std::string& s, bool* wasUtf8) {
  if (wasUtf8 != nullptr) *wasUtf8 = true;
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b0 = static_cast<uint8_t>(s[i]);
    uint32_t cp = b0;
    size_t n = 1;
    if (b0 >= 0xc2 && b0 <= 0xdf) n = 2, cp = b0 & 0x1f;
    else if (b0 >= 0xe0 && b0 <= 0xef) n = 3, cp = b0 & 0x0f;
    else if (b0 >= 0xf0 && b0 <= 0xf4) n = 4, cp = b0 & 0x07;
    bool valid = n == 1 || i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) {
      const uint8_t b = static_cast<uint8_t>(s[i + k]);
      if ((b & 0xc0) != 0x80) valid = false;
      cp = cp << 6 | (b & 0x3f);
    }
    if (valid && n > 1 && (cp < (n == 3 ? 0x800u : n == 4 ? 0x10000u : 0x80u) || cp > 0x10ffff ||
                           (cp >= 0xd800 && cp <= 0xdfff)))
      valid = false;
    if (!valid || (n == 1 && b0 >= 0x80)) {
      if (wasUtf8 != nullptr) *wasUtf8 = false;
    }
    if (!valid) {
      cp = b0;
      n = 1;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

bool isUtf8(const std::string& s) {
  bool utf8 = true;
  decodeUtf8(s, &utf8);
  return utf8;
}

bool Attributes::add(const std::string& name, std::string value) {
  if (!index_.emplace(name, entries_.size()).second) return false;
  entries_.emplace_back(name, std::move(value));
  return true;
}

void Attributes::set(const std::string& name, std::string value) {
  const auto [it, added] = index_.emplace(name, entries_.size());
  if (added) entries_.emplace_back(name, std::move(value));
  else entries_[it->second].second = std::move(value);
}

const std::string* Attributes::find(const std::string& name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const std::string* findAttribute(const Attributes& attributes, const std::string& name) {
  return attributes.find(name);
}

Attributes parseAttributes(const std::string& text, const std::string& where, bool manifest) {
  const std::string limit = std::to_string(kMaxDescriptorBytes);
  if (!manifest && text.size() > kMaxDescriptorBytes)
    throw BuildError(where + ": more than " + limit + " bytes (a JAD is at most 64 KB)");
  Attributes out;
  // The attribute being read: its first line and the continuation lines after it.
  std::string name, value;
  bool pending = false;
  auto finish = [&] {
    if (pending) out.add(name, std::string(trimmed(value)));  // the first of two of a name wins
    pending = false;
  };
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark some editors write
  size_t at = start;
  int line = 0;
  auto refused = [&](const std::string& why) { return BuildError(where + ":" + std::to_string(line) + ": " + why); };
  auto checkValue = [&](std::string_view v) {
    for (const char c : v) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (manifest ? u == 0 : isControl(u) && u != '\t') throw refused("the value of " + name + " holds a control character");
    }
  };
  while (at < text.size()) {
    ++line;
    const size_t stop = std::min(text.size(), at + kMaxDescriptorLine + 1);
    size_t end = at;
    while (end < stop && text[end] != '\r' && text[end] != '\n') ++end;
    if (end - at > kMaxDescriptorLine)
      throw refused("a line of more than " + std::to_string(kMaxDescriptorLine) + " bytes");
    // Only a manifest's main section is read, however long the manifest: it must end in time.
    if (end - start > kMaxDescriptorBytes)
      throw BuildError(where + ": a main section of more than " + limit + " bytes");
    const std::string_view l(text.data() + at, end - at);
    // CR LF, LF or CR ends the line.
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (!l.empty() && l[0] == ' ') {
      // A continuation of the attribute before.
      if (!pending) throw refused("a continuation line without an attribute");
      checkValue(l.substr(1));
      value += l.substr(1);
      continue;
    }
    finish();
    if (trimmed(l).empty()) {
      if (manifest && !out.empty()) break;  // the main section ends here
      continue;
    }
    const size_t colon = l.find(':');
    const std::string_view n = colon == std::string_view::npos ? std::string_view() : l.substr(0, colon);
    if (n.empty() || !std::all_of(n.begin(), n.end(), [&](char c) {
          return manifest ? isManifestNameChar(static_cast<unsigned char>(c)) : isJadNameChar(static_cast<unsigned char>(c));
        }))
      throw refused("\"" + std::string(l.substr(0, 80)) + (l.size() > 80 ? "..." : "") + "\" is no attribute (name: value)");
    name.assign(n);
    checkValue(l.substr(colon + 1));
    value.assign(l.substr(colon + 1));
    pending = true;
  }
  finish();
  return out;
}

bool parseMidletAttribute(const std::string& value, MidletEntry* entry) {
  const size_t first = value.find(',');
  if (first == std::string::npos) return false;
  const size_t second = value.find(',', first + 1);
  if (second == std::string::npos) return false;
  const std::string_view v(value);
  entry->name = trimmed(v.substr(0, first));
  entry->icon = trimmed(v.substr(first + 1, second - first - 1));
  entry->className = trimmed(v.substr(second + 1));
  return true;
}

JarUrl parseJarUrl(const std::string& value, const std::string& where) {
  auto refused = [&](const std::string& why) { return BuildError(where + ": MIDlet-Jar-URL \"" + value + "\" " + why); };
  JarUrl out;
  std::string_view path(value);
  path = path.substr(0, path.find_first_of("?#"));  // a query or fragment names no other file
  const size_t colon = path.find(':');
  const bool hasScheme = colon != std::string_view::npos && colon > 0 &&
                         std::isalpha(static_cast<unsigned char>(path[0])) &&
                         std::all_of(path.begin(), path.begin() + static_cast<long>(colon), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                         });
  if (hasScheme) {
    if (!startsWithNoCase(path, "http://") && !startsWithNoCase(path, "https://")) {
      throw refused(startsWithNoCase(path, "file:")
                        ? "is a file: URL, an absolute path (the JAR must lie beside the JAD)"
                        : "is neither the name of a file beside the JAD nor an http or https URL");
    }
    // scheme://authority/path: the JAR's name is the path's last segment.
    const size_t authority = path.find("//") + 2;
    const size_t slash = path.find('/', authority);
    if (slash == authority || authority == path.size()) throw refused("names no host");
    if (slash == std::string_view::npos) throw refused("names no file on its host");
    path = path.substr(path.rfind('/') + 1);
    out.url = value;
  } else {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
      throw refused("is an absolute path (the JAR must lie beside the JAD)");
    if (path.substr(0, 2) == "./") path.remove_prefix(2);  // the JAD's own folder, said outright
    if (path.find_first_of("/\\") != std::string_view::npos)
      throw refused("names a file in another folder (the JAR must lie beside the JAD)");
  }
  // The name, percent-decoded once: what the escapes stand for is checked like the rest.
  std::string& name = out.file;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      name.push_back(path[i]);
      continue;
    }
    const int high = i + 2 < path.size() ? hexDigit(path[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(path[i + 2]) : -1;
    if (low < 0) throw refused("holds a malformed %-escape");
    name.push_back(static_cast<char>(high << 4 | low));
    i += 2;
  }
  if (name.empty() || name == ".") throw refused("names no file");
  if (name.find("..") != std::string::npos) throw refused("holds \"..\" (the JAR must lie beside the JAD)");
  if (name.find_first_of("/\\") != std::string::npos)
    throw refused("holds an escaped '/' or '\\' (the JAR must lie beside the JAD)");
  if (std::any_of(name.begin(), name.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
    throw refused("holds an escaped NUL or other control character");
  return out;
}

std::string readJad(const std::string& jadPath) {
  std::ifstream in(jadPath, std::ios::binary);
  if (!in) throw BuildError(jadPath + ": cannot open");
  // One byte more than a JAD may hold tells a larger one, which is not read further.
  std::string text(kMaxDescriptorBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw BuildError(jadPath + ": cannot read");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxDescriptorBytes)
    throw BuildError(jadPath + ": more than " + std::to_string(kMaxDescriptorBytes) + " bytes (a JAD is at most 64 KB)");
  return text;
}

namespace {

const std::string& jarUrlOf(const Attributes& jad, const std::string& jadPath) {
  const std::string* url = jad.find("MIDlet-Jar-URL");
  if (url == nullptr || url->empty())
    throw BuildError(jadPath + ": no MIDlet-Jar-URL attribute (the JAR's name beside the JAD, or its http URL)");
  return *url;
}

}  // namespace

std::string jarOfJad(const std::string& jadPath) {
  const Attributes jad = parseAttributes(readJad(jadPath), jadPath, false);
  const std::string& url = jarUrlOf(jad, jadPath);
  const JarUrl jar = parseJarUrl(url, jadPath);
  const std::filesystem::path beside = std::filesystem::path(jadPath).parent_path() / jar.file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(beside, error)) {
    std::string why = "no file \"" + jar.file + "\" beside the JAD";
    if (error) why += " (" + error.message() + ")";
    if (!jar.url.empty()) why += " (a downloaded JAR is built from beside its JAD)";
    throw BuildError(jadPath + ": MIDlet-Jar-URL \"" + url + "\": " + why);
  }
  return beside.string();
}

Suite parseSuite(const SuiteInput& input, const std::vector<uint8_t>& jar, const std::string& jadText,
                 const JarSource* classSource) {
  Suite s;
  s.jarPath = input.jarPath;
  std::vector<JarEntry> entries = parseJar(input.jarPath, jar, true, classSource);
  const JarEntry* manifest = nullptr;
  for (const JarEntry& e : entries)
    if (e.name == kManifest) manifest = &e;
  if (manifest == nullptr) throw BuildError(input.jarPath + ": no manifest (" + kManifest + ")");
  s.attributes = parseAttributes(std::string(manifest->bytes.begin(), manifest->bytes.end()),
                                 input.jarPath + "!/" + kManifest, true);
  if (!input.jadPath.empty()) {
    const Attributes jad = parseAttributes(jadText, input.jadPath, false);
    parseJarUrl(jarUrlOf(jad, input.jadPath), input.jadPath);
    for (const char* identity : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"}) {
      const std::string* a = jad.find(identity);
      const std::string* b = s.attributes.find(identity);
      if (a != nullptr && b != nullptr && *a != *b)
        throw BuildError(input.jadPath + ": " + identity + " \"" + *a + "\" differs from the manifest's \"" + *b + "\"");
    }
    // The JAR's size is what a device checks the download against: a JAD must give it.
    const std::string* size = jad.find("MIDlet-Jar-Size");
    if (size == nullptr || size->empty())
      throw BuildError(input.jadPath + ": no MIDlet-Jar-Size attribute (the JAR's size in bytes)");
    if (*size != std::to_string(jar.size()))
      throw BuildError(input.jadPath + ": MIDlet-Jar-Size is " + *size + " but " + input.jarPath + " holds " +
                       std::to_string(jar.size()) + " bytes");
    // The JAD's value wins where both give one.
    for (const auto& [name, value] : jad) s.attributes.set(name, value);
  }
  const std::string where = input.jadPath.empty() ? input.jarPath : input.jarPath + " (with " + input.jadPath + ")";
  for (const char* required : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version", "MIDlet-1"}) {
    const std::string* v = s.attributes.find(required);
    if (v == nullptr || v->empty()) throw BuildError(where + ": no " + required + " attribute");
  }
  // The name and vendor are the suite's identity, which its storage is filed under: text that two
  // readers could decode differently would give it two.
  for (const char* identity : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"}) {
    if (!isUtf8(*s.attributes.find(identity)))
      throw BuildError(where + ": " + identity + " is not UTF-8 text");
  }
  for (int n = 1;; ++n) {
    const std::string* v = s.attributes.find("MIDlet-" + std::to_string(n));
    if (v == nullptr) break;
    MidletEntry m;
    if (!parseMidletAttribute(*v, &m) || m.name.empty() || m.className.empty())
      throw BuildError(where + ": MIDlet-" + std::to_string(n) + " \"" + *v + "\" is not \"name, icon, class\"");
    s.midlets.push_back(m);
  }
  for (JarEntry& e : entries) {
    if (e.isFolder()) continue;
    if (isClassEntry(e.name)) s.classes.push_back(std::move(e));
    else s.resources.push_back(std::move(e));
  }
  std::sort(s.resources.begin(), s.resources.end(), [](const JarEntry& a, const JarEntry& b) { return a.name < b.name; });
  return s;
}

Suite readSuite(const SuiteInput& input) {
  const std::vector<uint8_t> jar = readJarFile(input.jarPath);
  return parseSuite(input, jar, input.jadPath.empty() ? std::string() : readJad(input.jadPath));
}

}  // namespace imagebuild
