// Placeholders of stages built later. (The depth-kernel and fast-blend selectors live with their
// kernels, in depth_kernels.cpp and fragment_ops.cpp.)
#include "gles/sgl_pipeline.h"
#include "gles/sgl_triangle.h"

// The point and line rasterizers: until they exist, points and lines get their per-vertex work
// and draw nothing.
void sgl_rasterPoint(SglVertex*) {}
void sgl_rasterLine(SglVertex*) {}

// The quality-level rasterizers of the vendor hint values 0x11103..0x11109. Until they exist,
// those values draw through the general triangle path; every other value with a low half of
// 0x1103 or more draws nothing.
SglTriangleRasterizer sgl_selectQualityRasterizer(uint32_t hint) {
  return hint >= 0x11103 && hint <= 0x11109 ? sgl_drawTriangle : nullptr;
}
