// The two span drivers: span clipping and the first pixel's offset, then depth stage, alpha test,
// colour, fog and write, on the single-texture path (RGB565) and on the combiner path.
//
// A span wider than the 640-pixel arrays of the span work block is drawn in pieces of at most 640
// pixels; every stage starts from xOffset, whose integer part counts the pixels before the piece,
// so a piece continues the interpolants exactly where the previous one stopped.
#include <cstring>

#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

struct SpanExtent {
  int32_t first;    // first drawn pixel (x)
  int32_t count;    // pixels drawn
  int64_t xOffset;  // 16.16 from the edge's unclipped x to the first pixel's centre
};

// Clips the span to the raster clip range. A pixel is drawn when its centre lies in
// (left, right]: a centre exactly on the left end is not drawn, one on the right end is.
bool clipSpan(const SglContext* ctx, const SglEdge* edge, SpanExtent& out) {
  const int64_t left = edge->x > ctx->clipLeft ? edge->x : ctx->clipLeft;
  const int64_t right = edge->xRight < ctx->clipRight ? edge->xRight : ctx->clipRight;
  const int64_t first = (left + 0x8000) >> 16;
  const int64_t count = ((right - 0x8000) >> 16) - first + 1;
  if (count <= 0) return false;
  out.first = static_cast<int32_t>(first);
  out.count = static_cast<int32_t>(count);
  out.xOffset = (first << 16) + 0x8000 - edge->x;
  return true;
}

// Calls piece(xOffset, pixel index, count) for consecutive pieces of at most 640 pixels.
template <class Piece>
void forEachPiece(const SglContext* ctx, const SglEdge* edge, Piece&& piece) {
  SpanExtent span;
  if (ctx->surface.colorBuffer == nullptr || ctx->surface.depthBuffer == nullptr) return;
  if (!clipSpan(ctx, edge, span)) return;
  int64_t xOffset = span.xOffset;
  int32_t pixel = sgl_spanScratch()->rowBase + span.first;
  for (int32_t left = span.count; left > 0;) {
    // Offsets beyond 16.16 range cannot come from clipped geometry; such a span is not drawn.
    if (xOffset > INT32_MAX || xOffset < INT32_MIN) return;
    const int32_t n = left < kSglMaxSpan ? left : kSglMaxSpan;
    const auto offset = static_cast<int32_t>(xOffset);
    piece(offset, pixel, n);
    xOffset += static_cast<int64_t>(n) << 16;
    pixel += n;
    left -= n;
  }
}

// Copies the depth words of the pass runs from depthSave into the depth buffer.
void commitDepth(int32_t* depth) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        std::memcpy(depth + pos, w->depthSave + pos, static_cast<size_t>(n) * 4);
      },
      [](int32_t, int32_t) {});
}

void saveRuns(int32_t count) {
  SglSpanScratch* w = sgl_spanScratch();
  if (count > 0) std::memcpy(w->savedRuns, w->runs, static_cast<size_t>(count) * 2);
}

constexpr uint32_t kPerspectiveFlag = 1u << 5;

void singleTexturePiece(const SglContext* ctx, const SglEdge* edge, const SglTextureLevel* level,
                        int32_t xOffset, int32_t pixel, int32_t n) {
  SglSpanScratch* w = sgl_spanScratch();
  int32_t* depth = ctx->surface.depthBuffer + pixel;
  if (ctx->alphaTestEnabled) {
    w->runCount = sgl_alphaTestSpan(edge, &xOffset, n, depth, level);
  } else {
    w->runCount = ctx->depthKernelWrite(&edge->zLeft, &xOffset, n, depth);
  }
  if (w->runCount == 0) return;
  const uint32_t rgbMask = ctx->colorMask & 7u;
  if (rgbMask == 0) return;  // depth is written as the depth stage decided

  uint16_t* row = static_cast<uint16_t*>(ctx->surface.colorBuffer) + pixel;
  // A textured mode always comes with its level; without one the span is drawn untextured.
  const uint32_t texMode = level != nullptr ? w->texMode : 0;
  const bool persp = (w->rasterFlags & kPerspectiveFlag) != 0;
  // A partial colour mask needs the writer: the direct fillers store whole pixels.
  if (ctx->plainWrite && rgbMask == 7u && (level == nullptr || level->palette == nullptr)) {
    switch (texMode) {
      case 1:
        if (persp) {
          sgl_fillDirectReplacePersp(edge, &xOffset, row, level);
        } else {
          sgl_fillDirectReplace(edge, row, level, &xOffset);
        }
        return;
      case 2:
        if (persp) {
          sgl_fillDirectModulatePersp(edge, &xOffset, row, level);
        } else {
          sgl_fillDirectModulate(edge, &xOffset, row, level);
        }
        return;
      default:
        sgl_fillDirectGouraud(edge, row, &xOffset);
        return;
    }
  }

  const bool alphaWanted = ctx->rasterBlend != 0 || ctx->pixelFormat.alphaBits != 0;
  uint32_t* colors = w->colorSpan;
  switch (texMode) {
    case 1:
      if (persp) {
        sgl_fillReplacePersp(edge, 0, &xOffset, colors, level);
      } else {
        sgl_fillReplace(edge, 0, &xOffset, colors, level);
      }
      break;
    case 2:
      if (persp) {
        if (alphaWanted) {
          sgl_fillModulatePerspRgba(edge, &xOffset, colors, level);
        } else {
          sgl_fillModulatePerspRgb(edge, &xOffset, colors, level);
        }
      } else if (alphaWanted) {
        sgl_fillModulateRgba(edge, &xOffset, colors, level);
      } else {
        sgl_fillModulateRgb(edge, &xOffset, colors, level);
      }
      break;
    default:
      if (alphaWanted) {
        sgl_fillGouraudRgba(edge, colors, &xOffset);
      } else {
        sgl_fillGouraudRgb(edge, colors, &xOffset);
      }
      break;
  }
  if (ctx->rasterFog == 1) sgl_fogSpan565(edge, colors, xOffset);
  sgl_blendSpan565(ctx->rasterBlendSrc, ctx->rasterBlendDst, colors, row);
}

void combinerPiece(const SglContext* ctx, const SglEdge* edge, const SglCombinerStage* stages,
                   const SglTextureLevel* const* levels, const int32_t* perspective,
                   int32_t xOffset, int32_t pixel, int32_t n) {
  SglSpanScratch* w = sgl_spanScratch();
  int32_t* depth = ctx->surface.depthBuffer + pixel;
  // With the alpha test on, depth words wait in depthSave until the colour's alpha decides.
  const bool deferred = ctx->alphaTestEnabled && ctx->depthWrite == 1;
  if (deferred) {
    std::memcpy(w->depthSave, depth, static_cast<size_t>(n) * 4);
    w->runCount = ctx->depthKernelWrite(&edge->zLeft, &xOffset, n, w->depthSave);
  } else {
    w->runCount = ctx->depthKernelWrite(&edge->zLeft, &xOffset, n, depth);
  }
  if (w->runCount == 0) return;
  if (ctx->colorMask == 0 && !deferred) return;

  uint32_t* colors = w->colorSpan;
  const uint32_t units = ctx->textureUnitCount;
  // Two plain fixed-function units, both textured: one pass combines the primary colour with the
  // texels of both (fetched by that pass for repeating RGB565 textures, else into a buffer each).
  const bool fusedPair = units == 2 && stages[0].fixed != kSglStageGeneral &&
                         stages[1].fixed != kSglStageGeneral && levels[0] != nullptr && levels[1] != nullptr;
  if (fusedPair) {
    const bool together = perspective[0] == perspective[1];
    // Two repeating RGB565 textures: fetched in the combine's own walk. With nothing after the
    // combine but a plain write to an RGB565 surface, the results go straight to the pixels.
    const bool plainWrite = ctx->surfaceFormat == kSglSurface565 && !ctx->alphaTestEnabled &&
                            ctx->rasterFog != 1 && ctx->colorMask == 15u && ctx->rasterBlend == 0 &&
                            ctx->colorLogicOpEnabled == 0;
    uint16_t* surface = plainWrite ? static_cast<uint16_t*>(ctx->surface.colorBuffer) + pixel : nullptr;
    if (together && sgl_combineFetchedPair565(edge, &xOffset, perspective[0] != 0, stages[0].fixed,
                                              stages[1].fixed, levels, stages[1].output, surface)) {
      if (surface != nullptr) return;
      colors = stages[1].output;
    } else {
      // Two RGB565 textures stay as stored until the combine's lanes widen them.
      const bool raw565 = together && sgl_fetchTexelPair565(edge, &xOffset, perspective[0] != 0, levels,
                                                            w->texelSpan, w->operandSpan[0]);
      const bool walkedTogether = raw565 || (together && sgl_fetchTexelPair(edge, &xOffset, perspective[0] != 0,
                                                                            levels, w->texelSpan, w->operandSpan[0]));
      for (int u = 0; u < 2 && !walkedTogether; ++u) {
        uint32_t* texels = u == 0 ? w->texelSpan : w->operandSpan[0];
        if (perspective[u] != 0) {
          sgl_fetchTexelsPersp(edge, u, &xOffset, texels, levels[u]);
        } else {
          sgl_fetchTexels(edge, u, &xOffset, texels, levels[u]);
        }
      }
      // The result lands where the second stage would have put it.
      colors = stages[1].output;
      sgl_combineFixedPair(edge, &xOffset, stages[0].fixed, stages[1].fixed, w->texelSpan, w->operandSpan[0], colors,
                           raw565);
    }
  }
  for (uint32_t u = 0; u < units && !fusedPair; ++u) {
    const SglCombinerStage& st = stages[u];
    if (st.primaryBuffer != nullptr) sgl_fillPrimaryArgb(edge, st.primaryBuffer, &xOffset);
    if (st.texelBuffer != nullptr && levels[u] != nullptr) {
      if (perspective[u] != 0) {
        sgl_fetchTexelsPersp(edge, static_cast<int>(u), &xOffset, st.texelBuffer, levels[u]);
      } else {
        sgl_fetchTexels(edge, static_cast<int>(u), &xOffset, st.texelBuffer, levels[u]);
      }
    }
    if (st.constBuffer != nullptr) sgl_fillConstant(st.constBuffer, ctx->texEnvColorPacked[u]);
    const uint32_t* ops[3];
    for (int k = 0; k < 3; ++k) {
      if (st.rgbOperand[k] != nullptr) {
        st.rgbOperand[k](w->operandSpan[k], st.rgbSource[k]);
        ops[k] = w->operandSpan[k];
      } else {
        ops[k] = st.rgbSource[k];
      }
    }
    if (st.rgbCombine != nullptr) st.rgbCombine(st.output, ops[0], ops[1], ops[2]);
    for (int k = 0; k < 3; ++k) {
      if (st.alphaOperand[k] != nullptr) {
        st.alphaOperand[k](w->operandSpan[k], st.alphaSource[k]);
        ops[k] = w->operandSpan[k];
      } else {
        ops[k] = st.alphaSource[k];
      }
    }
    if (st.alphaCombine != nullptr) st.alphaCombine(st.output, ops[0], ops[1], ops[2]);
    if (st.rgbScale != 0x10000) sgl_combineScaleRgb(st.output, st.output, st.rgbScale);
    if (st.alphaScale != 0x10000) sgl_combineScaleAlpha(st.output, st.output, st.alphaScale);
    colors = st.output;
  }

  if (ctx->alphaTestEnabled) {
    saveRuns(w->runCount);
    w->runCount = sgl_alphaTestRuns(colors, w->runCount);
  }
  if (deferred) commitDepth(depth);
  if (ctx->colorMask == 0 || w->runCount == 0) return;
  if (ctx->rasterFog == 1) sgl_fogSpan32(edge, colors, &xOffset);
  sgl_writeSpan32(colors, pixel);
}

}  // namespace

int32_t sgl_alphaTestSpan(const SglEdge* edge, const int32_t* xOffset, int32_t count,
                          int32_t* depth, const SglTextureLevel* level) {
  const SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_spanScratch();
  const bool writes = ctx->depthWrite == 1;
  int32_t n;
  if (writes) {
    std::memcpy(w->depthSave, depth, static_cast<size_t>(count) * 4);
    n = ctx->depthKernelWrite(&edge->zLeft, xOffset, count, w->depthSave);
  } else {
    n = ctx->depthKernelWrite(&edge->zLeft, xOffset, count, depth);
  }
  saveRuns(n);
  const bool persp = (w->rasterFlags & kPerspectiveFlag) != 0;
  if (level == nullptr) {
    n = sgl_alphaFuncRunsColor(edge, xOffset, n);
  } else {
    const uint32_t format = level->internalFormat;
    const bool hasAlpha =
        format == kSglFormatRgbaRotated || format == kSglFormatRgbaInPlace || format == GL_ALPHA;
    if (hasAlpha && ctx->alphaFunc == GL_NOTEQUAL && ctx->alphaRef == 0) {
      n = persp ? sgl_alphaKeyRunsPersp(edge, xOffset, level, n)
                : sgl_alphaKeyRuns(edge, xOffset, level, n);
    } else if (hasAlpha || format == GL_PALETTE8_RGBA8_OES || format == kSglPalette8Rgba8InPlace) {
      n = persp ? sgl_alphaFuncRunsPersp(edge, xOffset, level, n)
                : sgl_alphaFuncRuns(edge, xOffset, level, n);
    }
    // Other formats have no alpha to test: every pixel passes and the runs stay as they are.
  }
  if (writes) {
    w->runCount = n;
    commitDepth(depth);
  }
  return n;
}

void sgl_rasterSpan(const SglEdge* edge, const SglTextureLevel* level) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || sgl_spanScratch() == nullptr) return;
  forEachPiece(ctx, edge, [&](int32_t xOffset, int32_t pixel, int32_t n) {
    singleTexturePiece(ctx, edge, level, xOffset, pixel, n);
  });
}

void sgl_rasterSpanCombine(const SglEdge* edge, const SglCombinerStage* stages,
                           const SglTextureLevel* const* levels, const int32_t* perspective) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || sgl_spanScratch() == nullptr) return;
  forEachPiece(ctx, edge, [&](int32_t xOffset, int32_t pixel, int32_t n) {
    combinerPiece(ctx, edge, stages, levels, perspective, xOffset, pixel, n);
  });
}

int sgl_clipTestFragment(int32_t x, int32_t y) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || !ctx->clipRectNarrowed) return 1;
  const int32_t cx = ctx->clipRect[0];
  const int32_t cy = ctx->clipRect[1];
  const int32_t ch = ctx->clipRect[2];
  const int32_t cw = ctx->clipRect[3];
  if (ch < 1 || cw < 1) return 0;
  const int64_t x0 = static_cast<int64_t>(cx) << 16;
  const int64_t y0 = static_cast<int64_t>(cy) << 16;
  return x0 <= x && x < x0 + (static_cast<int64_t>(cw) << 16) && y0 <= y &&
         y < y0 + (static_cast<int64_t>(ch) << 16);
}
