// What a frame shows: bodies, trees, their mirror images, snow, trails, the
// clock and fog, probed region by region with tolerances.
#include "render_fixture.h"

namespace {

bool Grey(const TPixel& p) { return p.R > 0 && p.R == p.G && p.G == p.B; }

struct UnitCase {
  const char* Name;
  int Kind;  // 0 predator, 1 herbivore, 2 tree
  double Distance;  // straight ahead, world units
  double Radius;
  bool (*Bright)(const TPixel&);
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.Name; }

class UnitColourTest : public RenderTest, public ::testing::WithParamInterface<UnitCase> {};

// A unit straight ahead shows in its colour above the ground line and as a
// dim image of the same hue below it.
TEST_P(UnitColourTest, ShowsInItsColourWithADimMirrorImage) {
  const UnitCase& c = GetParam();
  Make();
  LookFrom(500, 500 - c.Distance, CloseEyeZ, 500, 500, CloseEyeZ);
  if (c.Kind == 0) Add<TPredator>(500, 500, 0, c.Radius);
  if (c.Kind == 1) Add<THerbivore>(500, 500, 0, c.Radius);
  if (c.Kind == 2) Add<TTree>(500, 500, 0, c.Radius);
  const plat::RgbaImage& img = Frame();

  // Scene points have z >= 0, mirror points z <= -1 (world units).
  const double d = Drawer->GLY(500) - Drawer->GLY(500 - c.Distance);
  const int split = static_cast<int>(RowFor(-0.0005, d, CloseEyeZ / 1000));
  const TProbe scene = Probe(img, c.Bright, 0, 0, Width, split);
  const TProbe mirrorBright = Probe(img, c.Bright, 0, split, Width, Height);
  EXPECT_GE(scene.Count, 20) << "the unit in full colour above row " << split;
  EXPECT_EQ(mirrorBright.Count, 0) << "nothing at full strength in the mirror image";

  auto sameHueDim = [&](const TPixel& p) {
    const int m = std::max({p.R, p.G, p.B});
    if (m < 12 || m > 120 || p.B > m / 3) return false;
    if (c.Kind == 0) return p.G < p.R / 3;                       // red
    if (c.Kind == 1) return std::abs(p.R - p.G) <= m / 4 + 2;     // yellow
    return p.R <= p.G;                                            // green tiers, olive trunk
  };
  const TProbe mirror = Probe(img, sameHueDim, 0, split + 1, Width, Height);
  EXPECT_GE(mirror.Count, 20) << "a dim mirror image below row " << split;
  if (scene.Count && mirror.Count) {
    EXPECT_GT(mirror.Top, scene.Bottom);
    // Mirror and scene share their columns.
    EXPECT_LT(std::abs((mirror.Left + mirror.Right) - (scene.Left + scene.Right)), 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, UnitColourTest,
                         ::testing::Values(UnitCase{"Predator", 0, 30, 4, Red},
                                           UnitCase{"Herbivore", 1, 30, 4, Yellow},
                                           UnitCase{"Tree", 2, 100, 2, Green}),
                         [](const ::testing::TestParamInfo<UnitCase>& i) { return i.param.Name; });

TEST_F(RenderTest, SnowIsAGreyPointFarAwayAndAStarNearTheEye) {
  Make();
  LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
  Flake(0, 450, 500, CloseEyeZ);     // 206 units away, 14 degrees left
  Flake(1, 500.5, 303, CloseEyeZ);   // 3 units away, a little right
  const plat::RgbaImage& img = Frame();
  EXPECT_EQ(Drawer->Counts.SnowPoints, 2);  // scene and mirror
  EXPECT_EQ(Drawer->Counts.SnowStars, 1) << "the near star's mirror image lies far below the view: not sent";

  const int centre = Height / 2;
  const TProbe far = Probe(img, Lit, 0, centre - 4, Width / 2, centre + 4);
  EXPECT_EQ(far.Count, 1) << "a far flake is one pixel";
  EXPECT_EQ(Probe(img, Grey, 0, centre - 4, Width / 2, centre + 4).Count, 1) << "and grey";
  // Grey 0.5, faded by the fog at about 0.41 GL units: about 0.78 of 128.
  EXPECT_NEAR(far.MaxR, 100, 8);
  // Its mirror image: lower, dimmer (0.5 x 0.5 x (1 - 6/200) before fog).
  const TProbe farMirror = Probe(img, Lit, 0, centre + 4, Width / 2, Height);
  EXPECT_EQ(farMirror.Count, 1);
  EXPECT_NEAR(farMirror.MaxR, 48, 8);

  const TProbe star = Probe(img, Lit, Width / 2, 0, Width, Height);
  EXPECT_GE(star.Width(), 8) << "a near flake is a star of lines";
  EXPECT_GE(star.Height(), 8);
  EXPECT_EQ(Probe(img, Grey, Width / 2, 0, Width, Height).Count, star.Count) << "and grey";
  EXPECT_NEAR(star.MaxR, 128, 3) << "grey 0.5, no fog this close";
}

TEST_F(RenderTest, TrailsAreDrawnOnlyWhenShowTrailIsSet) {
  Make();
  LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
  Env->Trails[0] = TTrail{450, 550, 380, 380};  // 80 units ahead, across the view
  Env->TrailPos = 1;                             // entry 0 is the newest
  const int row = static_cast<int>(std::lround(RowFor(0, 0.16, CloseEyeZ / 1000)));

  Drawer->Settings.ShowTrail = false;
  Drawer->Counts = TDrawCounts{};
  EXPECT_EQ(Probe(Frame(), Lit).Count, 0);
  EXPECT_EQ(Drawer->Counts.TrailSegments, 0);

  Drawer->Settings.ShowTrail = true;
  Drawer->Counts = TDrawCounts{};
  const TProbe trail = Probe(Frame(), Grey, 0, row - 3, Width, row + 4);
  EXPECT_EQ(Drawer->Counts.TrailSegments, 1) << "the never-written entries lie at the corner, culled";
  EXPECT_GE(trail.Width(), Width * 3 / 4) << "a line across the view";
  // Grey 0.2 of the newest entry, slightly fogged at 0.16 GL units.
  EXPECT_NEAR(trail.MaxR, 49, 4);
  EXPECT_EQ(Probe(Last, Lit).Count, trail.Count) << "the ground line only: trails have no mirror image";
}

TEST_F(RenderTest, ClockIsDrawnIntoTheFrameOnlyWhenShowTimeIsSet) {
  struct Case {
    int W, H, Points;
  };
  for (Case c : {Case{320, 200, 8}, Case{400, 600, 20}}) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TearDown();
    Make(c.W, c.H);
    LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
    const auto stats0 = Display->Stats(Wnd);

    Drawer->Settings.ShowTime = false;
    EXPECT_EQ(Probe(Frame(), Lit).Count, 0);
    Drawer->Settings.ShowTime = true;
    const TProbe text = Probe(Frame(), Yellow);

    const auto stats = Display->Stats(Wnd);
    EXPECT_EQ(stats.Invalidates - stats0.Invalidates, 2) << "invalidated every frame, clock or not";
    EXPECT_EQ(stats.Swaps - stats0.Swaps, 2);
    ASSERT_GT(text.Count, 10);
    // Top-left corner of the text cell at (size, size); glyphs start inside it.
    EXPECT_GE(text.Left, c.Points);
    EXPECT_LE(text.Left, c.Points + c.Points / 2 + 2);
    EXPECT_GE(text.Top, c.Points);
    const double em = c.Points * 96.0 / 72.0;  // pixels
    EXPECT_LE(text.Top, c.Points + em * 0.5);
    EXPECT_GE(text.Height(), em * 0.5) << "digit height for " << c.Points << " points";
    EXPECT_LE(text.Height(), em * 1.1);
    EXPECT_GE(text.Width(), em * 2) << "a whole time, not one glyph";
    // Everything lit is the text: yellow, with blended edges of the same hue.
    EXPECT_EQ(Probe(Last, [](const TPixel& p) { return Lit(p) && (p.B > 0 || p.R != p.G); }).Count, 0);
  }
}

// The canvas keeps the last text's pixels between frames: a new font or
// brush colour with the same text must still show.
TEST_F(RenderTest, CanvasRedrawsTheSameTextInEachNewColour) {
  Make();
  TCanvas& c = *Drawer->Canvas;
  c.Font.Size = 12;
  auto draw = [&](std::uint8_t R, std::uint8_t G, TCanvas::TBrushStyle Style) {
    c.Font.R = R;
    c.Font.G = G;
    c.Font.B = 0;
    c.Brush.Style = Style;
    ClearSurface();
    EXPECT_TRUE(c.TextOut(10, 10, "12:34:56"));
    EXPECT_TRUE(Display->ReadPixels(Wnd, Last));
    return Last;
  };
  const auto white = [](const TPixel& p) { return p.R == 255 && p.G == 255 && p.B == 255; };
  struct Case {
    std::uint8_t R, G;
    TCanvas::TBrushStyle Style;
    bool Yellow, Red, WhiteCell;
  };
  for (const Case& k : {Case{255, 255, TCanvas::bsClear, true, false, false},
                        Case{255, 0, TCanvas::bsClear, false, true, false},
                        Case{255, 0, TCanvas::bsSolid, false, true, true},
                        Case{255, 255, TCanvas::bsClear, true, false, false}}) {
    SCOPED_TRACE(std::to_string(k.R) + "," + std::to_string(k.G) + (k.Style == TCanvas::bsSolid ? " solid" : ""));
    const plat::RgbaImage& img = draw(k.R, k.G, k.Style);
    EXPECT_EQ(Probe(img, Yellow).Count > 10, k.Yellow);
    EXPECT_EQ(Probe(img, Red).Count > 10, k.Red);
    EXPECT_EQ(Probe(img, white).Count > 100, k.WhiteCell) << "a solid brush fills the text cell";
  }
}

// With a clear brush the text blends into whatever lies under it exactly as
// its whole cell would (the cell's uncovered pixels leave the frame's own),
// also where the text runs off the window's edges; text that covers nothing
// changes no pixel.
TEST_F(RenderTest, ClearBrushTextBlendsLikeItsWholeCell) {
  Make(96, 64);
  TCanvas& c = *Drawer->Canvas;
  c.Brush.Style = TCanvas::bsClear;
  c.Font.Size = 12;
  c.Font.R = 255;
  c.Font.G = 200;
  c.Font.B = 40;
  // A background of a different colour at every pixel, so that a pixel
  // blended at the wrong place shows.
  std::vector<std::uint8_t> ground(static_cast<std::size_t>(Width) * Height * 4);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      std::uint8_t* q = &ground[(static_cast<std::size_t>(y) * Width + x) * 4];
      q[0] = static_cast<std::uint8_t>(x * 2);
      q[1] = static_cast<std::uint8_t>(y * 3);
      q[2] = static_cast<std::uint8_t>((x * 7 + y * 5) % 256);
      q[3] = 255;
    }
  // Image (top-down rows) drawn with its top-left corner at window pixel
  // (X, Y), top-down, blended as the canvas blends.
  auto put = [&](int X, int Y, int W, int H, const std::vector<std::uint8_t>& Rgba, bool Blend) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    if (Blend) glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, Width, 0, Height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelZoom(1, -1);  // rows top-down
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(X), static_cast<GLfloat>(Height - Y), nullptr);
    glDrawPixels(W, H, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
    glPixelZoom(1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
  };
  auto background = [&] {
    ClearSurface();
    put(0, 0, Width, Height, ground, false);
  };
  background();
  ASSERT_TRUE(Display->ReadPixels(Wnd, Last));
  const plat::RgbaImage bare = Last;
  for (const auto& [x, y] : {std::pair{5, 7}, std::pair{-9, 40}, std::pair{60, -6}}) {
    SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
    plat::TextBitmap cell;
    ASSERT_TRUE(Drawer->DC->RasterizeText(c.Font.Name, c.Font.Size, "12:34", cell));
    ASSERT_GT(cell.Width, 0);
    std::vector<std::uint8_t> whole(cell.Alpha.size() * 4);
    for (std::size_t i = 0; i < cell.Alpha.size(); ++i) {
      whole[i * 4] = c.Font.R;
      whole[i * 4 + 1] = c.Font.G;
      whole[i * 4 + 2] = c.Font.B;
      whole[i * 4 + 3] = cell.Alpha[i];
    }
    background();
    put(x, y, cell.Width, cell.Height, whole, true);
    ASSERT_TRUE(Display->ReadPixels(Wnd, Last));
    const plat::RgbaImage expected = Last;
    EXPECT_FALSE(expected.Pixels == bare.Pixels) << "the text shows";

    background();
    EXPECT_TRUE(c.TextOut(x, y, "12:34"));
    ASSERT_TRUE(Display->ReadPixels(Wnd, Last));
    EXPECT_TRUE(Last.Pixels == expected.Pixels);
  }
  background();
  EXPECT_TRUE(c.TextOut(5, 7, "   "));
  ASSERT_TRUE(Display->ReadPixels(Wnd, Last));
  EXPECT_TRUE(Last.Pixels == bare.Pixels) << "blank text changes nothing";
}

// Text drawing must hand the GL state back exactly: the next frame of the
// scene is pixel for pixel the same with and without the clock, outside the
// text, and the state the scene relies on is still in place.
TEST_F(RenderTest, ClockLeavesTheGLStateAsItWas) {
  Make();
  MakeCloseScene(CloseEyeZ);

  Drawer->Settings.ShowTime = false;
  const plat::RgbaImage plain = Frame();
  Drawer->Settings.ShowTime = true;
  Frame();
  Drawer->Settings.ShowTime = false;
  const plat::RgbaImage after = Frame();
  EXPECT_TRUE(plain.Pixels == after.Pixels) << "a frame after the clock equals one before it";

  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint mode = 0, vp[4] = {}, align = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_VIEWPORT, vp);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(vp[2], Width);
  EXPECT_EQ(vp[3], Height);
  EXPECT_EQ(align, 4);
  GLdouble mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0 : 0.0) << "model-view identity between frames";
}

TEST_F(RenderTest, FogFadesDistantUnitsToBlack) {
  Make();
  LookFrom(500, 300, CloseEyeZ, 500, 400, CloseEyeZ);
  Add<TTree>(470, 400, 0, 2.5);  // 104 units away, left of centre
  Add<TTree>(530, 950, 0, 2.5);  // 651 units away, right of centre
  const plat::RgbaImage& img = Frame();
  const TProbe nearTree = Probe(img, Lit, 0, 0, Width / 2 - 10, Height);
  const TProbe farTree = Probe(img, Lit, Width / 2 + 5, 0, Width, Height);
  ASSERT_GT(nearTree.Count, 20);
  ASSERT_GT(farTree.Count, 5) << "the far tree is drawn";
  EXPECT_GT(nearTree.MaxG, 140);
  // 1.3 GL units from the eye, fog ends at 1.5: at most 1/7 of the colour left.
  EXPECT_LE(farTree.MaxG, 40);
  EXPECT_LE(farTree.MaxR, 20);
}

// The vertex-array snowfall is an economy, not a different picture.
TEST_F(RenderTest, VertexArraySnowGivesTheSamePixelsAsImmediateSnow) {
  TSettings trails;
  trails.ShowTrail = true;
  for (double seconds : {0.0, 8.0, 15.0}) {
    SCOPED_TRACE(seconds);
    Wnd = Display->CreateWindow(480, 270);
    TDefaultScene scene(*Display, Wnd, 7, trails);
    for (int i = 0; i < static_cast<int>(seconds * 30); ++i) scene.Frame(1.0 / 30, false);
    scene.Drawer.Counts = TDrawCounts{};
    scene.Drawer.SnowPath = TDrawer::TSnowPath::Immediate;
    scene.Drawer.Render();
    plat::RgbaImage immediate;
    ASSERT_TRUE(Display->ReadPixels(Wnd, immediate));
    EXPECT_GT(scene.Drawer.Counts.SnowStars, 0);
    EXPECT_GT(scene.Drawer.Counts.SnowPoints, 1000);
    const TDrawCounts counted = scene.Drawer.Counts;

    scene.Drawer.Counts = TDrawCounts{};
    scene.Drawer.SnowPath = TDrawer::TSnowPath::VertexArrays;
    scene.Drawer.Render();
    ASSERT_TRUE(Display->ReadPixels(Wnd, Last));
    EXPECT_EQ(scene.Drawer.Counts.SnowStars, counted.SnowStars);
    EXPECT_EQ(scene.Drawer.Counts.SnowPoints, counted.SnowPoints);
    EXPECT_TRUE(immediate.Pixels == Last.Pixels) << "pixels differ between the two snow paths";
    if (HasFailure()) return;  // keep the window for the image
    Display->DestroyWindow(Wnd);
    Wnd = 0;
  }
}

// A worst case for the split by distance: every flake crowded within 130
// units of the eye, across the star range, so that stars, near points and far
// points overlap on many pixels, in the scene and in the mirror image.
TEST_F(RenderTest, VertexArraySnowMatchesImmediateSnowInADenseSnowfall) {
  Make(480, 270);
  LookFrom(500, 500, 20, 560, 520, 12);
  TUniformRandom r(99);
  for (TSnowflake& f : Env->Snow) {
    const double a = r.Next() * 2 * 3.14159265358979323846, d = 130 * std::sqrt(r.Next());
    Flake(static_cast<int>(&f - Env->Snow.data()), 500 + d * std::cos(a), 500 + d * std::sin(a),
          r.Next() * 200);
  }
  Drawer->SnowPath = TDrawer::TSnowPath::Immediate;
  const plat::RgbaImage immediate = Frame();
  Drawer->SnowPath = TDrawer::TSnowPath::VertexArrays;
  Frame();
  EXPECT_GT(Probe(Last, Lit).Count, Width * Height / 20) << "a crowded picture";
  EXPECT_TRUE(immediate.Pixels == Last.Pixels) << "pixels differ between the two snow paths";
}

}  // namespace
