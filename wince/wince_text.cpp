// Fonts and text through FreeType with the DejaVu fonts. Glyphs are rendered as 1-bit images
// (hinted for monochrome output, as the phone's screen font is), so that what is measured and what
// is drawn agree pixel for pixel: every width comes from the same hinted advances.
//
// Face choice: a fixed pitch, the modern family or a face name with "Mono", "Courier" or "Console"
// gives DejaVu Sans Mono; the roman family or a face name with "Serif" or "Times" gives DejaVu
// Serif; anything else (the platform's "Tahoma" included) DejaVu Sans. A weight of 600 or more
// picks the bold file and lfItalic the oblique (italic) one; where that file is missing (Debian
// keeps them apart from the regular faces), FreeType slants or emboldens the family's regular or
// bold face. The folder is the setting VORN_FONT_DIR, default /usr/share/fonts/truetype/dejavu.
//
// Characters that the DejaVu face lacks (Japanese, Chinese, Korean, Thai, ...) come from a font of
// the host that has them, found through fontconfig and drawn at the same pixel size on the same
// baseline, so that MIDlets written for phones of other markets show their text. Their advances
// are those of the drawn glyphs, so measuring and drawing still agree. Only characters missing
// from DejaVu take this path: Latin text is drawn exactly as before.
#include "winsys_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace winsys {

struct GlyphImage {
  int advance = 0;
  int left = 0;  // ink offset from the pen
  int top = 0;  // rows of ink above the baseline
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> ink;  // width x rows, 1 = ink
};

// A realised font: one size of a face. Faces are shared by every size of their file (each face
// maps its file once); the size is activated before each use.
struct RealFont {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int em = 12;
  int ascent = 0;
  int descent = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  LOGFONTW lf{};
  bool mono = false;
  bool slant = false;     // FreeType shears the outlines: the family has no slanted file here
  bool embolden = false;  // FreeType thickens the outlines: the family has no bold file here
  std::unordered_map<uint32_t, GlyphImage> glyphs;
  // The sizes of the host fonts that give this font's missing characters, at its em.
  std::map<FT_Face, FT_Size> fallbackSizes;
  ~RealFont() {
    if (size) FT_Done_Size(size);
    for (const auto& [face, fallbackSize] : fallbackSizes) FT_Done_Size(fallbackSize);
  }
};

namespace {

// FreeType faces are not safe for concurrent use: every text operation runs under this lock.
std::mutex& g_textLock = *new std::mutex;
FT_Library g_ft = nullptr;
// Realised fonts by file, em, what FreeType makes of the file (slant, embolden) and the decorations
// drawn with the glyphs (underline, strike-out), so that fonts differing only in those do not share
// one.
using RealFontKey = std::tuple<std::string, int, bool, bool, bool, bool>;
std::map<RealFontKey, std::shared_ptr<RealFont>>& g_realFonts = *new std::map<RealFontKey, std::shared_ptr<RealFont>>;
// The faces by file, opened on first use and kept: every size of a file shares one face.
std::map<std::string, FT_Face>& g_faces = *new std::map<std::string, FT_Face>;

std::string fontDir() {
  const char* d = std::getenv("VORN_FONT_DIR");
  return (d != nullptr && *d != 0) ? d : "/usr/share/fonts/truetype/dejavu";
}

bool faceNameHas(const LOGFONTW& lf, const char* word) {
  std::string name;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) {
    char16_t c = lf.lfFaceName[i];
    name += static_cast<char>(c < 128 ? std::tolower(static_cast<int>(c)) : '?');
  }
  std::string w(word);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find(w) != std::string::npos;
}

// A face file of the family and what FreeType makes of its outlines to give the asked-for style
// when the family's own file of that style is missing.
struct FaceChoice {
  std::string file;
  bool slant = false;    // sheared to the right, as an oblique face
  bool embolden = false;  // strokes thickened, as a bold face
};

// The files that give the style, best first: the style's own file, then the family's other files
// made up to it by FreeType. A style never falls back to another family, whose metrics differ
// (a monospaced font must stay monospaced).
std::vector<FaceChoice> faceChoices(const LOGFONTW& lf, bool* mono) {
  int family = lf.lfPitchAndFamily & 0xF0;
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  *mono = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN ||
          faceNameHas(lf, "mono") || faceNameHas(lf, "courier") || faceNameHas(lf, "console");
  bool serif = !*mono && (family == FF_ROMAN || faceNameHas(lf, "serif") || faceNameHas(lf, "times"));
  const std::string base = fontDir() + "/" + (*mono ? "DejaVuSansMono" : serif ? "DejaVuSerif" : "DejaVuSans");
  const std::string slant = serif ? "Italic" : "Oblique";
  const std::string regular = base + ".ttf";
  const std::string boldFile = base + "-Bold.ttf";
  const std::string slanted = base + "-" + slant + ".ttf";
  if (bold && italic) {
    return {{base + "-Bold" + slant + ".ttf"}, {boldFile, true, false}, {slanted, false, true}, {regular, true, true}};
  }
  if (bold) return {{boldFile}, {regular, false, true}};
  if (italic) return {{slanted}, {regular, true, false}};
  return {{regular}};
}

int defaultEm() { return screenWidth() > 320 ? 24 : 12; }

// The face of a font file, or null when FreeType cannot open it.
FT_Face faceLocked(const std::string& file) {
  if (auto it = g_faces.find(file); it != g_faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(g_ft, file.c_str(), 0, &face) != 0) return nullptr;
  g_faces.emplace(file, face);
  return face;
}

std::shared_ptr<RealFont> realizeLocked(const LOGFONTW& lf) {
  if (g_ft == nullptr && FT_Init_FreeType(&g_ft) != 0) return nullptr;
  bool mono;
  FaceChoice choice;
  FT_Face face = nullptr;
  for (const FaceChoice& c : faceChoices(lf, &mono)) {
    face = faceLocked(c.file);
    if (face != nullptr) {
      choice = c;
      break;
    }
  }
  if (face == nullptr) {
    static std::once_flag said;
    std::call_once(said, [] {
      std::fprintf(stderr, "vorn: the DejaVu fonts are missing from %s (VORN_FONT_DIR); text is not drawn\n",
                   fontDir().c_str());
    });
    return nullptr;
  }
  // Negative heights are character (em) heights, positive ones cell heights (ascent + descent).
  int em;
  if (lf.lfHeight < 0) {
    em = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    int cellUnits = face->ascender - face->descender;
    em = cellUnits > 0 ? static_cast<int>((int64_t{lf.lfHeight} * face->units_per_EM + cellUnits / 2) / cellUnits)
                       : lf.lfHeight;
  } else {
    em = defaultEm();
  }
  em = std::clamp(em, 1, 1000);
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  // A cell height is a limit: the rounded ascent and descent must not exceed it.
  auto cell = [face] {
    const FT_Size_Metrics& sm = face->size->metrics;
    return static_cast<int>(((sm.ascender + 63) >> 6) + ((-sm.descender + 63) >> 6));
  };
  while (lf.lfHeight > 0 && em > 1 && cell() > lf.lfHeight) {
    --em;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
  }
  const RealFontKey key{choice.file, em, choice.slant, choice.embolden, lf.lfUnderline != 0, lf.lfStrikeOut != 0};
  if (auto it = g_realFonts.find(key); it != g_realFonts.end()) {
    FT_Done_Size(size);
    return it->second;
  }
  auto rf = std::make_shared<RealFont>();
  rf->face = face;
  rf->size = size;
  rf->em = em;
  rf->mono = mono;
  rf->slant = choice.slant;
  rf->embolden = choice.embolden;
  rf->lf = lf;
  const FT_Size_Metrics& m = face->size->metrics;
  rf->ascent = static_cast<int>((m.ascender + 63) >> 6);
  rf->descent = static_cast<int>((-m.descender + 63) >> 6);
  rf->externalLeading = std::max(0, static_cast<int>(m.height >> 6) - rf->ascent - rf->descent);
  rf->maxCharWidth = static_cast<int>((m.max_advance + 63) >> 6);
  g_realFonts[key] = rf;
  return rf;
}

// ---- Host fonts for the characters DejaVu lacks ----

// The host's font configuration, loaded on the first missing character; null when fontconfig
// cannot load one (the missing characters then draw as DejaVu's missing-glyph box).
FcConfig* hostFontsLocked() {
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

// What a fallback is asked for: the generic family of the DejaVu face it stands in for.
enum class FallbackKind { Sans, Serif, Mono };

FallbackKind fallbackKindOf(const RealFont& rf) {
  if (rf.mono) return FallbackKind::Mono;
  const std::string file = FT_Get_Postscript_Name(rf.face) != nullptr ? FT_Get_Postscript_Name(rf.face) : "";
  return file.find("Serif") != std::string::npos ? FallbackKind::Serif : FallbackKind::Sans;
}

// The host's scalable fonts in fontconfig's order of preference for the kind (its generic family
// and the user's languages first), sorted once; the faces found among them so far; the characters
// that none of them has.
struct FallbackFaces {
  FcFontSet* sorted = nullptr;
  bool sortedOnce = false;
  std::vector<FT_Face> found;
  std::set<uint32_t> none;
};
std::map<FallbackKind, FallbackFaces>& g_fallbacks = *new std::map<FallbackKind, FallbackFaces>;

FcFontSet* sortedHostFontsLocked(FallbackKind kind, FallbackFaces& f) {
  if (f.sortedOnce) return f.sorted;
  f.sortedOnce = true;
  FcConfig* config = hostFontsLocked();
  if (config == nullptr) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  const char* family = kind == FallbackKind::Mono ? "monospace" : kind == FallbackKind::Serif ? "serif" : "sans-serif";
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  f.sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  return f.sorted;
}

// The host face that has the character, best match for the kind first, or null. The faces found
// before are asked first, so a line of one script keeps to one font; a character that no font has
// is remembered, so text full of them costs one walk over the fonts each.
FT_Face fallbackFaceLocked(FallbackKind kind, uint32_t cp) {
  FallbackFaces& f = g_fallbacks[kind];
  for (FT_Face face : f.found) {
    if (FT_Get_Char_Index(face, cp) != 0) return face;
  }
  if (f.none.count(cp) != 0) return nullptr;
  FcFontSet* fonts = sortedHostFontsLocked(kind, f);
  FT_Face chosen = nullptr;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && chosen == nullptr; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcCharSet* has = nullptr;
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, cp)) continue;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // A collection's faces are told apart by their index.
    const std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
    FT_Face face = nullptr;
    if (auto open = g_faces.find(key); open != g_faces.end()) {
      face = open->second;
    } else if (FT_New_Face(g_ft, reinterpret_cast<const char*>(file), index, &face) == 0) {
      g_faces.emplace(key, face);
    } else {
      face = nullptr;
    }
    if (face != nullptr && FT_Get_Char_Index(face, cp) != 0) chosen = face;
  }
  if (chosen == nullptr) {
    f.none.insert(cp);
  } else if (std::find(f.found.begin(), f.found.end(), chosen) == f.found.end()) {
    f.found.push_back(chosen);
  }
  return chosen;
}

// The size of a fallback face at the font's em, made on first use; null when FreeType refuses.
FT_Size fallbackSizeLocked(RealFont& rf, FT_Face face) {
  if (auto it = rf.fallbackSizes.find(face); it != rf.fallbackSizes.end()) return it->second;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(rf.em)) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  rf.fallbackSizes.emplace(face, size);
  return size;
}

// Control characters and unassigned code points are not looked for on the host: they draw as
// the face's missing glyph, as they always did.
bool worthAFallback(uint32_t cp) { return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && cp <= 0x10FFFF; }

const GlyphImage& glyphLocked(RealFont& rf, uint32_t cp) {
  auto it = rf.glyphs.find(cp);
  if (it != rf.glyphs.end()) return it->second;
  GlyphImage g;
  FT_Face face = rf.face;
  FT_Size size = rf.size;
  bool slant = rf.slant;
  bool embolden = rf.embolden;
  if (FT_Get_Char_Index(rf.face, cp) == 0 && worthAFallback(cp)) {
    if (FT_Face host = fallbackFaceLocked(fallbackKindOf(rf), cp)) {
      if (FT_Size hostSize = fallbackSizeLocked(rf, host)) {
        face = host;
        size = hostSize;
        // The asked-for style is made up where the host face lacks it.
        const bool bold = rf.lf.lfWeight >= FW_SEMIBOLD;
        slant = rf.lf.lfItalic != 0 && (host->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
        embolden = bold && (host->style_flags & FT_STYLE_FLAG_BOLD) == 0;
      }
    }
  }
  // A made-up style works on the outline before it becomes pixels; emboldening widens every
  // advance alike, so a monospaced face stays monospaced.
  const bool synthetic = slant || embolden;
  const FT_Int32 flags = synthetic ? FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
  FT_Activate_Size(size);
  bool loaded = FT_Load_Char(face, cp, flags) == 0;
  if (loaded && synthetic) {
    if (slant) FT_GlyphSlot_Oblique(face->glyph);
    if (embolden) FT_GlyphSlot_Embolden(face->glyph);
    loaded = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
  }
  if (loaded) {
    FT_GlyphSlot slot = face->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.ink.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[x >> 3] >> (7 - (x & 7))) & 1
                                                      : src[x] >= 128;
        g.ink[static_cast<size_t>(y) * g.width + x] = on ? 1 : 0;
      }
    }
  }
  return rf.glyphs.emplace(cp, std::move(g)).first->second;
}

// The font of a DC, realised on first use.
std::shared_ptr<RealFont> fontOfLocked(const Dc& dc) {
  auto f = lookupAs<Font>(dc.font, Kind::Font);
  if (!f) return nullptr;
  if (!f->real) {
    f->real = realizeLocked(f->lf);
    if (f->real && f->real->aveCharWidth == 0) {
      f->real->aveCharWidth = glyphLocked(*f->real, 'x').advance;
    }
  }
  return f->real;
}

// UTF-16 to code points; an unpaired surrogate stands for itself (and draws the missing glyph).
std::vector<uint32_t> codePoints(const WCHAR* s, int n) {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

int textWidthLocked(RealFont& rf, const std::vector<uint32_t>& cps, size_t from, size_t to) {
  int w = 0;
  for (size_t i = from; i < to; ++i) w += glyphLocked(rf, cps[i]).advance;
  return w;
}

int lineHeight(const RealFont& rf) { return rf.ascent + rf.descent; }

// Draws one run with its cell's top-left corner at device (x, y), clipped to `clip` (device).
// `advances` overrides the glyph advances when given. `underline` marks characters to underline
// (all of them when the font is underlined).
void drawRunLocked(const Dc& dc, Target& t, RealFont& rf, int x, int y,
                   const std::vector<uint32_t>& cps, size_t from, size_t to, const RECT& clip,
                   const int* advances, const std::vector<bool>* underline) {
  Target ct = t;
  IntersectRect(&ct.clip, &t.clip, &clip);
  if (IsRectEmpty(&ct.clip)) return;
  uint32_t ink = ct.bm->pixelFor(dc.textColor);
  int h = lineHeight(rf);
  int width = 0;
  for (size_t i = from; i < to; ++i)
    width += advances ? advances[i - from] : glyphLocked(rf, cps[i]).advance;
  if (dc.bkMode == OPAQUE) ct.fill(x, y, x + width, y + h, ct.bm->pixelFor(dc.bkColor));
  int pen = x;
  int baseline = y + rf.ascent;
  int ulY = baseline + std::max(1, rf.descent / 3);
  int ulH = std::max(1, rf.em / 14);
  for (size_t i = from; i < to; ++i) {
    const GlyphImage& g = glyphLocked(rf, cps[i]);
    int gx = pen + g.left, gy = baseline - g.top;
    for (int r = 0; r < g.rows; ++r) {
      int py = gy + r;
      if (py < ct.clip.top || py >= ct.clip.bottom) continue;
      const uint8_t* src = g.ink.data() + static_cast<size_t>(r) * g.width;
      for (int c = 0; c < g.width; ++c) {
        int px = gx + c;
        if (src[c] && px >= ct.clip.left && px < ct.clip.right) ct.bm->set(px, py, ink);
      }
    }
    int adv = advances ? advances[i - from] : g.advance;
    bool ul = rf.lf.lfUnderline || (underline && i < underline->size() && (*underline)[i]);
    if (ul) ct.fill(pen, ulY, pen + adv, ulY + ulH, ink);
    if (rf.lf.lfStrikeOut) {
      int sy = baseline - rf.ascent / 3;
      ct.fill(pen, sy, pen + adv, sy + ulH, ink);
    }
    pen += adv;
  }
}

}  // namespace

void textMetrics(const Dc& dc, TEXTMETRICW* tm) {
  std::lock_guard<std::mutex> lk(g_textLock);
  auto rf = fontOfLocked(dc);
  *tm = TEXTMETRICW{};
  if (!rf) return;
  tm->tmAscent = rf->ascent;
  tm->tmDescent = rf->descent;
  tm->tmHeight = rf->ascent + rf->descent;
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - rf->em);
  tm->tmExternalLeading = rf->externalLeading;
  tm->tmAveCharWidth = rf->aveCharWidth;
  tm->tmMaxCharWidth = rf->maxCharWidth;
  tm->tmWeight = rf->lf.lfWeight == 0 ? FW_NORMAL : rf->lf.lfWeight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = rf->lf.lfItalic;
  tm->tmUnderlined = rf->lf.lfUnderline;
  tm->tmStruckOut = rf->lf.lfStrikeOut;
  // The low bit set means a variable pitch, as the platform reports it.
  tm->tmPitchAndFamily = static_cast<BYTE>((rf->mono ? FF_MODERN : FF_SWISS) | (rf->mono ? 0 : 1));
  tm->tmCharSet = rf->lf.lfCharSet;
}

}  // namespace winsys

using namespace winsys;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (lf == nullptr) return nullptr;
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  return static_cast<HFONT>(addObject(f));
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  auto dc = lookupAs<Dc>(hdc, Kind::Dc);
  if (!dc || tm == nullptr) return FALSE;
  textMetrics(*dc, tm);
  return tm->tmHeight > 0;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* extents,
                           LPSIZE size) {
  auto dc = lookupAs<Dc>(hdc, Kind::Dc);
  if (!dc || count < 0 || (text == nullptr && count > 0)) return FALSE;
  std::lock_guard<std::mutex> lk(g_textLock);
  auto rf = fontOfLocked(*dc);
  if (!rf) return FALSE;
  // Extents are per UTF-16 unit: the second unit of a surrogate pair adds nothing.
  int total = 0, fitted = 0;
  bool fitting = true;
  for (int i = 0; i < count; ++i) {
    uint32_t c = text[i];
    bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    total += glyphLocked(*rf, c).advance;
    int units = pair ? 2 : 1;
    for (int k = 0; k < units; ++k) {
      if (extents) extents[i + k] = total;
      if (fitting && total <= maxExtent) ++fitted;
      else fitting = false;
    }
    i += units - 1;
  }
  if (fit) *fit = fitted;
  if (size) *size = {total, lineHeight(*rf)};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  auto dc = lookupAs<Dc>(hdc, Kind::Dc);
  if (!dc || (text == nullptr && count > 0) || count > 0x7FFFFFFF) return FALSE;
  Target t;
  if (!resolveTarget(*dc, t)) return TRUE;
  RECT clip = t.clip;
  if (rect) {
    RECT r = *rect;
    OffsetRect(&r, t.ox, t.oy);
    if (options & ETO_OPAQUE) t.fill(r.left, r.top, r.right, r.bottom, t.bm->pixelFor(dc->bkColor));
    if (options & ETO_CLIPPED) IntersectRect(&clip, &clip, &r);
  }
  if (count > 0) {
    std::lock_guard<std::mutex> lk(g_textLock);
    auto rf = fontOfLocked(*dc);
    if (!rf) return FALSE;
    // Per-character advances are given per UTF-16 unit; they apply only when no surrogate pairs
    // merge units.
    auto cps = codePoints(text, static_cast<int>(count));
    const int* adv = (dx && cps.size() == count) ? dx : nullptr;
    int width = 0;
    for (size_t i = 0; i < cps.size(); ++i) width += adv ? adv[i] : glyphLocked(*rf, cps[i]).advance;
    UINT align = dc->textAlign;
    if (align & TA_UPDATECP) {
      x = dc->pos.x;
      y = dc->pos.y;
    }
    int left = x, top = y;
    if ((align & TA_CENTER) == TA_CENTER) left = x - width / 2;
    else if (align & TA_RIGHT) left = x - width;
    if ((align & TA_BASELINE) == TA_BASELINE) top = y - rf->ascent;
    else if (align & TA_BOTTOM) top = y - lineHeight(*rf);
    drawRunLocked(*dc, t, *rf, left + t.ox, top + t.oy, cps, 0, cps.size(), clip, adv, nullptr);
    if (align & TA_UPDATECP) dc->pos.x = (align & TA_RIGHT) ? x - width : x + width;
  }
  if (!dc->memory) noteScreenChanged();
  return TRUE;
}

namespace {

struct Line {
  size_t from, to;  // in the prepared code points
  int width;
};

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto dc = lookupAs<Dc>(hdc, Kind::Dc);
  if (!dc || rect == nullptr || text == nullptr) return 0;
  if (count < 0) {
    count = 0;
    while (text[count] != 0) ++count;
  }
  std::lock_guard<std::mutex> lk(g_textLock);
  auto rf = fontOfLocked(*dc);
  if (!rf) return 0;
  // Prefixes: "&x" underlines x, "&&" is one ampersand.
  std::vector<uint32_t> raw = codePoints(text, count);
  std::vector<uint32_t> cps;
  std::vector<bool> underline;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (!(format & DT_NOPREFIX) && raw[i] == '&' && i + 1 < raw.size()) {
      ++i;
      cps.push_back(raw[i]);
      underline.push_back(raw[i] != '&');
      continue;
    }
    cps.push_back(raw[i]);
    underline.push_back(false);
  }
  // Tabs become spaces up to the next stop (8 average characters, or the stop of DT_TABSTOP).
  if (format & DT_EXPANDTABS) {
    int tabChars = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
    int stop = std::max(1, tabChars * std::max(1, rf->aveCharWidth));
    int space = std::max(1, glyphLocked(*rf, ' ').advance);
    std::vector<uint32_t> out;
    std::vector<bool> outUl;
    int col = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
      if (cps[i] == '\t') {
        int next = (col / stop + 1) * stop;
        do {
          out.push_back(' ');
          outUl.push_back(false);
          col += space;
        } while (col < next);
      } else {
        if (cps[i] == '\n' || cps[i] == '\r') col = 0;
        else col += glyphLocked(*rf, cps[i]).advance;
        out.push_back(cps[i]);
        outUl.push_back(underline[i]);
      }
    }
    cps.swap(out);
    underline.swap(outUl);
  }
  format &= ~DT_TABSTOP;  // its high byte was the tab size
  int boxW = rect->right - rect->left;
  bool single = (format & DT_SINGLELINE) != 0;
  std::vector<Line> lines;
  auto widthOf = [&](size_t a, size_t b) { return textWidthLocked(*rf, cps, a, b); };
  size_t start = 0;
  while (start <= cps.size()) {
    size_t end = start;
    if (single) {
      end = cps.size();
    } else {
      while (end < cps.size() && cps[end] != '\n' && cps[end] != '\r') ++end;
    }
    // Words wrap at blanks; a word wider than the box keeps its own line unless edit-control
    // breaking is asked for.
    size_t ls = start;
    while (true) {
      if (!(format & DT_WORDBREAK) || single || widthOf(ls, end) <= boxW) {
        lines.push_back({ls, end, widthOf(ls, end)});
        break;
      }
      size_t brk = ls, lastSpace = SIZE_MAX;
      int w = 0;
      while (brk < end) {
        int a = glyphLocked(*rf, cps[brk]).advance;
        if (cps[brk] == ' ') lastSpace = brk;
        if (w + a > boxW && brk > ls) break;
        w += a;
        ++brk;
      }
      size_t cut, next;
      if (lastSpace != SIZE_MAX && lastSpace > ls) {
        cut = lastSpace;
        next = lastSpace + 1;
      } else if (format & DT_EDITCONTROL) {
        cut = next = std::max(brk, ls + 1);
      } else {
        cut = ls;
        while (cut < end && cps[cut] != ' ') ++cut;
        next = cut < end ? cut + 1 : cut;
      }
      lines.push_back({ls, cut, widthOf(ls, cut)});
      ls = next;
      while (ls < end && cps[ls] == ' ') ++ls;
      if (ls >= end) break;
    }
    if (single || end >= cps.size()) break;
    // One line break: CR LF, LF or CR.
    start = end + ((cps[end] == '\r' && end + 1 < cps.size() && cps[end + 1] == '\n') ? 2 : 1);
  }
  // Ellipses for a line wider than the box.
  std::vector<uint32_t> ellipsis = {'.', '.', '.'};
  bool wantEllipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  std::vector<std::vector<uint32_t>> lineText;
  std::vector<std::vector<bool>> lineUl;
  for (Line& l : lines) {
    std::vector<uint32_t> lt(cps.begin() + l.from, cps.begin() + l.to);
    std::vector<bool> lu(underline.begin() + l.from, underline.begin() + l.to);
    if (wantEllipsis && l.width > boxW) {
      int ew = textWidthLocked(*rf, ellipsis, 0, 3);
      while (!lt.empty() && textWidthLocked(*rf, lt, 0, lt.size()) + ew > boxW) {
        lt.pop_back();
        lu.pop_back();
      }
      lt.insert(lt.end(), ellipsis.begin(), ellipsis.end());
      lu.insert(lu.end(), 3, false);
      l.width = textWidthLocked(*rf, lt, 0, lt.size());
    }
    lineText.push_back(std::move(lt));
    lineUl.push_back(std::move(lu));
  }
  int lh = lineHeight(*rf) + ((format & DT_EXTERNALLEADING) ? rf->externalLeading : 0);
  int textH = lh * static_cast<int>(lines.size());
  int maxW = 0;
  for (const Line& l : lines) maxW = std::max(maxW, l.width);
  int top = rect->top;
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - textH) / 2;
  else if (single && (format & DT_BOTTOM)) top = rect->bottom - textH;
  int result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top + textH - rect->top : textH;
  if (format & DT_CALCRECT) {
    if (format & DT_CENTER) {
      int mid = (rect->left + rect->right) / 2;
      rect->left = mid - maxW / 2;
      rect->right = rect->left + maxW;
    } else if (format & DT_RIGHT) {
      rect->left = rect->right - maxW;
    } else {
      rect->right = rect->left + maxW;
    }
    rect->bottom = rect->top + textH;
    return textH;
  }
  Target t;
  if (!resolveTarget(*dc, t)) return result;
  RECT clip = t.clip;
  if (!(format & DT_NOCLIP)) {
    RECT r = *rect;
    OffsetRect(&r, t.ox, t.oy);
    IntersectRect(&clip, &clip, &r);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = lines[i].width;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (boxW - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    int y = top + static_cast<int>(i) * lh;
    drawRunLocked(*dc, t, *rf, x + t.ox, y + t.oy, lineText[i], 0, lineText[i].size(), clip,
                  nullptr, &lineUl[i]);
  }
  if (!dc->memory) noteScreenChanged();
  return result;
}
