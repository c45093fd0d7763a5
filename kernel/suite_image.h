// The running suite's image (kernel/suite_image_format.h): checked, placed in the low region and
// relocated at VM start, joined to the class image as component 1 (its class table, second name
// tables, code maps, static area and lock-table entries), and taken away again at VM stop.
//
// Only the VM thread uses it. A run has at most one suite: the application manager names the
// image of the next run before it ends the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/suite_image_format.h"

namespace vorn {

// The bytes of a suite image file as the platform port holds them (a read-only mapping of the
// file); released when the holder is destroyed.
class SuiteImageFile {
 public:
  virtual ~SuiteImageFile() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
};

// Why a suite image file cannot be used with this program (damaged, cut short, of another
// format, or linked against another build of the class library); empty when it can. Reads every
// byte once but the compiled code's (each method's is checked when it is placed).
std::string checkSuiteImage(const uint8_t* file, size_t size);
inline std::string checkSuiteImage(const std::vector<uint8_t>& file) { return checkSuiteImage(file.data(), file.size()); }

// The image file that the next VM start places (null: none). `checked` says that
// checkSuiteImage passed these very bytes (which nothing changes while they are held), so the
// start places them without a second pass; otherwise the start checks them first.
void setNextSuiteImage(std::unique_ptr<SuiteImageFile> file, bool checked);

// At VM start, before the heap and the engine start: places the image set for this run, if any
// (copied into the low region and relocated there; the file's bytes are released).
// A file that fails its checks is not placed; the problem stays for the application manager
// (suiteImageProblem). Returns whether a suite image is placed.
bool placeSuiteImage();
// Registers the placed image's code maps (after the engine has registered the library's).
void registerSuiteCodeMaps();
// At VM stop: the image leaves the class image and its memory is freed.
void removeSuiteImage();

// The placed image's header (its addresses relocated), or null while none is placed.
const SuiteImageHeader* suiteImage();
// The compiled-code section of the placed image's file (null: none; *size its bytes), kept
// mapped until the image is removed.
const uint8_t* suiteCompiledCode(size_t* size);
// Copies the checked image file's image to `image` (imageSize bytes) and applies its relocations
// for the image at `image` and its static area at `statics`; `image` may be the file's own bytes,
// relocated in place (the relocation words after the image stay as they are).
void relocateSuiteImage(const uint8_t* file, uint8_t* image, uint8_t* statics);
// The placed image's static area and its reference statics.
uint8_t* suiteStatics();
// Why the image set for this run was not placed; empty when it was, or when none was set.
const std::string& suiteImageProblem();

// Lock-table entries the image objects of this run use: the library's, or the suite's count.
uint32_t imageLockTableLength();

}  // namespace vorn
