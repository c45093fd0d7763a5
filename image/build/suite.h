// MIDlet suites built into the image: a JAR with, optionally, its JAD. The suite's class files join
// the image's classes; its other entries become its resources; its attributes are the manifest's
// main attributes with the JAD's in their place where both name one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/build/jar_file.h"

namespace imagebuild {

// Attributes in the order they were first given; names compare exactly (case matters, as MIDP
// names do).
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The main attributes of a manifest or the attributes of a JAD: "Name: value" lines ended by CR
// LF, LF or CR; a line that starts with a space continues the one before it; a manifest's main
// section ends at its first empty line. Throws BuildError naming `where` and the line for a line
// that is no attribute.
Attributes parseAttributes(const std::string& text, const std::string& where, bool manifest);

const std::string* findAttribute(const Attributes& attributes, const std::string& name);

// One MIDlet-<n> attribute: "name, icon, class" (the icon may be empty).
struct MidletEntry {
  std::string name, icon, className;  // className with '.' separators, as the attribute gives it
};

struct SuiteInput {
  std::string jarPath;
  std::string jadPath;  // empty without a JAD
};

struct Suite {
  std::string jarPath;
  Attributes attributes;          // the manifest's, the JAD's winning
  std::vector<JarEntry> classes;  // the .class entries
  std::vector<JarEntry> resources;  // the other entries but folders, sorted by name
  std::vector<MidletEntry> midlets;  // MIDlet-1, MIDlet-2, ... up to the first missing number
};

// Reads the suite and checks what the builder can check alone: the JAR is a ZIP archive with a
// manifest; MIDlet-Name, MIDlet-Vendor, MIDlet-Version and MIDlet-1 are given; the JAD and the
// manifest agree on the suite's name, vendor and version, and the JAD's MIDlet-Jar-Size (when
// given) is the JAR's size. Whether the MIDlet classes exist and are MIDlets is checked once the
// classes are loaded. Throws BuildError with the JAR's or JAD's path and the reason.
Suite readSuite(const SuiteInput& input);
// The same over the bytes of the JAR and the text of the JAD (none: null); the names only name
// them in messages.
Suite parseSuite(const std::string& jarName, const std::vector<uint8_t>& jar, const std::string& jadName,
                 const std::string* jadText);

// The JAR a JAD names in MIDlet-Jar-URL: a path or a file: URL, relative to the JAD's folder.
// Throws BuildError when the JAD names none, or names one that is not a local file.
std::string jarOfJad(const std::string& jadPath);

// The MIDlet-<n> attribute's three fields; false when it has fewer than three.
bool parseMidletAttribute(const std::string& value, MidletEntry* entry);

}  // namespace imagebuild
