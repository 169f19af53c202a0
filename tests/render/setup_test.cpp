// The drawer's GL context: pixel format request, fixed state, fog, the
// creation-time projection, destruction; and the face normals of the shapes.

#include "render_fixture.h"

namespace {

// Each case gives a face's three corners and the unit normal the test expects, which is (P2 − P1)
// × (P3 − P1) scaled to length 1: for "body 1" that is (0, 2, 0) × (3, 1, 0) = (0, 0, −6), hence
// (0, 0, −1).
TEST(FaceNormal, GivesTheUnitNormalOfEveryFaceOfTheShapes) {
  struct Case {
    const char* Face;
    double P[9];
    double N[3];
  };
  // These roots are the lengths of the unscaled cross products: for "body 3", (0, 1, 1) × (3, 1,
  // 0) = (−1, 3, −3), whose length is √19.
  const double r19 = std::sqrt(19.0), r126 = std::sqrt(126.0), r29 = std::sqrt(29.0), r99 = std::sqrt(99.0);
  const Case cases[] = {
      {"body 1", {-1, -1, 0, -1, 1, 0, 2, 0, 0}, {0, 0, -1}},
      {"body 2", {-1, -1, 0, -1, 1, 0, -1, 0, 1}, {1, 0, 0}},
      {"body 3", {-1, -1, 0, -1, 0, 1, 2, 0, 0}, {-1 / r19, 3 / r19, -3 / r19}},
      {"body 4", {-1, -1, 0, 2, 0, 0, -1, 0, 1}, {1 / r19, -3 / r19, 3 / r19}},
      {"trunk 1", {-1, -1, 0, -1, 1, 0, 1, 0, 0}, {0, 0, -1}},
      {"trunk 2", {-1, -1, 0, -1, 1, 0, -1, 0, 10}, {1, 0, 0}},
      {"trunk 3", {-1, 1, 0, -1, 0, 10, 1, 0, 0}, {5 / r126, 10 / r126, 1 / r126}},
      {"trunk 4", {-1, -1, 0, 1, 0, 0, -1, 0, 10}, {5 / r126, -10 / r126, 1 / r126}},
      {"tier 1", {0, 0, 1, 1, 0.4, 0, -1, 0.4, 0}, {0, 5 / r29, 2 / r29}},
      {"tier 2", {0, 0, 1, 0, -1, 0, 1, 0.4, 0}, {7 / r99, -5 / r99, 5 / r99}},
      {"tier 3", {0, 0, 1, 0, -1, 0, -1, 0.4, 0}, {7 / r99, 5 / r99, -5 / r99}},
      {"tier 4", {1, 0.4, 0, 0, -1, 0, -1, 0.4, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    const auto n = FaceNormal(c.P[0], c.P[1], c.P[2], c.P[3], c.P[4], c.P[5], c.P[6], c.P[7], c.P[8]);
    // The 2e-7 tolerance leaves room for a result held in single precision.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.N[k], 2e-7) << c.Face << " component " << k;
  }
  // Three points on a line have no normal: a finite unit vector all the same.
  const auto d = FaceNormal(0, 0, 0, 1, 1, 1, 2, 2, 2);
  // Collinear corners give a zero cross product, and the expected answer is then +z rather than a
  // division by zero.
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], 1.0f);
}

// Unlike the fixture's Make, Create passes the preview flag, leaves the snow where it starts and
// calls no SetProjection, so the tests see the state exactly as the drawer's constructor left it.
class SetupTest : public RenderTest {
protected:
  // A drawer on a fresh window, without the resize the fixture applies.
  void Create(int W, int H, bool Preview) {
    Width = W;
    Height = H;
    Env = std::make_unique<TEnv>(1000.0, Clock);
    Wnd = Display->CreateWindow(W, H);
    ASSERT_NE(Wnd, 0u);
    Drawer = std::make_unique<TDrawer>(Wnd, Env.get(), *Display, Preview);
  }
};

TEST_F(SetupTest, AsksForADoubleBufferedRgbaFormatWithDepth) {
  Create(64, 32, false);
  const auto s = Display->Stats(Wnd);
  ASSERT_TRUE(s.HasPixelFormat);
  const plat::PixelFormatRequest& p = s.Requested;
  EXPECT_EQ(p.ColorBits, 16);
  // These are the requested values; what the driver grants can differ, so the real depth buffer is
  // checked separately below.
  EXPECT_EQ(p.DepthBits, 64);
  EXPECT_EQ(p.StencilBits, 1);
  EXPECT_TRUE(p.DoubleBuffer);
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_GE(depth, 16) << "a depth buffer was granted";
}

TEST_F(SetupTest, SetsTheFixedStateAndFog) {
  Create(64, 32, false);
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_NORMALIZE, GL_COLOR_MATERIAL, GL_FOG})
    EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
  // Each variable starts at a value the test does not expect, so a query that writes nothing
  // cannot pass by chance.
  GLfloat clear[4] = {1, 1, 1, 1}, fog[4] = {1, 1, 1, 0}, start = 0, end = 0;
  GLint mode = 0, matrix = 0, vp[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetFloatv(GL_FOG_COLOR, fog);
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetIntegerv(GL_FOG_MODE, &mode);
  glGetIntegerv(GL_MATRIX_MODE, &matrix);
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(clear[i], 0.0f);
  EXPECT_EQ(fog[0], 0.0f);
  EXPECT_EQ(fog[1], 0.0f);
  EXPECT_EQ(fog[2], 0.0f);
  EXPECT_EQ(fog[3], 1.0f);
  EXPECT_EQ(mode, GL_LINEAR);
  // Linear fog runs from 0.1 to 1.5 GL units from the eye.
  EXPECT_FLOAT_EQ(start, 0.1f);
  EXPECT_FLOAT_EQ(end, 1.5f);
  EXPECT_EQ(matrix, GL_MODELVIEW);
  EXPECT_EQ(vp[2], 64) << "the viewport of a context first made current on the window";
  EXPECT_EQ(vp[3], 32);
}

// gluPerspective puts cot(fovy / 2) at [5] and that over the aspect at [0].
TEST_F(SetupTest, ProjectionIs150DegreesOr30InPreviewWithTheWindowsAspect) {
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "full screen");
    // Frees the previous pass's drawer and window first; on the first pass there is no window yet,
    // and Last is empty, so no image is written.
    TearDown();
    Create(400, 100, preview);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    const double fovy = (preview ? 30.0 : 150.0) * 3.14159265358979323846 / 180;
    const double f = 1 / std::tan(fovy / 2);
    EXPECT_NEAR(m[5], f, f * 1e-6);  // GL keeps single precision
    // The window is 400 × 100, an aspect of 4, and m[10] is (far + near) / (near − far) with near
    // 0.001 and far 1000.
    EXPECT_NEAR(m[0], f / 4, f * 1e-6);
    EXPECT_NEAR(m[10], (1000 + 0.001) / (0.001 - 1000), 1e-6);
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    // Indices 0, 5, 10 and 15 make up the diagonal, so this checks for the identity matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0 : 0.0);
  }
}

TEST_F(SetupTest, DestructionLeavesNoContextAndGivesTheDeviceContextBackOnce) {
  Create(32, 32, false);
  EXPECT_NE(Display->CurrentContext(), 0u);
  EXPECT_EQ(Display->Stats(Wnd).OpenDCs, 1);
  const int contexts = Display->LiveContexts();
  // Dropping the drawer must delete its context, leave none current and release the window's
  // device context exactly once.
  Drawer.reset();
  EXPECT_EQ(Display->CurrentContext(), 0u);
  EXPECT_EQ(Display->LiveContexts(), contexts - 1);
  EXPECT_EQ(Display->Stats(Wnd).OpenDCs, 0);
  EXPECT_EQ(Display->Stats(Wnd).ReleasedDCs, 1);
}

// A window gone under the drawer: frames and destruction fail harmlessly.
TEST_F(SetupTest, AWindowThatIsGoneFailsHarmlessly) {
  Create(32, 32, false);
  Drawer->Settings.ShowTime = true;
  Display->DestroyWindow(Wnd);
  // Two frames are drawn, so a second frame after the first one fails is covered too.
  Drawer->Render();
  Drawer->Render();
  Drawer.reset();
  // Cleared so that TearDown does not destroy the window a second time.
  Wnd = 0;
}

}  // namespace
