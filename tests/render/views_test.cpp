// Frames of several views: each view through its own viewport, projection
// and camera; gaps black; the clock per view; wide points at high density;
// one swap per surface.
#include "render_fixture.h"

namespace {

bool Reddish(const TPixel& p) { return p.R > 30 && p.G * 3 < p.R && p.B * 3 < p.R; }

TView View(int X, int Y, int W, int H, const TCamera* Cam = nullptr, bool Primary = false) {
  TView v;
  v.X = X;
  v.Y = Y;
  v.Width = W;
  v.Height = H;
  v.Camera = Cam;
  v.Primary = Primary;
  return v;
}

class ViewsTest : public RenderTest {
protected:
  const plat::RgbaImage& Views(const std::vector<TView>& V) {
    Drawer->RenderViews(V);
    EXPECT_TRUE(Display->ReadPixels(Wnd, Last));
    return Last;
  }
};

// One view over the whole window draws what a plain frame draws, pixel for
// pixel, and leaves the state a plain frame needs.
TEST_F(ViewsTest, OneFullViewIsThePlainFrame) {
  Make(320, 240);
  MakeCloseScene(CloseEyeZ);
  const plat::RgbaImage plain = Frame();
  ASSERT_GT(Probe(plain, Lit).Count, 100);
  const plat::RgbaImage viewed = Views({View(0, 0, 320, 240, nullptr, true)});
  EXPECT_TRUE(plain.Pixels == viewed.Pixels);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(Frame().Pixels == plain.Pixels) << "a plain frame after it";
}

// Two cameras side by side: each view shows only what its own camera sees,
// with its own aspect (a square view of a square window half).
TEST_F(ViewsTest, EachViewThroughItsOwnCamera) {
  Make(320, 120);
  Add<TPredator>(100, 100, 3.14159265358979 / 2, 4);  // heading away from the eye
  Add<TTree>(900, 900, 0, 2);
  TCamera onPredator(*Env), onTree(*Env);
  Aim(onPredator, 100, 70, CloseEyeZ, 100, 100, CloseEyeZ);
  Aim(onTree, 900, 860, CloseEyeZ, 900, 900, CloseEyeZ);
  // The drawer's own eye is 800 units from both: culled, were it measured
  // from there.
  LookFrom(900, 100, CloseEyeZ, 900, 200, CloseEyeZ);
  const plat::RgbaImage& img = Views({View(0, 0, 160, 120, &onPredator, true), View(160, 0, 160, 120, &onTree)});
  const TProbe red = Probe(img, Reddish);
  const TProbe green = Probe(img, Green);
  ASSERT_GT(red.Count, 20);
  ASSERT_GT(green.Count, 20);
  EXPECT_LT(red.Right, 160);
  EXPECT_GE(green.Left, 160);
  // Centred in its own view: the predator straight ahead sits at column 80.
  EXPECT_NEAR((red.Left + red.Right) / 2.0, 80, 4);
}

// What no view covers is cleared black, even after a frame that lit it.
TEST_F(ViewsTest, GapsBetweenViewsStayBlack) {
  Make(320, 240);
  LookFrom(500, 480, CloseEyeZ, 500, 500, CloseEyeZ);
  Add<TPredator>(500, 500, 0, 8);  // fills much of the window
  ASSERT_GT(Probe(Frame(), Red, 0, 0, 320, 100).Count, 50);
  // A view in the lower-left quarter only (GL Y from the bottom).
  const plat::RgbaImage& img = Views({View(0, 0, 160, 120, nullptr, true)});
  EXPECT_GT(Probe(img, Red, 0, 120, 160, 240).Count, 10);
  EXPECT_EQ(Probe(img, Lit, 0, 0, 320, 120).Count, 0) << "the upper half";
  EXPECT_EQ(Probe(img, Lit, 160, 0, 320, 240).Count, 0) << "the right half";
}

// The clock's size rule works in each view's own height, at its top-left
// corner; the statistics line goes to the primary view only.
TEST_F(ViewsTest, ClockPerViewAndTheOverlayOnThePrimary) {
  Make(600, 600);
  LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
  Drawer->Settings.ShowTime = true;
  // A: the left third, full height (20 points); B: the upper right, half
  // the height (10 points).
  const std::vector<TView> views = {View(200, 300, 400, 300, nullptr, true), View(0, 0, 200, 600)};
  const plat::RgbaImage& img = Views(views);
  const TProbe a = Probe(img, Yellow, 0, 0, 200, 600);
  const TProbe b = Probe(img, Yellow, 200, 0, 600, 300);
  ASSERT_GT(a.Count, 10);
  ASSERT_GT(b.Count, 10);
  EXPECT_GE(a.Left, 20);
  EXPECT_LE(a.Left, 32);
  EXPECT_GE(a.Top, 20);
  EXPECT_LE(a.Top, 36);
  EXPECT_GE(b.Left, 210);
  EXPECT_LE(b.Left, 217);
  EXPECT_GE(b.Top, 10);
  EXPECT_LE(b.Top, 18);
  EXPECT_GT(a.Height(), b.Height() * 3 / 2) << "twice the points for twice the height";
  EXPECT_EQ(Probe(img, Lit, 200, 300, 600, 600).Count, 0) << "the gap under B";

  Drawer->Settings.ShowTime = false;
  Drawer->OverlayLine = "FPS: 60";
  const plat::RgbaImage& line = Views(views);
  EXPECT_GT(Probe(line, Yellow, 200, 0, 600, 300).Count, 10);
  EXPECT_EQ(Probe(line, Lit, 0, 0, 200, 600).Count, 0) << "not on the other view";
}

// At twice the density points and lines are two pixels wide; at 1 and after
// it, one.
TEST_F(ViewsTest, WideLinesOnlyWhereAsked) {
  Make(320, 240);
  LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
  Flake(0, 450, 500, CloseEyeZ);  // a far flake: one point
  auto farPoint = [&](const plat::RgbaImage& Img) { return Probe(Img, Lit, 0, 110, 160, 124).Count; };
  TView v = View(0, 0, 320, 240, nullptr, true);
  EXPECT_EQ(farPoint(Views({v})), 1);
  v.Scale = 2;
  EXPECT_EQ(farPoint(Views({v})), 4);
  v.Scale = 1;
  EXPECT_EQ(farPoint(Views({v})), 1);
  EXPECT_EQ(farPoint(Frame()), 1);
}

// The snowfall of a frame of views is found in one scan for every view: each
// view, with its own camera, size and point width, still shows exactly the
// flakes the flake-by-flake path draws, in the scene and in the mirror
// image. Flakes crowd around both eyes, across the star range.
TEST_F(ViewsTest, EveryViewShowsTheSnowOfTheImmediatePath) {
  Make(320, 150);
  TCamera a(*Env), b(*Env);
  Aim(a, 300, 300, 20, 360, 320, 12);
  Aim(b, 700, 700, 20, 650, 760, 30);
  LookFrom(100, 900, CloseEyeZ, 150, 900, CloseEyeZ);
  TUniformRandom r(5);
  for (TSnowflake& f : Env->Snow) {
    const double c = r.Next() < 0.5 ? 300 : 700;
    const double t = r.Next() * 2 * 3.14159265358979323846, d = 150 * std::sqrt(r.Next());
    Flake(static_cast<int>(&f - Env->Snow.data()), c + d * std::cos(t), c + d * std::sin(t), r.Next() * 200);
  }
  TView wide = View(0, 0, 200, 150, &a, true);
  wide.Scale = 2;
  const std::vector<TView> views = {wide, View(200, 20, 120, 100, &b)};
  Drawer->SnowPath = TDrawer::TSnowPath::Immediate;
  const plat::RgbaImage immediate = Views(views);
  Drawer->SnowPath = TDrawer::TSnowPath::VertexArrays;
  const plat::RgbaImage& arrays = Views(views);
  EXPECT_GT(Probe(arrays, Lit, 0, 0, 200, 150).Count, 200 * 150 / 10);
  EXPECT_GT(Probe(arrays, Lit, 200, 30, 320, 130).Count, 120 * 100 / 20);
  EXPECT_TRUE(immediate.Pixels == arrays.Pixels) << "pixels differ between the two snow paths";
}

// Views on windows of their own: each window cleared, drawn and swapped
// once; the drawer's own window is current afterwards.
TEST_F(ViewsTest, OneSwapPerSurface) {
  Make(160, 120);
  const plat::WindowId other = Display->CreateWindow(200, 100);
  ASSERT_NE(other, 0u);
  Add<TPredator>(200, 200, 0, 4);
  TCamera onPredator(*Env);
  Aim(onPredator, 200, 170, CloseEyeZ, 200, 200, CloseEyeZ);
  LookFrom(500, 500, CloseEyeZ, 500, 600, CloseEyeZ);
  const auto own0 = Display->Stats(Wnd), other0 = Display->Stats(other);
  TView there = View(0, 0, 200, 100, &onPredator);
  there.Surface = other;
  Drawer->RenderViews({View(0, 0, 160, 120, nullptr, true), there});
  EXPECT_EQ(Display->Stats(Wnd).Swaps - own0.Swaps, 1);
  EXPECT_EQ(Display->Stats(other).Swaps - other0.Swaps, 1);
  plat::RgbaImage img;
  ASSERT_TRUE(Display->ReadPixels(other, img));
  EXPECT_GT(Probe(img, Red).Count, 20);
  ASSERT_TRUE(Display->ReadPixels(Wnd, img));
  EXPECT_EQ(Probe(img, Red).Count, 0);
  EXPECT_EQ(Display->CurrentContext(), Drawer->RC);
  Frame();  // still drawing into its own window
  EXPECT_EQ(Display->Stats(Wnd).Swaps - own0.Swaps, 2);
  EXPECT_EQ(Display->Stats(other).OpenDCs, 1);
  // Its monitor gone: the next frame of views gives that surface back.
  Drawer->RenderViews({View(0, 0, 160, 120, nullptr, true)});
  EXPECT_EQ(Display->Stats(other).OpenDCs, 0);
  EXPECT_EQ(Display->Stats(other).Swaps - other0.Swaps, 1);
  Display->DestroyWindow(other);
}

}  // namespace
