// A window's device context with its OpenGL services: pixel format,
// rendering context, buffer swap, rectangles, invalidation and text
// rasterisation. One interface, implemented by the offscreen, X11 and Win32
// back ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace plat {

// The 40-byte pixel format request, laid out as the platform's descriptor.
struct PixelFormatDescriptor {
  std::uint16_t nSize;
  std::uint16_t nVersion;
  std::uint32_t dwFlags;
  std::uint8_t iPixelType;
  std::uint8_t cColorBits;
  std::uint8_t cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  std::uint8_t cAlphaBits, cAlphaShift;
  std::uint8_t cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  std::uint8_t cDepthBits;
  std::uint8_t cStencilBits;
  std::uint8_t cAuxBuffers;
  std::uint8_t iLayerType;
  std::uint8_t bReserved;
  std::uint32_t dwLayerMask;
  std::uint32_t dwVisibleMask;
  std::uint32_t dwDamageMask;
};
static_assert(sizeof(PixelFormatDescriptor) == 40, "descriptor must be 40 bytes");

constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x1;
constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x4;
constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x20;
constexpr std::uint8_t PFD_TYPE_RGBA = 0;
constexpr std::uint8_t PFD_MAIN_PLANE = 0;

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
  virtual ~GLSurface() = default;  // gives the device context back (ReleaseDC)

  virtual WindowId Window() const = 0;
  // 0 when nothing fits.
  virtual int ChoosePixelFormat(const PixelFormatDescriptor& Pfd) = 0;
  virtual bool SetPixelFormat(int Format, const PixelFormatDescriptor& Pfd) = 0;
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

// Gives out device contexts for windows (GetDC).
class GLDisplay {
public:
  virtual ~GLDisplay() = default;
  // Never null: a surface for a window that is gone fails its operations harmlessly.
  virtual std::unique_ptr<GLSurface> GetDC(WindowId Wnd) = 0;
};

}  // namespace plat
