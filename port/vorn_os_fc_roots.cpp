// The FileConnection roots natives: the port's roots as Java String arrays.
#include "port/vorn_os_fc_roots.h"

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"
#include "kernel/vorn_upcall.h"
#include "port/jpl_fc_roots.h"

using vorn::ArrayObject;
using vorn::ObjectHeader;

namespace {

// Registers a variable holding a Java reference; a full root stack is an internal consistency
// failure reported under this module's name.
template <class T>
void pushRoot(T* const* slot) {
  VORN_ASSERT_AT(Vorn_nativeCallStateAdr + 1 < Vorn_nativeCallStateLimit, "base/src/pdap/fc/vorn_file_events",
                 __LINE__, "(Vorn_nativeCallStateAdr + 1) < Vorn_nativeCallStateLimit");
  *Vorn_nativeCallStateAdr++ = reinterpret_cast<NativeCallWord>(slot);
}

struct RootFields {
  uint32_t names = 0;
  uint32_t paths = 0;
};

const RootFields& rootFields() {
  static RootFields fields;
  if (fields.names == 0) {
    vorn::ClassObject* cls = vorn::VornKNI_FindClass("com/vorn/file/FileRoots");
    fields.names = vorn::VornKNI_FindField(cls, "rootNames", "[Ljava/lang/String;", 0);
    fields.paths = vorn::VornKNI_FindField(cls, "rootPaths", "[Ljava/lang/String;", 0);
    VORN_ASSERT(fields.names != 0 && fields.paths != 0);
  }
  return fields;
}

// The root-event queue over the kernel's upcall queues: events of type 300 to every listener
// (target -1), the root's name and path as two texts.
const JplFcEventQueueOps kUpcallQueues = {
    [](int words, int priority) -> void* { return vorn::Vorn_createEventQueue(words, priority); },
    [](void* queue) { vorn::Vorn_destroyEventQueue(static_cast<vorn::UpcallQueue*>(queue)); },
    [](void* queue, int subCode, const char16_t* name, int nameUnits, const char16_t* path, int pathUnits) {
      return static_cast<int>(vorn::Vorn_postEvent(static_cast<vorn::UpcallQueue*>(queue), -1, kJplFcRootEventType,
                                                   subCode, "ss", name, nameUnits, path, pathUnits));
    },
};

}  // namespace

ArrayObject* jpl_fc_newStringArray(const std::vector<std::string>& texts) {
  NativeRootScope scope;
  ArrayObject* array = vorn::VornKNI_NewObjectArray(static_cast<int32_t>(texts.size()));
  if (array == nullptr) return nullptr;
  pushRoot(&array);
  for (size_t i = 0; i < texts.size(); ++i) {
    vorn::StringObject* text = vorn::VornKNI_NewStringFromUtf8OrNull(texts[i].c_str());
    if (text == nullptr) return nullptr;
    array->elements<vorn::ObjectRef>()[i] = reinterpret_cast<ObjectHeader*>(text);
  }
  return array;
}

int32_t jpl_fc_setRootArrays(ObjectHeader* roots, const std::vector<std::string>& names,
                             const std::vector<std::string>* paths) {
  NativeRootScope scope;
  ArrayObject* nameArray = nullptr;
  ArrayObject* pathArray = nullptr;
  pushRoot(&roots);
  pushRoot(&nameArray);
  pushRoot(&pathArray);
  nameArray = jpl_fc_newStringArray(names);
  if (nameArray == nullptr) return -1;
  if (paths != nullptr) {
    pathArray = jpl_fc_newStringArray(*paths);
    if (pathArray == nullptr) return -1;
  }
  const RootFields& fields = rootFields();
  vorn::referenceAt(roots, fields.names) = reinterpret_cast<ObjectHeader*>(nameArray);
  if (paths != nullptr) vorn::referenceAt(roots, fields.paths) = reinterpret_cast<ObjectHeader*>(pathArray);
  return 0;
}

int32_t jpl_fc_initRoots(ObjectHeader* roots, int32_t kind) {
  NativeRootScope scope;
  pushRoot(&roots);
  vorn::VornKNI_CurrentNativeState();
  jpl_fc_setDefaultEventQueueOps(&kUpcallQueues);
  // The roots are copied under the roots lock; the Java objects are made after it, so the lock is
  // never held across an allocation (or a throw that leaves this native).
  JplFcRoots copy;
  jpl_fc_takeRoots(kind, &copy);
  return jpl_fc_setRootArrays(roots, copy.names, &copy.paths);
}

int32_t jpl_fc_shutdownRoots(vorn::ClassObject*) {
  vorn::VornKNI_CurrentNativeState();
  jpl_fc_releaseRoots();
  return 0;
}
