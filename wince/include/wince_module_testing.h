// Test hooks of the stand-in's module family: the resource-module reader on its own, how many
// references a loaded module holds, and built-in modules made absent. Only tests use this header;
// the system itself never does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace wince {

// What the resource-module reader makes of a file's text (format in wince_module.h).
struct ResourceModuleContent {
  bool isModule = false;  // the signature line is there
  std::map<uint16_t, std::u16string> strings;  // each as stored, its NUL included
  int skipped = 0;        // lines skipped as malformed
};
// `origin` names the text in the messages about skipped lines.
ResourceModuleContent parseResourceModule(std::string_view text, std::string_view origin = "module");

// The references a loaded module holds (0: not loaded; the program's module counts 1).
int moduleReferences(HMODULE module);

// Makes the built-in module ("wap.dll") absent or present again; loads made before stay valid.
void moduleSetAbsent(std::u16string_view fileName, bool absent);
// References of the built-in module not yet freed.
int moduleLoadCount(std::u16string_view fileName);

}  // namespace wince
