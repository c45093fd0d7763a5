// The golden scenes. This file is compiled into the renderer's tests and, with VORN_SCENES_MESA
// defined, into the Mesa reference helper: it may only use OpenGL ES 1.1 calls that both offer.
#include "tests/gles/scenes.h"

#include <functional>

#include "tests/gles/scene_kit.h"

namespace {

using namespace scenekit;

// ---- Scenes -----------------------------------------------------------------------------------

void sceneFlat(int w, int h) {
  begin(w, h);
  glShadeModel(GL_FLAT);
  Mesh m;
  const double tris[][6] = {{-0.9, -0.9, -0.2, -0.7, -0.6, -0.1}, {0.1, -0.95, 0.93, -0.6, 0.4, 0.05},
                            {-0.85, 0.1, -0.15, 0.2, -0.55, 0.9},  {0.05, 0.15, 0.95, 0.35, 0.3, 0.97},
                            {-0.3, -0.35, 0.37, -0.2, 0.02, 0.41}};
  int k = 0;
  for (const auto& t : tris) {
    for (int v = 0; v < 3; ++v) {
      m.vertex(t[2 * v], t[2 * v + 1], 0);
      m.colour(0.2 + 0.15 * k, 0.9 - 0.2 * v, 0.3 + 0.1 * ((k + v) % 5));
    }
    ++k;
  }
  m.draw(GL_TRIANGLES);
}

void sceneSmooth(int w, int h) {
  begin(w, h);
  Mesh fan;
  fan.vertex(0.03, -0.02, 0);
  fan.colour(1, 1, 1);
  for (int i = 0; i <= 12; ++i) {
    const double a = 2 * kPi * i / 12 + 0.1;
    fan.vertex(0.8 * std::cos(a), 0.85 * std::sin(a), 0);
    fan.colour(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a), 0.5 - 0.45 * std::cos(a));
  }
  fan.draw(GL_TRIANGLE_FAN);
  Mesh strip;
  for (int i = 0; i < 10; ++i) {
    strip.vertex(-0.95 + 0.2 * i, i % 2 ? -0.97 : -0.83, 0);
    strip.colour(i / 9.0, 1 - i / 9.0, (i % 3) / 2.0);
  }
  strip.draw(GL_TRIANGLE_STRIP);
}

void sceneDepth(int w, int h) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, translate(0, 0, -4) * rotate(25, 0.3, 1, 0.1));
  Mesh m;
  const double tris[3][9] = {{-1.3, -1.0, 0.9, 1.2, -0.6, -0.8, 0.1, 1.3, 0.2},
                             {-1.2, 0.9, -0.7, 1.25, 0.7, 0.8, -0.1, -1.2, 0.1},
                             {-1.4, 0.05, 0.6, 1.35, -0.2, 0.5, 0.3, 0.4, -1.0}};
  const double colours[3][3] = {{0.9, 0.3, 0.2}, {0.2, 0.8, 0.3}, {0.3, 0.4, 0.95}};
  for (int t = 0; t < 3; ++t) {
    for (int v = 0; v < 3; ++v) {
      // One colour per triangle: Mesa interpolates colours perspective-correctly, this renderer
      // linearly on the screen.
      m.vertex(tris[t][3 * v], tris[t][3 * v + 1], tris[t][3 * v + 2]);
      m.colour(colours[t][0], colours[t][1], colours[t][2]);
    }
  }
  m.draw(GL_TRIANGLES);
}

// Triangles of both windings; each half of the screen culls a different face.
void sceneCulled(int w, int h) {
  begin(w, h);
  glEnable(GL_CULL_FACE);
  for (int half = 0; half < 2; ++half) {
    glFrontFace(half == 0 ? GL_CCW : GL_CW);
    glCullFace(half == 0 ? GL_BACK : GL_FRONT);
    Mesh m;
    for (int i = 0; i < 8; ++i) {
      const double cx = -0.75 + 0.5 * (i % 4), cy = half == 0 ? 0.5 : -0.5;
      const bool ccw = (i % 3) != 0;
      const double x[3] = {cx - 0.2, cx + 0.21, cx - 0.03};
      const double y[3] = {cy - 0.18 + 0.05 * (i / 4), cy - 0.17, cy + 0.22};
      for (int v = 0; v < 3; ++v) {
        const int k = ccw ? v : 2 - v;
        m.vertex(x[k], y[k], 0);
        m.colour(0.3 + 0.2 * k, 0.9 - 0.1 * i, 0.2 + 0.1 * i);
      }
    }
    m.draw(GL_TRIANGLES);
  }
}

// Triangles crossing the near plane and the sides of the view volume.
void sceneClipped(int w, int h) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, identity());
  Mesh m;
  const double tris[3][9] = {{-3.0, -1.2, -0.5, 2.5, -1.5, -6.0, 0.4, 2.0, -3.0},
                             {-0.2, 0.5, -2.0, 4.0, 1.0, -5.0, 1.5, -3.0, -3.5},
                             {-2.5, 1.8, -4.0, -0.5, -2.5, 0.5, 1.0, 0.8, -2.5}};
  for (int t = 0; t < 3; ++t) {
    for (int v = 0; v < 3; ++v) {
      m.vertex(tris[t][3 * v], tris[t][3 * v + 1], tris[t][3 * v + 2]);
      m.colour(t == 0 ? 0.95 : 0.2, t == 1 ? 0.9 : 0.25, t == 2 ? 0.85 : 0.3);
    }
  }
  m.draw(GL_TRIANGLES);
}

// ---- Textured scenes --------------------------------------------------------------------------

void sceneTextured(int w, int h, const TextureFormat& f, bool repeat) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLenum wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfixed>(wrap));
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfixed>(wrap));
  uploadTexture(f);
  glEnable(GL_TEXTURE_2D);
  if (f.alpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const double lo = repeat ? -0.75 : -0.4, hi = repeat ? 2.25 : 1.4;
  load(GL_PROJECTION, camera(w, h));
  // A large quad tilted away from the viewer (perspective-correct), white: the texture alone.
  load(GL_MODELVIEW, translate(0, -0.1, -3.2) * rotate(-55, 1, 0.15, 0));
  Mesh quad;
  const double corners[4][2] = {{-1.3, -1.3}, {1.3, -1.3}, {1.3, 1.3}, {-1.3, 1.3}};
  for (const auto& c : corners) {
    quad.vertex(c[0], c[1], 0);
    quad.texcoord(c[0] < 0 ? lo : hi, c[1] < 0 ? lo : hi);
    quad.colour(1, 1, 1);
  }
  quad.idx = {0, 1, 2, 0, 2, 3};
  quad.draw(GL_TRIANGLES);
  // A coloured quad upright in front (modulated), and small ones drawn affine.
  load(GL_MODELVIEW, translate(0.35, 0.55, -2.6) * rotate(20, 0, 1, 0));
  Mesh front;
  const double sizes[4][2] = {{-0.5, -0.35}, {0.5, -0.35}, {0.5, 0.35}, {-0.5, 0.35}};
  const double colours[4][3] = {{1, 0.6, 0.3}, {0.4, 1, 0.5}, {0.5, 0.6, 1}, {1, 1, 0.2}};
  for (int i = 0; i < 4; ++i) {
    front.vertex(sizes[i][0], sizes[i][1], 0);
    front.texcoord(i == 0 || i == 3 ? lo : hi, i < 2 ? lo : hi);
    front.colour(colours[i][0], colours[i][1], colours[i][2], 0.9);
  }
  front.idx = {0, 1, 2, 0, 2, 3};
  front.draw(GL_TRIANGLES);
  load(GL_MODELVIEW, identity());
  load(GL_PROJECTION, identity());
  Mesh small;
  for (int k = 0; k < 3; ++k) {
    const double x = -0.9 + 0.12 * k, y = -0.92;
    const double c[3][2] = {{x, y}, {x + 0.09, y + 0.01}, {x + 0.02, y + 0.08}};
    for (int v = 0; v < 3; ++v) {
      small.vertex(c[v][0], c[v][1], 0);
      small.texcoord(v == 1 ? hi : lo, v == 2 ? hi : lo);
      small.colour(1, 0.8 - 0.2 * k, 0.6);
    }
  }
  small.draw(GL_TRIANGLES);
  glDeleteTextures(1, &name);
}

// ---- Fog --------------------------------------------------------------------------------------

// A floor grid receding from z = -1 to z = -9 under an orthographic projection, so that window
// positions and fog both interpolate linearly.
void sceneFog(int w, int h, GLenum mode) {
  begin(w, h, 0.2, 0.2, 0.25);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glFogx(GL_FOG_MODE, static_cast<GLfixed>(mode));
  const GLfixed colour[4] = {fx(0.7), fx(0.75), fx(0.8), fx(1.0)};
  glFogxv(GL_FOG_COLOR, colour);
  glFogx(GL_FOG_START, fx(1.5));
  glFogx(GL_FOG_END, fx(12.0));
  glFogx(GL_FOG_DENSITY, fx(mode == GL_EXP ? 0.22 : 0.2));
  load(GL_PROJECTION, ortho(-1.2, 1.2, -1.3, 1.3, 0.5, 20));
  load(GL_MODELVIEW, translate(0, 0, -5) * rotate(-62, 1, 0, 0) * scale(1.1, 4, 1));
  const int n = mode == GL_LINEAR ? 4 : 24;
  Mesh g = grid(n, false, false);
  for (int i = 0; i < g.count(); ++i) {
    const int x = i % (n + 1), y = i / (n + 1);
    g.colour((x % 2) ? 0.9 : 0.3, (y % 2) ? 0.8 : 0.2, 0.4 + 0.5 * x / n);
  }
  g.draw(GL_TRIANGLES);
}

// ---- Lighting ---------------------------------------------------------------------------------

void litSetup(int w, int h) {
  begin(w, h, 0.05, 0.05, 0.1);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, identity());
  setMaterial4(GL_FRONT_AND_BACK, GL_AMBIENT, 0.2, 0.2, 0.25, 1);
  setMaterial4(GL_FRONT_AND_BACK, GL_DIFFUSE, 0.8, 0.45, 0.3, 1);
  setMaterial4(GL_FRONT_AND_BACK, GL_SPECULAR, 0.6, 0.6, 0.6, 1);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, fx(24));
}

void drawSphere(double x, double y, double z, double r) {
  load(GL_MODELVIEW, translate(x, y, z) * scale(r, r, r));
  glEnable(GL_RESCALE_NORMAL);
  sphere(24, 32).draw(GL_TRIANGLES);
}

void sceneLitDirectional(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0.5, 0.7, 0.6, 0);
  setLight4(GL_LIGHT0, GL_DIFFUSE, 1, 0.95, 0.9, 1);
  setLight4(GL_LIGHT0, GL_AMBIENT, 0.1, 0.1, 0.1, 1);
  drawSphere(0, 0, -4.5, 1.3);
}

void sceneLitPoint(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT1);
  setLight4(GL_LIGHT1, GL_POSITION, 1.8, 1.2, -2.0, 1);
  setLight4(GL_LIGHT1, GL_DIFFUSE, 1, 1, 0.8, 1);
  setLight4(GL_LIGHT1, GL_SPECULAR, 1, 1, 1, 1);
  glLightx(GL_LIGHT1, GL_CONSTANT_ATTENUATION, fx(0.4));
  glLightx(GL_LIGHT1, GL_LINEAR_ATTENUATION, fx(0.15));
  glLightx(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, fx(0.05));
  drawSphere(0, 0, -4.5, 1.3);
}

void sceneLitSpot(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0, 0.5, -1.0, 1);
  const GLfixed dir[3] = {fx(0.0), fx(-0.6), fx(-0.8)};
  glLightxv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
  glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, fx(28));
  glLightx(GL_LIGHT0, GL_SPOT_EXPONENT, fx(6));
  // A finely divided floor, so the cone's border crosses many small triangles.
  load(GL_MODELVIEW, translate(0, -1, -4) * rotate(-70, 1, 0, 0) * scale(2.5, 2.5, 1));
  grid(40, true, false).draw(GL_TRIANGLES);
}

// An open cylinder seen from above its rim: the inner side shows back faces, lit with the
// reversed normal. (OpenGL ES has one material for both faces.)
void sceneLitTwoSided(int w, int h) {
  litSetup(w, h);
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, fx(10));
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, -0.3, 0.8, 0.6, 0);
  glEnable(GL_LIGHT2);
  setLight4(GL_LIGHT2, GL_POSITION, 0.4, -0.2, 1.0, 0);
  setLight4(GL_LIGHT2, GL_DIFFUSE, 0.5, 0.5, 0.6, 1);
  setLight4(GL_LIGHT2, GL_SPECULAR, 0.7, 0.7, 0.7, 1);
  Mesh m;
  const int n = 40;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * kPi * i / n;
    for (double y : {-1.0, 1.0}) {
      m.vertex(std::cos(a), y, std::sin(a));
      m.normal(std::cos(a), 0, std::sin(a));
    }
  }
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<GLushort>(2 * i);
    for (int k : {0, 1, 2, 1, 3, 2}) m.idx.push_back(static_cast<GLushort>(a + k));
  }
  load(GL_MODELVIEW, translate(0, 0, -5) * rotate(40, 1, 0, 0.2));
  m.draw(GL_TRIANGLES);
}

void sceneLitColorMaterial(int w, int h) {
  litSetup(w, h);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, -0.4, 0.6, 0.7, 0);
  Mesh s = sphere(20, 28);
  for (int i = 0; i < s.count(); ++i) {
    const double y = s.pos[3 * i + 1] / 65536.0, x = s.pos[3 * i] / 65536.0;
    s.colour(0.5 + 0.5 * y, 0.5 + 0.4 * x, 0.6 - 0.3 * y, 1);
  }
  load(GL_MODELVIEW, translate(0, 0, -4.5) * rotate(30, 0, 1, 0));
  s.draw(GL_TRIANGLES);
}

// Three kinds of light at once on a sphere with a non-uniform scale and GL_NORMALIZE.
void sceneLitMany(int w, int h) {
  litSetup(w, h);
  glEnable(GL_NORMALIZE);
  const GLfixed model[4] = {fx(0.15), fx(0.1), fx(0.1), fx(1)};
  glLightModelxv(GL_LIGHT_MODEL_AMBIENT, model);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0.2, 1, 0.3, 0);
  setLight4(GL_LIGHT0, GL_DIFFUSE, 0.4, 0.4, 0.9, 1);
  glEnable(GL_LIGHT3);
  setLight4(GL_LIGHT3, GL_POSITION, -2.0, 0, -3.0, 1);
  setLight4(GL_LIGHT3, GL_DIFFUSE, 1, 0.6, 0.3, 1);
  setLight4(GL_LIGHT3, GL_SPECULAR, 1, 1, 1, 1);
  glLightx(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, fx(0.1));
  glEnable(GL_LIGHT5);
  setLight4(GL_LIGHT5, GL_POSITION, 1.5, -1.5, -2.0, 1);
  const GLfixed dir[3] = {fx(-0.4), fx(0.4), fx(-0.82)};
  glLightxv(GL_LIGHT5, GL_SPOT_DIRECTION, dir);
  glLightx(GL_LIGHT5, GL_SPOT_CUTOFF, fx(40));
  glLightx(GL_LIGHT5, GL_SPOT_EXPONENT, fx(2));
  setLight4(GL_LIGHT5, GL_DIFFUSE, 0.3, 1, 0.3, 1);
  load(GL_MODELVIEW, translate(0, 0, -4.5) * rotate(-20, 0, 0, 1) * scale(1.6, 1.1, 1.2));
  sphere(24, 32).draw(GL_TRIANGLES);
}

std::vector<SceneEntry> buildScenes() {
  std::vector<SceneEntry> s;
  auto add = [&s](const char* group, std::string name, int tolerance, int allowed,
                  std::function<void(int, int)> draw) {
    s.push_back({{std::move(name), tolerance, allowed, group}, std::move(draw)});
  };
  add("triangles", "flat", 1, 20, sceneFlat);
  add("triangles", "smooth", 1, 20, sceneSmooth);
  add("triangles", "depth", 1, 40, sceneDepth);
  add("triangles", "culled", 1, 20, sceneCulled);
  add("triangles", "clipped", 1, 40, sceneClipped);
  add("triangles", "fog_linear", 1, 20, [](int w, int h) { sceneFog(w, h, GL_LINEAR); });
  add("triangles", "fog_exp", 2, 20, [](int w, int h) { sceneFog(w, h, GL_EXP); });
  add("triangles", "fog_exp2", 2, 40, [](int w, int h) { sceneFog(w, h, GL_EXP2); });
  for (bool repeat : {true, false}) {
    for (const TextureFormat& f : kTextureFormats) {
      const std::string name = std::string("textured_") + f.name + (repeat ? "_repeat" : "_clamp");
      add(repeat ? "textured_repeat" : "textured_clamp", name, 2, 200,
          [&f, repeat](int w, int h) { sceneTextured(w, h, f, repeat); });
    }
  }
  add("lit", "lit_directional", 2, 40, sceneLitDirectional);
  add("lit", "lit_point", 2, 40, sceneLitPoint);
  add("lit", "lit_spot", 2, 40, sceneLitSpot);
  add("lit", "lit_two_sided", 2, 40, sceneLitTwoSided);
  add("lit", "lit_color_material", 2, 40, sceneLitColorMaterial);
  add("lit", "lit_many", 2, 40, sceneLitMany);
  addEnvironmentScenes(s);
  addPointLineScenes(s);
  return s;
}

const std::vector<SceneEntry>& entries() {
  static const std::vector<SceneEntry> kEntries = buildScenes();
  return kEntries;
}

}  // namespace

const std::vector<SceneInfo>& sceneList() {
  static const std::vector<SceneInfo> kList = [] {
    std::vector<SceneInfo> l;
    for (const SceneEntry& e : entries()) l.push_back(e.info);
    return l;
  }();
  return kList;
}

std::vector<std::string> sceneGroups() {
  std::vector<std::string> groups;
  for (const SceneInfo& s : sceneList()) {
    bool seen = false;
    for (const std::string& g : groups) seen = seen || g == s.group;
    if (!seen) groups.push_back(s.group);
  }
  return groups;
}

int drawScene(int index, int width, int height) {
  if (index < 0 || index >= static_cast<int>(entries().size())) return 0;
  entries()[static_cast<size_t>(index)].draw(width, height);
  return 1;
}
