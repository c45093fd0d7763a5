// The native system-property store: one singly linked list of PropertyEntry blocks under one
// lock, and a fixed default table that answers for names the list does not hold.
#include "port/vorn_properties.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

// One heap block per property: the link, then name, NUL, value, NUL (and 4 spare bytes). Only C++
// code reads the store, so the link is an ordinary pointer.
struct PropertyEntry {
  PropertyEntry* next;
  // The texts follow the link in the same block.
  char* text() { return reinterpret_cast<char*>(this + 1); }
  const char* name() { return text(); }
  const char* value() { return text() + std::strlen(text()) + 1; }
};
static_assert(sizeof(PropertyEntry) == sizeof(void*));

constexpr size_t kSpareBytes = 4;

// Each row is a name, a NUL and the value.
constexpr const char* kDefaultTable[] = {
    "file.separator\0\\",
    "vm.buildID\0" "20090506.2.1",
    "File.basedir\0/Windows/appdb/",
    "File.rootdir\0/Windows/",
    "File.localroots\0/",
    "com.vorn.imagebufferlimit\0" "4M",
    nullptr,
};
static_assert(std::size(kDefaultTable) == 7, "six defaults and the terminator");

struct PropertyStore {
  std::mutex lock;
  PropertyEntry* head = nullptr;
  void* (*allocate)(size_t) = std::malloc;
};

PropertyStore& store() {
  static PropertyStore instance;  // lives as long as the process; never destroyed before its users
  return instance;
}

// The caller holds the lock.
const char* findLocked(PropertyStore& s, const char* name) {
  for (PropertyEntry* e = s.head; e != nullptr; e = e->next) {
    if (std::strcmp(e->name(), name) == 0) return e->value();
  }
  for (const char* const* row = kDefaultTable; *row != nullptr; ++row) {
    if (std::strcmp(*row, name) == 0) return *row + std::strlen(*row) + 1;
  }
  return nullptr;
}

// Unlinks and frees every entry of the name, the head included. The caller holds the lock.
void removeLocked(PropertyStore& s, const char* name) {
  PropertyEntry** link = &s.head;
  while (*link != nullptr) {
    PropertyEntry* e = *link;
    if (std::strcmp(e->name(), name) == 0) {
      *link = e->next;
      std::free(e);
    } else {
      link = &e->next;
    }
  }
}

}  // namespace

const char* Vorn_setProperty(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return nullptr;
  const size_t nameLength = std::strlen(name);
  const size_t valueLength = std::strlen(value);
  const uint64_t size = uint64_t{sizeof(PropertyEntry)} + nameLength + 1 + valueLength + 1 +
                        kSpareBytes;
  if (size > SIZE_MAX) return nullptr;

  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  // The new block is made first, so a failed allocation leaves the old entry in place.
  auto* entry = static_cast<PropertyEntry*>(s.allocate(static_cast<size_t>(size)));
  if (entry == nullptr) return nullptr;
  std::memcpy(entry->text(), name, nameLength + 1);
  char* stored = entry->text() + nameLength + 1;
  std::memcpy(stored, value, valueLength + 1);
  removeLocked(s, name);
  entry->next = s.head;
  s.head = entry;
  return stored;
}

const char* Vorn_getProperty(const char* name) {
  if (name == nullptr) return nullptr;
  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  return findLocked(s, name);
}

int Vorn_removeProperty(const char* name) {
  if (name == nullptr) return 0;
  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  removeLocked(s, name);
  return 1;
}

int Vorn_copyProperty(const char* name, char* buffer, int capacity) {
  if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
  if (name == nullptr || buffer == nullptr || capacity <= 0) return -1;
  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  const char* value = findLocked(s, name);
  if (value == nullptr) return -1;
  const size_t length = std::strlen(value);
  if (length >= static_cast<size_t>(capacity)) return -1;
  std::memcpy(buffer, value, length + 1);
  return static_cast<int>(length);
}

int Vorn_withProperty(const char* name, int (*reader)(const char* value, void* context),
                      void* context) {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  return reader(name != nullptr ? findLocked(s, name) : nullptr, context);
}

void Vorn_setPropertyAllocatorForTesting(void* (*allocate)(size_t size)) {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.allocate = allocate != nullptr ? allocate : std::malloc;
}
