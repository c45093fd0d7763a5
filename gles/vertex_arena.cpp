// The process-wide vertex arena and index cache, shared by every context.
#include "gles/sgl_context.h"
#include "gles/sgl_vertex.h"

int sgl_acquireVertexArenas() {
  SglGlobals& g = sgl_globals;
  if (g.vertexArena == nullptr) {
    g.vertexArena = static_cast<SglVertex*>(sgl_malloc(sizeof(SglVertex) * kSglArenaVertices));
    if (g.vertexArena == nullptr) return 0;
  }
  if (g.indexCache == nullptr) {
    g.indexCache = static_cast<uint16_t*>(sgl_malloc(sizeof(uint16_t) * kSglIndexCacheEntries));
    if (g.indexCache == nullptr) {
      // The arena alone is of no use: give it back so that nothing is held after a failure.
      if (g.arenaRefs == 0) {
        sgl_free(g.vertexArena);
        g.vertexArena = nullptr;
      }
      return 0;
    }
    sgl_memset16(g.indexCache, 0, kSglIndexCacheEntries);
  }
  ++g.arenaRefs;
  return 1;
}

void sgl_releaseVertexArenas() {
  SglGlobals& g = sgl_globals;
  if (g.arenaRefs > 0) --g.arenaRefs;
  if (g.arenaRefs == 0 && g.vertexArena != nullptr) {
    sgl_free(g.vertexArena);
    sgl_free(g.indexCache);
    g.vertexArena = nullptr;
    g.indexCache = nullptr;
  }
}
