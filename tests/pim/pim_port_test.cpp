// The PIM port over the stand-in's store: items put into the store through its own interfaces come
// out as the text the Java side parses (line order, grouped numbers, the fax and other-number
// fallbacks, addresses, birthdays, alarms, priorities, completion), enumeration in store order, and
// the store connection's COM balance.
#include <gtest/gtest.h>
#include <pimstore.h>

#include <string>
#include <vector>

#include "pim/jpl_pim.h"
#include "pim/pim_natives.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "wince_com_testing.h"
#include "wince_pim_testing.h"

namespace {

// Unpacks a list blob. The first four bytes are a big-endian count of the bytes after them, and
// the last counted byte must be zero; the text is the counted bytes without that zero. A blob 00
// 00 00 02 'A' 00 has length 6 = 2 + 4 and yields "A".
std::string blobText(const vorn::ArrayObject* blob) {
  const uint8_t* b = blob->elements<uint8_t>();
  const uint32_t n = (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  EXPECT_EQ(static_cast<int64_t>(n) + 4, blob->length);
  EXPECT_EQ(b[4 + n - 1], 0) << "the text ends in a zero byte the count includes";
  return std::string(reinterpret_cast<const char*>(b + 4), n - 1);
}

// Each test runs with a fresh store, a VM on the normal heap with its boot initialisers done, and
// an open PIM connection. TearDown closes every list, then the connection, then the VM. Only after
// that does it check that COM was uninitialised as often as it was initialised and that no store
// object is still alive.
class PimPort : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::pimStoreReset();
    vorn::startVm(false);
    vorn::runBootInitialisers();
    ASSERT_EQ(jpl_pim_open(), 0);
  }
  void TearDown() override {
    jpl_pim_closeAllLists();
    jpl_pim_close();
    vorn::stopVm();
    EXPECT_EQ(wince::comInitCount(), 0);
    EXPECT_EQ(wince::pimLiveObjectCount(), 0);
    wince::pimStoreReset();
  }

  // A new item of the type with `set` applied through its interface, saved; its identifier.
  template <class I, class F>
  CEOID make(int type, REFIID iid, F set) {
    IDispatch* d = nullptr;
    I* item = nullptr;
    // QueryInterface adds its own reference to the typed interface, so the dispatch pointer can be
    // released at once. The item's last reference goes only after Save and after its identifier
    // has been read.
    EXPECT_EQ(jpl_pim_app()->CreateItem(type, &d), S_OK);
    EXPECT_EQ(d->QueryInterface(iid, reinterpret_cast<void**>(&item)), S_OK);
    d->Release();
    set(item);
    EXPECT_EQ(item->Save(), S_OK);
    LONG oid = 0;
    item->get_Oid(&oid);
    item->Release();
    return static_cast<CEOID>(oid);
  }

  // The texts of a list's items in store order.
  std::vector<std::string> texts(int32_t type) {
    // Only the list is taken from the open's result; the result's data buffer is freed and cleared
    // here.
    EXPECT_EQ(jpl_pim_openList(type, nullptr), 0);
    PimList* list = jpl_pim_result().list;
    std::free(jpl_pim_result().data);
    jpl_pim_result().data = nullptr;
    std::vector<std::string> out;
    CEOID oid = 0;
    // nextItem takes the previous item's identifier, 0 for the first, so each step parses the
    // hexadecimal after "UID:" in the text just read. stoul stops at the \r, so "UID:1a\r\n" gives
    // 0x1a. The walk ends at a text without a UID line or at the first nonzero return.
    for (vorn::ArrayObject* blob = nullptr; list->nextItem(oid, &blob) == 0;) {
      out.push_back(blobText(blob));
      const size_t at = out.back().find("\r\nUID:");
      if (at == std::string::npos) break;
      oid = static_cast<CEOID>(std::stoul(out.back().substr(at + 6), nullptr, 16));
    }
    jpl_pim_closeList(list);
    return out;
  }

  testsupport::TempDeviceRoot device_;
};

void put(IContact* c, HRESULT (IContact::*setter)(BSTR), const char16_t* value) {
  BSTR b = SysAllocString(value);
  EXPECT_EQ((c->*setter)(b), S_OK);
  SysFreeString(b);
}

// Equal home and business numbers share one TEL line with both types. The home fax stands in for
// the empty business fax as plain FAX, and the second business number goes out as X-VORN-OTHER.
// The ';' in the first name is escaped. The body's CR LF is quoted-printable, so its second line
// stays inside NOTE. The birthday keeps only its date.
TEST_F(PimPort, ContactTextGroupsNumbersAndFallsBack) {
  const CEOID oid = make<IContact>(olContactItem, IID_IContact, [](IContact* c) {
    put(c, &IContact::put_LastName, u"Doe");
    put(c, &IContact::put_FirstName, u"J;o");
    put(c, &IContact::put_HomeTelephoneNumber, u"111");
    put(c, &IContact::put_BusinessTelephoneNumber, u"111");
    put(c, &IContact::put_HomeFaxNumber, u"999");  // the business fax is empty
    put(c, &IContact::put_Business2TelephoneNumber, u"777");
    put(c, &IContact::put_HomeAddressStreet, u"Street 1");
    put(c, &IContact::put_HomeAddressCity, u"Town");  // no state
    put(c, &IContact::put_Email1Address, u"a@b");
    put(c, &IContact::put_FileAs, u"Doe, J");
    put(c, &IContact::put_Body, u"line\r\nX-INJECTED:1");
    c->put_Birthday(36526.75);  // 2000-01-01 18:00
  });
  char uid[16];
  // The UID is the identifier in lower-case hexadecimal without leading zeros; eight digits and
  // the zero byte fit the buffer.
  std::snprintf(uid, sizeof uid, "%x", oid);
  const std::vector<std::string> t = texts(kContactList);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], std::string("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                              "ADR;;HOME:;;Street 1;Town;;;\r\n"
                              "N:Doe;J\\;o;;;\r\n"
                              "FN:Doe, J\r\n"
                              "EMAIL;;PREF:a@b\r\n"
                              "TEL;;HOME;WORK:111\r\n"
                              "TEL;;FAX:999\r\n"
                              "TEL;;X-VORN-OTHER:777\r\n"
                              "BDAY:20000101\r\n"
                              "NOTE;ENCODING=QUOTED-PRINTABLE:line=0D=0AX-INJECTED:1\r\n"
                              "UID:") +
                      uid + "\r\nEND:VCARD\r\n");
}

// On a fresh store, identifiers count from 1 in creation order, hence UID:1 for the event and
// UID:2 for the first task. The alarm is the start less 15 minutes: 00:10 on 1 January becomes
// 23:55 on 31 December. 44927.25 is 06:00 of that day. High and low importance give PRIORITY 1 and
// 7.
TEST_F(PimPort, EventAndToDoTextsInTheirLineOrder) {
  make<IAppointment>(olAppointmentItem, IID_IAppointment, [](IAppointment* a) {
    BSTR s = SysAllocString(u"Midnight");
    a->put_Subject(s);
    SysFreeString(s);
    a->put_Start(44927.0 + 10.0 / 1440);  // 2023-01-01 00:10
    a->put_End(44927.5);
    a->put_ReminderMinutesBeforeStart(15);
    a->put_ReminderSet(VARIANT_TRUE);
    a->put_Sensitivity(olConfidential);
  });
  make<ITask>(olTaskItem, IID_ITask, [](ITask* t) {
    t->put_Importance(olImportanceHigh);
    t->put_Complete(VARIANT_TRUE);
    t->put_DateCompleted(44927.25);
    BSTR s = SysAllocString(u"a\r\nb");
    t->put_Body(s);
    SysFreeString(s);
  });
  make<ITask>(olTaskItem, IID_ITask, [](ITask* t) { t->put_Importance(olImportanceLow); });
  const std::vector<std::string> events = texts(kEventList);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Midnight\r\nUID:1\r\nCLASS:CONFIDENTIAL\r\n"
            "DTSTART:20230101T001000\r\nDTEND:20230101T120000\r\nDALARM:20221231T235500\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");
  const std::vector<std::string> todos = texts(kToDoList);
  ASSERT_EQ(todos.size(), 2u);
  EXPECT_EQ(todos[0],
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nUID:2\r\nSTATUS:COMPLETED\r\n"
            "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\r\nCLASS:PUBLIC\r\nPRIORITY:1\r\n"
            "COMPLETED:20230101T060000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  EXPECT_NE(todos[1].find("STATUS:UNCOMPLETED\r\n"), std::string::npos);
  EXPECT_NE(todos[1].find("PRIORITY:7\r\n"), std::string::npos);
  // STATUS:UNCOMPLETED does not match here, because a line break follows its COMPLETED, not a
  // colon.
  EXPECT_EQ(todos[1].find("COMPLETED:"), std::string::npos);
}

TEST_F(PimPort, EnumerationFollowsTheStoreAndEndsAfterTheLast) {
  for (int i = 0; i < 3; ++i) make<IContact>(olContactItem, IID_IContact, [](IContact*) {});
  EXPECT_EQ(texts(kContactList).size(), 3u);
  EXPECT_TRUE(texts(kEventList).empty());
}

// Leading spaces, a '+' and a 0x prefix are skipped, and reading stops at the first
// non-hexadecimal character. No digits give 0, and nine digits past 0xffffffff give 0 rather than
// a wrapped value.
TEST_F(PimPort, OidsReadAsHexadecimalAndFitInThirtyTwoBits) {
  struct Case {
    std::u16string text;
    CEOID oid;
  };
  const Case cases[] = {{u"1a", 0x1a}, {u"0x1A", 0x1a}, {u"  +ff", 0xff}, {u"12zz", 0x12}, {u"zz", 0},
                        {u"", 0},      {u"0x", 0},      {u"ffffffff", 0xffffffff}, {u"100000000", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(jpl_pim_parseOidChars(c.text.data(), static_cast<int32_t>(c.text.size())), c.oid);
  }
}

// The fixture's connection is closed first so that the COM count starts from 0. The injected logon
// failure hits this one open only, so the open after it succeeds and TearDown still has a
// connection to close.
TEST_F(PimPort, AFailedLogonIsGivenBackWhole) {
  jpl_pim_close();
  EXPECT_EQ(wince::comInitCount(), 0);
  wince::pimFailCall(wince::PimFailure::kLogon);
  EXPECT_EQ(jpl_pim_open(), kPimFailed);
  EXPECT_EQ(jpl_pim_app(), nullptr);
  EXPECT_EQ(wince::comInitCount(), 0) << "COM uninitialised again";
  EXPECT_EQ(wince::pimLiveObjectCount(), 0) << "the application object released";
  EXPECT_EQ(jpl_pim_open(), 0);
}

}  // namespace
