// Text rasterisation for the POSIX back ends: fontconfig finds the font by
// family name (a similar one when the family is missing), FreeType renders
// the glyphs into an 8-bit coverage bitmap.
#pragma once

#include <string>

#include "gl_surface.h"

namespace plat {

// Renders Utf8 in the family FontName at PointSize points for a display of
// Dpi dots per inch. The bitmap is one text line: its top row is the top of
// the font's ascent, its height ascent plus descent, its width the advance of
// the text. False (and an empty bitmap) when no font at all can be had or the
// size is not positive. Invalid UTF-8 bytes are shown as U+FFFD.
bool RasterizeTextFT(const std::string& FontName, int PointSize, const std::string& Utf8,
                     TextBitmap& Out, double Dpi = 96.0);

// The file fontconfig picks for FontName (empty when none); for tests and
// diagnostics.
std::string MatchFontFile(const std::string& FontName);

}  // namespace plat
