// The contact, calendar and task store (Pocket Outlook Object Model) as the system uses it.
//
// CoCreateInstance(CLSID_Application) makes an application object; after Logon it hands out the
// default folders of contacts, appointments and tasks, their item collections (live: they show
// the store as it is at each call), new items and stored items by identifier (OID). Items are
// copies: their property changes reach the store only when Save succeeds, which also gives a new
// item its identifier. Identifiers are numbers from 1 that are never given twice, also not after
// a delete. A collection lists a folder's items in the order they were first saved, one-based.
//
// The store is kept in the file "pim.vol" of the device root; every Save and Delete rewrites it
// whole (a new file put in place of the old), so a process that ends at any moment leaves either
// the old or the new store. All objects may be called from any thread; the store takes one lock.
#pragma once

#include <windows.h>

typedef DWORD CEOID;
typedef DWORD CEPROPID;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)

// {05058F23-20BE-11D2-8F18-0000F87A4335}
inline constexpr CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {AF7D0DC7-3D35-424B-AA60-27A38B8B629E}
inline constexpr IID IID_IPOutlookApp2 = {0xAF7D0DC7, 0x3D35, 0x424B, {0xAA, 0x60, 0x27, 0xA3, 0x8B, 0x8B, 0x62, 0x9E}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {05058F26-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IFolder = {0x05058F26, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F27-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IPOutlookItemCollection = {0x05058F27, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F2A-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IContact = {0x05058F2A, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F29-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IAppointment = {0x05058F29, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F2B-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_ITask = {0x05058F2B, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F2D-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IRecurrencePattern = {0x05058F2D, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {FAD3D7B6-5F87-4B2A-9F49-B8B1B5C1D9A2}
inline constexpr IID IID_IItem = {0xFAD3D7B6, 0x5F87, 0x4B2A, {0x9F, 0x49, 0xB8, 0xB1, 0xB5, 0xC1, 0xD9, 0xA2}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

enum OlDefaultFolders { olFolderCalendar = 9, olFolderContacts = 10, olFolderTasks = 13 };
enum OlItemType { olAppointmentItem = 1, olContactItem = 2, olTaskItem = 3 };
enum OlSensitivity { olNormal = 0, olPersonal = 1, olPrivate = 2, olConfidential = 3 };
enum OlImportance { olImportanceLow = 0, olImportanceNormal = 1, olImportanceHigh = 2 };
enum OlRecurrenceType {
  olRecursDaily = 0,
  olRecursWeekly = 1,
  olRecursMonthly = 2,
  olRecursMonthNth = 3,
  olRecursYearly = 5,
  olRecursYearNth = 6
};

// The picture of a contact, a stream property of the item (IItem::OpenProperty).
#define PIMPR_PICTURE ((CEPROPID)0x00FF0041)

// ---- Streams ----

typedef union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER;

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

class ISequentialStream : public IUnknown {
 public:
  STDMETHOD(Read)(void* buffer, ULONG count, ULONG* done) = 0;
  STDMETHOD(Write)(const void* buffer, ULONG count, ULONG* done) = 0;
};

class IStream : public ISequentialStream {
 public:
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  STDMETHOD(SetSize)(ULARGE_INTEGER size) = 0;
  // Makes the written content the property's; the item's Save stores it.
  STDMETHOD(Commit)(DWORD flags) = 0;
  STDMETHOD(Revert)() = 0;
};

// ---- Objects ----

class IDispatch : public IUnknown {};

class IRecurrencePattern;
class IPOutlookItemCollection;

class IFolder : public IDispatch {
 public:
  STDMETHOD(get_Items)(IPOutlookItemCollection** items) = 0;
  STDMETHOD(get_DefaultItemType)(int* type) = 0;
};

class IPOutlookItemCollection : public IDispatch {
 public:
  STDMETHOD(get_Count)(int* count) = 0;
  // The item at a one-based position; E_INVALIDARG outside 1..count.
  STDMETHOD(Item)(int index, IDispatch** item) = 0;
  // A new item of the folder's type (not in the collection until saved).
  STDMETHOD(Add)(IDispatch** item) = 0;
};

// What every item offers besides its kind's properties.
#define POOM_ITEM_METHODS                    \
  STDMETHOD(get_Oid)(LONG* oid) = 0;         \
  STDMETHOD(Save)() = 0;                     \
  STDMETHOD(Delete)() = 0;                   \
  STDMETHOD(get_Body)(BSTR* value) = 0;      \
  STDMETHOD(put_Body)(BSTR value) = 0;

#define POOM_STRING_PROPERTY(Name)             \
  STDMETHOD(get_##Name)(BSTR* value) = 0;      \
  STDMETHOD(put_##Name)(BSTR value) = 0;
#define POOM_DATE_PROPERTY(Name)               \
  STDMETHOD(get_##Name)(DATE* value) = 0;      \
  STDMETHOD(put_##Name)(DATE value) = 0;
#define POOM_LONG_PROPERTY(Name)               \
  STDMETHOD(get_##Name)(LONG* value) = 0;      \
  STDMETHOD(put_##Name)(LONG value) = 0;
#define POOM_BOOL_PROPERTY(Name)               \
  STDMETHOD(get_##Name)(VARIANT_BOOL* value) = 0; \
  STDMETHOD(put_##Name)(VARIANT_BOOL value) = 0;

// The properties of each kind: (Name) lists that the interfaces and the store's tables share.
#define POOM_CONTACT_STRINGS(X)                                                                      \
  X(FirstName) X(LastName) X(MiddleName) X(Title) X(Suffix) X(FileAs) X(CompanyName) X(JobTitle)      \
  X(Email1Address) X(Email2Address) X(Email3Address) X(WebPage)                                     \
  X(HomeTelephoneNumber) X(Home2TelephoneNumber) X(HomeFaxNumber) X(BusinessTelephoneNumber)        \
  X(Business2TelephoneNumber) X(BusinessFaxNumber) X(MobileTelephoneNumber) X(PagerNumber)          \
  X(CarTelephoneNumber) X(RadioTelephoneNumber) X(AssistantTelephoneNumber)                         \
  X(HomeAddressStreet) X(HomeAddressCity) X(HomeAddressState) X(HomeAddressPostalCode)              \
  X(HomeAddressCountry) X(BusinessAddressStreet) X(BusinessAddressCity) X(BusinessAddressState)     \
  X(BusinessAddressPostalCode) X(BusinessAddressCountry) X(OtherAddressStreet) X(OtherAddressCity)  \
  X(OtherAddressState) X(OtherAddressPostalCode) X(OtherAddressCountry)
#define POOM_CONTACT_DATES(X) X(Birthday) X(Anniversary)
#define POOM_APPOINTMENT_STRINGS(X) X(Subject) X(Location)
#define POOM_APPOINTMENT_DATES(X) X(Start) X(End)
#define POOM_APPOINTMENT_LONGS(X) X(Sensitivity) X(ReminderMinutesBeforeStart) X(BusyStatus)
#define POOM_APPOINTMENT_BOOLS(X) X(ReminderSet) X(AllDayEvent)
#define POOM_TASK_STRINGS(X) X(Subject)
#define POOM_TASK_DATES(X) X(DueDate) X(StartDate) X(DateCompleted)
#define POOM_TASK_LONGS(X) X(Sensitivity) X(Importance)
#define POOM_TASK_BOOLS(X) X(Complete)
#define POOM_RECURRENCE_LONGS(X) \
  X(RecurrenceType) X(Interval) X(Occurrences) X(DayOfWeekMask) X(DayOfMonth) X(MonthOfYear) X(Instance)
#define POOM_RECURRENCE_DATES(X) X(PatternStartDate) X(PatternEndDate)
#define POOM_RECURRENCE_BOOLS(X) X(NoEndDate)

class IContact : public IDispatch {
 public:
  POOM_ITEM_METHODS
  POOM_CONTACT_STRINGS(POOM_STRING_PROPERTY)
  POOM_CONTACT_DATES(POOM_DATE_PROPERTY)
};

class IAppointment : public IDispatch {
 public:
  POOM_ITEM_METHODS
  POOM_APPOINTMENT_STRINGS(POOM_STRING_PROPERTY)
  POOM_APPOINTMENT_DATES(POOM_DATE_PROPERTY)
  POOM_APPOINTMENT_LONGS(POOM_LONG_PROPERTY)
  POOM_APPOINTMENT_BOOLS(POOM_BOOL_PROPERTY)
  // The appointment's recurrence pattern, made (not recurring, weekly from the start) when it has
  // none; setting it makes the appointment recurring.
  STDMETHOD(GetRecurrencePattern)(IRecurrencePattern** pattern) = 0;
  STDMETHOD(ClearRecurrencePattern)() = 0;
  STDMETHOD(get_IsRecurring)(VARIANT_BOOL* recurring) = 0;
};

// Switching Complete on stamps DateCompleted with the device's local time unless a completion date
// was given; switching it off clears the date. put_DateCompleted sets the date of a completed
// task (of an open one: E_INVALIDARG).
class ITask : public IDispatch {
 public:
  POOM_ITEM_METHODS
  POOM_TASK_STRINGS(POOM_STRING_PROPERTY)
  POOM_TASK_DATES(POOM_DATE_PROPERTY)
  POOM_TASK_LONGS(POOM_LONG_PROPERTY)
  POOM_TASK_BOOLS(POOM_BOOL_PROPERTY)
};

// A pattern belongs to its appointment: what is set here is saved with the appointment.
class IRecurrencePattern : public IDispatch {
 public:
  POOM_RECURRENCE_LONGS(POOM_LONG_PROPERTY)
  POOM_RECURRENCE_DATES(POOM_DATE_PROPERTY)
  POOM_RECURRENCE_BOOLS(POOM_BOOL_PROPERTY)
};

class IItem : public IDispatch {
 public:
  STDMETHOD(get_Oid)(LONG* oid) = 0;
  STDMETHOD(Save)() = 0;
  STDMETHOD(Delete)() = 0;
  STDMETHOD(get_DefaultItemType)(int* type) = 0;
  // A stream over a stream property (only PIMPR_PICTURE) of a saved item: GENERIC_READ,
  // GENERIC_WRITE or both. E_ACCESSDENIED for a second open stream on the item, and for reading
  // alone a property that holds nothing; E_INVALIDARG for another property or mode.
  STDMETHOD(OpenProperty)(CEPROPID property, DWORD mode, IStream** stream) = 0;
};

class IPOutlookApp : public IDispatch {
 public:
  STDMETHOD(Logon)(LONG window) = 0;
  STDMETHOD(Logoff)() = 0;
  STDMETHOD(get_Version)(BSTR* version) = 0;
  // The folders need a logged-on application; E_FAIL otherwise, E_INVALIDARG for another folder.
  STDMETHOD(GetDefaultFolder)(int folder, IFolder** result) = 0;
  STDMETHOD(CreateItem)(int itemType, IDispatch** item) = 0;
  // The stored item with that identifier, of whatever kind; E_INVALIDARG when there is none.
  STDMETHOD(GetItemFromOid)(LONG oid, IDispatch** item) = 0;
};

class IPOutlookApp2 : public IPOutlookApp {
 public:
  STDMETHOD(GetItemFromOidEx)(ULONG oid, ULONG flags, IItem** item) = 0;
};

// The position of an item in a collection (the store library's export by ordinal 11): S_OK and the
// zero-based index of the item with that identifier; E_FAIL (index -1) when the collection does
// not hold it, E_INVALIDARG for a null collection or result.
HRESULT PimStoreFindItemIndex(IPOutlookItemCollection* items, CEOID oid, int* index);
