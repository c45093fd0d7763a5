// Building blocks of triangle set-up shared by the general triangle path and the quality-level
// rasterizers: gradients and edges for a chosen set of texture units, the sort by y, the three
// edge records and the scan-line walk over them.
#pragma once

#include <cstdint>

#include "gles/sgl_context.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_triangle.h"

namespace sgl_tri {

// The units whose coordinates the general path interpolates: below the unit count, TEXTURE_2D on
// (bit u for unit u).
uint32_t coordinateUnits(const SglContext* ctx);

// sgl_setupGradients and sgl_setupEdge for the texture units in `units` (bit u for unit u).
void setupGradients(const SglVertex* s, const SglPerspectiveRecord* q, SglSpanGradients* g,
                    uint32_t flags, uint32_t units);
void setupEdge(const SglVertex* s, const SglPerspectiveRecord* q, int from, int to,
               uint32_t flags, uint32_t units, SglEdge* e);

// Sorts the setup vertices by winY with the tie rules of the triangle path: top, mid, bottom.
void sortByY(const SglVertex* s, int* top, int* mid, int* bottom);

// The three edge records of a sorted triangle and the record that walks the spans.
struct Edges {
  SglEdge left{}, upper{}, lower{}, right{};
  bool middleRight = false;
  SglEdge* walking = nullptr;
};

// Sets up the edges: the edge on the left carries the attributes of `flags`, and the walking
// record takes the right end's x and step from the edge on the right.
void setupEdges(const SglVertex* s, const SglPerspectiveRecord* q, int top, int mid, int bottom,
                uint32_t flags, uint32_t units, Edges& e);
// Switches the walk to the lower half of the triangle.
void enterLowerHalf(Edges& e);

// Draws the triangle's scan lines: line(walking record) for the upper half and then the lower
// half, rowBase of the span work block following the scan line; line() also steps the record.
template <class Line>
void walkTriangle(Edges& e, int32_t width, Line&& line) {
  SglSpanScratch* w = sgl_spanScratch();
  // The steppers count the walking record's lines down: take both counts first.
  const int32_t upperLines = e.upper.lines, lowerLines = e.lower.lines;
  w->rowBase = e.walking->y * width;
  for (int32_t i = 0; i < upperLines; ++i) {
    line(e.walking);
    w->rowBase += width;
  }
  enterLowerHalf(e);
  for (int32_t i = 0; i < lowerLines; ++i) {
    line(e.walking);
    w->rowBase += width;
  }
}

}  // namespace sgl_tri
