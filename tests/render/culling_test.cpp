// Which primitives a frame issues: the squared ground-distance limits for
// units, flakes and trail entries, stars near the eye, empty slots. Counted
// where the batches are issued.
#include "render_fixture.h"

namespace {

constexpr double Ex = 500, Ey = 500;

struct Offset {
  double Dx, Dy;
  bool Drawn;
};

class CullingTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    Make(64, 48);
    LookFrom(Ex, Ey, 20, Ex + 10, Ey, 15);
  }
};

TEST_F(CullingTest, UnitsAreDrawnUpToASquaredDistanceOf500000) {
  // 500^2 + 500^2 is exactly 500000.
  for (Offset o : {Offset{500, 500, true}, Offset{500, 500.0001, false}, Offset{-500, -500, true},
                   Offset{707.2, 0, false}, Offset{0, 0, true}}) {
    SCOPED_TRACE(std::to_string(o.Dx) + ", " + std::to_string(o.Dy));
    TPredator* p = Add<TPredator>(Ex + o.Dx, Ey + o.Dy, 0, 2);
    TTree* t = Add<TTree>(Ex + o.Dx, Ey + o.Dy, 0, 2);
    Drawer->Counts = TDrawCounts{};
    Drawer->Render();
    EXPECT_EQ(Drawer->Counts.Bodies, o.Drawn ? 2 : 0) << "scene and mirror";
    EXPECT_EQ(Drawer->Counts.Trees, o.Drawn ? 2 : 0);
    Env->KillUnit(p);
    Env->KillUnit(t);
    Env->Compact();
  }
}

TEST_F(CullingTest, EmptySlotsAreSkipped) {
  Add<TPredator>(Ex + 10, Ey, 0, 2);
  Env->Units.push_back(nullptr);
  Add<THerbivore>(Ex + 20, Ey, 0, 2);
  Env->Units.insert(Env->Units.begin(), nullptr);
  Drawer->Counts = TDrawCounts{};
  Drawer->DrawUnits(1);
  EXPECT_EQ(Drawer->Counts.Bodies, 2);
  Env->Compact();
}

class SnowCullingTest : public CullingTest, public ::testing::WithParamInterface<TDrawer::TSnowPath> {};

TEST_P(SnowCullingTest, FlakesAreCulledBeyond200000AndStarsWithin10000) {
  Drawer->SnowPath = GetParam();
  struct Case {
    double Dx, Dy;
    int Points, Stars;
  } cases[] = {
      {400, 200, 1, 0},         // 400^2 + 200^2 = 200000 exactly: drawn
      {400, 200.0001, 0, 0},    // just beyond
      {-200, -400, 1, 0},
      {100, 0, 0, 1},           // exactly 10000: a star
      {100.0001, 0, 1, 0},      // just beyond: a point
      {0, 0, 0, 1},             // under the eye
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Dx) + ", " + std::to_string(c.Dy));
    for (TSnowflake& f : Env->Snow) f.X = f.Y = -1e7;
    Flake(TEnv::SnowCount - 1, Ex + c.Dx, Ey + c.Dy, 50);
    Drawer->Counts = TDrawCounts{};
    Drawer->DrawSnow(1);
    EXPECT_EQ(Drawer->Counts.SnowPoints, c.Points);
    EXPECT_EQ(Drawer->Counts.SnowStars, c.Stars);
  }
  // Lighting is off only inside the snow.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  GLint arrays = 0;
  glGetIntegerv(GL_VERTEX_ARRAY, &arrays);
  EXPECT_EQ(arrays, 0) << "client arrays are switched off again";
}

INSTANTIATE_TEST_SUITE_P(Paths, SnowCullingTest,
                         ::testing::Values(TDrawer::TSnowPath::Immediate, TDrawer::TSnowPath::VertexArrays),
                         [](const ::testing::TestParamInfo<TDrawer::TSnowPath>& i) {
                           return i.param == TDrawer::TSnowPath::Immediate ? "Immediate" : "VertexArrays";
                         });

TEST_F(CullingTest, TrailEntriesAreCulledBeyond200000ByTheirStart) {
  Env->Trails.fill(TTrail{-1e6, -1e6, -1e6, -1e6});
  Env->Trails[3] = TTrail{Ex + 400, Ex + 5000, Ey + 200, Ey + 5000};  // start at exactly 200000
  Env->Trails[4] = TTrail{Ex + 400, Ex, Ey + 200.0001, Ey};           // start just beyond
  Env->Trails[5] = TTrail{Ex - 5000, Ex, Ey, Ey};                     // only the end is near
  Env->Trails[6] = TTrail{Ex, Ex + 1, Ey, Ey + 1};
  Drawer->Counts = TDrawCounts{};
  Drawer->DrawTrails();
  EXPECT_EQ(Drawer->Counts.TrailSegments, 2);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

// The grey of each entry follows its age in the ring: the newest (just before
// TrailPos) is brightest, the oldest (at TrailPos) black. Read back through
// GL's feedback mode, which reports every line with its colour.
TEST_F(CullingTest, TrailGreyFallsWithAgeAroundTheRing) {
  struct Case {
    int Pos, Index;
    double Grey;
  } cases[] = {
      {0, 0, 0.0},              // TrailPos 0: entry i gets i * 0.00002
      {0, 5000, 0.1},
      {0, 10000, 0.2},
      {7, 6, 0.2 - 0.00002},    // newest
      {7, 0, 0.2 - 7 * 0.00002},
      {7, 7, 0.0},              // oldest
      {7, 10000, (10000 - 7) * 0.00002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Pos) + "/" + std::to_string(c.Index));
    Env->Trails.fill(TTrail{-1e6, -1e6, -1e6, -1e6});
    Env->Trails[static_cast<std::size_t>(c.Index)] = TTrail{Ex + 1, Ex + 2, Ey, Ey};
    Env->TrailPos = c.Pos;
    GLfloat buf[64] = {};
    glFeedbackBuffer(64, GL_3D_COLOR, buf);
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScaled(0.1, 0.1, 0.1);  // keep the segment inside the view volume
    glTranslated(-Drawer->GLX(Ex + 1), -Drawer->GLY(Ey), 0);
    glDisable(GL_FOG);
    Drawer->DrawTrails();
    glEnable(GL_FOG);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint n = glRenderMode(GL_RENDER);
    ASSERT_GE(n, 1 + 2 * 7);
    EXPECT_TRUE(buf[0] == GL_LINE_TOKEN || buf[0] == GL_LINE_RESET_TOKEN) << buf[0];
    // Token, then two vertices of x, y, z, r, g, b, a.
    EXPECT_NEAR(buf[4], c.Grey, 1e-6);
    EXPECT_NEAR(buf[5], c.Grey, 1e-6);
    EXPECT_NEAR(buf[6], c.Grey, 1e-6);
  }
}

}  // namespace
