// Writes an RGBA image as an 8-bit RGB PNG (the alpha channel of a GL frame
// carries nothing worth keeping).
#pragma once

#include <string>

#include "offscreen.h"

namespace plat {

// False with a one-line reason in Error when the file cannot be written.
bool WritePng(const std::string& Path, const RgbaImage& Image, std::string& Error);

}  // namespace plat
