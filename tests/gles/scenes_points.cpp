// Golden scenes of points, point sprites and lines, on RGB565 and RGB565 + A8 surfaces.
//
// Single-pixel points sit on pixel centres. Sprites and large points are squares whose edges lie a
// quarter pixel off the pixel centres. Unclipped lines run between pixel centres with an odd
// length along their major axis, so that no pixel centre ties between two pixels of the minor
// axis; both renderers then draw the first end's pixel and not the last one's. Clipped lines end
// where the clipper puts them: this renderer's line steps from the clipped end itself, OpenGL's
// from pixel centres, so a few pixels along them may move by one.
#include "tests/gles/scene_kit.h"
#include "tests/gles/scenes.h"

#ifndef VORN_SCENES_MESA
#include "gles/sgl_context.h"
#endif

namespace {

using namespace scenekit;

// The renderer has no entry point for the point size (every point is 1.0 unless the context says
// otherwise); the scenes set the context's size directly to draw larger points.
void setPointSize(double size) {
#ifdef VORN_SCENES_MESA
  glPointSizex(fx(size));
#else
  sgl_currentContext()->pointSize = fx(size);
#endif
}

// Window position (pixels, GL orientation: y up) to normalised coordinates.
struct Window {
  int w, h;
  GLfixed x(double px) const { return fx(2 * px / w - 1); }
  GLfixed y(double py) const { return fx(2 * py / h - 1); }
};

void beginFlat(int w, int h) {
  glViewport(0, 0, w, h);
  glDisable(GL_DITHER);
  glClearColorx(fx(0.1), fx(0.12), fx(0.2), fx(0.5));
  glClearDepthx(fx(1.0));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

struct Batch {
  std::vector<GLfixed> pos, col, tex;
  void vertex(GLfixed x, GLfixed y, double z, double r, double g, double b, double a = 1.0,
              double s = 0, double t = 0) {
    pos.insert(pos.end(), {x, y, fx(z)});
    col.insert(col.end(), {fx(r), fx(g), fx(b), fx(a)});
    tex.insert(tex.end(), {fx(s), fx(t)});
  }
  void draw(GLenum mode) const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FIXED, 0, pos.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FIXED, 0, col.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FIXED, 0, tex.data());
    glDrawArrays(mode, 0, static_cast<GLsizei>(pos.size() / 3));
  }
};

// A coordinate a quarter pixel past the pixel boundary below p: off every pixel centre.
double quarter(double p) { return std::floor(p) + 0.25; }
double centre(double p) { return std::floor(p) + 0.5; }
// The centre of a square of `size` pixels whose edges lie 17/32 past a pixel boundary: off every
// pixel centre, and texel boundaries (multiples of size / 16 from the edge) off them too.
double squareCentre(double p, int size) { return std::floor(p) + 17.0 / 32 + size / 2.0; }

// A quad at depth z over the window rectangle (x0, y0)-(x1, y1), edges off pixel centres.
void depthQuad(const Window& win, double x0, double y0, double x1, double y1, double z) {
  Batch q;
  const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) q.vertex(win.x(xs[i]), win.y(ys[i]), z, 0.35, 0.3 + 0.1 * i, 0.25);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  q.draw(GL_TRIANGLE_FAN);
}

void spriteTexel(int i, int j, int* c) {
  c[0] = (i * 17) & 255;
  c[1] = (j * 17) & 255;
  c[2] = ((i ^ j) & 4) ? 230 : 40;
  c[3] = ((i / 4 + j / 4) & 1) ? 255 : 120;
}

GLuint makeTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const TextureFormat rgba{"rgba8", GL_RGBA, GL_UNSIGNED_BYTE, true};
  uploadTexture(rgba, spriteTexel);
  return name;
}

void envMode(GLenum mode) {
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(mode));
}

// ---- Points ------------------------------------------------------------------------------------

// Single-pixel points: plain, depth-tested against a quad, blended, textured and fogged.
void scenePoints(int w, int h) {
  beginFlat(w, h);
  const Window win{w, h};
  glEnable(GL_DEPTH_TEST);
  depthQuad(win, 20.3, 20.3, quarter(w - 20.0), quarter(h / 2.0), 0.0);
  Batch plain, blended, textured;
  for (int j = 0; j < 24; ++j) {
    for (int i = 0; i < 20; ++i) {
      const double px = 6.5 + i * (w - 12) / 20.0, py = 6.5 + j * (h - 12) / 24.0;
      const double x = std::floor(px) + 0.5, y = std::floor(py) + 0.5;
      const double z = ((i + j) % 3) * 0.4 - 0.4;  // -0.4, 0 (ties the quad: LESS fails), 0.4
      const double r = (i % 5) / 4.0, g = (j % 7) / 6.0, b = ((i + j) % 3) / 2.0;
      if ((i + j) % 4 == 1) {
        blended.vertex(win.x(x), win.y(y), z, r, g, b, 0.2 + 0.2 * (i % 4));
      } else if ((i + j) % 4 == 3) {
        textured.vertex(win.x(x), win.y(y), z, 1 - r, 0.9, 1 - b, 1.0, i / 20.0 + 0.01, j / 24.0 + 0.01);
      } else {
        plain.vertex(win.x(x), win.y(y), z, r, g, b);
      }
    }
  }
  plain.draw(GL_POINTS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  blended.draw(GL_POINTS);
  glDisable(GL_BLEND);
  GLuint name = makeTexture();
  glEnable(GL_TEXTURE_2D);
  envMode(GL_MODULATE);
  textured.draw(GL_POINTS);
  glDisable(GL_TEXTURE_2D);
  // Linear fog along z under the identity projection: eye z from -0.95 to -0.03 across the row.
  glEnable(GL_FOG);
  glFogx(GL_FOG_MODE, GL_LINEAR);
  const GLfixed fogColour[4] = {fx(0.9), fx(0.8), fx(0.7), fx(1)};
  glFogxv(GL_FOG_COLOR, fogColour);
  glFogx(GL_FOG_START, fx(0.0));
  glFogx(GL_FOG_END, fx(1.0));
  Batch fogged;
  for (int i = 0; i < 60; ++i) {
    fogged.vertex(win.x(centre(10 + i * (w - 20) / 60.0)), win.y(h - 4.5), -0.95 + i / 64.0, 0.1,
                  0.3, 0.9);
  }
  fogged.draw(GL_POINTS);
  glDeleteTextures(1, &name);
}

// Point sprites of several sizes with generated texture coordinates (replace and modulate), a
// sprite without them, large points without sprites, sprites behind a quad and at the border.
void sceneSprites(int w, int h) {
  beginFlat(w, h);
  const Window win{w, h};
  glEnable(GL_DEPTH_TEST);
  depthQuad(win, quarter(w * 0.55), 10.3, quarter(w - 6.0), quarter(h * 0.3), 0.0);
  GLuint name = makeTexture();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SPRITE_OES);
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
  static const int kSizes[] = {1, 2, 3, 4, 7, 12, 17, 24};
  for (int mode = 0; mode < 2; ++mode) {
    envMode(mode == 0 ? GL_REPLACE : GL_MODULATE);
    int x = 4;
    for (int size : kSizes) {
      setPointSize(size);
      Batch p;
      const double y = squareCentre(mode == 0 ? h * 0.75 : h * 0.5, size);
      p.vertex(win.x(squareCentre(x, size)), win.y(y), mode == 0 ? -0.5 : 0.5, 0.9, 0.6, 0.4, 0.8);
      p.draw(GL_POINTS);
      x += size + 3;
    }
  }
  // Behind and in front of the quad, and across the left and top borders of the window.
  setPointSize(20);
  Batch across;
  across.vertex(win.x(squareCentre(w * 0.55 - 10, 20)), win.y(squareCentre(h * 0.3 - 10, 20)), 0.5,
                1, 1, 1);
  across.vertex(win.x(squareCentre(w - 31, 20)), win.y(squareCentre(10, 20)), -0.5, 1, 1, 1);
  across.vertex(win.x(squareCentre(-7, 20)), win.y(squareCentre(h * 0.2, 20)), 0, 1, 0.8, 0.8);
  across.vertex(win.x(squareCentre(w * 0.3, 20)), win.y(squareCentre(h - 15, 20)), 0, 0.8, 1, 0.8);
  across.draw(GL_POINTS);
  // No generated coordinates: the point's own texture coordinate everywhere.
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_FALSE);
  setPointSize(9);
  Batch plain;
  plain.vertex(win.x(squareCentre(w * 0.2, 9)), win.y(squareCentre(h * 0.35, 9)), 0, 1, 1, 1, 1,
               0.3, 0.6);
  plain.vertex(win.x(squareCentre(w * 0.35, 9)), win.y(squareCentre(h * 0.35, 9)), 0, 1, 1, 1, 1,
               0.8, 0.1);
  plain.draw(GL_POINTS);
  // Large points without sprites: squares in the vertex colour, textured by their coordinate.
  glDisable(GL_POINT_SPRITE_OES);
  glDisable(GL_TEXTURE_2D);
  Batch squares;
  for (int i = 0; i < 6; ++i) {
    setPointSize(2 + 3 * i);
    Batch one;
    one.vertex(win.x(squareCentre(8 + i * (w - 20) / 6.0, 2 + 3 * i)),
               win.y(squareCentre(h * 0.1, 2 + 3 * i)), 0, i / 5.0, 1 - i / 5.0, 0.5);
    one.draw(GL_POINTS);
  }
  setPointSize(1);
  glDeleteTextures(1, &name);
}

// ---- Lines -------------------------------------------------------------------------------------

// Lines between pixel centres in every direction, smooth and flat, against a depth quad; strips
// and loops; textured and fogged lines.
void sceneLines(int w, int h) {
  beginFlat(w, h);
  const Window win{w, h};
  glEnable(GL_DEPTH_TEST);
  depthQuad(win, quarter(w * 0.35), quarter(h * 0.35), quarter(w * 0.65), quarter(h * 0.65), 0.0);
  const double cx = centre(w / 2.0), cy = centre(h / 2.0);
  // A star of 24 lines; each ends an odd number of pixels away along its major axis.
  static const int kEnds[24][2] = {{61, 3},   {61, 17},  {57, 33},  {41, 45},  {25, 59},  {9, 61},
                                   {-5, 63},  {-19, 57}, {-37, 43}, {-49, 29}, {-61, 11}, {-63, -4},
                                   {-59, -20}, {-45, -38}, {-31, -51}, {-13, -61}, {4, -65},
                                   {20, -59}, {34, -47}, {46, -33}, {57, -17}, {63, -2}, {39, 7},
                                   {-7, 35}};
  Batch star, flat;
  for (int i = 0; i < 24; ++i) {
    const double z = (i % 3 == 0) ? 0.5 : -0.5;  // every third one passes behind the quad
    Batch& b = i % 2 == 0 ? star : flat;
    const double ex = cx + kEnds[i][0], ey = cy + kEnds[i][1];
    // Half the lines run outward, half inward.
    if (i % 4 < 2) {
      b.vertex(win.x(cx), win.y(cy), z, 1, 0.2, 0.1);
      b.vertex(win.x(ex), win.y(ey), z, 0.1, 0.5 + i / 48.0, 1);
    } else {
      b.vertex(win.x(ex), win.y(ey), z, 0.2, 1, 0.3);
      b.vertex(win.x(cx), win.y(cy), z, 0.9, 0.1, 0.8);
    }
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  star.draw(GL_LINES);
  glShadeModel(GL_FLAT);
  flat.draw(GL_LINES);
  glShadeModel(GL_SMOOTH);
  // A strip and a loop near the bottom.
  Batch strip;
  const double sx[5] = {6.5, 40.5, 21.5, 70.5, 43.5}, sy[5] = {6.5, 18.5, 35.5, 27.5, 4.5};
  for (int i = 0; i < 5; ++i) strip.vertex(win.x(sx[i]), win.y(sy[i]), 0.2, 0.3 * i, 1 - 0.2 * i, 0.5);
  strip.draw(GL_LINE_STRIP);
  Batch loop;
  for (int i = 0; i < 5; ++i) loop.vertex(win.x(w - sx[i]), win.y(sy[i] + 2), 0.2, 1, 0.2 * i, 0.3);
  loop.draw(GL_LINE_LOOP);
  // Textured (modulated) and blended lines near the top.
  GLuint name = makeTexture();
  glEnable(GL_TEXTURE_2D);
  envMode(GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Batch textured;
  for (int i = 0; i < 6; ++i) {
    const double y = h - 8.5 - 5 * i;
    textured.vertex(win.x(4.5), win.y(y), 0, 1, 1, 1, 0.9, 0.02, 0.1 * i + 0.01);
    textured.vertex(win.x(w - 6.5 - 2 * i), win.y(y - 3 * i), 0, 1, 0.7, 0.5, 0.6, 2.02, 0.1 * i + 0.35);
  }
  textured.draw(GL_LINES);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Fogged lines: linear fog along eye z (from -0.95 to -0.05).
  glEnable(GL_FOG);
  glFogx(GL_FOG_MODE, GL_LINEAR);
  const GLfixed fogColour[4] = {fx(0.85), fx(0.85), fx(0.75), fx(1)};
  glFogxv(GL_FOG_COLOR, fogColour);
  glFogx(GL_FOG_START, fx(0.0));
  glFogx(GL_FOG_END, fx(1.0));
  Batch fogged;
  for (int i = 0; i < 4; ++i) {
    const double y = centre(h * 0.3) + 4 * i;
    fogged.vertex(win.x(5.5), win.y(y), -0.95, 0.2, 0.2, 1);
    fogged.vertex(win.x(centre(w * 0.3) + 2 * i), win.y(y), -0.05, 0.2, 0.2, 1);
  }
  fogged.draw(GL_LINES);
  glDeleteTextures(1, &name);
}

// Lines cut by the near plane and the sides of the view volume, and by a scissor box.
void sceneLinesClipped(int w, int h) {
  beginFlat(w, h);
  glEnable(GL_DEPTH_TEST);
  load(GL_PROJECTION, camera(w, h));
  Batch cut;
  for (int i = 0; i < 16; ++i) {
    const double a = i * 0.39;
    cut.vertex(fx(0.3 * std::cos(a)), fx(0.25 * std::sin(a)), -2.0, 1, 0.3 + i / 32.0, 0.2);
    // Far outside the sides, or through the near plane behind the viewer.
    const double far = i % 3 == 0 ? 0.5 : 6.0;
    cut.vertex(fx(far * std::cos(a + 0.2)), fx(far * std::sin(a + 0.2)), i % 3 == 0 ? 1.5 : -3.0,
               0.2, 0.4, 1);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  cut.draw(GL_LINES);
  // Flat lines: each is drawn in its second vertex's colour, also when that end was clipped.
  glShadeModel(GL_FLAT);
  Batch flat;
  for (int i = 0; i < 6; ++i) {
    flat.vertex(fx(-0.2 + 0.05 * i), fx(-0.5), -2.5, 1, 1, 0.2);
    flat.vertex(fx(-3.0 + 1.1 * i), fx(-4.0), -2.6, 0.2, 0.9, 1);
  }
  flat.draw(GL_LINES);
  glShadeModel(GL_SMOOTH);
  // A scissor box cuts a second star.
  load(GL_PROJECTION, identity());
  glEnable(GL_SCISSOR_TEST);
  glScissor(w / 4, h / 4, w / 3, h / 4);
  Batch boxed;
  for (int i = 0; i < 12; ++i) {
    const double a = 0.5 + i * 0.52;
    boxed.vertex(fx(-0.25), fx(-0.15), 0, 0.9, 0.9, 0.9);
    boxed.vertex(fx(-0.25 + 0.9 * std::cos(a)), fx(-0.15 + 0.8 * std::sin(a)), 0, 0.6, 0.1, 0.9);
  }
  boxed.draw(GL_LINES);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void addPointLineScenes(std::vector<SceneEntry>& scenes) {
  for (bool alphaSurface : {false, true}) {
    const std::string surface = alphaSurface ? "565a8" : "565";
    const std::string group = "points_lines_" + surface;
    scenes.push_back({{"points_" + surface, 1, 4, group, alphaSurface}, scenePoints});
    scenes.push_back({{"sprites_" + surface, 2, 20, group, alphaSurface}, sceneSprites});
    scenes.push_back({{"lines_" + surface, 1, 20, group, alphaSurface}, sceneLines});
    scenes.push_back(
        {{"lines_clipped_" + surface, 1, 20, group, alphaSurface, true}, sceneLinesClipped});
  }
}
