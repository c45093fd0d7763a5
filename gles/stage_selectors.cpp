// Placeholders of stages built later. (The depth-kernel and fast-blend selectors live with their
// kernels, in depth_kernels.cpp and fragment_ops.cpp.)
#include <cstdlib>

#include "gles/sgl_context.h"

// The three lighting evaluators, chosen by sgl_selectLightingEvaluator. The lighting stage
// provides their bodies; until it does, nothing may light a vertex, and reaching one stops the
// process rather than drawing unlit colours as if they were lit.
void sgl_lightVertex(SglVertex*) { std::abort(); }
void sgl_lightVertexTwoSided(SglVertex*) { std::abort(); }
void sgl_lightVertexFast(SglVertex*) { std::abort(); }
