// The stand-in's contact, calendar and task store: logon, folders and live collections in
// insertion order, changes kept only on Save, identifiers never given twice, the picture stream,
// the position lookup, the file written whole and read back by a new process, and injected
// failures.
#include <gtest/gtest.h>
#include <pimstore.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "wince_com_testing.h"
#include "wince_pim_testing.h"

namespace {

// Holds one COM reference and releases it when the wrapper goes out of scope; out() and outVoid()
// hand the slot to a call that fills it. Where a test releases the pointer itself, it sets p to
// null so that the destructor does not release it a second time.
template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p != nullptr) p->Release();
  }
  T** out() { return &p; }
  void** outVoid() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
};

BSTR text(const char16_t* s) { return SysAllocString(s); }

// Each test gets a fresh store, COM initialised for the thread, and an application object that is
// logged on. TearDown undoes these in reverse order and then expects every store object to have
// been released.
class PimStore : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::pimStoreReset();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2, app_.outVoid()),
              S_OK);
    ASSERT_EQ(app_->Logon(0), S_OK);
  }
  void TearDown() override {
    if (app_.p != nullptr) {
      app_->Logoff();
      // The app is released here rather than by the member's destructor, which runs only after
      // this method. That way the live-object check below already sees it gone.
      app_.p->Release();
      app_.p = nullptr;
    }
    CoUninitialize();
    EXPECT_EQ(wince::pimLiveObjectCount(), 0) << "every object was released";
    wince::pimStoreReset();
  }

  // A saved contact with that first name; its identifier.
  CEOID saveContact(const char16_t* first) {
    // Both references are dropped at return by the wrappers; the contact stays in the store
    // because it was saved.
    Com<IDispatch> d;
    Com<IContact> c;
    EXPECT_EQ(app_->CreateItem(olContactItem, d.out()), S_OK);
    EXPECT_EQ(d->QueryInterface(IID_IContact, c.outVoid()), S_OK);
    BSTR name = text(first);
    EXPECT_EQ(c->put_FirstName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(c->Save(), S_OK);
    LONG oid = 0;
    c->get_Oid(&oid);
    return static_cast<CEOID>(oid);
  }

  testsupport::TempDeviceRoot device_;
  Com<IPOutlookApp2> app_;
};

TEST_F(PimStore, CollectionsListSavedItemsInOrderOneBased) {
  const CEOID a = saveContact(u"Ann");
  const CEOID b = saveContact(u"Bob");
  Com<IFolder> folder;
  Com<IPOutlookItemCollection> items;
  ASSERT_EQ(app_->GetDefaultFolder(olFolderContacts, folder.out()), S_OK);
  ASSERT_EQ(folder->get_Items(items.out()), S_OK);
  int count = 0;
  ASSERT_EQ(items->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  Com<IDispatch> first;
  // Items are numbered from 1: the first saved contact is item 1, while 0 and count + 1 are
  // refused.
  ASSERT_EQ(items->Item(1, first.out()), S_OK);
  Com<IContact> contact;
  ASSERT_EQ(first->QueryInterface(IID_IContact, contact.outVoid()), S_OK);
  BSTR name = nullptr;
  contact->get_FirstName(&name);
  EXPECT_EQ(std::u16string(name, SysStringLen(name)), u"Ann");
  SysFreeString(name);
  Com<IDispatch> none;
  EXPECT_EQ(items->Item(0, none.out()), E_INVALIDARG);
  EXPECT_EQ(items->Item(3, none.out()), E_INVALIDARG);
  int index = -1;
  // PimStoreFindItemIndex counts from 0, so Bob, item 2 for Item, is found at index 1. A missing
  // identifier gives E_FAIL and sets the index to -1.
  EXPECT_EQ(PimStoreFindItemIndex(items.p, b, &index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(PimStoreFindItemIndex(items.p, a + 100, &index), E_FAIL);
  EXPECT_EQ(index, -1);
  // The collection is live: a third contact shows at once.
  saveContact(u"Cy");
  items->get_Count(&count);
  EXPECT_EQ(count, 3);
  // An appointment is not a contact: the contact folder never lists it, and its item refuses
  // IContact.
  Com<IDispatch> d;
  ASSERT_EQ(app_->CreateItem(olAppointmentItem, d.out()), S_OK);
  Com<IAppointment> appointment;
  ASSERT_EQ(d->QueryInterface(IID_IAppointment, appointment.outVoid()), S_OK);
  Com<IContact> wrong;
  EXPECT_EQ(d->QueryInterface(IID_IContact, wrong.outVoid()), E_NOINTERFACE);
  ASSERT_EQ(appointment->Save(), S_OK);
  items->get_Count(&count);
  EXPECT_EQ(count, 3);
}

TEST_F(PimStore, ChangesCountOnlyWhenSavedAndIdentifiersAreNeverReused) {
  const CEOID a = saveContact(u"Ann");
  {
    Com<IDispatch> d;
    Com<IContact> c;
    ASSERT_EQ(app_->GetItemFromOid(static_cast<LONG>(a), d.out()), S_OK);
    ASSERT_EQ(d->QueryInterface(IID_IContact, c.outVoid()), S_OK);
    BSTR name = text(u"Changed");
    c->put_FirstName(name);
    SysFreeString(name);
  }  // released without Save
  EXPECT_EQ(wince::pimProperty(a, "FirstName"), u"Ann");
  {
    Com<IItem> item;
    ASSERT_EQ(app_->GetItemFromOidEx(a, 0, item.out()), S_OK);
    ASSERT_EQ(item->Delete(), S_OK);
  }
  const CEOID b = saveContact(u"Bob");
  EXPECT_GT(b, a) << "a deleted identifier is not given again";
  Com<IDispatch> gone;
  EXPECT_TRUE(FAILED(app_->GetItemFromOid(static_cast<LONG>(a), gone.out())));
}

TEST_F(PimStore, TheFileKeepsTheStoreForTheNextProcess) {
  // The name mixes an accented letter, a character outside the 16-bit range, ';' and '%', and it
  // must come back from the file unchanged.
  const CEOID a = saveContact(u"Ann \u00e9\U0001F600;%");
  {
    Com<IItem> item;
    ASSERT_EQ(app_->GetItemFromOidEx(a, 0, item.out()), S_OK);
    Com<IStream> stream;
    // The picture stream is opened for reading and writing. While it is open, a second open of the
    // same property is refused with E_ACCESSDENIED.
    ASSERT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, stream.out()), S_OK);
    Com<IStream> second;
    EXPECT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, second.out()), E_ACCESSDENIED);
    const std::vector<uint8_t> picture = {0, 1, 2, 0xff, '\n'};
    ULONG written = 0;
    ASSERT_EQ(stream->Write(picture.data(), 5, &written), S_OK);
    ASSERT_EQ(stream->Commit(0), S_OK);
    // The stream is committed and released before the item is saved, and p is cleared so that the
    // wrapper does not release it again.
    stream.p->Release();
    stream.p = nullptr;
    ASSERT_EQ(item->Save(), S_OK);
  }
  Com<IDispatch> d;
  ASSERT_EQ(app_->CreateItem(olTaskItem, d.out()), S_OK);
  Com<ITask> task;
  ASSERT_EQ(d->QueryInterface(IID_ITask, task.outVoid()), S_OK);
  ASSERT_EQ(task->put_Complete(VARIANT_TRUE), S_OK);
  ASSERT_EQ(task->put_DateCompleted(40000.5), S_OK);
  ASSERT_EQ(task->Save(), S_OK);
  LONG taskOid = 0;
  task->get_Oid(&taskOid);

  // A new process: the store comes back from the file.
  app_->Logoff();
  // Logoff and a store reset act as a new process: memory is emptied, and the next Logon loads the
  // file.
  wince::pimStoreReset();
  ASSERT_EQ(app_->Logon(0), S_OK);
  EXPECT_EQ(wince::pimProperty(a, "FirstName"), u"Ann \u00e9\U0001F600;%");
  EXPECT_EQ(wince::pimPicture(a), (std::vector<uint8_t>{0, 1, 2, 0xff, '\n'}));
  // 40000.5 comes back in the same decimal form, and VARIANT_TRUE for Complete is stored as -1.
  EXPECT_EQ(wince::pimProperty(static_cast<CEOID>(taskOid), "DateCompleted"), u"40000.5");
  EXPECT_EQ(wince::pimProperty(static_cast<CEOID>(taskOid), "Complete"), u"-1");
  EXPECT_GT(saveContact(u"Next"), static_cast<CEOID>(taskOid)) << "the counter survives too";
}

TEST_F(PimStore, InjectedFailuresAndRefusedFiles) {
  // A failed Save changes nothing and keeps nothing.
  wince::pimFailCall(wince::PimFailure::kSave);
  Com<IDispatch> d;
  ASSERT_EQ(app_->CreateItem(olContactItem, d.out()), S_OK);
  Com<IContact> c;
  ASSERT_EQ(d->QueryInterface(IID_IContact, c.outVoid()), S_OK);
  EXPECT_EQ(c->Save(), E_FAIL);
  // Nothing from the failed Save reaches the contact folder.
  EXPECT_TRUE(wince::pimFolderItems(olFolderContacts).empty());
  EXPECT_EQ(c->Save(), S_OK) << "the failure hits once";

  Com<IPOutlookApp2> other;
  ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2, other.outVoid()),
            S_OK);
  // A second application object meets the injected logon failure. After that, calls that need a
  // logon also fail with E_FAIL.
  wince::pimFailCall(wince::PimFailure::kLogon);
  EXPECT_EQ(other->Logon(0), E_FAIL);
  Com<IFolder> folder;
  EXPECT_EQ(other->GetDefaultFolder(olFolderContacts, folder.out()), E_FAIL) << "not logged on";

  // A damaged file is never written over: logons fail until it is mended.
  app_->Logoff();
  wince::pimStoreReset();
  { std::ofstream(wince::pimStoreFile(), std::ios::binary) << "POOM 1\nnext 2\nitem 5 2\n"; }
  EXPECT_EQ(app_->Logon(0), E_FAIL);
  { std::ofstream(wince::pimStoreFile(), std::ios::binary) << "POOM 1\nnext 9\nitem 5 2\np FirstName Zed\n"; }
  EXPECT_EQ(app_->Logon(0), S_OK);
  EXPECT_EQ(wince::pimFolderItems(olFolderContacts), std::vector<CEOID>{5});
}

// The loader accepts only version 1 with a final line feed. Identifiers must rise and stay below
// next, and each property may appear once and must be known for its kind (kind 1 takes r lines,
// kind 3 does not). Numbers may be hexadecimal floats, such as 0x1.8p+15 = 49152, but not nan.
// Escapes after '%' need hex digits, and "pic 0" with a lone digit is refused, as is a next past
// 32 bits.
TEST(PimStoreFile, TheLoaderTakesWholeStoresOnly) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"POOM 1\nnext 1\n", true},
      {"POOM 1\nnext 3\nitem 1 2\np FirstName A%0041\npic 00ff\nitem 2 1\np Start 0x1.8p+15\nr Interval 2\n", true},
      {"POOM 2\nnext 1\n", false},
      {"POOM 1\nnext 1", false},                        // no final line feed
      {"POOM 1\nnext 2\nitem 2 2\n", false},            // identifier not below next
      {"POOM 1\nnext 5\nitem 2 2\nitem 1 2\n", false},  // out of order
      {"POOM 1\nnext 5\nitem 1 4\n", false},            // no such kind
      {"POOM 1\nnext 5\nitem 1 2\np Subject x\n", false},  // not a contact property
      {"POOM 1\nnext 5\nitem 1 2\np FirstName a\np FirstName b\n", false},
      {"POOM 1\nnext 5\nitem 1 1\np Start nan\n", false},
      {"POOM 1\nnext 5\nitem 1 2\np FirstName %00G1\n", false},
      {"POOM 1\nnext 5\nitem 1 2\npic 0\n", false},
      {"POOM 1\nnext 5\nitem 1 3\nr Interval 1\n", false},  // only appointments recur
      {"POOM 1\nnext 99999999999\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wince::pimParseStore(c.text), c.ok) << c.text;
}

}  // namespace
