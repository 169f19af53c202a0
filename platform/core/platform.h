// The platform layer's common types. Headers under platform/ include no OS
// header; handles cross this boundary as opaque integers.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// A window, as an opaque integer: an X11 Window id, a Win32 HWND, or on
// Wayland an id the back end gives each of its surfaces (clients cannot name
// other clients' surfaces).
using WindowId = std::uintptr_t;

struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

struct Point {
  int X = 0;
  int Y = 0;
};

// Local time of day in seconds since midnight, millisecond resolution.
double LocalTimeOfDay();
// Seconds of a clock that never jumps (daylight saving, the clock being set)
// and never goes back, counted from an unspecified start.
double SteadySeconds();
// The current local time in the user's long time format (UTF-8).
std::string FormatLongTime();
// The user's locale decimal separator (UTF-8; "." when unknown).
std::string DecimalSeparator();
// Windows-1251 bytes to UTF-8, for any of the program's own text shown to the user.
std::string Cp1251ToUtf8(const std::string& Bytes);

}  // namespace plat
