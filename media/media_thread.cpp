// The media thread and the natives' side of its operations.
#include "media/media_thread.h"

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "kernel/kni.h"
#include "kernel/native_wait.h"

namespace vorn::media {
namespace {

// One operation. The native that waits for it and the media thread each hold it; the last to let
// go deletes it.
struct Job {
  MediaWork work;
  int32_t player = 0;
  int32_t result = -1;
  std::vector<uint8_t> bytes;
  // The record of the native's wait while it waits; null once the wait has ended or was abandoned,
  // so that the media thread never signals a record its Java thread no longer has.
  NativeWaitRecord* waiter = nullptr;
  bool done = false;
  int holders = 0;
};

struct MediaThread {
  std::mutex lock;
  std::condition_variable queued;  // an operation was queued, or the thread is to end
  std::condition_variable done;    // an operation is done
  std::deque<Job*> queue;
  // The operations queued or running for each player.
  std::unordered_map<int32_t, int32_t> busy;
  std::thread thread;
  bool ending = false;
};

MediaThread& mediaThread() {
  static auto* t = new MediaThread();  // never destroyed: an abandoned operation may finish at exit
  return *t;
}

// The lock is held.
void letGo(Job* job) {
  if (--job->holders == 0) delete job;
}

void threadMain() {
  // The graphs this thread makes are COM objects of its own.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MediaThread& t = mediaThread();
  std::unique_lock<std::mutex> guard(t.lock);
  for (;;) {
    t.queued.wait(guard, [&] { return !t.queue.empty() || t.ending; });
    if (t.queue.empty()) break;
    Job* job = t.queue.front();
    t.queue.pop_front();
    guard.unlock();
    std::vector<uint8_t> bytes;
    const int32_t result = job->work(&bytes);
    job->work = nullptr;  // what it holds goes before the lock is taken (the job is this thread's alone)
    guard.lock();
    job->result = result;
    job->bytes = std::move(bytes);
    job->done = true;
    if (job->player != 0) {
      auto it = t.busy.find(job->player);
      if (it != t.busy.end() && --it->second == 0) t.busy.erase(it);
    }
    if (job->waiter != nullptr) Vorn_signalWait(job->waiter);
    letGo(job);
    t.done.notify_all();
  }
  guard.unlock();
  CoUninitialize();
}

// Queues the job, starting the thread when it is not running. The lock is held.
void queueLocked(MediaThread& t, Job* job) {
  if (!t.thread.joinable()) {
    t.ending = false;
    t.thread = std::thread(threadMain);
  }
  t.queue.push_back(job);
  if (job->player != 0) ++t.busy[job->player];
  t.queued.notify_one();
}

Job* jobOf(NativeWaitRecord* record) {
  Job* job;
  std::memcpy(&job, Vorn_waitScratch(record), sizeof job);
  return job;
}

// The kernel's end of a wait (VM thread): the native has returned the operation's result, or the
// wait was given up (the run ended, an exception left its caller) and the operation finishes
// unheard.
void endWait(NativeWaitRecord* record) {
  MediaThread& t = mediaThread();
  std::lock_guard<std::mutex> guard(t.lock);
  Job* job = jobOf(record);
  job->waiter = nullptr;
  letGo(job);
}

}  // namespace

bool mediaCallFinished(int32_t* result, std::vector<uint8_t>* bytes) {
  NativeWaitRecord* record = Vorn_currentWaitRecord();
  if (record == nullptr || (record->state != kWaitSignalled && record->state != kWaitTimedOut)) return false;
  MediaThread& t = mediaThread();
  std::lock_guard<std::mutex> guard(t.lock);
  Job* job = jobOf(record);
  if (!job->done) {
    // Woken before the operation is done: the wait goes on (the wait holds no time limit).
    Vorn_requestWait(record, 0);
    *result = kNativePending;
    return true;
  }
  *result = job->result;
  if (bytes != nullptr) *bytes = std::move(job->bytes);
  return true;
}

int32_t startOnMediaThread(int32_t player, MediaWork work) {
  NativeWaitRecord* record = Vorn_currentWaitRecord();
  // Only a thread whose NativeEvent could not be made has none: memory is exhausted.
  if (record == nullptr) VornKNI_ThrowByCode(kKniOutOfMemory);
  auto* job = new Job;
  job->work = std::move(work);
  job->player = player;
  job->waiter = record;
  job->holders = 2;
  std::memcpy(Vorn_waitScratch(record), &job, sizeof job);
  record->setCancel(&endWait);
  Vorn_requestWait(record, 0);
  MediaThread& t = mediaThread();
  std::lock_guard<std::mutex> guard(t.lock);
  queueLocked(t, job);
  return kNativePending;
}

bool mediaThreadBusyWith(int32_t player) {
  MediaThread& t = mediaThread();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.busy.count(player) != 0;
}

void finishOnMediaThread(const std::function<void()>& work) {
  MediaThread& t = mediaThread();
  std::unique_lock<std::mutex> guard(t.lock);
  auto* job = new Job;
  job->work = [&work](std::vector<uint8_t>*) {
    work();
    return 0;
  };
  job->holders = 2;
  queueLocked(t, job);
  t.done.wait(guard, [job] { return job->done; });
  letGo(job);
  // Nothing is queued behind it: the run has ended.
  t.ending = true;
  t.queued.notify_one();
  std::thread thread = std::move(t.thread);
  guard.unlock();
  thread.join();
}

}  // namespace vorn::media
