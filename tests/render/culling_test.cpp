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
    // The distance limits alone: the cases lie all around the eye.
    Drawer->CullToView = false;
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

// Culling to the view volume only skips what cannot reach the screen: every
// frame is the one drawn without it, pixel for pixel, while far fewer units
// and flakes are sent.
class ViewCullingTest : public RenderTest {
protected:
  // Draws Views (an empty list: a plain frame) with and without the cull and
  // compares; returns the counts with it.
  TDrawCounts Compare(const std::vector<TView>& Views) {
    TDrawCounts culled;
    plat::RgbaImage images[2];
    for (bool cull : {false, true}) {
      Drawer->CullToView = cull;
      Drawer->Counts = TDrawCounts{};
      if (Views.empty())
        Drawer->Render();
      else
        Drawer->RenderViews(Views);
      EXPECT_TRUE(Display->ReadPixels(Wnd, images[cull]));
      if (cull) culled = Drawer->Counts;
    }
    Last = images[1];
    EXPECT_GT(Probe(images[0], Lit).Count, 0) << "something to see";
    EXPECT_TRUE(images[0].Pixels == images[1].Pixels) << "the cull changed the picture";
    return culled;
  }
};

// Trees, bodies, stars and trail segments crowded round the edges of the view
// and behind the eye, close enough that their tips reach into the picture
// from outside it: the cases a too-small bound or margin gets wrong.
TEST_F(ViewCullingTest, ThingsAcrossTheEdgeOfTheViewAreKept) {
  struct Case {
    const char* Name;
    int W, H;
    double Scale;  // of the one view; 0 a plain frame
  } cases[] = {{"plain 4:3", 160, 120, 0}, {"tall", 90, 200, 0}, {"view at scale 3", 160, 120, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(c.W, c.H);
    LookFrom(500, 500, CloseEyeZ, 530, 505, 3);
    Drawer->Settings.ShowTrail = true;
    int flake = 0;
    for (int a = 0; a < 72; ++a) {
      const double t = a * 3.14159265358979 / 36;
      for (double r : {6.0, 15.0, 40.0, 120.0}) {
        const double x = 500 + r * std::cos(t), y = 500 + r * std::sin(t);
        if (a % 3 == 0) Add<TTree>(x, y, t, 0.4 + r / 60);
        if (a % 3 == 1) Add<TPredator>(x, y, t, 0.3 + r / 80);
        if (a % 3 == 2) Add<THerbivore>(x, y, -t, 0.3 + r / 80);
        for (double h : {0.5, 3.0, 9.0}) Flake(flake++, x + 0.7, y - 0.4, h);
        Env->Trails[static_cast<std::size_t>(flake)] = TTrail{x, x + r * 0.5, y, y - r * 0.3};
      }
    }
    Env->TrailPos = flake + 1;
    std::vector<TView> views;
    if (c.Scale > 0) {
      TView v;
      v.Width = c.W;
      v.Height = c.H;
      v.Primary = true;
      v.Scale = c.Scale;
      views.push_back(v);
    }
    const TDrawCounts culled = Compare(views);
    EXPECT_LT(culled.Trees + culled.Bodies, 2 * static_cast<std::int64_t>(Env->Units.size()))
        << "units outside the view are not sent";
    EXPECT_LT(culled.SnowPoints + culled.SnowStars, 2 * flake);
    if (HasFailure()) return;  // keep the window for the image
    Drawer.reset();
    Env.reset();
    Display->DestroyWindow(Wnd);
    Wnd = 0;
  }
}

// The default world through the chase camera, one view and two side by side
// (the second from behind the first predator): culled, with the snowfall
// scanned once for both views, the frame is the one drawn flake by flake
// without the cull.
TEST_F(ViewCullingTest, DefaultSceneIsUnchanged) {
  TSettings trails;
  trails.ShowTrail = true;
  Wnd = Display->CreateWindow(480, 180);
  TDefaultScene scene(*Display, Wnd, 3, trails);
  TCamera second(scene.Env);
  second.Target = scene.Drawer.Target;
  second.FollowNext(scene.Env, TPredator::ClassInfo);
  second.ChaseFromBehind();
  TView left;
  left.Width = 240;
  left.Height = 180;
  left.Primary = true;
  TView right = left;
  right.X = 240;
  right.Primary = false;
  right.Camera = &second;
  for (int frames : {0, 180, 210}) {  // 0, 6 and 13 simulated seconds in
    SCOPED_TRACE(frames);
    for (int i = 0; i < frames; ++i) {
      scene.Frame(1.0 / 30, false);
      second.MoveCamera(scene.Env, 1.0 / 30);
    }
    for (const auto& views : {std::vector<TView>{left}, std::vector<TView>{left, right}}) {
      TDrawer& d = scene.Drawer;
      TDrawCounts culled;
      plat::RgbaImage images[2];
      for (bool cull : {false, true}) {
        d.CullToView = cull;
        d.SnowPath = cull ? TDrawer::TSnowPath::VertexArrays : TDrawer::TSnowPath::Immediate;
        d.Counts = TDrawCounts{};
        d.RenderViews(views);
        ASSERT_TRUE(Display->ReadPixels(Wnd, images[cull]));
        if (cull) culled = d.Counts;
        else {
          EXPECT_LT(0, d.Counts.Trees);
          EXPECT_LT(0, d.Counts.SnowPoints);
        }
      }
      Last = images[1];
      EXPECT_TRUE(images[0].Pixels == images[1].Pixels) << views.size() << " view(s)";
      EXPECT_GT(culled.SnowPoints, 0);
    }
  }
  Display->DestroyWindow(Wnd);
  Wnd = 0;
}

}  // namespace
