// vorn_image_build: writes the class image as an assembler source, or the image of one suite.
//
//   vorn_image_build -o image.s [--callers callers.cpp] [--link LINK] [--base ADDR] [--natives FILE]
//                    [--symbols FILE]... [--no-symbol-check] [--properties FILE]
//                    [--code-map-long-words N] (CLASSFILE | FOLDER)...
//   vorn_image_build --suite-image OUT --library-link LINK (--suite JAR [--jad JAD] | --suite JAD)
//   (--arguments FILE anywhere: the arguments the file holds, one a line)
//
// The class files and folders are the class library. --callers names the C++ source of the
// image's native callers, which is compiled into the image's library; --link the file of the
// library's link description, which the image embeds. --symbols files hold the defined symbols of
// the native libraries (nm -P output); every native method must be bound to one of them.
//
// --suite-image builds the image of one MIDlet suite (what vorn installs; a test or benchmark may
// make it ahead) over the library that LINK describes: the suite is a JAR, with the JAD given after
// it, or a JAD whose MIDlet-Jar-URL names the JAR. The builder exits with 1 and a message on
// standard error when it cannot build what it was asked for, and then writes no image.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "image/builder/image_builder.h"

namespace {

// Writes text to path through a temporary file, so a reader never sees half of it.
bool writeFile(const std::string& path, const std::string_view& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
    if (!out) {
      std::cerr << "vorn_image_build: cannot write " << temp << "\n";
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::cerr << "vorn_image_build: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// An option's numeric value (decimal, or hexadecimal with 0x); nothing when it is none.
std::optional<unsigned long> number(const std::string& text) {
  size_t used = 0;
  try {
    const unsigned long value = std::stoul(text, &used, 0);
    if (used == text.size() && text[0] != '-') return value;
  } catch (const std::logic_error&) {  // not a number, or out of range
  }
  return std::nullopt;
}

int run(int argc, char** argv) {
  // --arguments FILE stands for the arguments the file holds, one a line (empty lines and lines
  // starting with '#' left out): how a build names the class library once for every suite image.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--arguments" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      if (!in) {
        std::cerr << "vorn_image_build: cannot read " << argv[i] << "\n";
        return 2;
      }
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') words.push_back(line);
    } else {
      words.push_back(argv[i]);
    }
  }
  imagebuild::BuildOptions options;
  std::vector<imagebuild::SuiteInput> suites;
  std::string output;
  std::string callersOutput;
  std::string suiteImage, libraryLink;
  std::string refusal;  // a suite that cannot be read: reported once the outputs are known
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string arg = words[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= words.size()) {
        std::cerr << "vorn_image_build: " << arg << " needs a value\n";
        std::exit(2);
      }
      return words[++i];
    };
    if (arg == "-o") output = next();
    else if (arg == "--callers") callersOutput = next();
    else if (arg == "--link") options.linkFile = next();
    else if (arg == "--suite-image") suiteImage = next();
    else if (arg == "--library-link") libraryLink = next();
    else if (arg == "--base") {
      const std::optional<unsigned long> base = number(next());
      if (!base || *base > 0xffffffffu) {
        std::cerr << "vorn_image_build: --base takes an address\n";
        return 2;
      }
      options.baseAddress = static_cast<uint32_t>(*base);
    }
    else if (arg == "--natives") options.nativesList = next();
    else if (arg == "--symbols") options.symbolFiles.push_back(next());
    else if (arg == "--no-symbol-check") options.checkSymbols = false;
    else if (arg == "--properties") options.propertiesFile = next();
    else if (arg == "--suite" || arg == "--jad") {
      const std::string path = next();
      const bool isJad = path.size() > 4 && path.compare(path.size() - 4, 4, ".jad") == 0;
      try {
        if (arg == "--jad") {
          if (suites.empty() || !suites.back().jadPath.empty()) {
            std::cerr << "vorn_image_build: --jad follows the --suite of its JAR\n";
            return 2;
          }
          suites.back().jadPath = path;
        } else {
          suites.push_back(isJad ? imagebuild::SuiteInput{imagebuild::jarOfJad(path), path}
                                 : imagebuild::SuiteInput{path, ""});
        }
      } catch (const imagebuild::BuildError& e) {
        if (refusal.empty()) refusal = e.what();
      }
    }
    else if (arg == "--code-map-long-words") {
      const std::optional<unsigned long> words = number(next());
      if (!words || *words < 1 || *words > 2048) {
        std::cerr << "vorn_image_build: --code-map-long-words takes 1 to 2048\n";
        return 2;
      }
      options.codeMapLongWords = static_cast<uint32_t>(*words);
    }
    else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "vorn_image_build: unknown option " << arg << "\n";
      return 2;
    } else if (std::filesystem::is_directory(arg)) {
      // Every class file under the folder, in a stable order.
      std::vector<std::string> found;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file() && entry.path().extension() == ".class")
          found.push_back(entry.path().string());
      std::sort(found.begin(), found.end());
      options.classFiles.insert(options.classFiles.end(), found.begin(), found.end());
    } else {
      options.classFiles.push_back(arg);
    }
  }
  if (suiteImage.empty() && (!suites.empty() || !refusal.empty())) {
    std::cerr << "vorn_image_build: --suite goes with --suite-image (suites are installed, not built in)\n";
    return 2;
  }
  if (!suiteImage.empty()) {
    if (libraryLink.empty() || suites.size() + (refusal.empty() ? 0 : 1) != 1) {
      std::cerr << "vorn_image_build: --suite-image takes one --suite and the --library-link\n";
      return 2;
    }
    try {
      if (!refusal.empty()) throw imagebuild::BuildError(refusal);
      std::ifstream in(libraryLink, std::ios::binary);
      if (!in) throw imagebuild::BuildError(libraryLink + ": cannot open");
      const std::vector<uint8_t> link((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const imagebuild::BuiltSuite built = imagebuild::buildSuiteImage(suites[0], link.data(), link.size());
      if (const std::string line = imagebuild::setAsideLine(built); !line.empty())
        std::cout << "vorn_image_build: " << line << "\n";
      return writeFile(suiteImage, std::string_view(reinterpret_cast<const char*>(built.image.data()), built.image.size()))
                 ? 0
                 : 1;
    } catch (const std::exception& e) {
      std::cerr << "vorn_image_build: error: " << e.what() << "\n";
      std::remove(suiteImage.c_str());
      return 1;
    }
  }
  if (output.empty()) {
    std::cerr << "vorn_image_build: no output file (-o)\n";
    return 2;
  }
  // Any failure is a refusal: a message naming the input, status 1 and no image left behind, not
  // even an earlier one. The readers refuse what they find wrong themselves; what escapes them
  // (memory running out, a fault of the builder) is still reported, as a failure to build the
  // class library.
  auto refuse = [&](const std::string& why) {
    std::cerr << "vorn_image_build: error: " << why << "\n";
    if (!output.empty()) std::remove(output.c_str());
    if (!callersOutput.empty()) std::remove(callersOutput.c_str());
    return 1;
  };
  imagebuild::BuiltImage image;
  try {
    image = imagebuild::buildImage(options);
  } catch (const imagebuild::BuildError& e) {
    return refuse(e.what());
  } catch (const std::bad_alloc&) {
    return refuse("the class library: out of memory");
  } catch (const std::exception& e) {
    return refuse(std::string("the class library: cannot be built (") + e.what() + ")");
  }
  if (!callersOutput.empty() && !writeFile(callersOutput, image.nativeCallers)) return 1;
  if (!options.linkFile.empty() &&
      !writeFile(options.linkFile, std::string_view(reinterpret_cast<const char*>(image.link.data()), image.link.size())))
    return 1;
  return writeFile(output, image.assembly) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {  // the arguments' files and folders, as they are read
    std::cerr << "vorn_image_build: error: " << e.what() << "\n";
    return 1;
  }
}
