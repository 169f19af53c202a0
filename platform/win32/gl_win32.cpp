// Win32 back end of the GL surface: a window's device context with WGL.
// Implements GetDC/ReleaseDC, ChoosePixelFormat/SetPixelFormat with a
// descriptor made from the renderer's request, wglCreateContext/MakeCurrent/DeleteContext,
// SwapBuffers with swap control (WGL_EXT_swap_control, interval 1) where the
// driver offers it, the window and client rectangles, InvalidateRect without
// erasing, and text rasterised with GDI into a DIB section (coverage as alpha,
// so the renderer can blend it into the frame before the swap).
// A window of another process (the preview window of the display settings)
// is drawn through a child window of ours that fills its client area: a
// program sets no pixel format on a window it does not own. The child sends
// its parent no WM_PARENTNOTIFY: that message is sent, not posted, and would
// hang the preview's end (destroying the child) on a host that has stopped
// handling messages.
// Lacks: layered and overlay planes; the child does not follow a host that
// changes its size. Depends on: user32, gdi32, opengl32.
#include "gl_win32.h"
#include "text_win32.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace plat {
namespace win32 {
namespace {

HWND ToHwnd(WindowId Wnd) { return reinterpret_cast<HWND>(Wnd); }

const wchar_t kChildClass[] = L"TSnowmereView";

LRESULT CALLBACK ChildProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(Wnd, &ps);
      EndPaint(Wnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(Wnd, Msg, W, L);
  }
}

// A child window covering the client area of Host; null when it can't be made.
HWND CreateViewChild(HWND Host) {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kChildClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  RECT r{};
  GetClientRect(Host, &r);
  return CreateWindowExW(WS_EX_NOPARENTNOTIFY, kChildClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_DISABLED,
                         0, 0, r.right - r.left, r.bottom - r.top, Host, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool OfThisProcess(HWND Wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  return pid == GetCurrentProcessId();
}

class WglSurface final : public GLSurface {
public:
  explicit WglSurface(WindowId Wnd) : Wnd_(Wnd) {
    HWND h = ToHwnd(Wnd);
    if (!h || !IsWindow(h)) return;
    Target_ = h;
    if (!OfThisProcess(h)) {
      Child_ = CreateViewChild(h);
      if (!Child_) return;
      Target_ = Child_;
    }
    Dc_ = ::GetDC(Target_);
  }
  ~WglSurface() override {
    if (Dc_) ReleaseDC(Target_, Dc_);
    if (Child_ && IsWindow(Child_)) DestroyWindow(Child_);
  }
  WglSurface(const WglSurface&) = delete;
  WglSurface& operator=(const WglSurface&) = delete;

  WindowId Window() const override { return Wnd_; }

  int ChoosePixelFormat(const PixelFormatRequest& Request) override {
    if (!Dc_) return 0;
    PIXELFORMATDESCRIPTOR pfd = NativePixelFormat(Request);
    return ::ChoosePixelFormat(Dc_, &pfd);
  }

  bool SetPixelFormat(int Format, const PixelFormatRequest& Request) override {
    if (!Dc_ || Format <= 0) return false;
    PIXELFORMATDESCRIPTOR pfd = NativePixelFormat(Request);
    return ::SetPixelFormat(Dc_, Format, &pfd) != FALSE;
  }

  GLContextId CreateContext() override {
    if (!Dc_) return 0;
    return reinterpret_cast<GLContextId>(wglCreateContext(Dc_));
  }

  bool MakeCurrent(GLContextId Context) override {
    if (Context == 0) return wglMakeCurrent(nullptr, nullptr) != FALSE;
    if (!Dc_) return false;
    if (wglMakeCurrent(Dc_, reinterpret_cast<HGLRC>(Context)) == FALSE) return false;
    if (!SwapControlTried) {
      // Swaps wait for the display's refresh where the driver offers it.
      SwapControlTried = true;
      using SwapIntervalFn = BOOL(WINAPI*)(int);
      auto f = reinterpret_cast<SwapIntervalFn>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
      if (f) f(1);
    }
    return true;
  }

  void DeleteContext(GLContextId Context) override {
    if (Context) wglDeleteContext(reinterpret_cast<HGLRC>(Context));
  }

  void SwapBuffers() override {
    if (Dc_ && IsWindow(Target_)) ::SwapBuffers(Dc_);
  }

  Rect WindowRect() const override {
    RECT r{};
    if (!Target_ || !GetWindowRect(Target_, &r)) return Rect{};
    return Rect{r.left, r.top, r.right, r.bottom};
  }

  Rect ClientRect() const override {
    RECT r{};
    if (!Target_ || !GetClientRect(Target_, &r)) return Rect{};
    return Rect{r.left, r.top, r.right, r.bottom};
  }

  void Invalidate() override {
    if (Target_ && IsWindow(Target_)) InvalidateRect(Target_, nullptr, FALSE);
  }

  bool RasterizeText(const std::string& FontName, int PointSize, const std::string& Utf8,
                     TextBitmap& Out) override {
    Out = TextBitmap{};
    HDC screen = ::GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (!mem) return false;
    if (dpi <= 0) dpi = 96;
    // A negative height asks for the character height: points at the screen's resolution.
    int height = -MulDiv(PointSize > 0 ? PointSize : 1, dpi, 72);
    std::wstring face = Widen(FontName);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS,
                             face.substr(0, LF_FACESIZE - 1).c_str());
    if (!font) {
      DeleteDC(mem);
      return false;
    }
    HGDIOBJ oldFont = SelectObject(mem, font);
    std::wstring text = Widen(Utf8);
    SIZE ext{};
    TEXTMETRICW tm{};
    GetTextMetricsW(mem, &tm);
    if (!text.empty()) GetTextExtentPoint32W(mem, text.c_str(), static_cast<int>(text.size()), &ext);
    // Room for overhanging italics and antialiasing at the right edge.
    int w = ext.cx + tm.tmOverhang + 2;
    int h = ext.cy > 0 ? ext.cy : tm.tmHeight;
    bool ok = true;
    if (!text.empty() && w > 0 && h > 0) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = w;
      bi.bmiHeader.biHeight = -h;  // top-down
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (dib && bits) {
        HGDIOBJ oldBmp = SelectObject(mem, dib);
        std::memset(bits, 0, static_cast<size_t>(w) * h * 4);
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(255, 255, 255));
        TextOutW(mem, 0, 0, text.c_str(), static_cast<int>(text.size()));
        GdiFlush();
        Out.Width = w;
        Out.Height = h;
        Out.Alpha.resize(static_cast<size_t>(w) * h);
        const std::uint8_t* px = static_cast<const std::uint8_t*>(bits);
        for (size_t i = 0; i < Out.Alpha.size(); ++i) {
          // White on black: any channel is the coverage; take the largest.
          std::uint8_t b = px[i * 4], g = px[i * 4 + 1], r = px[i * 4 + 2];
          std::uint8_t m = r > g ? r : g;
          Out.Alpha[i] = m > b ? m : b;
        }
        SelectObject(mem, oldBmp);
      } else {
        ok = false;
      }
      if (dib) DeleteObject(dib);
    }
    SelectObject(mem, oldFont);
    DeleteObject(font);
    DeleteDC(mem);
    return ok;
  }

private:
  WindowId Wnd_;
  HWND Target_ = nullptr;  // the window drawn into: Wnd_ or our child of it
  HWND Child_ = nullptr;   // owned
  HDC Dc_ = nullptr;
  bool SwapControlTried = false;
};

class WglDisplay final : public GLDisplay {
public:
  std::unique_ptr<GLSurface> GetDC(WindowId Wnd) override { return std::make_unique<WglSurface>(Wnd); }
};

}  // namespace

std::unique_ptr<GLDisplay> CreateGLDisplay() { return std::make_unique<WglDisplay>(); }

PIXELFORMATDESCRIPTOR NativePixelFormat(const PixelFormatRequest& Request) {
  PIXELFORMATDESCRIPTOR pfd;
  std::memset(&pfd, 0, sizeof pfd);  // every field not set below is zero, padding included
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (Request.DoubleBuffer ? PFD_DOUBLEBUFFER : 0);
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = static_cast<BYTE>(Request.ColorBits);
  pfd.cDepthBits = static_cast<BYTE>(Request.DepthBits);
  pfd.cStencilBits = static_cast<BYTE>(Request.StencilBits);
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

}  // namespace win32
}  // namespace plat
