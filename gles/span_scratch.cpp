// The shared span work block and the reciprocal table of the span fillers.
#include "gles/sgl_span.h"

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

int sgl_acquireSpanScratch() {
  SglGlobals& g = sgl_globals;
  if (g.spanScratch == nullptr) {
    auto* block = static_cast<SglSpanScratch*>(sgl_malloc(sizeof(SglSpanScratch)));
    if (block == nullptr) return 0;
    sgl_memset(block, 0, sizeof(SglSpanScratch));
    g.spanScratch = block;
  }
  ++g.spanScratchRefs;
  return 1;
}

void sgl_releaseSpanScratch() {
  SglGlobals& g = sgl_globals;
  if (g.spanScratchRefs > 0) --g.spanScratchRefs;
  if (g.spanScratchRefs == 0 && g.spanScratch != nullptr) {
    sgl_free(g.spanScratch);
    g.spanScratch = nullptr;
  }
}

void sgl_buildReciprocalTables() {
  int32_t* r = sgl_globals.spanReciprocal;
  r[0] = kSglOne;
  for (int x = 1; x < 640; ++x) {
    // Single precision, as the table has always been built: 65536 / x rounded to the nearest.
    float q = 65536.0f / static_cast<float>(x);
    r[x] = static_cast<int32_t>(q + 0.5f);
  }
}
