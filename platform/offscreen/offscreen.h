// Offscreen GL windows: a GLDisplay whose windows are pbuffers of a given
// size, with no display server. Frames are read back into memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_surface.h"

namespace plat {

// 8-bit RGBA pixels, top row first.
struct RgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 4
  const std::uint8_t* At(int X, int Y) const {
    return Pixels.data() + (static_cast<std::size_t>(Y) * Width + X) * 4;
  }
};

class OffscreenDisplay : public GLDisplay {
public:
  OffscreenDisplay();
  ~OffscreenDisplay() override;  // every surface must be gone by then
  OffscreenDisplay(const OffscreenDisplay&) = delete;
  OffscreenDisplay& operator=(const OffscreenDisplay&) = delete;

  // False when EGL or the surfaceless platform is unavailable; Error() says why.
  bool Ok() const;
  const std::string& Error() const;
  // "renderer | version" of the GL in use, once a context has existed.
  std::string RendererInfo() const;

  // A new window of the given client size (1 to 16384 pixels each way), or 0.
  WindowId CreateWindow(int Width, int Height);
  // Later operations on its surfaces fail harmlessly.
  void DestroyWindow(WindowId Wnd);
  bool IsWindow(WindowId Wnd) const;

  std::unique_ptr<GLSurface> GetDC(WindowId Wnd) override;

  // The window's last frame (what was drawn up to now; the pbuffer has one
  // buffer, so a read after SwapBuffers shows the frame just presented).
  // Leaves the current context and every GL state as they were.
  bool ReadPixels(WindowId Wnd, RgbaImage& Out);

  // Observations for tests.
  struct WindowStats {
    int OpenDCs = 0;       // GetDC minus ReleaseDC
    int ReleasedDCs = 0;   // ReleaseDC calls
    int Swaps = 0;
    int Invalidates = 0;
    bool HasPixelFormat = false;
    PixelFormatRequest Requested{};  // the request given to SetPixelFormat
  };
  WindowStats Stats(WindowId Wnd) const;
  GLContextId CurrentContext() const;
  int LiveContexts() const;

  struct Impl;

private:
  std::unique_ptr<Impl> P;
};

}  // namespace plat
