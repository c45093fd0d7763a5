// The event and to-do lists: store appointments and tasks as vCalendar 1.0 text (one VEVENT or
// VTODO), and Java Events (with their repeat rule) and ToDos committed into the store.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "pim/jpl_pim.h"
#include "pim/jpl_pim_text.h"

using vorn::ArrayObject;
using vorn::StringObject;
using vorn::pim::EventObject;
using vorn::pim::OwnedBstr;
using vorn::pim::PimFieldObject;
using vorn::pim::PimItemObject;
using vorn::pim::RepeatRuleObject;

namespace {

// JSR-75 event and to-do fields.
enum EventField : int32_t {
  kEventAlarm = 100,
  kEventClass = 101,
  kEventEnd = 102,
  kEventLocation = 103,
  kEventNote = 104,
  kEventStart = 106,
  kEventSummary = 107,
  kEventUid = 108,
};
// The to-do values overlap the event values, so a field number means something only together with
// the list it came from; each list switches on its own enum.
enum ToDoField : int32_t {
  kToDoClass = 100,
  kToDoCompletionDate = 102,
  kToDoCompleted = 101,
  kToDoDue = 103,
  kToDoNote = 104,
  kToDoPriority = 105,
  kToDoSummary = 107,
  kToDoUid = 108,
};
// Class values of a commit, turned into the store's sensitivity by putClass; any other number
// leaves the sensitivity unchanged.
constexpr int32_t kClassConfidential = 200;
constexpr int32_t kClassPrivate = 201;
constexpr int32_t kClassPublic = 202;

// RepeatRule frequencies and fields.
constexpr int32_t kDaily = 16;
constexpr int32_t kWeekly = 17;
constexpr int32_t kMonthly = 18;
constexpr int32_t kYearly = 19;
// Supported repeat-rule fields per frequency; each array is the previous one plus one entry, and
// getSupportedRepeatRuleFields passes their lengths 3 to 6 by hand, so changing an array needs the
// matching count there.
constexpr int32_t kRuleDaily[] = {32, 128, 64};
constexpr int32_t kRuleWeekly[] = {32, 128, 64, 2};
constexpr int32_t kRuleMonthly[] = {32, 128, 64, 2, 1};
constexpr int32_t kRuleYearly[] = {32, 128, 64, 2, 1, 8};

struct NameRow {
  int32_t field;
  const char16_t* name;
};
// The row order is the order of the property lines in the exported text; the row whose field is
// kEventNote is the one calendarText writes quoted-printable.
constexpr NameRow kEventNames[] = {
    {kEventSummary, u"SUMMARY"}, {kEventUid, u"UID"},   {kEventLocation, u"LOCATION"}, {kEventNote, u"DESCRIPTION"},
    {kEventClass, u"CLASS"},     {kEventStart, u"DTSTART"}, {kEventEnd, u"DTEND"},     {kEventAlarm, u"DALARM"},
};
constexpr NameRow kToDoNames[] = {
    {kToDoSummary, u"SUMMARY"}, {kToDoUid, u"UID"}, {kToDoCompleted, u"STATUS"},   {kToDoNote, u"DESCRIPTION"},
    {kToDoClass, u"CLASS"},     {kToDoDue, u"DUE"}, {kToDoPriority, u"PRIORITY"}, {kToDoCompletionDate, u"COMPLETED"},
};

// Widens each byte to one UTF-16 unit, so it suits only ASCII input such as the fixed keywords and
// hex digits passed here; it returns whatever SysAllocString gives, null included.
OwnedBstr textOf(const char* ascii) {
  std::u16string wide(ascii, ascii + std::strlen(ascii));
  return OwnedBstr(SysAllocString(wide.c_str()));
}

template <class Item>
OwnedBstr stringOf(Item* item, HRESULT (Item::*get)(BSTR*)) {
  // The getter may have allocated a string before failing, so it is freed on that path too;
  // SysFreeString ignores null.
  BSTR value = nullptr;
  if (FAILED((item->*get)(&value))) {
    SysFreeString(value);
    return nullptr;
  }
  return OwnedBstr(value);
}

template <class Item>
OwnedBstr dateOf(Item* item, HRESULT (Item::*get)(DATE*)) {
  // A failed getter yields null, which calendarText treats as an absent value and skips the line.
  DATE date = kPimEmptyDate;
  if (FAILED((item->*get)(&date))) return nullptr;
  return OwnedBstr(jpl_pim_dateText(date));
}

// olNormal becomes PUBLIC and olConfidential CONFIDENTIAL; every other sensitivity, unknown ones
// included, is written as PRIVATE.
OwnedBstr sensitivityText(LONG sensitivity) {
  return textOf(sensitivity == olNormal ? "PUBLIC" : sensitivity == olConfidential ? "CONFIDENTIAL" : "PRIVATE");
}

template <class Item>
OwnedBstr uidOf(Item* item) {
  LONG oid = 0;
  if (FAILED(item->get_Oid(&oid))) return nullptr;
  // The store id in lower-case hex without leading zeros, e.g. 255 becomes "ff"; 16 bytes hold any
  // 32-bit value and its terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(oid));
  return textOf(digits);
}

// The frame, one property line per non-empty value in the list's order, the blob. The note goes
// quoted-printable (left out when it cannot be encoded).
template <class GetText>
ArrayObject* calendarText(const char16_t* component, const NameRow* names, size_t n, int32_t noteField,
                          GetText getText) {
  // Each jpl_pim_bstrAppend returns the string to keep using, so text is reassigned at every step.
  BSTR text = SysAllocString(u"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:");
  text = jpl_pim_bstrAppend(text, component);
  text = jpl_pim_bstrAppend(text, u"\r\n");
  for (size_t i = 0; i < n; ++i) {
    OwnedBstr value = getText(names[i].field);
    // A null value (failed getter) and a zero-length value both leave out the property line.
    if (!value || SysStringLen(value.get()) == 0) continue;
    const WCHAR* parameters = nullptr;
    if (names[i].field == noteField) {
      // release hands the string to jpl_pim_quotedPrintable; a null result drops only the note,
      // and the other lines still go out.
      value.reset(jpl_pim_quotedPrintable(value.release()));
      if (!value) continue;
      parameters = u"ENCODING=QUOTED-PRINTABLE";
    }
    text = jpl_pim_appendProperty(text, names[i].name, value.get(), parameters);
  }
  text = jpl_pim_bstrAppend(text, u"END:");
  text = jpl_pim_bstrAppend(text, component);
  text = jpl_pim_bstrAppend(text, u"\r\nEND:VCALENDAR\r\n");
  return jpl_pim_itemBlob(text);
}

// ---- Field values of a commit ----

const StringObject* firstString(const PimFieldObject* field) {
  int32_t count = 0;
  const auto* values = vorn::pim::fieldValues<vorn::Ref<StringObject>>(field, &count);
  // Only the first value of a field is used; a field without values gives null.
  return count > 0 ? static_cast<const StringObject*>(values[0]) : nullptr;
}

bool firstInt(const PimFieldObject* field, int32_t* value) {
  int32_t count = 0;
  const int32_t* values = vorn::pim::fieldValues<int32_t>(field, &count);
  if (count < 1) return false;
  *value = values[0];
  return true;
}

bool firstDate(const PimFieldObject* field, int64_t* value) {
  int32_t count = 0;
  const int64_t* values = vorn::pim::fieldValues<int64_t>(field, &count);
  if (count < 1) return false;
  *value = values[0];
  return true;
}

// The first String, or the empty string that clears the property.
template <class Item>
HRESULT putText(Item* item, HRESULT (Item::*put)(BSTR), const PimFieldObject* field) {
  const StringObject* s = firstString(field);
  // A missing or zero-length String writes an empty BSTR, which clears the property; the null
  // check covers a failed allocation from either branch.
  OwnedBstr value(s != nullptr && s->count > 0 ? jpl_pim_bstrOf(s) : SysAllocString(u""));
  if (!value) return E_OUTOFMEMORY;
  return (item->*put)(value.get());
}

template <class Item>
HRESULT putClass(Item* item, const PimFieldObject* field) {
  int32_t value = 0;
  // A class field without a value, or with a number other than the three class constants, leaves
  // the sensitivity as it was and still counts as success.
  if (!firstInt(field, &value)) return S_OK;
  switch (value) {
    case kClassConfidential:
      return item->put_Sensitivity(olConfidential);
    case kClassPrivate:
      return item->put_Sensitivity(olPrivate);
    case kClassPublic:
      return item->put_Sensitivity(olNormal);
    default:
      return S_OK;
  }
}

// The fields of a commit, then the item saved and its identifier in the result record.
template <class Item, class SetField, class Finish>
int32_t commitFields(Item* item, const PimItemObject* javaItem, SetField setField, Finish finish) {
  const ArrayObject* fields = javaItem->fields;
  const auto* entries = fields->elements<vorn::Ref<PimFieldObject>>();
  // Fields are applied in array order; a null entry is skipped, and the first failing setter
  // releases the item and ends the commit with nothing saved.
  for (int32_t i = 0; i < fields->length; ++i) {
    const PimFieldObject* field = entries[i];
    if (field != nullptr && FAILED(setField(field))) {
      item->Release();
      return kPimFailed;
    }
  }
  LONG oid = 0;
  // Short-circuit order: finish runs after every field, Save only when finish succeeded, and the
  // id is read only after a successful save.
  const bool saved = SUCCEEDED(finish()) && SUCCEEDED(item->Save()) && SUCCEEDED(item->get_Oid(&oid));
  // The item is released on every path, so the caller's reference is consumed here.
  item->Release();
  return saved ? jpl_pim_formatOid(static_cast<CEOID>(oid), -1, -1) : kPimFailed;
}

// ---- Events ----

// The recurrence of a repeat rule, set on the appointment's pattern: the pattern, or null when the
// rule's frequency is not one of the four or the store refuses a setting.
IRecurrencePattern* setRepeatRule(const RepeatRuleObject* rule, IAppointment* appointment) {
  // Frequencies other than the four constants, 0 included, return null before the pattern is
  // fetched.
  LONG type;
  switch (rule->frequency) {
    case kDaily:
      type = olRecursDaily;
      break;
    case kWeekly:
      type = olRecursWeekly;
      break;
    case kMonthly:
      type = olRecursMonthly;
      break;
    case kYearly:
      type = olRecursYearly;
      break;
    default:
      return nullptr;
  }
  IRecurrencePattern* pattern = nullptr;
  if (FAILED(appointment->GetRecurrencePattern(&pattern)) || pattern == nullptr) return nullptr;
  HRESULT hr = pattern->put_RecurrenceType(type);
  // Zero in interval, count or any mask means unset: that setting is skipped and the pattern keeps
  // what the store gave it.
  if (SUCCEEDED(hr) && rule->interval != 0) hr = pattern->put_Interval(rule->interval);
  if (SUCCEEDED(hr) && rule->count != 0) hr = pattern->put_Occurrences(rule->count);
  // The day and month masks go to the store as the JSR-75 values.
  if (SUCCEEDED(hr) && rule->dayInWeek != 0) hr = pattern->put_DayOfWeekMask(rule->dayInWeek);
  if (SUCCEEDED(hr) && rule->dayInMonth != 0) hr = pattern->put_DayOfMonth(rule->dayInMonth);
  if (SUCCEEDED(hr) && rule->monthInYear != 0) hr = pattern->put_MonthOfYear(rule->monthInYear);
  if (SUCCEEDED(hr)) {
    // INT64_MIN marks a rule without an end date, which is stored as no end.
    hr = rule->end != INT64_MIN ? pattern->put_PatternEndDate(jpl_pim_javaTimeToOleDate(rule->end))
                                : pattern->put_NoEndDate(VARIANT_TRUE);
  }
  if (FAILED(hr)) {
    pattern->Release();
    return nullptr;
  }
  // On success the caller owns this reference and must release it.
  return pattern;
}

HRESULT setEventField(IAppointment* appointment, const PimFieldObject* field) {
  int64_t date = 0;
  int32_t value = 0;
  switch (field->field) {
    case kEventSummary:
      return putText(appointment, &IAppointment::put_Subject, field);
    case kEventLocation:
      return putText(appointment, &IAppointment::put_Location, field);
    case kEventNote:
      return putText(appointment, &IAppointment::put_Body, field);
    case kEventStart:
      // A date field without a value leaves the start (or end) unchanged.
      return firstDate(field, &date) ? appointment->put_Start(jpl_pim_javaTimeToOleDate(date)) : S_OK;
    case kEventEnd:
      return firstDate(field, &date) ? appointment->put_End(jpl_pim_javaTimeToOleDate(date)) : S_OK;
    case kEventClass:
      return putClass(appointment, field);
    case kEventAlarm: {
      if (!firstInt(field, &value)) return S_OK;
      // E.g. 90 seconds gives 1 minute; anything under 60 seconds gives 0, which turns the
      // reminder off.
      const LONG minutes = value / 60;  // seconds before the start, toward zero
      HRESULT hr = appointment->put_ReminderMinutesBeforeStart(minutes);
      if (SUCCEEDED(hr)) hr = appointment->put_ReminderSet(minutes != 0 ? VARIANT_TRUE : VARIANT_FALSE);
      return hr;
    }
    default:
      return S_OK;
  }
}

class EventList final : public PimList {
 public:
  EventList() : PimList(*jpl_pim_kind(kEventList)) {}

  ArrayObject* getSupportedRepeatRuleFields(int32_t frequency) const override {
    switch (frequency) {
      case kDaily:
        return jpl_pim_makeIntArray(kRuleDaily, 3);
      case kWeekly:
        return jpl_pim_makeIntArray(kRuleWeekly, 4);
      case kMonthly:
        return jpl_pim_makeIntArray(kRuleMonthly, 5);
      case kYearly:
        return jpl_pim_makeIntArray(kRuleYearly, 6);
      default:
        return vorn::VornKNI_NewIntArray(0);
    }
  }

  int32_t commitItem(PimItemObject* item) override {
    // A null item or field array fails at once, before any store item is fetched or created.
    if (item == nullptr || item->fields == nullptr) return kPimFailed;
    IAppointment* appointment = nullptr;
    if (FAILED(getOrCreateItem(item->uid, IID_IAppointment, reinterpret_cast<void**>(&appointment))) ||
        appointment == nullptr) {
      return kPimFailed;
    }
    // The cast relies on an event list's item being an EventObject; its repeat may be null.
    const RepeatRuleObject* rule = reinterpret_cast<EventObject*>(item)->repeat;
    return commitFields(
        appointment, item, [&](const PimFieldObject* field) { return setEventField(appointment, field); },
        [&]() -> HRESULT {
          // The rule is applied in finish, after all fields and before Save; a null rule or
          // frequency 0 adds no recurrence, while an unsupported frequency or a refused setting
          // fails the commit.
          if (rule == nullptr || rule->frequency == 0) return S_OK;
          IRecurrencePattern* pattern = setRepeatRule(rule, appointment);
          if (pattern == nullptr) return E_FAIL;
          pattern->Release();  // what it set belongs to the appointment, saved with it
          return S_OK;
        });
  }

 protected:
  ArrayObject* itemText(IDispatch* item) override {
    IAppointment* a = nullptr;
    if (FAILED(item->QueryInterface(IID_IAppointment, reinterpret_cast<void**>(&a))) || a == nullptr) {
      // An item that is not an appointment yields the blob of a null text.
      return jpl_pim_itemBlob(nullptr);
    }
    // Releases the appointment when itemText returns, after calendarText has finished calling the
    // lambda that uses it.
    struct Releaser {
      IAppointment* a;
      ~Releaser() { a->Release(); }
    } releaser{a};
    return calendarText(u"VEVENT", kEventNames, std::size(kEventNames), kEventNote, [a](int32_t field) -> OwnedBstr {
      switch (field) {
        case kEventSummary:
          return stringOf(a, &IAppointment::get_Subject);
        case kEventUid:
          return uidOf(a);
        case kEventLocation:
          return stringOf(a, &IAppointment::get_Location);
        case kEventNote:
          return stringOf(a, &IAppointment::get_Body);
        case kEventClass: {
          LONG sensitivity = 0;
          return SUCCEEDED(a->get_Sensitivity(&sensitivity)) ? sensitivityText(sensitivity) : nullptr;
        }
        case kEventStart:
          return dateOf(a, &IAppointment::get_Start);
        case kEventEnd:
          return dateOf(a, &IAppointment::get_End);
        case kEventAlarm: {
          VARIANT_BOOL set = VARIANT_FALSE;
          LONG minutes = 0;
          DATE start = kPimEmptyDate;
          // The alarm is exported only when a reminder is set and the start is known, and it is
          // written as an absolute time.
          if (FAILED(a->get_ReminderSet(&set)) || set != VARIANT_TRUE || FAILED(a->get_ReminderMinutesBeforeStart(&minutes)) ||
              FAILED(a->get_Start(&start)) || start == kPimEmptyDate) {
            return nullptr;
          }
          // Minutes are turned into days: e.g. 15 minutes gives 15/1440, about 0.0104 days before
          // the start.
          return OwnedBstr(jpl_pim_dateText(start - minutes / 1440.0));
        }
        default:
          return nullptr;
      }
    });
  }
};

// ---- To-do items ----

HRESULT setToDoField(ITask* task, const PimFieldObject* field) {
  int64_t date = 0;
  int32_t value = 0;
  switch (field->field) {
    case kToDoSummary:
      return putText(task, &ITask::put_Subject, field);
    case kToDoNote:
      return putText(task, &ITask::put_Body, field);
    case kToDoClass:
      return putClass(task, field);
    case kToDoPriority:
      // Priority 1 to 3 maps to high, 4 to 6 to normal, and 7 and above to low; a missing value or
      // one below 1 leaves the importance unchanged.
      if (!firstInt(field, &value) || value < 1) return S_OK;
      return task->put_Importance(value >= 7 ? olImportanceLow : value >= 4 ? olImportanceNormal : olImportanceHigh);
    case kToDoDue:
      // No value, or 0, clears the due date with the empty date instead of leaving the old one.
      if (!firstDate(field, &date) || date == 0) return task->put_DueDate(kPimEmptyDate);
      return task->put_DueDate(jpl_pim_javaTimeToOleDate(date));
    default:
      return S_OK;
  }
}

// Completion: the task is completed (or reopened), and a given completion date is set as the
// task's own, to the second; the device clock is left alone. A date the store refuses is not an
// error (1): the task keeps the date the store stamped.
HRESULT setDateField(const PimFieldObject* completed, const PimFieldObject* completionDate, ITask* task) {
  int32_t count = 0;
  const uint8_t* flags = vorn::pim::fieldValues<uint8_t>(completed, &count);
  // Without a value in the completed field the task counts as not completed, so put_Complete
  // reopens it.
  const bool isCompleted = count > 0 && flags[0] != 0;
  int64_t date = 0;
  if (completionDate != nullptr) firstDate(completionDate, &date);
  const HRESULT r = task->put_Complete(isCompleted ? VARIANT_TRUE : VARIANT_FALSE);
  // The date is applied only to a completed task with a non-zero date, after put_Complete;
  // returning 1 still passes SUCCEEDED, so commitFields goes on to save.
  if (SUCCEEDED(r) && isCompleted && date != 0 && FAILED(task->put_DateCompleted(jpl_pim_javaTimeToOleDate(date)))) {
    return 1;
  }
  return r;
}

class ToDoList final : public PimList {
 public:
  ToDoList() : PimList(*jpl_pim_kind(kToDoList)) {}

  int32_t commitItem(PimItemObject* item) override {
    if (item == nullptr || item->fields == nullptr) return kPimFailed;
    ITask* task = nullptr;
    if (FAILED(getOrCreateItem(item->uid, IID_ITask, reinterpret_cast<void**>(&task))) || task == nullptr) {
      return kPimFailed;
    }
    const PimFieldObject* completed = nullptr;
    const PimFieldObject* completionDate = nullptr;
    return commitFields(
        task, item,
        [&](const PimFieldObject* field) -> HRESULT {
          // The completed flag and completion date are only remembered here, wherever they sit in
          // the fields array, so finish can apply them together after the other fields.
          if (field->field == kToDoCompleted) {
            completed = field;
            return S_OK;
          }
          if (field->field == kToDoCompletionDate) {
            completionDate = field;
            return S_OK;
          }
          return setToDoField(task, field);
        },
        [&]() -> HRESULT { return completed != nullptr ? setDateField(completed, completionDate, task) : S_OK; });
  }

 protected:
  ArrayObject* itemText(IDispatch* item) override {
    ITask* t = nullptr;
    if (FAILED(item->QueryInterface(IID_ITask, reinterpret_cast<void**>(&t))) || t == nullptr) {
      return jpl_pim_itemBlob(nullptr);
    }
    struct Releaser {
      ITask* t;
      ~Releaser() { t->Release(); }
    } releaser{t};
    return calendarText(u"VTODO", kToDoNames, std::size(kToDoNames), kToDoNote, [t](int32_t field) -> OwnedBstr {
      VARIANT_BOOL complete = VARIANT_FALSE;
      switch (field) {
        case kToDoSummary:
          return stringOf(t, &ITask::get_Subject);
        case kToDoUid:
          return uidOf(t);
        case kToDoCompleted:
          if (FAILED(t->get_Complete(&complete))) return nullptr;
          // VARIANT_TRUE is -1 as a VARIANT_BOOL, so it is tested as any non-zero 16-bit value.
          return textOf(static_cast<uint16_t>(complete) != 0 ? "COMPLETED" : "UNCOMPLETED");
        case kToDoNote:
          return stringOf(t, &ITask::get_Body);
        case kToDoClass: {
          LONG sensitivity = 0;
          return SUCCEEDED(t->get_Sensitivity(&sensitivity)) ? sensitivityText(sensitivity) : nullptr;
        }
        case kToDoDue:
          return dateOf(t, &ITask::get_DueDate);
        case kToDoPriority: {
          LONG importance = 0;
          if (FAILED(t->get_Importance(&importance))) return nullptr;
          char digits[16];
          // The reverse of setToDoField's mapping, giving the lowest number of each band: low 7,
          // normal 4, high 1; an unknown importance is printed as its raw number.
          std::snprintf(digits, sizeof digits, "%d",
                        importance == olImportanceLow      ? 7
                        : importance == olImportanceNormal ? 4
                        : importance == olImportanceHigh   ? 1
                                                           : static_cast<int>(importance));
          return textOf(digits);
        }
        case kToDoCompletionDate:
          // The completion date is written only for a completed task.
          if (FAILED(t->get_Complete(&complete)) || complete == VARIANT_FALSE) return nullptr;
          return dateOf(t, &ITask::get_DateCompleted);
        default:
          return nullptr;
      }
    });
  }
};

}  // namespace

// Factories for the two lists, each allocated through vorn::lowNew and returned to the caller.
PimList* jpl_pim_newEventList() { return vorn::lowNew<EventList>(); }
PimList* jpl_pim_newToDoList() { return vorn::lowNew<ToDoList>(); }
