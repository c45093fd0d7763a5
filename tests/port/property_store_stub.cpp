// A property store for the file-port tests while the real one (port/vorn_properties.cpp) cannot be
// built on this branch: the same functions over a map, without the default table.
#include <map>
#include <mutex>
#include <string>

#include "port/vorn_properties.h"

namespace {

std::mutex g_lock;
std::map<std::string, std::string>& table() {
  static auto* map = new std::map<std::string, std::string>();
  return *map;
}

}  // namespace

const char* Vorn_setProperty(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  return (table()[name] = value).c_str();
}

const char* Vorn_getProperty(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = name != nullptr ? table().find(name) : table().end();
  return found == table().end() ? nullptr : found->second.c_str();
}

int Vorn_removeProperty(const char* name) {
  if (name == nullptr) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  table().erase(name);
  return 1;
}

int Vorn_copyProperty(const char* name, char* buffer, int capacity) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = name != nullptr ? table().find(name) : table().end();
  if (capacity > 0) buffer[0] = '\0';
  if (found == table().end() || static_cast<int>(found->second.size()) >= capacity) return -1;
  found->second.copy(buffer, found->second.size());
  buffer[found->second.size()] = '\0';
  return static_cast<int>(found->second.size());
}

int Vorn_withProperty(const char* name, int (*reader)(const char* value, void* context), void* context) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = name != nullptr ? table().find(name) : table().end();
  return reader(found == table().end() ? nullptr : found->second.c_str(), context);
}

void Vorn_setPropertyAllocatorForTesting(void* (*)(size_t)) {}
