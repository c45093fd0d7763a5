// Golden scenes of the renderer: sequences of OpenGL ES 1.1 calls, compiled twice, once against
// this renderer (the tests) and once against Mesa's OpenGL ES 1.1 (the reference helper program),
// so that both draw exactly the same calls.
//
// Every scene draws into a width × height surface with a 32-bit depth buffer that the caller has
// made current in a fresh context: RGB565, or RGB565 with an 8-bit alpha (Mesa: RGBA8888); it sets
// the viewport and clears colour and depth itself. Scenes avoid what this renderer documents as
// different from the OpenGL ES reference (mip level choice, polygon offset, fully fogged
// triangles, texture filters other than nearest, the alpha of GL_REPLACE with textures without
// alpha, wide lines).
//
// Scenes come in groups; one test compares a whole group with one run of the reference helper.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SceneInfo {
  std::string name;
  // Largest per-channel difference (RGB565 steps: red and blue 0..31, green 0..63 halved, alpha
  // in steps of 8) a pixel may show before it counts as differing.
  int tolerance;
  // Differing pixels allowed per 10,000 pixels of the surface (edges, texel boundaries).
  int allowedPerTenThousand;
  std::string group;
  bool alphaSurface = false;  // RGB565 + A8 (Mesa: RGBA8888) instead of RGB565
  // A pixel also matches a pixel of the other picture one step away in any direction, both
  // ways (for lines whose ends come from clipping, which the two renderers step differently).
  bool nearbyMatch = false;
};

const std::vector<SceneInfo>& sceneList();
// The group names, in the order their first scenes appear in sceneList().
std::vector<std::string> sceneGroups();
// Draws scene `index` of sceneList(); 0 when there is no such scene.
int drawScene(int index, int width, int height);

// Registration of the scene families kept in files of their own.
struct SceneEntry {
  SceneInfo info;
  std::function<void(int, int)> draw;
};
void addEnvironmentScenes(std::vector<SceneEntry>& scenes);
void addPointLineScenes(std::vector<SceneEntry>& scenes);
