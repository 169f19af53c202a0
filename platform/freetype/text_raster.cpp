// FreeType + fontconfig text rasteriser for the POSIX back ends.
// Implements: font lookup by family name with fontconfig's own substitution
// (a missing family gets the closest match, then any sans-serif face), glyph
// rendering with kerning into an 8-bit coverage bitmap.
// Lacks: right-to-left and complex-script shaping, colour glyphs.
// Both libraries are loaded when the first text is drawn, not linked: a
// program that shows no text never maps them, and without them (the package
// only recommends them) there is no text, said once on stderr.
// Depends on: FreeType 2, fontconfig (loaded at run time, their headers at
// build time).
#include "text_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "shared_lib.h"

namespace plat {

namespace {

// The FreeType and fontconfig calls used here.
#define SNOWMERE_FT_CALLS(X) \
  X(FT_Init_FreeType)        \
  X(FT_Done_FreeType)        \
  X(FT_New_Face)             \
  X(FT_Done_Face)            \
  X(FT_Set_Char_Size)        \
  X(FT_Get_Char_Index)       \
  X(FT_Get_Kerning)          \
  X(FT_Load_Glyph)           \
  X(FT_Render_Glyph)
#define SNOWMERE_FC_CALLS(X) \
  X(FcInit)                  \
  X(FcPatternCreate)         \
  X(FcPatternAddString)      \
  X(FcPatternAddBool)        \
  X(FcConfigSubstitute)      \
  X(FcDefaultSubstitute)     \
  X(FcFontMatch)             \
  X(FcPatternDestroy)        \
  X(FcPatternGetString)      \
  X(FcPatternGetInteger)

struct TextApi {
  SNOWMERE_FT_CALLS(SNOWMERE_CALL_POINTER)
  SNOWMERE_FC_CALLS(SNOWMERE_CALL_POINTER)
};

// The libraries' calls, loaded once; null (said once on stderr) when a
// library or one of its calls is missing.
const TextApi* Text() {
  static const TextApi* api = [] {
    // Kept to the program's end, past the font cache's destructor.
    auto fill_ft = [](posix::SharedLib& L, TextApi& T) { SNOWMERE_FT_CALLS(SNOWMERE_CALL_GET) };
    auto fill_fc = [](posix::SharedLib& L, TextApi& T) { SNOWMERE_FC_CALLS(SNOWMERE_CALL_GET) };
    const auto& l = posix::LoadCallsOfTwo<TextApi>("libfreetype.so.6", fill_ft, "libfontconfig.so.1", fill_fc);
    if (!l.Calls) std::fprintf(stderr, "snowmere: no text can be drawn (%s)\n", l.Why.c_str());
    return l.Calls;
  }();
  return api;
}

struct FontFile {
  std::string Path;
  int Index = 0;
};

// The loaded faces, one per family name asked for; faces live as long as the
// program, like the fonts of a GDI device context.
struct FontCache {
  FT_Library Lib = nullptr;
  bool LibTried = false;
  std::map<std::string, FT_Face> Faces;  // by family name; null when none found

  ~FontCache() {
    const TextApi* T = Text();
    if (!T) return;
    for (auto& f : Faces)
      if (f.second) T->FT_Done_Face(f.second);
    if (Lib) T->FT_Done_FreeType(Lib);
  }
};

FontCache& Cache() {
  static FontCache c;
  return c;
}

bool MatchFont(const std::string& Family, FontFile& Out) {
  const TextApi* T = Text();
  if (!T) return false;
  if (!T->FcInit()) return false;
  FcPattern* pat = T->FcPatternCreate();
  if (!pat) return false;
  T->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  T->FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  T->FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  T->FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = T->FcFontMatch(nullptr, pat, &res);
  T->FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  int index = 0;
  bool ok = T->FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    if (T->FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    Out.Path = reinterpret_cast<const char*>(file);
    Out.Index = index;
  }
  T->FcPatternDestroy(match);
  return ok;
}

FT_Face FaceFor(const std::string& Family) {
  FontCache& c = Cache();
  auto it = c.Faces.find(Family);
  if (it != c.Faces.end()) return it->second;
  const TextApi* T = Text();
  if (!T) return nullptr;
  if (!c.LibTried) {
    c.LibTried = true;
    if (T->FT_Init_FreeType(&c.Lib) != 0) c.Lib = nullptr;
  }
  FT_Face face = nullptr;
  if (c.Lib) {
    for (const std::string& name : {Family, std::string("sans-serif")}) {
      FontFile f;
      if (!MatchFont(name, f)) continue;
      if (T->FT_New_Face(c.Lib, f.Path.c_str(), f.Index, &face) == 0) break;
      face = nullptr;
    }
  }
  c.Faces[Family] = face;
  return face;
}

// Decodes UTF-8; malformed sequences become U+FFFD, one per bad byte.
std::vector<char32_t> DecodeUtf8(const std::string& S) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  std::size_t n = S.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string MatchFontFile(const std::string& FontName) {
  FontFile f;
  return MatchFont(FontName, f) ? f.Path : std::string();
}

bool RasterizeTextFT(const std::string& FontName, int PointSize, const std::string& Utf8,
                     TextBitmap& Out, double Dpi) {
  Out = TextBitmap();
  if (PointSize <= 0 || !(Dpi > 0) || PointSize > 4096) return false;
  FT_Face face = FaceFor(FontName);
  if (!face) return false;
  const TextApi* T = Text();
  FT_UInt dpi = static_cast<FT_UInt>(std::lround(Dpi));
  if (T->FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(PointSize) * 64, dpi, dpi) != 0) return false;

  const long ascent = (face->size->metrics.ascender + 63) / 64;
  const long descent = (-face->size->metrics.descender + 63) / 64;
  const int height = static_cast<int>(std::max(1L, ascent + descent));

  struct Placed {
    int X, Y, W, H, Pitch;
    std::vector<std::uint8_t> Pixels;
  };
  std::vector<Placed> glyphs;
  long pen = 0;  // 26.6
  long right = 0;
  FT_UInt prev = 0;
  const bool kerning = FT_HAS_KERNING(face);
  for (char32_t cp : DecodeUtf8(Utf8)) {
    FT_UInt gi = T->FT_Get_Char_Index(face, cp);
    if (kerning && prev && gi) {
      FT_Vector k{};
      if (T->FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
    }
    prev = gi;
    if (T->FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) != 0) continue;
    if (T->FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    Placed g;
    g.X = static_cast<int>((pen + 32) / 64) + face->glyph->bitmap_left;
    g.Y = static_cast<int>(ascent) - face->glyph->bitmap_top;
    g.W = static_cast<int>(bm.width);
    g.H = static_cast<int>(bm.rows);
    g.Pitch = g.W;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && g.W > 0 && g.H > 0) {
      g.Pixels.resize(static_cast<std::size_t>(g.W) * g.H);
      for (int r = 0; r < g.H; ++r) {
        const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
        if (bm.pitch < 0) src = bm.buffer + static_cast<long>(g.H - 1 - r) * -bm.pitch;
        std::copy(src, src + g.W, g.Pixels.begin() + static_cast<long>(r) * g.W);
      }
      right = std::max<long>(right, g.X + g.W);
      glyphs.push_back(std::move(g));
    }
    pen += face->glyph->advance.x;
  }
  const int width = static_cast<int>(std::max<long>(right, (pen + 63) / 64));
  if (width <= 0) return true;  // empty text: a valid, empty line

  Out.Width = width;
  Out.Height = height;
  Out.Alpha.assign(static_cast<std::size_t>(width) * height, 0);
  for (const Placed& g : glyphs)
    for (int r = 0; r < g.H; ++r) {
      int y = g.Y + r;
      if (y < 0 || y >= height) continue;
      for (int c = 0; c < g.W; ++c) {
        int x = g.X + c;
        if (x < 0 || x >= width) continue;
        std::uint8_t& d = Out.Alpha[static_cast<std::size_t>(y) * width + x];
        d = std::max(d, g.Pixels[static_cast<std::size_t>(r) * g.W + c]);
      }
    }
  return true;
}

}  // namespace plat
