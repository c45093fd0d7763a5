// The blocking-native protocol as the network port uses it.
//
// A native that cannot finish at once fills the scratch area of the current wait record, asks for
// a wait (state 1) and returns pending; whoever completes the work signals the record, which wakes
// the VM thread, and the waiting Java thread calls the native again, which then finds a state
// other than 2 and its own notes in the scratch area. The kernel's thread machinery owns the
// records and installs these routines in Vorn_waitProtocol when it starts; the port reaches them
// only through this table.
#pragma once

#include <cstdint>

struct NativeWaitRecord;  // the kernel's record

// Record states the port reads or writes.
inline constexpr int32_t kWaitStateRequested = 1;  // the native asked to wait
inline constexpr int32_t kWaitStateRunning = 2;    // a fresh call of the native
inline constexpr uint32_t kWaitScratchSize = 128;

struct VornWaitProtocol {
  // The record of the current native call: the running native timer's when one is running, else
  // the one of the current Java thread's NativeEvent (VornKNI_CurrentNativeState).
  NativeWaitRecord* (*currentRecord)();
  int32_t (*state)(NativeWaitRecord* record);
  // Sets the record's time-out (milliseconds, 0 none) and then its state to 1 (wait requested).
  void (*requestWait)(NativeWaitRecord* record, int32_t timeoutMs);
  // The record's scratch area of kWaitScratchSize bytes (Vorn_waitScratch); it keeps its address
  // while the record waits.
  void* (*waitScratch)(NativeWaitRecord* record);
  // Completes the record and wakes the VM thread (Vorn_signalWait); any thread may call it.
  void (*signalWait)(NativeWaitRecord* record);
  // Sets the routine the kernel runs once when the record's operation ends or is abandoned (its
  // caller gives it up, the run ends while it waits, its timer is removed). VM thread.
  void (*setCancel)(NativeWaitRecord* record, void (*cancel)(NativeWaitRecord* record));
};

// Null until the kernel installs its routines; the network port does not start without them.
extern const VornWaitProtocol* Vorn_waitProtocol;
