// Golden scenes of the renderer: sequences of OpenGL ES 1.1 calls, compiled twice, once against
// this renderer (the tests) and once against Mesa's OpenGL ES 1.1 (the reference helper program),
// so that both draw exactly the same calls.
//
// Every scene draws into a width × height RGB565 surface with a 32-bit depth buffer that the
// caller has made current; it sets the viewport and clears colour and depth itself. Scenes avoid
// what this renderer documents as different from the OpenGL ES reference (mip level choice,
// polygon offset, fully fogged triangles, texture filters other than nearest).
#pragma once

#include <string>
#include <vector>

struct SceneInfo {
  std::string name;
  // Largest per-channel difference (RGB565 steps: red and blue 0..31, green 0..63 halved) a pixel
  // may show before it counts as differing.
  int tolerance;
  // Differing pixels allowed per 10,000 covered pixels (edges, texel boundaries).
  int allowedPerTenThousand;
};

const std::vector<SceneInfo>& sceneList();
// Draws scene `index` of sceneList(); 0 when there is no such scene.
int drawScene(int index, int width, int height);
