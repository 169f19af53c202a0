// A window's drawing surface with its OpenGL services: pixel format,
// rendering context, buffer swap, rectangles, invalidation and text
// rasterisation. One interface, implemented by the offscreen, X11, Wayland
// and Win32 back ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace plat {

// What a renderer needs of a window's pixel format: an RGBA window surface
// for OpenGL with these buffers. Each back end turns it into its own calls
// and takes the closest format it has.
struct PixelFormatRequest {
  int ColorBits = 24;
  int DepthBits = 24;
  int StencilBits = 0;
  bool DoubleBuffer = true;
};

// An opaque rendering context; 0 is none.
using GLContextId = std::uintptr_t;

// An 8-bit coverage bitmap of rendered text, top row first.
struct TextBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Alpha;  // Width * Height
};

class GLSurface {
public:
  virtual ~GLSurface() = default;  // gives the surface back

  virtual WindowId Window() const = 0;
  // A format for the request, 0 when nothing fits (or the window is gone).
  virtual int ChoosePixelFormat(const PixelFormatRequest& Request) = 0;
  // Sets a chosen format; once per window.
  virtual bool SetPixelFormat(int Format, const PixelFormatRequest& Request) = 0;
  virtual GLContextId CreateContext() = 0;  // 0 on failure
  // Context 0 makes nothing current.
  virtual bool MakeCurrent(GLContextId Context) = 0;
  virtual void DeleteContext(GLContextId Context) = 0;
  virtual void SwapBuffers() = 0;
  // Outer rectangle of the window, screen coordinates.
  virtual Rect WindowRect() const = 0;
  // Client area, origin at (0, 0): the canvas's clip rectangle.
  virtual Rect ClientRect() const = 0;
  // Invalidate the whole client area without erasing it.
  virtual void Invalidate() = 0;
  // Rasterise UTF-8 text in the named font (a similar font when missing) at a
  // size in points. False when no font at all can be had.
  virtual bool RasterizeText(const std::string& FontName, int PointSize, const std::string& Utf8,
                             TextBitmap& Out) = 0;
};

// Gives out the drawing surfaces of windows.
class GLDisplay {
public:
  virtual ~GLDisplay() = default;
  // Never null: a surface for a window that is gone fails its operations harmlessly.
  virtual std::unique_ptr<GLSurface> GetDC(WindowId Wnd) = 0;
};

}  // namespace plat
