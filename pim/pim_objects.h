// The Java PIM objects as the natives see them: the fields the natives read and write, in the
// order the classes of com.vorn.pim and javax.microedition.pim declare them (each field aligned to
// its size). The layouts are checked against the class image by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/object_model.h"
#include "kernel/ref.h"

namespace vorn::pim {

// com/vorn/pim/PIMListImpl (and its subclasses, whose own fields follow).
struct PimListObject {
  ObjectHeader header;
  Ref<StringObject> name;  // 0x0c: null asks for the type's list; its name after the open
  int32_t spare;           // 0x10
  uint32_t handle;         // 0x14: the native PimList (low memory), 0 while not open
  uint8_t open;            // 0x18
  int32_t useCount;        // 0x1c: the Java side's
  int32_t mode;            // 0x20: PIM.READ_ONLY 1, WRITE_ONLY 2, READ_WRITE 3
  int32_t type;            // 0x24: PIM.CONTACT_LIST 1, EVENT_LIST 2, TODO_LIST 3
};
static_assert(offsetof(PimListObject, name) == 0x0c);
static_assert(offsetof(PimListObject, handle) == 0x14);
static_assert(offsetof(PimListObject, open) == 0x18);
static_assert(offsetof(PimListObject, useCount) == 0x1c);
static_assert(offsetof(PimListObject, mode) == 0x20);
static_assert(offsetof(PimListObject, type) == 0x24);

// com/vorn/pim/PIMItemImpl.
struct PimItemObject {
  ObjectHeader header;
  int32_t spare;             // 0x0c
  int64_t revision;          // 0x10: written by the commit
  Ref<StringObject> uid;     // 0x18: the store identifier in lower-case hexadecimal, or null
  uint32_t javaWords[3];     // 0x1c
  Ref<ArrayObject> fields;   // 0x28: PIMField[]
  uint8_t modified;          // 0x2c
  int32_t spare2;            // 0x30
  Ref<PimListObject> list;   // 0x34
};
static_assert(offsetof(PimItemObject, revision) == 0x10);
static_assert(offsetof(PimItemObject, uid) == 0x18);
static_assert(offsetof(PimItemObject, fields) == 0x28);
static_assert(offsetof(PimItemObject, modified) == 0x2c);
static_assert(offsetof(PimItemObject, list) == 0x34);

struct RepeatRuleObject;

// com/vorn/pim/EventImpl: the item and its repeat rule.
struct EventObject {
  PimItemObject item;
  Ref<RepeatRuleObject> repeat;  // 0x38
};
static_assert(offsetof(EventObject, repeat) == 0x38);

// com/vorn/pim/PIMField: one field of an item with its values.
struct PimFieldObject {
  ObjectHeader header;
  int32_t field;                // 0x0c: the JSR-75 field constant
  uint32_t javaWords[2];        // 0x10
  int32_t valueCount;           // 0x18
  Ref<ArrayObject> attributes;  // 0x1c: int[], one mask per value
  Ref<ArrayObject> values;      // 0x20: String[], long[], int[], boolean[], String[][] or byte[][]
};
static_assert(offsetof(PimFieldObject, valueCount) == 0x18);
static_assert(offsetof(PimFieldObject, attributes) == 0x1c);
static_assert(offsetof(PimFieldObject, values) == 0x20);

// javax/microedition/pim/RepeatRule: two references, the int fields (0 = not set) and the end
// date (Long.MIN_VALUE = not set).
struct RepeatRuleObject {
  ObjectHeader header;
  uint32_t javaRefs[2];   // 0x0c
  int32_t frequency;      // 0x14
  int32_t count;          // 0x18
  int32_t interval;       // 0x1c
  int32_t monthInYear;    // 0x20
  int32_t dayInWeek;      // 0x24
  int32_t weekInMonth;    // 0x28
  int32_t dayInMonth;     // 0x2c
  int32_t dayInYear;      // 0x30
  int64_t end;            // 0x38
};
static_assert(offsetof(RepeatRuleObject, frequency) == 0x14);
static_assert(offsetof(RepeatRuleObject, dayInYear) == 0x30);
static_assert(offsetof(RepeatRuleObject, end) == 0x38);

// com/vorn/pim/PIMItemEnumeration.
struct PimEnumerationObject {
  ObjectHeader header;
  Ref<PimItemObject> next;   // 0x0c
  Ref<PimListObject> list;   // 0x10
};

// The values of a field: `count` elements of the values array, never more than it holds; null for
// a field without an array.
template <class T>
const T* fieldValues(const PimFieldObject* field, int32_t* count) {
  *count = 0;
  if (field == nullptr) return nullptr;
  const ArrayObject* values = field->values;
  if (values == nullptr) return nullptr;
  int32_t n = field->valueCount;
  if (n < 0) n = 0;
  if (n > values->length) n = values->length;
  *count = n;
  return values->elements<T>();
}

// The attribute mask of value `index` (0 when the field has none for it).
inline int32_t fieldAttribute(const PimFieldObject* field, int32_t index) {
  const ArrayObject* attributes = field->attributes;
  if (attributes == nullptr || index < 0 || index >= attributes->length) return 0;
  return attributes->elements<int32_t>()[index];
}

}  // namespace vorn::pim
