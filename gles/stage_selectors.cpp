// Selectors of the depth stage and of the fast fragment writers, run whenever the raster state is
// derived. No depth kernel or fast writer is built into the renderer yet, so neither is chosen;
// the span stages replace these selectors with their own.
#include <cstdlib>

#include "gles/sgl_context.h"

SglDepthKernel sgl_selectDepthKernel(uint32_t, int32_t, const SglContext*) { return nullptr; }

SglFastBlendKernel sgl_selectFastBlend(const SglContext*) { return nullptr; }

// The three lighting evaluators, chosen by sgl_selectLightingEvaluator. The lighting stage
// provides their bodies; until it does, nothing may light a vertex, and reaching one stops the
// process rather than drawing unlit colours as if they were lit.
void sgl_lightVertex(SglVertex*) { std::abort(); }
void sgl_lightVertexTwoSided(SglVertex*) { std::abort(); }
void sgl_lightVertexFast(SglVertex*) { std::abort(); }
