// The push registry's natives (com/vorn/push/Push): registration, listing, fields, launch
// bookkeeping, the notifier and the marks of install, update and removal.
//
// Strings enter the registry as 8-bit text ('?' for characters above 255). Entries travel to Java
// as the 32-bit words of their addresses; a word that names no listed entry is ignored.
#include "net/push_natives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/ref.h"
#include "net/push_internal.h"
#include "wma/wma.h"

namespace {

using push::PushLock;
using push::Registry;
using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::StringObject;

std::string eightBit(const StringObject* s) {
  std::string text;
  if (s == nullptr) return text;
  text.reserve(static_cast<size_t>(s->count));
  const char16_t* c = s->chars();
  for (int32_t i = 0; i < s->count; ++i) text.push_back(c[i] <= 0xFF ? static_cast<char>(c[i]) : '?');
  return text;
}

// A field given by Java: present and without a character that would make extra fields or lines.
bool acceptable(const StringObject* s) {
  if (s == nullptr) return false;
  const char16_t* c = s->chars();
  for (int32_t i = 0; i < s->count; ++i) {
    if (c[i] == u',' || c[i] == u'\r' || c[i] == u'\n' || c[i] == 0) return false;
  }
  return true;
}

[[noreturn]] void throwNamed(const char* name, int32_t fallbackCode) {
  vorn::VornKNI_ThrowNamed(name);
  vorn::VornKNI_ThrowByCode(fallbackCode);  // the class is not in the image
}

// The identifier of the running MIDlet suite, as the class library keeps it; empty when none runs.
std::string runningSuite() {
  ClassObject* cls = vorn::VornKNI_FindClass(kPushClass);
  const uint32_t at = cls == nullptr ? 0 : vorn::VornKNI_FindField(cls, "runningSuite", "Ljava/lang/String;", vorn::kFieldStatic);
  if (at == 0) return {};
  uint32_t word;
  std::memcpy(&word, vorn::pointerFromWord<uint8_t>(at), sizeof word);
  return eightBit(vorn::pointerFromWord<StringObject>(word));
}

StringObject* newString(std::string_view bytes) {
  std::u16string wide(bytes.begin(), bytes.end());
  for (size_t i = 0; i < bytes.size(); ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
  return vorn::VornKNI_NewStringFromChars(wide.data(), static_cast<int32_t>(wide.size()));
}

int32_t wordOf(const PushEntry* e) { return static_cast<int32_t>(vorn::wordFromPointer(e)); }

// The suite of an alarm's text "MIDlet,suite,0000".
std::string_view alarmSuite(std::string_view alarmText) {
  const std::string_view rest = alarmText.substr(alarmText.find(',') + 1);
  return rest.substr(0, rest.find(','));
}

// Whether the alarm text's MIDlet of its suite has an alarm set.
bool hasAlarm(const Registry& r, std::string_view alarmText) {
  const std::string_view midlet = alarmText.substr(0, alarmText.find(','));
  const std::string_view suite = alarmSuite(alarmText);
  for (const PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->type == kPushAlarm && push::field(e, 2) == midlet && push::field(e, 3) == suite) return true;
  }
  return false;
}

}  // namespace

namespace push {

PushEntry* openForMidlet(uint8_t type, int32_t port) {
  const std::string suite = runningSuite();
  PushLock lock;
  Registry& r = registry();
  PushEntry* e = r.head;
  while (e != nullptr && !(e->type == type && e->port == port)) e = e->next;
  if (e == nullptr) return nullptr;
  if (suite.empty() || field(e, 3) != suite) vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  if (e->inUse != 0) throwNamed("javax/microedition/io/ConnectionNotFoundException", vorn::kKniIO);
  controlEntry(r, e, kControlOpen);
  if (e->notify == kNotifyLaunched) e->notify = kNotifyPosted;
  e->inUse = 1;
  return e;
}

}  // namespace push

PushEntry* push_checkSmsPort(int32_t port) {
  PushEntry* e = push::openForMidlet(kPushSms, port);
  if (e != nullptr) wma_wakeReceiver();
  return e;
}

extern "C" {

int32_t push_registerConnection(ClassObject*, StringObject* connection, StringObject* filter, StringObject* midlet,
                                StringObject* suite, StringObject* id, int32_t immediate) {
  if (!acceptable(connection) || !acceptable(filter) || !acceptable(midlet) || !acceptable(suite) || !acceptable(id)) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
  }
  const std::string conn = eightBit(connection);
  const std::string filterText = eightBit(filter);
  const std::string midletText = eightBit(midlet);
  const std::string suiteText = eightBit(suite);
  const std::string line = "P" + conn + "," + filterText + "," + midletText + "," + suiteText + "," + eightBit(id);
  // A longer line would end the reading of the file when it is loaded again.
  if (line.size() > kPushLineMax) vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
  PushLock lock;
  Registry& r = push::registry();
  if (PushEntry* existing = push::findByConnection(r, conn)) {
    if (immediate != 0 || push::field(existing, 3) != suiteText || existing->mark != kMarkUpdating) {
      vorn::VornKNI_ThrowByCode(vorn::kKniIO);
    }
    // A suite under update registers a connection it had: unchanged, the entry is confirmed.
    if (push::field(existing, 2) == midletText && push::field(existing, 1) == filterText) {
      existing->mark = kMarkConfirmed;
      return 1;
    }
  }
  // A new registration takes one block of the suite's share (the Java side reports "insufficient
  // resources" this way).
  if (!push::roomForOneMore(suiteText)) {
    vorn::VornKNI_ThrowNamedWithMessage("java/io/IOException", "No room for the registration in the suite's storage");
    vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  }
  PushEntry* e = push::newEntry(line);
  if (e == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  switch (push::parseEntry(r, e)) {
    case push::ParseResult::kOk:
      break;
    case push::ParseResult::kBadPort:
      Vorn_lowFree(e);
      vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
    case push::ParseResult::kNotEntry:
      Vorn_lowFree(e);
      throwNamed("javax/microedition/io/ConnectionNotFoundException", vorn::kKniIO);
  }
  // The new entry stays closed until its marks are applied.
  e->mark = immediate != 0 ? kMarkRunTime : kMarkNew;
  push::insertHead(r, e);
  r.dirty = true;
  push::publishKept(r);
  return 1;
}

int32_t push_unregisterConnection(ClassObject*, StringObject* connection, StringObject* suite) {
  const std::string conn = eightBit(connection);
  const std::string suiteText = eightBit(suite);
  PushLock lock;
  Registry& r = push::registry();
  PushEntry* e = push::findByConnection(r, conn);
  if (e == nullptr) return 0;
  if (push::field(e, 3) != suiteText) throwNamed("java/lang/SecurityException", vorn::kKniIO);
  const std::string line(e->line());
  // Released and closed before it is marked removed: no socket, timer or port outlives it.
  push::controlEntry(r, e, kControlRelease | kControlClose | kControlRemove);
  // The removal is on the disk before the MIDlet hears that it was made; one that cannot be saved
  // is taken back (the list on the disk still holds the registration), and the MIDlet hears false.
  int32_t done = 1;
  if (!push::saveWhenDirty(r)) {
    done = 0;
    PushEntry* again = push::newEntry(line);
    if (again != nullptr && push::parseEntry(r, again) == push::ParseResult::kOk) {
      push::insertHead(r, again);
      push::controlEntry(r, again, kControlOpen);
    } else if (again != nullptr) {
      Vorn_lowFree(again);
    }
  }
  push::publishKept(r);
  return done;
}

int64_t push_registerAlarm(ClassObject*, int64_t time, StringObject* text, int32_t doIt) {
  if (doIt == 0) return time;
  // "MIDlet,suite,0000": exactly the three fields, none with a line break or NUL.
  const std::string alarmText = eightBit(text);
  if (text == nullptr || std::count(alarmText.begin(), alarmText.end(), ',') != 2 ||
      alarmText.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
      alarmText.size() + 27 > kPushLineMax) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
  }
  PushLock lock;
  Registry& r = push::registry();
  // A new alarm takes one block of the suite's share; one that moves or goes takes nothing more.
  if (time != 0 && !hasAlarm(r, alarmText) && !push::roomForOneMore(alarmSuite(alarmText))) {
    vorn::VornKNI_ThrowNamedWithMessage("javax/microedition/io/ConnectionNotFoundException",
                                        "No room for the alarm in the suite's storage");
    vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  }
  int64_t previous = 0;
  // A previous alarm at a negative time is still a time to return, not a failure.
  if (!push::setAlarm(r, alarmText, time, &previous)) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  // The alarm is on the disk before the MIDlet hears that it was set; one that cannot be saved is
  // taken back to the time the disk still holds.
  if (!push::saveWhenDirty(r)) {
    int64_t ignored = 0;
    push::setAlarm(r, alarmText, previous, &ignored);
    push::publishKept(r);
    vorn::VornKNI_ThrowNamedWithMessage("javax/microedition/io/ConnectionNotFoundException",
                                        "The alarm cannot be saved");
    vorn::VornKNI_ThrowByCode(vorn::kKniIO);
  }
  push::publishKept(r);
  return previous;
}

int32_t push_listConnections(ClassObject*, int32_t readyOnly, int32_t includeAlarms, StringObject* suite,
                             ArrayObject* out) {
  const std::string suiteText = eightBit(suite);
  PushLock lock;
  int32_t count = 0;
  for (PushEntry* e = push::registry().head; e != nullptr; e = e->next) {
    const bool kind = push::isConnection(e) || (includeAlarms != 0 && e->type == kPushAlarm);
    if (!kind || push::field(e, 3) != suiteText) continue;
    if (readyOnly != 0 && e->state != kStateReady) continue;
    if (out != nullptr && count < out->length) out->elements<int32_t>()[count] = wordOf(e);
    ++count;
  }
  return count;
}

int32_t push_listEntries(ClassObject*, ArrayObject* out) {
  PushLock lock;
  int32_t count = 0;
  for (PushEntry* e = push::registry().head; e != nullptr; e = e->next) {
    if (out != nullptr && count < out->length) out->elements<int32_t>()[count] = wordOf(e);
    ++count;
  }
  return count;
}

StringObject* push_getEntryField(ClassObject*, int32_t entry, int32_t fieldNumber) {
  std::string value;
  {
    PushLock lock;
    PushEntry* e = push::entryOfWord(push::registry(), static_cast<uint32_t>(entry));
    if (e != nullptr) value = push::field(e, fieldNumber);
  }
  // Made after the lock is released: making a String may run the collector.
  return newString(value);
}

StringObject* push_getFieldForConnection(ClassObject*, StringObject* connection, int32_t fieldNumber,
                                         StringObject* suite) {
  const std::string conn = eightBit(connection);
  const std::string suiteText = eightBit(suite);
  std::string value;
  {
    PushLock lock;
    PushEntry* e = push::findByConnection(push::registry(), conn);
    if (e == nullptr || push::field(e, 3) != suiteText) return nullptr;
    value = push::field(e, fieldNumber);
  }
  return newString(value);
}

void push_consumeEntry(ClassObject*, int32_t entry) {
  PushLock lock;
  Registry& r = push::registry();
  PushEntry* e = push::entryOfWord(r, static_cast<uint32_t>(entry));
  r.ready = nullptr;
  if (e == nullptr) return;
  if (e->type == kPushAlarm) {
    e->type = kPushRemoved;  // an alarm fires once
    r.dirty = true;
    push::publishKept(r);
  } else if (push::isConnection(e)) {
    e->notify = kNotifyTaken;
  }
}

void push_releaseEntry(ClassObject*, int32_t entry) {
  PushLock lock;
  Registry& r = push::registry();
  PushEntry* e = push::entryOfWord(r, static_cast<uint32_t>(entry));
  r.ready = nullptr;
  if (e == nullptr) return;
  e->notify = kNotifyNone;
  if (e->type == kPushAlarm) {
    e->type = kPushRemoved;
    r.dirty = true;
    push::publishKept(r);
  } else if (push::isConnection(e)) {
    push::controlEntry(r, e, kControlRelease);
  }
}

void push_startNotifier(ClassObject*) {
  PushLock lock;
  Registry& r = push::registry();
  if (r.events == nullptr) r.events = vorn::Vorn_createEventQueue(kPushEventQueueWords, 0);
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (push::isConnection(e) && e->state == kStateReady) push::postEvent(r, e);
  }
}

void push_stopNotifier(ClassObject*) {
  PushLock lock;
  Registry& r = push::registry();
  vorn::Vorn_destroyEventQueue(r.events);
  r.events = nullptr;
}

void push_markSuite(ClassObject*, StringObject* suite, int32_t updating) {
  const std::string suiteText = eightBit(suite);
  PushLock lock;
  Registry& r = push::registry();
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (push::field(e, 3) != suiteText) continue;
    if (updating != 0) {
      e->mark = kMarkUpdating;
    } else {
      push::controlEntry(r, e, kControlRelease | kControlClose | kControlRemove);
    }
  }
  push::saveWhenDirty(r);
  push::publishKept(r);
}

int32_t push_applyMarks(ClassObject*, StringObject* suite, int32_t commit, int32_t immediate) {
  const std::string suiteText = eightBit(suite);
  PushLock lock;
  Registry& r = push::registry();
  std::vector<PushEntry*> opened;
  for (PushEntry* e = r.head; e != nullptr; e = e->next) {
    if (e->mark == kMarkNone || push::field(e, 3) != suiteText) continue;
    uint32_t control = 0;
    if (immediate != 0) {
      control = commit != 0 ? kControlOpen : kControlRemove;
    } else if (commit != 0) {
      if (e->mark == kMarkUpdating) control = kControlRelease | kControlClose | kControlRemove;
      if (e->mark == kMarkNew) control = kControlOpen;
    } else if (e->mark == kMarkNew) {
      control = kControlRelease | kControlClose | kControlRemove;
    }
    e->mark = kMarkNone;
    if (control != 0) push::controlEntry(r, e, control);
    if (control == kControlOpen && immediate != 0) opened.push_back(e);
  }
  const bool saved = push::saveWhenDirty(r);
  // A registration a MIDlet makes is on the disk before the MIDlet hears that it was made; one that
  // cannot be saved is taken back (the list on the disk does not hold it).
  if (!saved) {
    for (PushEntry* e : opened) push::controlEntry(r, e, kControlRelease | kControlClose | kControlRemove);
  }
  push::publishKept(r);
  return saved ? 1 : 0;
}

}  // extern "C"
