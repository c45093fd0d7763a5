// The application manager's upcall queue (event type 210): install requests handed over by a
// second instance of the program (sub-code 2) and run-state changes (sub-code 5).
//
// The queue is created and freed by the application manager on the VM thread, while the UI thread
// (install requests, pause and resume) and the VM thread post into it; one lock covers creation,
// destruction and every post, so a post never meets a queue being freed, and posts never overlap.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"
#include "kernel/vorn_upcall.h"

inline constexpr int32_t kAmsEventType = 210;
inline constexpr int32_t kAmsInstallRequest = 2;
inline constexpr int32_t kAmsRunState = 5;
inline constexpr int32_t kAmsQueueWords = 1032;

extern "C" {

// Creates the queue unless it exists, with the target word -1: 1, or 0 when it cannot be created.
int32_t jpl_ams_createUpcallQueue(vorn::ClassObject* cls);
// Destroys the queue when it exists: 1.
int32_t jpl_ams_freeUpcallQueue(vorn::ClassObject* cls);

}  // extern "C"

// The queue, or null (for inspection: post only through the functions below).
vorn::UpcallQueue* jpl_ams_getUpcallQueue();

// UI thread: posts the install request for a zero-terminated UTF-8 URL (converted to UTF-16 here,
// without Java objects): format "sa" (the URL, an empty text) when its last four bytes are ".jad"
// in any case, else "as" (an empty text, the URL). Nothing without a queue or a URL, or when the
// queue is full.
void jpl_ams_postInstallRequest(const char* url);

// Posts the run state (sub-code 5, format "i"): 1 posted, 0 without a queue or when it is full.
// Any thread.
int32_t jpl_ams_postRunState(int32_t state);
