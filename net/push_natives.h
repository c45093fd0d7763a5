// The natives of the class library's push class (com/vorn/push/Push), which keeps the identifier
// of the running MIDlet suite in its static String runningSuite (null when none runs).
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

inline constexpr char kPushClass[] = "com/vorn/push/Push";
// The push event source: an upcall queue of 81 words at priority 0.
inline constexpr int32_t kPushEventQueueWords = 81;

extern "C" {

// Registers a connection (immediate: a MIDlet at run time; else an install or update): 1.
// IllegalArgumentException for a field holding ',', CR, LF or NUL, a line over 1023 bytes or a bad
// port; IOException when the connection is registered already; ConnectionNotFoundException for
// another scheme.
int32_t push_registerConnection(vorn::ClassObject* cls, vorn::StringObject* connection, vorn::StringObject* filter,
                                vorn::StringObject* midlet, vorn::StringObject* suite, vorn::StringObject* id,
                                int32_t immediate);
// 1 removed, 0 none; SecurityException when it is another suite's.
int32_t push_unregisterConnection(vorn::ClassObject* cls, vorn::StringObject* connection, vorn::StringObject* suite);
// With doIt 0 the time itself; else sets, changes or removes (time 0) the alarm of
// "MIDlet,suite,0000" and returns the previous time (0 when none).
int64_t push_registerAlarm(vorn::ClassObject* cls, int64_t time, vorn::StringObject* text, int32_t doIt);
// The suite's connection entries (alarms too when asked; ready ones only when asked), stored into
// out as far as it reaches; returns the count.
int32_t push_listConnections(vorn::ClassObject* cls, int32_t readyOnly, int32_t includeAlarms,
                             vorn::StringObject* suite, vorn::ArrayObject* out);
int32_t push_listEntries(vorn::ClassObject* cls, vorn::ArrayObject* out);
// Field n of an entry as a new String (empty when the text has fewer fields or the entry is gone).
vorn::StringObject* push_getEntryField(vorn::ClassObject* cls, int32_t entry, int32_t field);
// Field n of the connection's entry when it is the suite's, else null.
vorn::StringObject* push_getFieldForConnection(vorn::ClassObject* cls, vorn::StringObject* connection, int32_t field,
                                               vorn::StringObject* suite);
void push_consumeEntry(vorn::ClassObject* cls, int32_t entry);
void push_releaseEntry(vorn::ClassObject* cls, int32_t entry);
void push_startNotifier(vorn::ClassObject* cls);
void push_stopNotifier(vorn::ClassObject* cls);
void push_markSuite(vorn::ClassObject* cls, vorn::StringObject* suite, int32_t updating);
// Commits or rolls back the suite's marked entries and saves the registry: 1 when it is on the disk,
// 0 when the save failed (the changes wait for the next save).
int32_t push_applyMarks(vorn::ClassObject* cls, vorn::StringObject* suite, int32_t commit, int32_t immediate);

}  // extern "C"
