// The contact list: store contacts as vCard 2.1 text, and Java Contacts committed into the store
// with their picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "pim/jpl_base64.h"
#include "pim/jpl_pim.h"
#include "pim/jpl_pim_text.h"

using vorn::ArrayObject;
using vorn::StringObject;
using vorn::pim::OwnedBstr;
using vorn::pim::PimFieldObject;
using vorn::pim::PimItemObject;

namespace {

// JSR-75 contact fields and attributes.
enum ContactField : int32_t {
  kAddr = 100,
  kBirthday = 101,
  kEmail = 103,
  kFormattedName = 105,
  kName = 106,
  kNote = 108,
  kOrg = 109,
  kPhoto = 110,
  kTel = 115,
  kTitle = 116,
  kUid = 117,
  kUrl = 118,
};
constexpr int32_t kAttrHome = 8;

// The biggest picture handed to Java: the whole Java heap is a few megabytes.
constexpr size_t kMaxPicture = 1u << 20;
constexpr ULONG kPictureChunk = 1024;

// A string property of the store's contact: its getter and setter.
struct Property {
  HRESULT (IContact::*get)(BSTR*);
  HRESULT (IContact::*put)(BSTR);
};
#define PROPERTY(Name) Property{&IContact::get_##Name, &IContact::put_##Name}
constexpr Property kNone{nullptr, nullptr};

// One attribute of a multi-valued field: its mask, its vCard parameter, and the property (the FAX
// and OTHER numbers have a second one, read when the first is empty and written with it).
struct AttributeRow {
  int32_t mask;
  const char16_t* parameter;
  Property first;
  Property second;
};

const AttributeRow kEmailRows[] = {
    {8, u"HOME", PROPERTY(Email3Address), kNone},
    {512, u"WORK", PROPERTY(Email2Address), kNone},
    {128, u"PREF", PROPERTY(Email1Address), kNone},
};
const AttributeRow kTelRows[] = {
    {8, u"HOME", PROPERTY(HomeTelephoneNumber), kNone},
    {512, u"WORK", PROPERTY(BusinessTelephoneNumber), kNone},
    {4, u"FAX", PROPERTY(BusinessFaxNumber), PROPERTY(HomeFaxNumber)},
    {16, u"CELL", PROPERTY(MobileTelephoneNumber), kNone},
    {32, u"X-VORN-OTHER", PROPERTY(Home2TelephoneNumber), PROPERTY(Business2TelephoneNumber)},
    {1, u"X-VORN-ASST", PROPERTY(AssistantTelephoneNumber), kNone},
    {64, u"PAGER", PROPERTY(PagerNumber), kNone},
    {2, u"CAR", PROPERTY(CarTelephoneNumber), kNone},
    {128, u"PREF", PROPERTY(RadioTelephoneNumber), kNone},
};
const AttributeRow kAddrRows[] = {
    {8, u"HOME", kNone, kNone},
    {512, u"WORK", kNone, kNone},
    {32, u"X-VORN-OTHER", kNone, kNone},
};
// The five address parts (street, city, state, postal code, country) of each address kind.
const Property kAddrParts[3][5] = {
    {PROPERTY(HomeAddressStreet), PROPERTY(HomeAddressCity), PROPERTY(HomeAddressState),
     PROPERTY(HomeAddressPostalCode), PROPERTY(HomeAddressCountry)},
    {PROPERTY(BusinessAddressStreet), PROPERTY(BusinessAddressCity), PROPERTY(BusinessAddressState),
     PROPERTY(BusinessAddressPostalCode), PROPERTY(BusinessAddressCountry)},
    {PROPERTY(OtherAddressStreet), PROPERTY(OtherAddressCity), PROPERTY(OtherAddressState),
     PROPERTY(OtherAddressPostalCode), PROPERTY(OtherAddressCountry)},
};
// The name parts: FAMILY, GIVEN, OTHER, PREFIX, SUFFIX.
const Property kNameParts[5] = {PROPERTY(LastName), PROPERTY(FirstName), PROPERTY(MiddleName), PROPERTY(Title),
                                PROPERTY(Suffix)};

// The single-valued string fields.
struct SingleRow {
  int32_t field;
  Property property;
};
const SingleRow kSingles[] = {
    {kFormattedName, PROPERTY(FileAs)}, {kOrg, PROPERTY(CompanyName)}, {kTitle, PROPERTY(JobTitle)},
    {kNote, PROPERTY(Body)},           {kUrl, PROPERTY(WebPage)},
};

// vCard names of the fields in the list's order.
struct NameRow {
  int32_t field;
  const char16_t* name;
};
constexpr NameRow kVcardNames[] = {
    {kAddr, u"ADR"},      {kName, u"N"},      {kFormattedName, u"FN"}, {kEmail, u"EMAIL"},
    {kOrg, u"ORG"},       {kTel, u"TEL"},     {kTitle, u"TITLE"},      {kBirthday, u"BDAY"},
    {kNote, u"NOTE"},     {kUrl, u"URL"},     {kUid, u"UID"},          {kPhoto, u"PHOTO"},
};
static_assert(std::size(kVcardNames) == 12);

constexpr int32_t kAddrAttributes[] = {8, 512, 32};
constexpr int32_t kEmailAttributes[] = {8, 512, 128};
constexpr int32_t kTelAttributes[] = {8, 512, 4, 16, 32, 1, 64, 2, 128};
constexpr int32_t kAddrElements[] = {2, 3, 4, 5, 6};
constexpr int32_t kNameElements[] = {0, 1, 2, 3, 4};

bool isEmpty(BSTR text) { return text == nullptr || SysStringLen(text) == 0; }

// A property's text; null when the getter fails.
OwnedBstr read(IContact* contact, const Property& p) {
  BSTR value = nullptr;
  if (p.get == nullptr || FAILED((contact->*p.get)(&value))) {
    SysFreeString(value);
    return nullptr;
  }
  return OwnedBstr(value);
}

// The first property's text, or the second's when the first is empty.
OwnedBstr readRow(IContact* contact, const AttributeRow& row) {
  OwnedBstr value = read(contact, row.first);
  if (isEmpty(value.get()) && row.second.get != nullptr) value = read(contact, row.second);
  return value;
}

// A part of a structured value (N, ADR): ';' separates the parts, so a ';' or '\' inside one is
// written with a backslash before it.
std::u16string escapedPart(BSTR text) {
  std::u16string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) {
    if (text[i] == u';' || text[i] == u'\\') out += u'\\';
    out += text[i];
  }
  return out;
}

BSTR appendLine(BSTR text, const char16_t* name, const std::u16string& value, const std::u16string* parameters) {
  return jpl_pim_appendProperty(text, name, value.c_str(), parameters != nullptr ? parameters->c_str() : nullptr);
}

// The value and parameters of one line of a multi-valued field.
struct Group {
  std::u16string value;
  std::u16string parameters;
};

void addToGroups(std::vector<Group>& groups, const std::u16string& value, const char16_t* parameter) {
  for (Group& g : groups) {
    if (g.value == value) {
      g.parameters += u';';
      g.parameters += parameter;
      return;
    }
  }
  groups.push_back({value, std::u16string(u";") + parameter});
}

// The picture of the contact as Base64 text, or null when it has none (or it cannot be read).
OwnedBstr pictureText(IContact* contact) {
  IPOutlookApp2* app = jpl_pim_app();
  LONG oid = 0;
  if (app == nullptr || FAILED(contact->get_Oid(&oid)) || FAILED(contact->Save())) return nullptr;
  IItem* item = nullptr;
  if (FAILED(app->GetItemFromOidEx(static_cast<ULONG>(oid), 0, &item)) || item == nullptr) return nullptr;
  IStream* stream = nullptr;
  std::vector<uint8_t> bytes;
  bool tooBig = false;
  if (SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &stream)) && stream != nullptr) {
    uint8_t chunk[kPictureChunk];
    ULONG done = 0;
    while (SUCCEEDED(stream->Read(chunk, kPictureChunk, &done)) && done != 0) {
      if (done > kPictureChunk || bytes.size() + done > kMaxPicture) {
        tooBig = true;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + done);
    }
    stream->Release();
  }
  item->Release();
  if (bytes.empty() || tooBig) return nullptr;
  std::unique_ptr<char, void (*)(void*)> base64(jpl_base64_encode(bytes.data(), static_cast<int32_t>(bytes.size())),
                                                 jpl_base64_free);
  if (!base64) return nullptr;
  const size_t n = std::strlen(base64.get());
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (text == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<OLECHAR>(static_cast<unsigned char>(base64.get()[i]));
  return OwnedBstr(text);
}

// The text of one single-valued field (null for none).
OwnedBstr singleText(IContact* contact, int32_t field) {
  for (const SingleRow& row : kSingles) {
    if (row.field == field) return read(contact, row.property);
  }
  switch (field) {
    case kBirthday: {
      DATE date = kPimEmptyDate;
      if (FAILED(contact->get_Birthday(&date))) return nullptr;
      OwnedBstr text(jpl_pim_dateText(date));
      if (!text || SysStringLen(text.get()) < 8) return nullptr;
      return OwnedBstr(SysAllocStringLen(text.get(), 8));  // the date, without its time
    }
    case kUid: {
      LONG oid = 0;
      if (FAILED(contact->get_Oid(&oid))) return nullptr;
      char digits[16];
      const int n = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(oid));
      std::u16string wide(digits, digits + n);
      return OwnedBstr(SysAllocString(wide.c_str()));
    }
    case kPhoto:
      return pictureText(contact);
    default:
      return nullptr;
  }
}

// The lines of one field.
BSTR appendField(BSTR text, int32_t field, const char16_t* name, IContact* contact) {
  if (field == kName) {
    std::u16string value;
    bool any = false;
    for (int j = 0; j < 5; ++j) {
      OwnedBstr part = read(contact, kNameParts[j]);
      if (j > 0) value += u';';
      if (!isEmpty(part.get())) {
        any = true;
        value += escapedPart(part.get());
      }
    }
    return any ? appendLine(text, name, value, nullptr) : text;
  }
  if (field == kAddr || field == kEmail || field == kTel) {
    std::vector<Group> groups;
    if (field == kAddr) {
      for (int a = 0; a < 3; ++a) {
        // An address with any part set is written, the empty parts as empty parts (the two
        // leading empty parts stand for the post-office box and the extended address).
        std::u16string value = u";;";
        bool any = false;
        for (int j = 0; j < 5; ++j) {
          OwnedBstr part = read(contact, kAddrParts[a][j]);
          if (j > 0) value += u';';
          if (!isEmpty(part.get())) {
            any = true;
            value += escapedPart(part.get());
          }
        }
        if (any) addToGroups(groups, value, kAddrRows[a].parameter);
      }
    } else {
      const AttributeRow* rows = field == kEmail ? kEmailRows : kTelRows;
      const size_t n = field == kEmail ? std::size(kEmailRows) : std::size(kTelRows);
      for (size_t a = 0; a < n; ++a) {
        OwnedBstr value = readRow(contact, rows[a]);
        if (!value) continue;
        addToGroups(groups, std::u16string(value.get(), SysStringLen(value.get())), rows[a].parameter);
      }
    }
    for (const Group& g : groups) {
      if (!g.value.empty()) text = appendLine(text, name, g.value, &g.parameters);
    }
    return text;
  }
  OwnedBstr value = singleText(contact, field);
  if (isEmpty(value.get())) return text;
  return jpl_pim_appendProperty(text, name, value.get(), nullptr);
}

// ---- Commit ----

struct CommitContext {
  IContact* contact = nullptr;
  bool hasPicture = false;
  std::vector<uint8_t> picture;
};

HRESULT write(IContact* contact, const Property& p, const OLECHAR* text, UINT length) {
  if (p.put == nullptr) return S_OK;
  OwnedBstr value(SysAllocStringLen(text, length));
  if (!value) return E_OUTOFMEMORY;
  return (contact->*p.put)(value.get());
}

HRESULT writeString(IContact* contact, const Property& p, const StringObject* s) {
  if (s == nullptr || s->count <= 0) return write(contact, p, u"", 0);
  return write(contact, p, s->chars(), static_cast<UINT>(s->count));
}

bool nonEmpty(const StringObject* s) { return s != nullptr && s->count > 0; }

// The picture of a PHOTO value: its bytes up to a zero byte or the end of the array, read as
// Base64 text.
bool decodePicture(const PimFieldObject* field, std::vector<uint8_t>* out) {
  int32_t count = 0;
  const auto* values = vorn::pim::fieldValues<vorn::Ref<ArrayObject>>(field, &count);
  if (values == nullptr || count < 1) return false;
  const ArrayObject* bytes = values[0];
  if (bytes == nullptr || bytes->length < 1) return false;
  const auto* data = bytes->elements<uint8_t>();
  const void* zero = std::memchr(data, 0, static_cast<size_t>(bytes->length));
  const size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data)
                                   : static_cast<size_t>(bytes->length);
  std::string text(reinterpret_cast<const char*>(data), n);
  uint8_t* decoded = nullptr;
  const int32_t length = jpl_base64_decode(text.c_str(), &decoded);
  if (length < 0) return false;
  out->assign(decoded, decoded + length);
  jpl_base64_free(decoded);
  return true;
}

// EMAIL and TEL: each value goes to the properties of its attributes unless an earlier value
// took one of them; without values every property is cleared.
HRESULT setAttributed(IContact* contact, const PimFieldObject* field, const AttributeRow* rows, size_t n) {
  int32_t count = 0;
  const auto* values = vorn::pim::fieldValues<vorn::Ref<StringObject>>(field, &count);
  if (count == 0) {
    for (size_t a = 0; a < n; ++a) {
      HRESULT hr = write(contact, rows[a].first, u"", 0);
      if (SUCCEEDED(hr)) hr = write(contact, rows[a].second, u"", 0);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  int32_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const StringObject* value = values[i];
    int32_t mask = vorn::pim::fieldAttribute(field, i);
    if (mask == 0) mask = kAttrHome;
    if (!nonEmpty(value) || (mask & used) != 0) continue;
    used |= mask;
    for (size_t a = 0; a < n; ++a) {
      if ((mask & rows[a].mask) == 0) continue;
      HRESULT hr = writeString(contact, rows[a].first, value);
      if (SUCCEEDED(hr) && rows[a].second.put != nullptr) hr = writeString(contact, rows[a].second, value);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT setAddresses(IContact* contact, const PimFieldObject* field) {
  int32_t count = 0;
  const auto* values = vorn::pim::fieldValues<vorn::Ref<ArrayObject>>(field, &count);
  if (count == 0) {
    for (const auto& parts : kAddrParts) {
      for (const Property& p : parts) {
        if (HRESULT hr = write(contact, p, u"", 0); FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }
  int32_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ArrayObject* parts = values[i];
    if (parts == nullptr || parts->length < 1) continue;
    const int32_t n = parts->length - 2;
    if (n > 5) continue;
    int32_t mask = vorn::pim::fieldAttribute(field, i);
    if (mask == 0) mask = kAttrHome;
    if ((mask & used) != 0) continue;
    used |= mask;
    const auto* strings = parts->elements<vorn::Ref<StringObject>>();
    for (int a = 0; a < 3; ++a) {
      if ((mask & kAddrRows[a].mask) == 0) continue;
      for (int32_t j = 0; j < n; ++j) {
        const StringObject* s = strings[j + 2];
        if (!nonEmpty(s)) continue;
        if (HRESULT hr = writeString(contact, kAddrParts[a][j], s); FAILED(hr)) return hr;
      }
    }
  }
  return S_OK;
}

HRESULT setName(IContact* contact, const PimFieldObject* field) {
  int32_t count = 0;
  const auto* values = vorn::pim::fieldValues<vorn::Ref<ArrayObject>>(field, &count);
  const ArrayObject* parts = count > 0 ? static_cast<const ArrayObject*>(values[0]) : nullptr;
  if (parts == nullptr || parts->length < 1) {
    for (const Property& p : kNameParts) {
      if (HRESULT hr = write(contact, p, u"", 0); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  const auto* strings = parts->elements<vorn::Ref<StringObject>>();
  for (int32_t j = 0; j < parts->length && j < 5; ++j) {
    const StringObject* s = strings[j];
    if (!nonEmpty(s)) continue;
    if (HRESULT hr = writeString(contact, kNameParts[j], s); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT setField(CommitContext& context, const PimFieldObject* field) {
  IContact* contact = context.contact;
  const int32_t id = field->field;
  for (const SingleRow& row : kSingles) {
    if (row.field != id) continue;
    int32_t count = 0;
    const auto* values = vorn::pim::fieldValues<vorn::Ref<StringObject>>(field, &count);
    return writeString(contact, row.property, count > 0 ? static_cast<const StringObject*>(values[0]) : nullptr);
  }
  switch (id) {
    case kBirthday: {
      int32_t count = 0;
      const int64_t* values = vorn::pim::fieldValues<int64_t>(field, &count);
      if (count == 0) return contact->put_Birthday(kPimEmptyDate);
      if (values[0] == 0) return S_OK;
      return contact->put_Birthday(jpl_pim_javaTimeToOleDate(values[0]));
    }
    case kPhoto:
      context.hasPicture = decodePicture(field, &context.picture) && !context.picture.empty();
      return S_OK;
    case kName:
      return setName(contact, field);
    case kEmail:
      return setAttributed(contact, field, kEmailRows, std::size(kEmailRows));
    case kTel:
      return setAttributed(contact, field, kTelRows, std::size(kTelRows));
    case kAddr:
      return setAddresses(contact, field);
    default:
      return S_OK;  // UID and the fields the store does not keep
  }
}

// The picture of a saved contact replaced by the context's (removed when it has none), in the item
// until its next save.
bool setPicture(IItem* item, const CommitContext& context) {
  IStream* stream = nullptr;
  if (FAILED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream)) || stream == nullptr) {
    return false;
  }
  bool ok;
  ULARGE_INTEGER size{};
  if (context.hasPicture) {
    size.QuadPart = context.picture.size();
    ULONG written = 0;
    ok = SUCCEEDED(stream->SetSize(size)) &&
         SUCCEEDED(stream->Write(context.picture.data(), static_cast<ULONG>(context.picture.size()), &written)) &&
         written == context.picture.size();
  } else {
    ok = SUCCEEDED(stream->SetSize(size));
  }
  ok = ok && SUCCEEDED(stream->Commit(0));
  stream->Release();
  return ok;
}

// The picture of a saved contact replaced by the context's, saved.
bool storePicture(CEOID oid, const CommitContext& context) {
  IPOutlookApp2* app = jpl_pim_app();
  IItem* item = nullptr;
  if (app == nullptr || FAILED(app->GetItemFromOidEx(oid, 0, &item)) || item == nullptr) return false;
  const bool ok = setPicture(item, context) && SUCCEEDED(item->Save());
  item->Release();
  return ok;
}

// Deletes a contact that a failed commit had saved as new, so that retrying does not add it twice.
void deleteNew(CEOID oid) {
  IPOutlookApp2* app = jpl_pim_app();
  IItem* item = nullptr;
  if (app == nullptr || FAILED(app->GetItemFromOidEx(oid, 0, &item)) || item == nullptr) return;
  item->Delete();
  item->Release();
}

class ContactList final : public PimList {
 public:
  ContactList() : PimList(*jpl_pim_kind(kContactList)) {}

  int32_t maxValues(int32_t field) const override {
    return field == kAddr || field == kEmail ? 3 : field == kTel ? 9 : 1;
  }
  ArrayObject* getSupportedAttributes(int32_t field) const override {
    switch (field) {
      case kAddr:
        return jpl_pim_makeIntArray(kAddrAttributes, 3);
      case kEmail:
        return jpl_pim_makeIntArray(kEmailAttributes, 3);
      case kTel:
        return jpl_pim_makeIntArray(kTelAttributes, 9);
      default:
        return vorn::VornKNI_NewIntArray(0);
    }
  }
  ArrayObject* getSupportedArrayElements(int32_t field) const override {
    if (field == kAddr) return jpl_pim_makeIntArray(kAddrElements, 5);
    if (field == kName) return jpl_pim_makeIntArray(kNameElements, 5);
    return vorn::VornKNI_NewIntArray(0);
  }

  int32_t commitItem(PimItemObject* item) override {
    if (item == nullptr || item->fields == nullptr) return kPimFailed;
    const bool isNew = item->uid == nullptr;
    IContact* contact = nullptr;
    if (FAILED(getOrCreateItem(item->uid, IID_IContact, reinterpret_cast<void**>(&contact))) || contact == nullptr) {
      return kPimFailed;
    }
    CommitContext context;
    context.contact = contact;
    const ArrayObject* fields = item->fields;
    const auto* entries = fields->elements<vorn::Ref<PimFieldObject>>();
    for (int32_t i = 0; i < fields->length; ++i) {
      const PimFieldObject* field = entries[i];
      if (field != nullptr && FAILED(setField(context, field))) {
        contact->Release();
        return kPimFailed;
      }
    }
    // A stored contact takes its fields and picture in one save, which the store makes whole or
    // refuses (full) whole; a new one has no picture to open before its first save, and goes again
    // when its picture cannot follow.
    if (!isNew) {
      IItem* whole = nullptr;
      const bool pictured = SUCCEEDED(contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&whole))) &&
                            whole != nullptr && setPicture(whole, context);
      if (whole != nullptr) whole->Release();
      if (!pictured) {
        contact->Release();
        return kPimFailed;
      }
    }
    LONG oid = 0;
    if (FAILED(contact->Save()) || FAILED(contact->get_Oid(&oid))) {
      contact->Release();
      return kPimFailed;
    }
    contact->Release();
    if (isNew && !storePicture(static_cast<CEOID>(oid), context)) {
      deleteNew(static_cast<CEOID>(oid));
      return kPimFailed;
    }
    return jpl_pim_formatOid(static_cast<CEOID>(oid), -1, -1);
  }

 protected:
  ArrayObject* itemText(IDispatch* item) override {
    IContact* contact = nullptr;
    if (FAILED(item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact))) || contact == nullptr) {
      return jpl_pim_itemBlob(nullptr);
    }
    BSTR text = SysAllocString(u"BEGIN:VCARD\r\nVERSION:2.1\r\n");
    for (const NameRow& row : kVcardNames) text = appendField(text, row.field, row.name, contact);
    contact->Release();
    text = jpl_pim_bstrAppend(text, u"END:VCARD\r\n");
    return jpl_pim_itemBlob(text);
  }
};

}  // namespace

PimList* jpl_pim_newContactList() { return vorn::lowNew<ContactList>(); }
