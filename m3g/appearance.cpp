// The natives that create and delete Appearance peers.
#include "m3g/appearance.h"

#include "m3g/glue.h"

namespace {
using vorn::m3g::Appearance;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
}  // namespace

extern "C" {

int32_t m3g_Appearance_create() { return glue::staticNative<&Appearance::create>(); }
int32_t m3g_Appearance_duplicate() { return glue::staticNative<&Appearance::duplicate, glue::Handle<Appearance>>(); }
void m3g_Appearance_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Appearance>>(); }

}  // extern "C"
