// A font folder as a machine with only Debian's fonts-dejavu-core has it: the regular and bold
// files of DejaVu Sans, Sans Mono and Serif, without the oblique and italic ones (or, without
// `withBold`, only the regular ones). While the object lives, VORN_FONT_DIR names it (a temporary
// folder of links to the real files); afterwards the setting is as before and the folder is gone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class CoreFontFolder {
 public:
  explicit CoreFontFolder(bool withBold = true) {
    const char* real = std::getenv("VORN_FONT_DIR");
    if (real != nullptr) {
      hadOld_ = true;
      old_ = real;
    }
    const std::filesystem::path from = hadOld_ && !old_.empty() ? old_ : "/usr/share/fonts/truetype/dejavu";
    char folder[] = "/tmp/vorn-fonts-XXXXXX";
    if (mkdtemp(folder) != nullptr) path_ = folder;
    for (const std::string family : {"DejaVuSans", "DejaVuSansMono", "DejaVuSerif"}) {
      for (const char* style : {"", "-Bold"}) {
        if (*style != 0 && !withBold) continue;
        const std::string file = family + style + ".ttf";
        std::error_code ec;
        std::filesystem::create_symlink(from / file, std::filesystem::path(path_) / file, ec);
      }
    }
    setenv("VORN_FONT_DIR", path_.c_str(), 1);
  }
  ~CoreFontFolder() {
    if (hadOld_) {
      setenv("VORN_FONT_DIR", old_.c_str(), 1);
    } else {
      unsetenv("VORN_FONT_DIR");
    }
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  CoreFontFolder(const CoreFontFolder&) = delete;
  CoreFontFolder& operator=(const CoreFontFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace testsupport
