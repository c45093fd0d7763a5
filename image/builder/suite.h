// MIDlet suites built into the image: a JAR with, optionally, its JAD. The suite's class files join
// the image's classes; its other entries become its resources; its attributes are the manifest's
// main attributes with the JAD's in their place where both name one.
//
// A suite is hostile input: a JAD and a manifest are read only up to kMaxDescriptorBytes, in lines
// of at most kMaxDescriptorLine bytes, and a JAD leads only to a JAR beside it (or names one to be
// downloaded over http or https).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/builder/jar_file.h"

namespace imagebuild {

// What a JAD, and the main section of a manifest, may hold: a real one is a few hundred bytes.
inline constexpr size_t kMaxDescriptorBytes = 64 * 1024;
inline constexpr size_t kMaxDescriptorLine = 4 * 1024;

// Attributes in the order they were first given, found by name through a map; names compare
// exactly (case matters, as MIDP names do).
class Attributes {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds the attribute unless one of its name is there; false when it was (the first one stays).
  bool add(const std::string& name, std::string value);
  // Gives the attribute the value, adding it when it is not there.
  void set(const std::string& name, std::string value);
  const std::string* find(const std::string& name) const;

  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  std::map<std::string, size_t, std::less<>> index_;  // name to its place in entries_
};

// The attributes of a JAD, or the main attributes of a manifest: "Name: value" lines ended by CR
// LF, LF or CR; a line that starts with a space continues the one before it; a manifest's main
// section ends at its first empty line. Names follow each file's grammar: a JAD's are MIDP's
// (any characters but controls and the separators ()<>@,;:'"/[]?={} space and tab, so "Game.Level"
// is one), a manifest's the JAR format's (letters, digits, '-' and '_'). A JAD's values hold no
// control characters but tabs, a manifest's no NUL. Throws BuildError naming `where` (and the
// line) for text larger than kMaxDescriptorBytes, a line longer than kMaxDescriptorLine, or a line
// that is no attribute.
Attributes parseAttributes(const std::string& text, const std::string& where, bool manifest);

const std::string* findAttribute(const Attributes& attributes, const std::string& name);

// UTF-8 text (attributes, resource names) as UTF-16 units, the one decoding of a suite's texts:
// the image's suite table and the application manager's both use it. A byte that starts no
// sequence, as in the Latin-1 text of some old tools, stands for itself; *wasUtf8 (when given)
// tells whether there was none.
std::u16string decodeUtf8(const std::string& s, bool* wasUtf8 = nullptr);
bool isUtf8(const std::string& s);

// One MIDlet-<n> attribute: "name, icon, class" (the icon may be empty).
struct MidletEntry {
  std::string name, icon, className;  // className with '.' separators, as the attribute gives it
};

// What a JAD's MIDlet-Jar-URL may name: the JAR's file beside the JAD ("game.jar", or
// "./game.jar"), or an http: or https: URL to download it from. `file` is the name of the JAR
// beside the JAD in both cases (for a URL, the last segment of its path): percent-decoded once,
// and then holding no '/', '\', "..", NUL or other control character.
struct JarUrl {
  std::string url;   // the http(s) URL as the JAD gives it; empty for a file beside the JAD
  std::string file;
};

// Throws BuildError naming `where` and why the value names no JAR that may be read: an absolute
// path, a path into another folder, a URL of another scheme (file: included), a name that decodes
// to one of the characters above, a malformed escape.
JarUrl parseJarUrl(const std::string& value, const std::string& where);

struct SuiteInput {
  std::string jarPath;
  std::string jadPath;  // empty without a JAD
};

struct Suite {
  std::string jarPath;
  Attributes attributes;          // the manifest's, the JAD's winning
  std::vector<JarEntry> classes;  // the .class entries, kept packed (JarEntry::packed)
  std::vector<JarEntry> resources;  // the other entries but folders, sorted by name
  std::vector<MidletEntry> midlets;  // MIDlet-1, MIDlet-2, ... up to the first missing number
};

// Reads the suite and checks what the builder can check alone: the JAR is a ZIP archive with a
// manifest; MIDlet-Name, MIDlet-Vendor, MIDlet-Version and MIDlet-1 are given; a JAD has a
// MIDlet-Jar-URL that parseJarUrl takes, agrees with the manifest on the suite's name, vendor and
// version, and its MIDlet-Jar-Size (when given) is the JAR's size. Whether the MIDlet classes exist
// and are MIDlets is checked once the classes are loaded. Throws BuildError with the JAR's or JAD's
// path and the reason.
Suite readSuite(const SuiteInput& input);
// The same over the JAR's bytes and the JAD's text (ignored without input.jadPath), as a suite
// downloaded into memory is read; the paths name the inputs in messages. With a source that reads
// the JAR's bytes again (its file), the class entries are kept as ranges of it rather than copies:
// the source must outlive the suite and the image built from it.
Suite parseSuite(const SuiteInput& input, const std::vector<uint8_t>& jar, const std::string& jadText,
                 const JarSource* classSource = nullptr);

// Reads a JAD file of at most kMaxDescriptorBytes; throws BuildError naming the file otherwise.
std::string readJad(const std::string& jadPath);

// The JAR file a JAD names in MIDlet-Jar-URL, beside the JAD (for an http(s) URL, the file of the
// URL's last name there). Throws BuildError when the JAD names none, names it in a way
// parseJarUrl refuses, or the file beside the JAD cannot be read.
std::string jarOfJad(const std::string& jadPath);

// The MIDlet-<n> attribute's three fields; false when it has fewer than three.
bool parseMidletAttribute(const std::string& value, MidletEntry* entry);

}  // namespace imagebuild
