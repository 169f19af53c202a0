/*
 * Checks the Win32 OpenGL back end: the pixel-format descriptor built from a request, and, on a
 * fresh visible popup window per test, the surface's rectangles, context set-up, drawing and
 * swapping, text rasterised into a coverage bitmap, and quiet failure once the window is gone. The
 * fixture registers a window class with its own DC, makes a 160 by 120 window at (10, 20) and a
 * GLDisplay; each test wraps the window handle as a surface through Display_->GetDC and then
 * drives that surface.
 */
#include "gl_win32.h"

#include <windows.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The saver's request (double-buffered, 16 colour bits, 64 depth bits, one
// stencil bit) gives the descriptor it has always given, byte for byte; a
// single-buffered request differs only in the flag.
TEST(GLPixelFormat, DescriptorOfTheRequestByteForByte) {
  // memcmp covers all 40 bytes, so every field NativePixelFormat does not set must be zero here as
  // well.
  const std::uint8_t Saver[40] = {40, 0, 1, 0, 0x25, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,  0, 0, 64, 1,   0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static_assert(sizeof(PIXELFORMATDESCRIPTOR) == sizeof Saver, "a 40-byte descriptor");
  // The request's fields are colour bits, depth bits, stencil bits and double buffering, in that
  // order, as the checks below on the third request confirm.
  PIXELFORMATDESCRIPTOR pfd = plat::win32::NativePixelFormat({16, 64, 1, true});
  EXPECT_EQ(std::memcmp(&pfd, Saver, sizeof Saver), 0);

  std::uint8_t single[40];
  std::memcpy(single, Saver, sizeof single);
  single[4] = 0x24;  // draw to window, OpenGL; no double buffer
  pfd = plat::win32::NativePixelFormat({16, 64, 1, false});
  EXPECT_EQ(std::memcmp(&pfd, single, sizeof single), 0);

  // A different request changes only the matching bit counts; the byte comparison is not repeated
  // for it.
  pfd = plat::win32::NativePixelFormat({32, 24, 8, true});
  EXPECT_EQ(pfd.cColorBits, 32);
  EXPECT_EQ(pfd.cDepthBits, 24);
  EXPECT_EQ(pfd.cStencilBits, 8);
}

// A plain visible top-level window with a known client size.
class GLWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SnowmereGLTest";
    // With CS_OWNDC each window keeps one private DC, so every GetDC on it returns that same DC
    // and the pixel format set through the surface stays with it.
    wc.style = CS_OWNDC;
    // From the second test on, registering fails because the class already exists; the result is
    // ignored and the existing class is used.
    RegisterClassW(&wc);
    // WS_POPUP has no frame or caption, so the client area is as large as the outer rectangle,
    // which the rectangle test relies on.
    Wnd_ = CreateWindowExW(0, L"SnowmereGLTest", L"gl test", WS_POPUP | WS_VISIBLE, 10, 20, 160, 120, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Wnd_, nullptr);
    Display_ = plat::win32::CreateGLDisplay();
  }
  void TearDown() override {
    // Wnd_ is null when the test has already destroyed the window itself.
    if (Wnd_) DestroyWindow(Wnd_);
  }
  // The saver's request.
  static plat::PixelFormatRequest Request() { return {16, 64, 1, true}; }
  HWND Wnd_ = nullptr;
  std::unique_ptr<plat::GLDisplay> Display_;
};

TEST_F(GLWindowTest, RectanglesAreTheWindowsOuterAndClientAreas) {
  auto s = Display_->GetDC(reinterpret_cast<plat::WindowId>(Wnd_));
  // The outer rectangle is in screen coordinates, so it starts at the creation position (10, 20),
  // while the client rectangle starts at (0, 0).
  plat::Rect w = s->WindowRect();
  EXPECT_EQ(w.Left, 10);
  EXPECT_EQ(w.Top, 20);
  EXPECT_EQ(w.Width(), 160);
  EXPECT_EQ(w.Height(), 120);
  plat::Rect c = s->ClientRect();
  EXPECT_EQ(c.Left, 0);
  EXPECT_EQ(c.Top, 0);
  EXPECT_EQ(c.Width(), 160);
  EXPECT_EQ(c.Height(), 120);
}

TEST_F(GLWindowTest, ContextRendersAndSwaps) {
  auto s = Display_->GetDC(reinterpret_cast<plat::WindowId>(Wnd_));
  plat::PixelFormatRequest pfd = Request();
  int format = s->ChoosePixelFormat(pfd);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(s->SetPixelFormat(format, pfd));
  // What was chosen: double-buffered RGBA with a depth buffer.
  PIXELFORMATDESCRIPTOR got{};
  // DescribePixelFormat needs only some DC of the window, so a plain GetDC is used and released
  // again right after.
  HDC dc = GetDC(Wnd_);
  DescribePixelFormat(dc, format, sizeof got, &got);
  ReleaseDC(Wnd_, dc);
  EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_GT(got.cDepthBits, 0);

  plat::GLContextId rc = s->CreateContext();
  ASSERT_NE(rc, 0u);
  ASSERT_TRUE(s->MakeCurrent(rc));
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 160);  // the first viewport is the window's size
  EXPECT_EQ(vp[3], 120);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  // (80, 60) is the centre of the 160 by 120 client area; the read happens before SwapBuffers, on
  // the buffer that was just cleared.
  glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  s->SwapBuffers();
  s->Invalidate();
  // Passing 0 releases the current context, which must happen before the context is deleted.
  EXPECT_TRUE(s->MakeCurrent(0));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  s->DeleteContext(rc);
}

TEST_F(GLWindowTest, TextIsRasterisedAsCoverage) {
  auto s = Display_->GetDC(reinterpret_cast<plat::WindowId>(Wnd_));
  plat::TextBitmap small, big;
  ASSERT_TRUE(s->RasterizeText("Verdana", 8, "12:34:56", small));
  ASSERT_TRUE(s->RasterizeText("Verdana", 24, "12:34:56", big));
  ASSERT_GT(small.Width, 0);
  ASSERT_EQ(small.Alpha.size(), static_cast<size_t>(small.Width) * small.Height);
  // The 24-point text is three times the 8-point size, so both of its sides must come out more
  // than twice as large.
  EXPECT_GT(big.Height, 2 * small.Height);
  EXPECT_GT(big.Width, 2 * small.Width);
  // Pixels above half coverage count as ink: at least some, yet under half of the bitmap, so the
  // text is neither blank nor filled solid.
  auto inked = std::count_if(big.Alpha.begin(), big.Alpha.end(), [](std::uint8_t a) { return a > 128; });
  EXPECT_GT(inked, 20);
  EXPECT_LT(inked, static_cast<long>(big.Alpha.size()) / 2);
  // Non-Latin text has glyphs too.
  plat::TextBitmap cyr;
  ASSERT_TRUE(s->RasterizeText("Verdana", 12, "\xD0\xBC\xD1\x81", cyr));
  EXPECT_GT(std::count_if(cyr.Alpha.begin(), cyr.Alpha.end(), [](std::uint8_t a) { return a > 0; }), 0);
  // An empty text is an empty bitmap.
  plat::TextBitmap none;
  EXPECT_TRUE(s->RasterizeText("Verdana", 12, "", none));
  // Either side may be zero; only the area is checked.
  EXPECT_EQ(none.Width * none.Height, 0);
}

TEST_F(GLWindowTest, SurfaceOfAGoneWindowFailsHarmlessly) {
  HWND gone = Wnd_;
  DestroyWindow(Wnd_);
  Wnd_ = nullptr;
  auto s = Display_->GetDC(reinterpret_cast<plat::WindowId>(gone));
  plat::PixelFormatRequest pfd = Request();
  EXPECT_EQ(s->ChoosePixelFormat(pfd), 0);
  // Format 1 is passed because ChoosePixelFormat gave 0 and there is nothing else to set.
  EXPECT_FALSE(s->SetPixelFormat(1, pfd));
  EXPECT_EQ(s->CreateContext(), 0u);
  EXPECT_FALSE(s->MakeCurrent(12345));
  s->SwapBuffers();
  s->Invalidate();
  // After the window is destroyed every call is expected to return its failure value, and
  // SwapBuffers and Invalidate just return.
  EXPECT_EQ(s->ClientRect().Width(), 0);
}

}  // namespace
