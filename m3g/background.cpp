// The natives that create and delete Background peers.
#include "m3g/background.h"

#include "m3g/glue.h"

namespace {
using vorn::m3g::Background;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
}  // namespace

extern "C" {

int32_t m3g_Background_create() { return glue::staticNative<&Background::create>(); }
int32_t m3g_Background_duplicate() { return glue::staticNative<&Background::duplicate, glue::Handle<Background>>(); }
void m3g_Background_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Background>>(); }

}  // extern "C"
