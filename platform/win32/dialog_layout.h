// Places a described dialog's controls at a display scale: the description's
// 96-dpi pixel rectangles scaled, each control grown to what its content
// needs at that scale, later controls of a row and later rows moved on so
// that nothing overlaps, and the client area grown to hold them all. At
// scale 1 with content that fits, the result is the description itself.
// Plain computation (no windows.h), so that tests can give it tables.
#pragma once

#include <vector>

#include "dialog.h"
#include "platform.h"

namespace plat {
namespace win32 {

struct ContentSize {
  int Width = 0, Height = 0;  // device pixels
};

struct DialogLayout {
  std::vector<Rect> Controls;  // in the description's order, client pixels
  int ClientWidth = 0, ClientHeight = 0;
};

// Need: per control, the size its content (text and decoration) takes at
// this scale; missing entries need nothing.
DialogLayout LayOutDialog(const DialogDesc& Desc, double Scale, const std::vector<ContentSize>& Need);

}  // namespace win32
}  // namespace plat
