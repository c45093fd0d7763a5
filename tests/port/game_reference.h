// The scene of the game demo (com.vorn.demo.GameDemo) worked out here from the MIDP rules of the
// game package, independently of the class library: the pictures from the demo's formulas, the
// sprites' frames turned by the transforms composed from their definitions (a mirror about the
// vertical axis first, then a clockwise rotation), each step of the player, the view window, the
// collisions and the screen the LayerManager paints.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gameref {

constexpr int kTile = 16;
constexpr int kColumns = 20;
constexpr int kRows = 24;
constexpr int kFrame = 24;
constexpr int kStep = 8;
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMark = 0x808080;

// The MIDP transforms by value and their parts: a mirror, then a clockwise turn of 0 to 3
// quarters.
enum Transform { kNone = 0, kMirrorRot180 = 1, kMirror = 2, kRot180 = 3, kMirrorRot270 = 4, kRot90 = 5,
                 kRot270 = 6, kMirrorRot90 = 7 };
struct TransformParts {
  bool mirror;
  int quarters;
};
inline TransformParts partsOf(int t) {
  switch (t) {
    case kMirrorRot180: return {true, 2};
    case kMirror: return {true, 0};
    case kRot180: return {false, 2};
    case kMirrorRot270: return {true, 3};
    case kRot90: return {false, 1};
    case kRot270: return {false, 3};
    case kMirrorRot90: return {true, 1};
    default: return {false, 0};
  }
}

// A grid of RGB pixels with a flag for transparency (the frame's alpha 0).
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  std::vector<bool> opaque;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
  bool solid(int x, int y) const { return opaque[static_cast<size_t>(y * width + x)]; }
  void set(int x, int y, uint32_t c, bool o) {
    rgb[static_cast<size_t>(y * width + x)] = c;
    opaque[static_cast<size_t>(y * width + x)] = o;
  }
};

inline Grid blank(int w, int h) {
  Grid g;
  g.width = w;
  g.height = h;
  g.rgb.assign(static_cast<size_t>(w * h), 0);
  g.opaque.assign(static_cast<size_t>(w * h), false);
  return g;
}

inline Grid mirrored(const Grid& in) {
  Grid out = blank(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) out.set(in.width - 1 - x, y, in.at(x, y), in.solid(x, y));
  return out;
}

// A quarter turn clockwise: the left column becomes the top row.
inline Grid turned(const Grid& in) {
  Grid out = blank(in.height, in.width);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) out.set(in.height - 1 - y, x, in.at(x, y), in.solid(x, y));
  return out;
}

inline Grid transformed(const Grid& in, int t) {
  const TransformParts p = partsOf(t);
  Grid g = p.mirror ? mirrored(in) : in;
  for (int i = 0; i < p.quarters; ++i) g = turned(g);
  return g;
}

// The demo's pictures (GameDemo.tilePixel, framePixel, cellTile).
inline uint32_t tilePixel(int k, int x, int y) {
  static const uint32_t kColours[] = {0x00FC00, 0x0000F8, 0xF8FC00, 0x00FCF8};
  if (x < 4 && y < 4) return 0x404040;
  return x == y ? kMark : kColours[k - 1];
}

inline Grid frame(int f) {
  static const uint32_t kColours[] = {0xF80000, 0xF800F8, 0x404040};
  Grid g = blank(kFrame, kFrame);
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const bool stem = x >= 2 && x < 9 && y >= 2 && y < 22;
      const bool foot = y >= 15 && y < 22 && x >= 2 && x < 22;
      if (foot && x >= 18) {
        g.set(x, y, kMark, true);
      } else if (stem || foot) {
        g.set(x, y, kColours[f], true);
      }
    }
  }
  return g;
}

inline int cellTile(int c, int r) {
  if (c >= 8 && c <= 11 && r >= 6 && r <= 9) return 0;
  const int k = (c + 2 * r) % 5;
  return k == 4 ? -1 : k;
}

// A sprite: the top-left corner of its transformed frame, its transform, its frame sequence and
// where it stands in it, and its reference pixel in the untransformed frame.
struct Sprite {
  int x = 0;
  int y = 0;
  int transform = kNone;
  std::vector<int> sequence;
  int index = 0;
  int refX = 0;
  int refY = 0;

  Grid picture() const { return transformed(frame(sequence[static_cast<size_t>(index)]), transform); }
  // Where the reference pixel lands in the transformed frame: marked and turned with it.
  void refOffset(int* dx, int* dy) const {
    Grid g = blank(kFrame, kFrame);
    g.set(refX, refY, 0, true);
    g = transformed(g, transform);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.solid(x, y)) {
          *dx = x;
          *dy = y;
        }
  }
  int refPixelX() const {
    int dx = 0, dy = 0;
    refOffset(&dx, &dy);
    return x + dx;
  }
  int refPixelY() const {
    int dx = 0, dy = 0;
    refOffset(&dx, &dy);
    return y + dy;
  }
  void setRefPixelPosition(int px, int py) {
    int dx = 0, dy = 0;
    refOffset(&dx, &dy);
    x = px - dx;
    y = py - dy;
  }
  // The reference pixel stays where it is on the screen.
  void setTransform(int t) {
    const int px = refPixelX(), py = refPixelY();
    transform = t;
    setRefPixelPosition(px, py);
  }
  // Whether the sprite's picture g (its picture()) is opaque at (px, py) of the world.
  bool opaqueAt(const Grid& g, int px, int py) const {
    const int lx = px - x, ly = py - y;
    return lx >= 0 && ly >= 0 && lx < g.width && ly < g.height && g.solid(lx, ly);
  }
};

struct Scene {
  Sprite player;
  Sprite other;
  int animatedTile = 1;
  int viewX = 0;
  int viewY = 0;
  int step = 0;

  // The demo's start: the player's reference pixel (the middle of its frame) at (120, 120); the
  // other sprite a copy of it with its own sequence, turned, then placed at (150, 140).
  Scene() {
    player.sequence = {0, 1, 2, 1};
    player.refX = kFrame / 2;
    player.refY = kFrame / 2;
    player.setRefPixelPosition(120, 120);
    other = player;
    other.sequence = {2, 0};
    other.index = 0;
    other.setTransform(kMirrorRot90);
    other.x = 150;
    other.y = 140;
    view();
  }

  int tileAt(int c, int r) const {
    const int t = cellTile(c, r);
    return t < 0 ? animatedTile : t;
  }

  void view() {
    viewX = std::clamp(player.refPixelX() - kScreenWidth / 2, 0, kColumns * kTile - kScreenWidth);
    viewY = std::clamp(player.refPixelY() - kScreenHeight / 2, 0, kRows * kTile - kScreenHeight);
  }

  // One arrow key (MIDP game action UP 1, LEFT 2, RIGHT 5, DOWN 6).
  void move(int action) {
    ++step;
    const int dx = action == 2 ? -kStep : action == 5 ? kStep : 0;
    const int dy = action == 1 ? -kStep : action == 6 ? kStep : 0;
    player.setTransform(action == 2 ? kMirror : action == 1 ? kRot270 : action == 6 ? kRot90 : kNone);
    player.setRefPixelPosition(player.refPixelX() + dx, player.refPixelY() + dy);
    player.index = (player.index + 1) % static_cast<int>(player.sequence.size());
    other.index = (other.index + 1) % static_cast<int>(other.sequence.size());
    animatedTile = 1 + step % 4;
    view();
  }

  // Collisions of the player: against the other sprite's bounds, their opaque pixels, the
  // non-empty cells, and the player's opaque pixels over them (tiles are opaque).
  bool spritesOverlap() const {
    const Grid a = player.picture(), b = other.picture();
    return player.x < other.x + b.width && other.x < player.x + a.width && player.y < other.y + b.height &&
           other.y < player.y + a.height;
  }
  bool spritesTouch() const {
    const Grid a = player.picture(), b = other.picture();
    for (int y = player.y; y < player.y + a.height; ++y)
      for (int x = player.x; x < player.x + a.width; ++x)
        if (player.opaqueAt(a, x, y) && other.opaqueAt(b, x, y)) return true;
    return false;
  }
  bool onTiles(bool pixels) const {
    const Grid a = player.picture();
    for (int y = player.y; y < player.y + a.height; ++y) {
      for (int x = player.x; x < player.x + a.width; ++x) {
        if (x < 0 || y < 0 || x >= kColumns * kTile || y >= kRows * kTile) continue;
        if (tileAt(x / kTile, y / kTile) != 0 && (!pixels || player.opaqueAt(a, x, y))) return true;
      }
    }
    return false;
  }

  // The line the demo prints after a step.
  std::string line(int keyBits) const {
    char keys[16];
    std::snprintf(keys, sizeof keys, "%x", static_cast<unsigned>(keyBits));
    return "game: step " + std::to_string(step) + " ref " + std::to_string(player.refPixelX()) + "," +
           std::to_string(player.refPixelY()) + " at " + std::to_string(player.x) + "," + std::to_string(player.y) +
           " view " + std::to_string(viewX) + "," + std::to_string(viewY) + " frame " + std::to_string(player.index) +
           " keys " + keys + " sprite " + (spritesTouch() ? "pixel" : spritesOverlap() ? "rect" : "none") +
           " tiles " + (onTiles(false) ? "rect" : "none") + (onTiles(true) ? " pixel" : "");
  }

  // The screen, row by row: white, the tiles, then the other sprite and the player over them,
  // all seen through the view window.
  std::vector<uint32_t> screen() const {
    const Grid a = player.picture(), b = other.picture();
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(kScreenWidth * kScreenHeight));
    for (int sy = 0; sy < kScreenHeight; ++sy) {
      for (int sx = 0; sx < kScreenWidth; ++sx) {
        const int wx = sx + viewX, wy = sy + viewY;
        uint32_t c = kWhite;
        if (player.opaqueAt(a, wx, wy)) {
          c = a.at(wx - player.x, wy - player.y);
        } else if (other.opaqueAt(b, wx, wy)) {
          c = b.at(wx - other.x, wy - other.y);
        } else if (wx >= 0 && wy >= 0 && wx < kColumns * kTile && wy < kRows * kTile) {
          const int t = tileAt(wx / kTile, wy / kTile);
          if (t != 0) c = tilePixel(t, wx % kTile, wy % kTile);
        }
        out.push_back(c);
      }
    }
    return out;
  }
};

}  // namespace gameref
