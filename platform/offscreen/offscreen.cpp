// Offscreen back end of the GL surface interface.
// Implements: GLDisplay/GLSurface on EGL with Mesa's surfaceless platform
// (llvmpipe when there is no GPU): one pbuffer per window, a desktop OpenGL
// compatibility context (GL 1.1 + GLU work as usual), RGBA8 colour with a
// 24-bit depth and 8-bit stencil buffer, frame read-back, text through
// FreeType + fontconfig at 96 dpi.
// Lacks: input, timers, visibility, window moves and resizes; a single
// buffer per window, so SwapBuffers only finishes the frame.
// Depends on: libEGL (EGL 1.4 + EGL_EXT_platform_base +
// EGL_MESA_platform_surfaceless), libGL, snowmere_freetype.
#include "offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "text_raster.h"

namespace plat {

// Holds all EGL state of one display. Each OffscreenSurface keeps a pointer to it and looks its
// window up by id on every call, so once DestroyWindow removes a window, that window's surfaces
// find nothing and their calls do nothing or fail.
struct OffscreenDisplay::Impl {
  // A window is only a size until SetPixelFormat creates its pbuffer. Until then Surface is
  // EGL_NO_SURFACE, and CreateContext, MakeCurrent and ReadPixels refuse the window.
  struct Window {
    int Width = 0;
    int Height = 0;
    EGLSurface Surface = EGL_NO_SURFACE;
    WindowStats Stats;
  };

  EGLDisplay Dpy = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;
  std::string Error;
  std::string Renderer;
  // Ids come from NextWindow and NextContext, which start at 1, so 0 never names a window or
  // context and serves as the "none" or failure value.
  std::map<WindowId, Window> Windows;
  std::map<GLContextId, EGLContext> Contexts;
  // Current and CurrentWnd record what MakeCurrent last bound. SwapBuffers, ReadPixels,
  // DeleteContext and DestroyWindow compare against them to decide whether to finish, borrow or
  // unbind.
  GLContextId Current = 0;
  WindowId CurrentWnd = 0;
  EGLContext Reader = EGL_NO_CONTEXT;  // for read-back when nothing is current
  WindowId NextWindow = 1;
  GLContextId NextContext = 1;

  Window* Find(WindowId W) {
    auto it = Windows.find(W);
    return it == Windows.end() ? nullptr : &it->second;
  }

  // On every failure Error is set and Dpy is left at EGL_NO_DISPLAY, which is what Ok() tests.
  // After eglInitialize succeeds, a later failure terminates the display first.
  void Init() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      Error = "EGL has no eglGetPlatformDisplayEXT";
      return;
    }
    // The surfaceless platform display is reached through the extension entry point looked up
    // above, not through eglGetDisplay.
    Dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (Dpy == EGL_NO_DISPLAY || !eglInitialize(Dpy, &major, &minor)) {
      Error = "cannot initialise EGL on the surfaceless platform";
      Dpy = EGL_NO_DISPLAY;
      return;
    }
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                              EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                              EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                              EGL_DEPTH_SIZE,   24,              EGL_STENCIL_SIZE,    8,
                              EGL_NONE};
    EGLint n = 0;
    // Only the first matching config is kept, and every pbuffer and context is made from it.
    if (!eglChooseConfig(Dpy, attribs, &Config, 1, &n) || n < 1) {
      Error = "no EGL config with RGBA8, depth 24 and desktop OpenGL";
      eglTerminate(Dpy);
      Dpy = EGL_NO_DISPLAY;
      return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
      Error = "EGL cannot bind the desktop OpenGL API";
      eglTerminate(Dpy);
      Dpy = EGL_NO_DISPLAY;
    }
  }

  // The bound API is per thread in EGL, so it is set again before each make-current instead of
  // relying on the call in Init.
  bool Bind(EGLSurface S, EGLContext C) {
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(Dpy, S, S, C) == EGL_TRUE;
  }
  // The bookkeeping is cleared even when there is no display, so Current and CurrentWnd never name
  // a context or window that is no longer bound.
  void Unbind() {
    if (Dpy != EGL_NO_DISPLAY) eglMakeCurrent(Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    Current = 0;
    CurrentWnd = 0;
  }
  // Called only after a successful bind, because glGetString needs a current context. The first
  // bind fixes the string as "renderer | version", with "?" for a null part.
  void NoteRenderer() {
    if (!Renderer.empty()) return;
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    Renderer = std::string(r ? r : "?") + " | " + (v ? v : "?");
  }
};

namespace {

// One of these is created per GetDC. Its constructor and destructor keep the window's OpenDCs and
// ReleasedDCs counts, so destroying it acts as ReleaseDC.
class OffscreenSurface : public GLSurface {
public:
  OffscreenSurface(OffscreenDisplay::Impl* AI, WindowId AW) : I(AI), W(AW) {
    if (auto* w = I->Find(W)) ++w->Stats.OpenDCs;
  }
  ~OffscreenSurface() override {
    if (auto* w = I->Find(W)) {
      --w->Stats.OpenDCs;
      ++w->Stats.ReleasedDCs;
    }
  }

  WindowId Window() const override { return W; }

  int ChoosePixelFormat(const PixelFormatRequest&) override {
    if (I->Dpy == EGL_NO_DISPLAY || !I->Find(W)) return 0;
    return 1;  // the one format, the closest to any request: RGBA8, depth 24, stencil 8
  }

  bool SetPixelFormat(int Format, const PixelFormatRequest& Request) override {
    auto* w = I->Find(W);
    if (!w || Format != 1 || w->Stats.HasPixelFormat) return false;  // set once, as on Windows
    // The pbuffer takes the size fixed at CreateWindow. Windows are never resized, so the surface
    // is made only here.
    const EGLint attribs[] = {EGL_WIDTH, w->Width, EGL_HEIGHT, w->Height, EGL_NONE};
    w->Surface = eglCreatePbufferSurface(I->Dpy, I->Config, attribs);
    if (w->Surface == EGL_NO_SURFACE) return false;
    w->Stats.HasPixelFormat = true;
    // Requested keeps what the caller asked for, not what the config gives.
    w->Stats.Requested = Request;
    return true;
  }

  GLContextId CreateContext() override {
    auto* w = I->Find(W);
    if (!w || w->Surface == EGL_NO_SURFACE) return 0;
    eglBindAPI(EGL_OPENGL_API);
    // The context shares nothing and is created with no attributes.
    EGLContext c = eglCreateContext(I->Dpy, I->Config, EGL_NO_CONTEXT, nullptr);
    if (c == EGL_NO_CONTEXT) return 0;
    GLContextId id = I->NextContext++;
    I->Contexts[id] = c;
    return id;
  }

  bool MakeCurrent(GLContextId Context) override {
    // Context 0 releases whatever is current on the display, whichever window this surface belongs
    // to, and always succeeds.
    if (Context == 0) {
      I->Unbind();
      return true;
    }
    auto* w = I->Find(W);
    auto it = I->Contexts.find(Context);
    if (!w || w->Surface == EGL_NO_SURFACE || it == I->Contexts.end()) return false;
    // If the bind fails, Current and CurrentWnd keep their earlier values.
    if (!I->Bind(w->Surface, it->second)) return false;
    I->Current = Context;
    I->CurrentWnd = W;
    I->NoteRenderer();
    return true;
  }

  void DeleteContext(GLContextId Context) override {
    auto it = I->Contexts.find(Context);
    if (it == I->Contexts.end()) return;
    // The context is released first if it is current, so Current never keeps a deleted id.
    if (I->Current == Context) I->Unbind();
    eglDestroyContext(I->Dpy, it->second);
    I->Contexts.erase(it);
  }

  void SwapBuffers() override {
    auto* w = I->Find(W);
    if (!w) return;
    // One buffer: presenting means the frame is complete.
    if (I->Current != 0 && I->CurrentWnd == W) glFinish();
    // Swaps is counted even when no context, or another window's context, is current; in that case
    // nothing is finished.
    ++w->Stats.Swaps;
  }

  // There is no frame, so both rectangles start at 0,0; a 640x480 window gives Right 640 and
  // Bottom 480.
  Rect WindowRect() const override { return ClientRect(); }

  Rect ClientRect() const override {
    Rect r;
    if (auto* w = I->Find(W)) {
      r.Right = w->Width;
      r.Bottom = w->Height;
    }
    return r;
  }

  // Invalidate only counts; nothing repaints in response.
  void Invalidate() override {
    if (auto* w = I->Find(W)) ++w->Stats.Invalidates;
  }

  bool RasterizeText(const std::string& FontName, int PointSize, const std::string& Utf8,
                     TextBitmap& Out) override {
    // The resolution is fixed at 96 dpi, so 12 points become 16 pixels (12 × 96 / 72).
    return RasterizeTextFT(FontName, PointSize, Utf8, Out, 96.0);
  }

private:
  OffscreenDisplay::Impl* I;
  WindowId W;
};

}  // namespace

// Init runs here, and a failure leaves an object whose Ok() is false instead of throwing.
OffscreenDisplay::OffscreenDisplay() : P(std::make_unique<Impl>()) { P->Init(); }

// Unbinds first, then destroys every context (the reader included), then every pbuffer, and
// terminates the display last.
OffscreenDisplay::~OffscreenDisplay() {
  if (P->Dpy == EGL_NO_DISPLAY) return;
  P->Unbind();
  for (auto& c : P->Contexts) eglDestroyContext(P->Dpy, c.second);
  if (P->Reader != EGL_NO_CONTEXT) eglDestroyContext(P->Dpy, P->Reader);
  for (auto& w : P->Windows)
    if (w.second.Surface != EGL_NO_SURFACE) eglDestroySurface(P->Dpy, w.second.Surface);
  eglTerminate(P->Dpy);
}

bool OffscreenDisplay::Ok() const { return P->Dpy != EGL_NO_DISPLAY; }
const std::string& OffscreenDisplay::Error() const { return P->Error; }
std::string OffscreenDisplay::RendererInfo() const { return P->Renderer; }

WindowId OffscreenDisplay::CreateWindow(int Width, int Height) {
  if (!Ok() || Width < 1 || Height < 1 || Width > 16384 || Height > 16384) return 0;
  WindowId id = P->NextWindow++;
  Impl::Window w;
  w.Width = Width;
  w.Height = Height;
  P->Windows[id] = w;
  return id;
}

void OffscreenDisplay::DestroyWindow(WindowId Wnd) {
  auto* w = P->Find(Wnd);
  if (!w) return;
  // A current window is released before its pbuffer is destroyed, so CurrentWnd never names a
  // removed window.
  if (P->CurrentWnd == Wnd) P->Unbind();
  if (w->Surface != EGL_NO_SURFACE) eglDestroySurface(P->Dpy, w->Surface);
  P->Windows.erase(Wnd);
}

bool OffscreenDisplay::IsWindow(WindowId Wnd) const { return P->Find(Wnd) != nullptr; }

// Never fails: for an unknown id the surface's calls return 0, false or an empty rectangle.
std::unique_ptr<GLSurface> OffscreenDisplay::GetDC(WindowId Wnd) {
  return std::make_unique<OffscreenSurface>(P.get(), Wnd);
}

bool OffscreenDisplay::ReadPixels(WindowId Wnd, RgbaImage& Out) {
  auto* w = P->Find(Wnd);
  if (!w || w->Surface == EGL_NO_SURFACE) return false;
  // The caller's binding is captured before any bind, so a borrowed read can put it back
  // afterwards.
  const EGLContext prevCtx = eglGetCurrentContext();
  const EGLSurface prevDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface prevRead = eglGetCurrentSurface(EGL_READ);
  // When the caller's context is already current on this window, the read uses it directly.
  // Otherwise the Reader context is bound to the window's pbuffer; it is created on first need and
  // kept until the display is destroyed.
  const bool borrow = !(P->Current != 0 && P->CurrentWnd == Wnd);
  if (borrow) {
    if (P->Reader == EGL_NO_CONTEXT) {
      eglBindAPI(EGL_OPENGL_API);
      P->Reader = eglCreateContext(P->Dpy, P->Config, EGL_NO_CONTEXT, nullptr);
      if (P->Reader == EGL_NO_CONTEXT) return false;
    }
    if (!P->Bind(w->Surface, P->Reader)) return false;
  }
  Out.Width = w->Width;
  Out.Height = w->Height;
  // The buffer holds Width × Height × 4 bytes, zero-filled; a 640x480 window needs 1228800 bytes.
  Out.Pixels.assign(static_cast<std::size_t>(w->Width) * w->Height * 4, 0);
  // Pending drawing must reach the pbuffer before it is read.
  glFinish();
  // The pack state is saved and set to tightly packed rows, with no padding, row length or skips,
  // so the rows land contiguously in Out; it is restored right after.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, w->Width, w->Height, GL_RGBA, GL_UNSIGNED_BYTE, Out.Pixels.data());
  glPopClientAttrib();
  if (borrow) eglMakeCurrent(P->Dpy, prevDraw, prevRead, prevCtx);
  // GL rows run bottom-up; images here run top-down.
  const std::size_t row = static_cast<std::size_t>(w->Width) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps rows y and Height-1-y up to the middle. With Height 5, rows 0 and 4 and rows 1 and 3
  // swap, and row 2 stays.
  for (int y = 0; y < w->Height / 2; ++y) {
    std::uint8_t* a = Out.Pixels.data() + y * row;
    std::uint8_t* b = Out.Pixels.data() + (w->Height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return true;
}

// An unknown window gives default stats: zero counts and no pixel format.
OffscreenDisplay::WindowStats OffscreenDisplay::Stats(WindowId Wnd) const {
  auto* w = P->Find(Wnd);
  return w ? w->Stats : WindowStats();
}

GLContextId OffscreenDisplay::CurrentContext() const { return P->Current; }
int OffscreenDisplay::LiveContexts() const { return static_cast<int>(P->Contexts.size()); }

}  // namespace plat
