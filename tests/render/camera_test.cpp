// The chase camera: Approach, settling behind a still target, FollowNext's
// order, and the cases with the target or every predator gone.
#include <deque>

#include "render_fixture.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// Each case traces the rule: the goal is Gain × Offset / 3 and the step is at most MaxAccel × Dt.
// For example, Offset 60 with Gain 1 gives a goal of 20, while the limit is 100 × 0.1 = 10, so the
// result is 0 + 10. With Dt 0 the limit is zero, so Current is returned.
TEST(Approach, SeeksAThirdOfGainTimesOffsetWithABoundedStep) {
  struct Case {
    double Dt, Offset, Current, MaxAccel, Gain, Want;
  } cases[] = {
      {0.1, 30, 0, 100, 1, 10},      // |goal - current| = 10 = limit: the goal
      {0.1, 30, 0.5, 100, 1, 10},    // within the limit
      {0.1, 60, 0, 100, 1, 10},      // goal 20, limit 10: current + limit
      {0.1, -60, 0, 100, 1, -10},    // current - limit
      {0.1, 30, 10, 100, 1, 10},     // at the goal: stays, even with a zero difference
      {0.1, 3, 0, 700, 7, 7},        // look-at gains
      {0, 30, 4, 100, 1, 4},         // Dt 0: no change
      {0, 12, 4, 100, 1, 4},         // Dt 0 and the goal equal to current: the goal
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(Approach(c.Dt, c.Offset, c.Current, c.MaxAccel, c.Gain), c.Want)
        << c.Dt << " " << c.Offset << " " << c.Current << " " << c.MaxAccel << " " << c.Gain;
}

// Returns the queued values in order and 0.5 once the queue is empty. Draws counts every call, so
// a test can tell whether the camera asked for a random number at all.
class ScriptedRandom : public TRandomSource {
public:
  double Next() override {
    ++Draws;
    if (Values.empty()) return 0.5;
    double v = Values.front();
    Values.pop_front();
    return v;
  }
  std::deque<double> Values;
  int Draws = 0;
};

class CameraTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    Make(32, 24);
  }
  // Draws is reset here, so a count only covers what happens after the script is installed.
  void UseScript(std::initializer_list<double> V) {
    Script.Values = V;
    Script.Draws = 0;
    SetRandomSource(&Script);
  }
  ScriptedRandom Script;
};

TEST_F(CameraTest, StartsAtItsInitialPlace) {
  EXPECT_DOUBLE_EQ(Drawer->EyeX, 1000.0 / 3);
  EXPECT_DOUBLE_EQ(Drawer->EyeY, 1000.0 / 3);
  EXPECT_EQ(Drawer->EyeZ, 80);
  EXPECT_EQ(Drawer->LookX, 500);
  EXPECT_EQ(Drawer->LookY, 500);
  EXPECT_EQ(Drawer->LookZ, 10);
  EXPECT_EQ(Drawer->MaxAccel, 100);
  EXPECT_EQ(Drawer->OrbitAngle, 0);
  EXPECT_EQ(Drawer->OrbitDist, 0);
  EXPECT_TRUE(Drawer->Target.IsNil());
}

TEST_F(CameraTest, SettlesSixtyBehindAStillTargetAtHeightTwenty) {
  TPredator* p = Add<TPredator>(600, 420, 0.7, 2);
  Drawer->Target = p;
  Drawer->OrbitAngle = Pi;
  Drawer->OrbitDist = 60;
  UseScript({});
  // Runs 3600 steps of 1/60 s, one simulated minute, which gives the camera time to settle within
  // 1e-6 of its resting place.
  for (int i = 0; i < 60 * 60; ++i) Drawer->MoveCamera(1.0 / 60);
  // With OrbitAngle Pi, the eye rests 60 back along the target's heading of 0.7 radians.
  EXPECT_NEAR(Drawer->EyeX, 600 - 60 * std::cos(0.7), 1e-6);
  EXPECT_NEAR(Drawer->EyeY, 420 - 60 * std::sin(0.7), 1e-6);
  EXPECT_NEAR(Drawer->EyeZ, 20, 1e-6);
  EXPECT_NEAR(Drawer->LookX, 600, 1e-6);
  EXPECT_NEAR(Drawer->LookY, 420, 1e-6);
  EXPECT_NEAR(Drawer->LookZ, 15, 1e-6);
  // The up vector's x and y follow the eye's.
  EXPECT_EQ(Drawer->UpX, Drawer->EyeX);
  EXPECT_EQ(Drawer->UpY, Drawer->EyeY);
  EXPECT_TRUE(Drawer->Target.Is(p)) << "a live target is kept";
  EXPECT_EQ(Drawer->OrbitAngle, Pi);
  EXPECT_EQ(Script.Draws, 0) << "no FollowNext while the target lives";
}

TEST_F(CameraTest, FirstStepAcceleratesByAtMostMaxAccelPerAxis) {
  TPredator* p = Add<TPredator>(900, 900, 0, 2);
  Drawer->Target = p;
  Drawer->OrbitAngle = Pi;
  Drawer->OrbitDist = 60;
  Drawer->MoveCamera(0.1);
  // The target is far away on both axes, so the eye's step is capped at MaxAccel × Dt = 100 × 0.1
  // = 10 per axis.
  EXPECT_DOUBLE_EQ(Drawer->EyeVelX, 10);
  EXPECT_DOUBLE_EQ(Drawer->EyeVelY, 10);
  // Eye goal height 20 + |v| / 10 from 80: offset about -58.6, goal -19.5; limited to -10.
  EXPECT_DOUBLE_EQ(Drawer->EyeVelZ, -10);
  // The look-at point is capped at 70 on the same step, seven times the eye's limit, matching the
  // look-at case of Approach (MaxAccel 700, Gain 7).
  EXPECT_DOUBLE_EQ(Drawer->LookVelX, 70);
  EXPECT_DOUBLE_EQ(Drawer->LookVelY, 70);
  // 7/3 x (15 - 10) = 11.67, within 70.
  EXPECT_DOUBLE_EQ(Drawer->LookVelZ, 7.0 * 5 / 3);
  // The position moves by the new velocity times Dt: 10 × 0.1 = 1. The velocity is therefore
  // updated before the position.
  EXPECT_DOUBLE_EQ(Drawer->EyeX, 1000.0 / 3 + 1);
  EXPECT_DOUBLE_EQ(Drawer->LookZ, 10 + 0.1 * 7.0 * 5 / 3);
  EXPECT_EQ(Drawer->UpX, Drawer->EyeX);
}

TEST_F(CameraTest, ZeroDtMovesNothingButSetsTheUpVector) {
  TPredator* p = Add<TPredator>(700, 700, 0, 2);
  Drawer->Target = p;
  Drawer->OrbitDist = 60;
  Drawer->EyeVelX = 3;
  Drawer->LookVelZ = -2;
  // Dt 0 leaves the velocities and positions as they were, but the up vector is still copied from
  // the eye.
  Drawer->MoveCamera(0);
  EXPECT_EQ(Drawer->EyeVelX, 3);
  EXPECT_EQ(Drawer->LookVelZ, -2);
  EXPECT_DOUBLE_EQ(Drawer->EyeX, 1000.0 / 3);
  EXPECT_EQ(Drawer->LookZ, 10);
  EXPECT_DOUBLE_EQ(Drawer->UpX, 1000.0 / 3);
  EXPECT_DOUBLE_EQ(Drawer->UpY, 1000.0 / 3);
}

class FollowNextTest : public CameraTest {
protected:
  void SetUp() override {
    CameraTest::SetUp();
    // tree, A, herbivore, (empty), B, tree, C
    Add<TTree>(100, 100, 0, 2);
    A = Add<TPredator>(200, 100, 0, 2);
    Add<THerbivore>(300, 100, 0, 2);
    Env->Units.push_back(nullptr);
    B = Add<TPredator>(400, 100, 0, 2);
    Add<TTree>(500, 100, 0, 2);
    C = Add<TPredator>(600, 100, 0, 2);
  }
  void TearDown() override {
    // Env is checked before use, since a test may have reset it.
    if (Env) Env->Compact();
    CameraTest::TearDown();
  }
  TPredator *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(FollowNextTest, VisitsPredatorsInArrayOrderAndWrapsAround) {
  // Each FollowNext draws once and sets OrbitAngle to Pi/2 + draw × Pi. The draws 0, 0.25 and
  // 0.999 give Pi/2, 3Pi/4 and almost 3Pi/2.
  UseScript({0, 0.25, 0.999});
  Drawer->Target = A;
  Drawer->FollowNext(TPredator::ClassInfo);
  EXPECT_TRUE(Drawer->Target.Is(B)) << "skips the herbivore and the empty slot";
  EXPECT_DOUBLE_EQ(Drawer->OrbitAngle, Pi / 2);
  Drawer->FollowNext(TPredator::ClassInfo);
  EXPECT_TRUE(Drawer->Target.Is(C)) << "skips the tree";
  EXPECT_DOUBLE_EQ(Drawer->OrbitAngle, Pi / 2 + 0.25 * Pi);
  Drawer->FollowNext(TPredator::ClassInfo);
  EXPECT_TRUE(Drawer->Target.Is(A)) << "wraps around to the first";
  EXPECT_DOUBLE_EQ(Drawer->OrbitAngle, Pi / 2 + 0.999 * Pi);
  EXPECT_EQ(Script.Draws, 3);
}

TEST_F(FollowNextTest, ANilTargetGetsTheFirstUnitOfTheClass) {
  UseScript({0.5});
  Drawer->FollowNext(TPredator::ClassInfo);
  EXPECT_TRUE(Drawer->Target.Is(A));
  // Matching takes subclasses, so after A the next animal in the array is the herbivore in slot 2.
  Drawer->FollowNext(TAnimal::ClassInfo);
  EXPECT_EQ(Drawer->Target.Get()->ClassType().Name, std::string("THerbivore")) << "subclasses count";
}

TEST_F(FollowNextTest, TheOnlyPredatorStaysTheTargetWithANewAngle) {
  Env->KillUnit(A);
  Env->KillUnit(C);
  Env->Compact();
  UseScript({0.1});
  Drawer->Target = B;
  // With one predator left, the search comes back to B itself, and a new angle is still drawn (0.1
  // gives Pi/2 + 0.1Pi).
  Drawer->FollowNext(TPredator::ClassInfo);
  EXPECT_TRUE(Drawer->Target.Is(B));
  EXPECT_DOUBLE_EQ(Drawer->OrbitAngle, Pi / 2 + 0.1 * Pi);
}

TEST_F(FollowNextTest, ADeadTargetIsReplacedByTheFirstPredatorInTheSameStep) {
  Drawer->Target = C;
  Drawer->OrbitDist = 60;
  Env->KillUnit(C);
  Env->Compact();
  UseScript({0});
  // The replacement is chosen within this step, using exactly one draw.
  Drawer->MoveCamera(0.1);
  EXPECT_TRUE(Drawer->Target.Is(A));
  EXPECT_EQ(Script.Draws, 1);
  // The step already flies toward A: the look-at point moves toward it.
  EXPECT_LT(Drawer->LookVelX, 0);
  EXPECT_LT(Drawer->LookVelY, 0);
}

// With every predator gone the camera holds still, never reads the released
// target (ASan would object), and takes up the chase once a predator exists.
TEST_F(FollowNextTest, WithNoPredatorLeftTheCameraWaitsForOne) {
  Drawer->Target = B;
  Drawer->OrbitDist = 60;
  Drawer->OrbitAngle = 1.5;
  // This half-second step moves the camera away from its start first. The equality checks below
  // then show it held still, not that it never moved.
  Drawer->MoveCamera(0.5);
  const double ex = Drawer->EyeX, ey = Drawer->EyeY, ez = Drawer->EyeZ, lx = Drawer->LookX;
  Env->KillUnit(A);
  Env->KillUnit(B);
  Env->KillUnit(C);
  Env->Compact();
  UseScript({});
  for (int i = 0; i < 10; ++i) Drawer->MoveCamera(0.1);
  EXPECT_EQ(Drawer->EyeX, ex);
  EXPECT_EQ(Drawer->EyeY, ey);
  EXPECT_EQ(Drawer->EyeZ, ez);
  EXPECT_EQ(Drawer->LookX, lx);
  EXPECT_EQ(Drawer->UpX, ex);
  EXPECT_EQ(Drawer->OrbitAngle, 1.5) << "no choice, no new angle";
  EXPECT_EQ(Script.Draws, 0);
  // Render runs while the target is nil.
  Drawer->Render();  // drawing works meanwhile

  TPredator* d = Add<TPredator>(800, 800, 0, 2);
  UseScript({0.3});
  // The first step after a predator appears picks it up and draws its angle. The predator at (800,
  // 800) lies beyond the look-at point, so LookVelX turns positive.
  Drawer->MoveCamera(0.1);
  EXPECT_TRUE(Drawer->Target.Is(d));
  EXPECT_DOUBLE_EQ(Drawer->OrbitAngle, Pi / 2 + 0.3 * Pi);
  EXPECT_GT(Drawer->LookVelX, 0);
}

}  // namespace
