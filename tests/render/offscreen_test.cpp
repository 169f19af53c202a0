// The offscreen back end and the text rasteriser the renderer relies on.
#include "render_fixture.h"
#include "text_raster.h"

namespace {

TEST(OffscreenDisplay, WindowsContextsAndReadBack) {
  plat::OffscreenDisplay d;
  ASSERT_TRUE(d.Ok()) << d.Error();
  EXPECT_EQ(d.CreateWindow(0, 10), 0u);
  EXPECT_EQ(d.CreateWindow(10, -1), 0u);
  EXPECT_EQ(d.CreateWindow(20000, 10), 0u);
  const plat::WindowId a = d.CreateWindow(7, 5), b = d.CreateWindow(3, 2);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, a);

  auto dc = d.GetDC(a);
  EXPECT_EQ(dc->ClientRect().Width(), 7);
  EXPECT_EQ(dc->ClientRect().Height(), 5);
  const plat::PixelFormatRequest pfd;
  EXPECT_EQ(dc->CreateContext(), 0u) << "no context before a pixel format";
  const int f = dc->ChoosePixelFormat(pfd);
  ASSERT_NE(f, 0);
  EXPECT_TRUE(dc->SetPixelFormat(f, pfd));
  EXPECT_FALSE(dc->SetPixelFormat(f, pfd)) << "a window's format is set once";
  const plat::GLContextId rc = dc->CreateContext();
  ASSERT_NE(rc, 0u);
  ASSERT_TRUE(dc->MakeCurrent(rc));
  EXPECT_NE(d.RendererInfo().find("Compatibility"), std::string::npos) << d.RendererInfo();

  // Top row first: a red band drawn at the bottom in GL comes last.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 7, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  dc->SwapBuffers();
  plat::RgbaImage img;
  ASSERT_TRUE(d.ReadPixels(a, img));
  ASSERT_EQ(img.Width, 7);
  ASSERT_EQ(img.Height, 5);
  EXPECT_EQ(img.At(3, 4)[0], 255);
  EXPECT_EQ(img.At(3, 0)[2], 255);
  EXPECT_EQ(img.At(3, 0)[0], 0);
  EXPECT_EQ(d.Stats(a).Swaps, 1);

  // Reading another window borrows a context and gives the current one back.
  auto dcb = d.GetDC(b);
  ASSERT_TRUE(dcb->SetPixelFormat(dcb->ChoosePixelFormat(pfd), pfd));
  ASSERT_TRUE(d.ReadPixels(b, img));
  EXPECT_EQ(img.Width, 3);
  EXPECT_EQ(d.CurrentContext(), rc);
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 7);

  // A destroyed window: its surfaces fail harmlessly.
  d.DestroyWindow(a);
  EXPECT_FALSE(d.IsWindow(a));
  EXPECT_EQ(d.CurrentContext(), 0u) << "its pbuffer is no longer current";
  EXPECT_FALSE(dc->MakeCurrent(rc));
  dc->SwapBuffers();
  dc->Invalidate();
  EXPECT_EQ(dc->ClientRect().Width(), 0);
  EXPECT_FALSE(d.ReadPixels(a, img));
  dc->DeleteContext(rc);
  EXPECT_EQ(d.LiveContexts(), 0);
  auto gone = d.GetDC(12345);
  EXPECT_EQ(gone->ChoosePixelFormat(pfd), 0);
  EXPECT_EQ(gone->CreateContext(), 0u);
}

TEST(TextRaster, RendersTextInTheNamedFontOrASimilarOne) {
  plat::TextBitmap small, big, missing;
  ASSERT_TRUE(plat::RasterizeTextFT("Verdana", 8, "12:34:56", small));
  ASSERT_TRUE(plat::RasterizeTextFT("Verdana", 20, "12:34:56", big));
  EXPECT_GT(big.Height, small.Height * 2);
  EXPECT_GT(big.Width, small.Width * 2);
  // 20 points at 96 dpi: an em of 26.7 pixels; a line is a little taller.
  EXPECT_GE(big.Height, 27);
  EXPECT_LE(big.Height, 40);
  ASSERT_EQ(big.Alpha.size(), static_cast<std::size_t>(big.Width) * big.Height);
  EXPECT_EQ(*std::max_element(big.Alpha.begin(), big.Alpha.end()), 255) << "solid glyph cores";
  EXPECT_TRUE(plat::RasterizeTextFT("No Such Font Family 7q", 12, "10:00", missing)) << "a similar font";
  EXPECT_GT(missing.Width, 0);
  EXPECT_FALSE(plat::MatchFontFile("Verdana").empty());
}

TEST(TextRaster, HandlesOddInput) {
  plat::TextBitmap b;
  EXPECT_FALSE(plat::RasterizeTextFT("Verdana", 0, "1", b));
  EXPECT_FALSE(plat::RasterizeTextFT("Verdana", -3, "1", b));
  EXPECT_TRUE(plat::RasterizeTextFT("Verdana", 10, "", b));
  EXPECT_EQ(b.Width, 0);
  // Broken UTF-8 is drawn as replacement characters, not read past the end.
  EXPECT_TRUE(plat::RasterizeTextFT("Verdana", 10, std::string("\xE2\x82", 2) + "\xFF" + "\xC3", b));
  EXPECT_GT(b.Width, 0);
  EXPECT_TRUE(plat::RasterizeTextFT("Verdana", 10, "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x80\x94", b)) << "Cyrillic";
}

}  // namespace
