#include "image/build/suite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/build/class_file.h"

namespace imagebuild {

namespace {

const char* const kManifest = "META-INF/MANIFEST.MF";

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot open");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// %XX escapes of a URL path.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

Attributes parseAttributes(const std::string& text, const std::string& where, bool manifest) {
  Attributes out;
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark some editors write
  int line = 0;
  bool continuable = false;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(at, end - at);
    // CR LF, LF or CR ends the line.
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++line;
    if (!l.empty() && l[0] == ' ') {
      // A continuation of the previous attribute's value.
      if (!continuable) throw BuildError(where + ":" + std::to_string(line) + ": a continuation line without an attribute");
      out.back().second += l.substr(1);
      continue;
    }
    if (trimmed(l).empty()) {
      if (manifest && !out.empty()) break;  // the main section ends here
      continuable = false;
      continue;
    }
    const size_t colon = l.find(':');
    const std::string name = colon == std::string::npos ? std::string() : l.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar))
      throw BuildError(where + ":" + std::to_string(line) + ": \"" + l + "\" is no attribute (name: value)");
    const std::string value = l.substr(colon + 1);
    if (findAttribute(out, name) != nullptr) {
      continuable = false;  // the first of two wins; the second's continuation lines go with it
      continue;
    }
    out.emplace_back(name, value);
    continuable = true;
  }
  // Values keep no white space at either end (continuation lines are joined first).
  for (auto& [name, value] : out) value = trimmed(value);
  return out;
}

const std::string* findAttribute(const Attributes& attributes, const std::string& name) {
  for (const auto& [n, v] : attributes)
    if (n == name) return &v;
  return nullptr;
}

bool parseMidletAttribute(const std::string& value, MidletEntry* entry) {
  const size_t first = value.find(',');
  if (first == std::string::npos) return false;
  const size_t second = value.find(',', first + 1);
  if (second == std::string::npos) return false;
  entry->name = trimmed(value.substr(0, first));
  entry->icon = trimmed(value.substr(first + 1, second - first - 1));
  entry->className = trimmed(value.substr(second + 1));
  return true;
}

std::string jarOfJad(const std::string& jadPath) {
  const Attributes jad = parseAttributes(readText(jadPath), jadPath, false);
  const std::string* url = findAttribute(jad, "MIDlet-Jar-URL");
  if (url == nullptr || url->empty()) throw BuildError(jadPath + ": no MIDlet-Jar-URL");
  const std::filesystem::path folder = std::filesystem::path(jadPath).parent_path();
  std::string path;
  if (startsWithNoCase(*url, "http:") || startsWithNoCase(*url, "https:")) {
    // Suites fetched by hand keep the JAR beside the JAD: the URL's last name is looked for there.
    std::string name = url->substr(0, url->find_first_of("?#"));
    name = percentDecoded(name.substr(name.rfind('/') + 1));
    const std::filesystem::path beside = folder / name;
    if (name.empty() || !std::filesystem::is_regular_file(beside))
      throw BuildError(jadPath + ": MIDlet-Jar-URL " + *url + " is not a local file (put the JAR beside the JAD)");
    return beside.string();
  }
  if (startsWithNoCase(*url, "file:")) {
    path = percentDecoded(url->substr(5));
    if (path.compare(0, 2, "//") == 0) path = path.substr(path.find('/', 2));  // file://host/path
  } else if (url->find("://") != std::string::npos) {
    throw BuildError(jadPath + ": MIDlet-Jar-URL " + *url + " is not a local file");
  } else {
    path = percentDecoded(*url);
  }
  const std::filesystem::path jar = std::filesystem::path(path).is_absolute() ? std::filesystem::path(path) : folder / path;
  return jar.lexically_normal().string();
}

Suite readSuite(const SuiteInput& input) {
  std::ifstream in(input.jarPath, std::ios::binary);
  if (!in) throw BuildError(input.jarPath + ": cannot open");
  const std::vector<uint8_t> jar((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (input.jadPath.empty()) return parseSuite(input.jarPath, jar, "", nullptr);
  const std::string jad = readText(input.jadPath);
  return parseSuite(input.jarPath, jar, input.jadPath, &jad);
}

Suite parseSuite(const std::string& jarName, const std::vector<uint8_t>& jar, const std::string& jadName,
                 const std::string* jadText) {
  const SuiteInput input{jarName, jadText != nullptr ? jadName : std::string()};
  Suite s;
  s.jarPath = input.jarPath;
  std::vector<JarEntry> entries = parseJar(input.jarPath, jar);
  const JarEntry* manifest = nullptr;
  for (const JarEntry& e : entries)
    if (e.name == kManifest) manifest = &e;
  if (manifest == nullptr) throw BuildError(input.jarPath + ": no manifest (" + kManifest + ")");
  s.attributes = parseAttributes(std::string(manifest->bytes.begin(), manifest->bytes.end()),
                                 input.jarPath + "!/" + kManifest, true);
  if (!input.jadPath.empty()) {
    const Attributes jad = parseAttributes(*jadText, input.jadPath, false);
    for (const char* identity : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"}) {
      const std::string* a = findAttribute(jad, identity);
      const std::string* b = findAttribute(s.attributes, identity);
      if (a != nullptr && b != nullptr && *a != *b)
        throw BuildError(input.jadPath + ": " + identity + " \"" + *a + "\" differs from the manifest's \"" + *b + "\"");
    }
    if (const std::string* size = findAttribute(jad, "MIDlet-Jar-Size")) {
      const uint64_t actual = jar.size();
      if (*size != std::to_string(actual))
        throw BuildError(input.jadPath + ": MIDlet-Jar-Size is " + *size + " but " + input.jarPath + " holds " +
                         std::to_string(actual) + " bytes");
    }
    // The JAD's value wins where both give one.
    for (const auto& [name, value] : jad) {
      bool replaced = false;
      for (auto& [n, v] : s.attributes)
        if (n == name) v = value, replaced = true;
      if (!replaced) s.attributes.emplace_back(name, value);
    }
  }
  const std::string where = input.jadPath.empty() ? input.jarPath : input.jarPath + " (with " + input.jadPath + ")";
  for (const char* required : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version", "MIDlet-1"}) {
    const std::string* v = findAttribute(s.attributes, required);
    if (v == nullptr || v->empty()) throw BuildError(where + ": no " + required + " attribute");
  }
  for (int n = 1;; ++n) {
    const std::string* v = findAttribute(s.attributes, "MIDlet-" + std::to_string(n));
    if (v == nullptr) break;
    MidletEntry m;
    if (!parseMidletAttribute(*v, &m) || m.name.empty() || m.className.empty())
      throw BuildError(where + ": MIDlet-" + std::to_string(n) + " \"" + *v + "\" is not \"name, icon, class\"");
    s.midlets.push_back(m);
  }
  for (JarEntry& e : entries) {
    if (e.isFolder()) continue;
    if (e.name.size() > 6 && e.name.compare(e.name.size() - 6, 6, ".class") == 0) s.classes.push_back(std::move(e));
    else s.resources.push_back(std::move(e));
  }
  std::sort(s.resources.begin(), s.resources.end(), [](const JarEntry& a, const JarEntry& b) { return a.name < b.name; });
  return s;
}

}  // namespace imagebuild
