// Time: the tick count, the device's local time, SYSTEMTIME and FILETIME conversions, and the
// one-shot multimedia timer.
#include <windows.h>

#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "wince/wince_handles.h"
#include "wince_clock.h"

namespace wince {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// Milliseconds from 1601-01-01 to 1970-01-01, the origins of FILETIME and of the clock.
constexpr int64_t kMs1601To1970 = 11644473600000LL;
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, counting in 400-year eras
// that start on March 1st so the leap day falls at the end of each counted year.
constexpr int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = floorDiv(year, 400);
  unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Milliseconds (since 1970) of 30828-01-01, the first moment a SYSTEMTIME cannot hold.
constexpr int64_t kLimitMs = daysFromCivil(30828, 1, 1) * kMsPerDay;
static_assert(daysFromCivil(1601, 1, 1) * kMsPerDay == -kMs1601To1970);

void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  int64_t era = floorDiv(days, 146097);
  unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

bool isLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Milliseconds since 1970 of a valid SYSTEMTIME; false when a field is out of range.
bool systemTimeToMs(const SYSTEMTIME& t, int64_t* ms) {
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59 || t.wMilliseconds > 999) {
    return false;
  }
  int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay);
  *ms = days * kMsPerDay + ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000LL + t.wMilliseconds;
  return true;
}

// The calendar fields of a day (counted from 1970-01-01) and a time of day in milliseconds.
void fillSystemTime(int64_t days, int64_t msOfDay, SYSTEMTIME* t) {
  int64_t year;
  unsigned month, day;
  civilFromDays(days, &year, &month, &day);
  t->wYear = static_cast<WORD>(year);
  t->wMonth = static_cast<WORD>(month);
  t->wDay = static_cast<WORD>(day);
  t->wDayOfWeek = static_cast<WORD>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  t->wHour = static_cast<WORD>(msOfDay / 3600000);
  t->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  t->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  t->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

bool msToSystemTime(int64_t ms, SYSTEMTIME* t) {
  if (ms < -kMs1601To1970 || ms >= kLimitMs) return false;
  const int64_t days = floorDiv(ms, kMsPerDay);
  fillSystemTime(days, ms - days * kMsPerDay, t);
  return true;
}

// ---- OLE automation dates ----

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1899-12-30, day 0 of the OLE calendar.
constexpr int64_t kOleEpochDays = daysFromCivil(1899, 12, 30);
static_assert(kOleEpochDays == -25569);
// 0100-01-01 and 9999-12-31, the first and the last day a DATE may name.
constexpr int64_t kOleFirstDay = daysFromCivil(100, 1, 1) - kOleEpochDays;
constexpr int64_t kOleLastDay = daysFromCivil(9999, 12, 31) - kOleEpochDays;

// ---- Multimedia timers ----
//
// One thread serves every timer: it sleeps until the earliest deadline of the clock in use and
// calls the due timer's callback with no lock held. It starts with the first timer and then lives
// as long as the process.

struct Timer {
  UINT id;
  uint64_t deadline;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
};

struct TimerService {
  std::vector<Timer> pending;  // under the kernel lock
  UINT nextId = 1;
  bool threadStarted = false;
};

TimerService& timers() {
  static TimerService* service = new TimerService();  // never destroyed, like its thread
  return *service;
}

void timerThread() {
  TimerService& service = timers();
  std::unique_lock<std::mutex> lock(kernelLock());
  for (;;) {
    if (service.pending.empty()) {
      kernelChanged().wait(lock);
      continue;
    }
    size_t earliest = 0;
    for (size_t i = 1; i < service.pending.size(); ++i) {
      if (service.pending[i].deadline < service.pending[earliest].deadline) earliest = i;
    }
    WinceClock& clock = currentClock();
    Timer due = service.pending[earliest];
    if (clock.monotonicMs() < due.deadline) {
      clock.waitUntil(lock, kernelChanged(), due.deadline);
      continue;
    }
    service.pending.erase(service.pending.begin() + static_cast<ptrdiff_t>(earliest));
    lock.unlock();
    due.callback(due.id, 0, due.user, 0, 0);
    lock.lock();
  }
}

}  // namespace
}  // namespace wince

using namespace wince;

DWORD GetTickCount() { return static_cast<DWORD>(currentClock().monotonicMs()); }

void GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  if (!msToSystemTime(currentClock().localMs(), time)) *time = SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0};
}

BOOL SetLocalTime(const SYSTEMTIME* time) {
  int64_t ms;
  if (time == nullptr || !systemTimeToMs(*time, &ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  currentClock().setLocalMs(ms);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  int64_t ms;
  if (systemTime == nullptr || fileTime == nullptr || !systemTimeToMs(*systemTime, &ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = static_cast<uint64_t>(ms + kMs1601To1970) * 10000;
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  // Values with the top bit set are not times; the rest reach year 30828, which does not fit.
  int64_t ms = static_cast<int64_t>(ticks / 10000) - kMs1601To1970;
  if ((ticks >> 63) != 0 || !msToSystemTime(ms, systemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

INT VariantTimeToSystemTime(DATE date, LPSYSTEMTIME time) {
  // The largest magnitude a DATE may have: the end of the last day, counted either way.
  if (time == nullptr || !(date > static_cast<double>(kOleFirstDay) - 1.0) ||
      !(date < static_cast<double>(kOleLastDay) + 1.0)) {
    return FALSE;
  }
  // The integer part names the day, the fraction's magnitude is the time of day in both
  // directions; rounding to the second may carry into the next calendar day.
  const double wholeDays = std::trunc(date);
  int64_t day = static_cast<int64_t>(wholeDays);
  int64_t seconds = std::llround(std::fabs(date - wholeDays) * static_cast<double>(kSecondsPerDay));
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++day;
  }
  if (day < kOleFirstDay || day > kOleLastDay) return FALSE;
  fillSystemTime(day + kOleEpochDays, seconds * 1000, time);
  return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME time, DATE* date) {
  if (time == nullptr || date == nullptr || time->wYear < 100 || time->wYear > 9999 ||
      time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 ||
      time->wDay > daysInMonth(time->wYear, time->wMonth) || time->wHour > 23 ||
      time->wMinute > 59 || time->wSecond > 59) {
    return FALSE;
  }
  const int64_t day = daysFromCivil(time->wYear, time->wMonth, time->wDay) - kOleEpochDays;
  const double fraction =
      static_cast<double>((time->wHour * 60 + time->wMinute) * 60 + time->wSecond) / kSecondsPerDay;
  *date = day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
  return TRUE;
}

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (callback == nullptr || flags != (TIME_ONESHOT | TIME_CALLBACK_FUNCTION)) return 0;
  TimerService& service = timers();
  UINT id;
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    if (!service.threadStarted) {
      try {
        std::thread(timerThread).detach();
      } catch (const std::system_error&) {
        return 0;
      }
      service.threadStarted = true;
    }
    id = service.nextId++;
    if (service.nextId == 0) service.nextId = 1;
    try {
      service.pending.push_back(Timer{id, currentClock().monotonicMs() + delay, callback, user});
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  kernelChanged().notify_all();
  return id;
}

MMRESULT timeKillEvent(UINT timerId) {
  TimerService& service = timers();
  std::lock_guard<std::mutex> guard(kernelLock());
  for (auto it = service.pending.begin(); it != service.pending.end(); ++it) {
    if (it->id == timerId) {
      service.pending.erase(it);
      return TIMERR_NOERROR;
    }
  }
  return MMSYSERR_INVALPARAM;
}
