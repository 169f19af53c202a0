/*
 * Tests the world's scenery: trees, drawn from the installed random source, land over a square
 * twice the field's edge without overlapping, keep a radius in [1, 2.5) and never move. Snowflakes
 * start at a point in their cycle set by the phase, land clamped to zero height, lie still,
 * restart from the top and redraw their drift only while falling.
 */
#include "world_fixture.h"

namespace {

TEST(Trees, ForestCoversTwiceTheFieldWithoutOverlaps) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  TUniformRandom Gen(99);
  UseRandom G(Gen);
  int Outside = 0;
  for (int i = 0; i < 251; ++i) {
    auto* T = new TTree(&Env);
    // Never overlapping a unit that was already there.
    EXPECT_TRUE(Env.IsPlaceFree(T, T->X, T->Y)) << i;
    Env.AddUnit(T);
    EXPECT_GE(T->Radius, 1);
    EXPECT_LT(T->Radius, 2.5);
    // Each coordinate stays within half a field beyond either edge, less twice the radius.
    for (double C : {T->X, T->Y}) {
      EXPECT_GE(C, 2 * T->Radius - 500);
      EXPECT_LT(C, 1500 - 2 * T->Radius);
    }
    if (!Env.IsInside(T)) ++Outside;
    EXPECT_EQ(T->Mode, T->StopMode.get());
  }
  // About three quarters of a square twice the field's edge lies outside it.
  EXPECT_GT(Outside, 251 / 2);
}

TEST(Trees, RadiusIsRedrawnThenPlacedOverTheLargerSquare) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  ScriptedRandom S;
  // Unit: heading, radius, x, y; tree: radius, then x, y over [-0.5, 1.5) of the field.
  S.Seq = {0, 0, 0.5, 0.5, 0.2, 0.0, 1.0 - 1e-12};
  UseRandom G(S);
  TTree T(&Env);
  EXPECT_DOUBLE_EQ(T.Radius, 1.3);
  EXPECT_DOUBLE_EQ(T.X, 1.3 - 0.5 * (1000 - 2.6));
  EXPECT_NEAR(T.Y, 1.3 + 1.5 * (1000 - 2.6), 1e-6);
}

TEST(Trees, NeverMoveAndLeaveNoTrail) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  auto* T = new TTree(&Env);
  Env.AddUnit(T);
  double X = T->X, Y = T->Y;
  for (int i = 0; i < 10; ++i) {
    Clock.T += 0.1;
    Env.Step();
  }
  EXPECT_EQ(T->X, X);
  EXPECT_EQ(T->Y, Y);
  EXPECT_EQ(Env.TrailPos, 0);
}

TEST(Snowflake, PhaseSetsWhereTheCycleStarts) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  // Below a half, the flake lies with 10 * (1 - 2 * phase) seconds left (0.25 leaves 5). From a
  // half up, it falls from 400 * (phase - 0.5), so 0.75 starts at 100 and 0.999 at 199.6.
  struct Case {
    double Phase, Height, GroundTime;
  } Cases[] = {{0.0, 0, 10}, {0.25, 0, 5}, {0.5, 0, 10}, {0.75, 100, 10}, {0.999, 199.6, 10}};
  for (const auto& C : Cases) {
    TSnowflake F(&Env, C.Phase);
    EXPECT_NEAR(F.Height, C.Height, 1e-9) << C.Phase;
    EXPECT_NEAR(F.GroundTime, C.GroundTime, 1e-9) << C.Phase;
    EXPECT_EQ(F.VelZ, -20);
    EXPECT_EQ(F.DriftTimer, 0);
    EXPECT_GE(F.X, -1000);
    EXPECT_LT(F.X, 2000);
  }
}

TEST(Snowflake, LandsClampedLiesTenSecondsThenRestartsFromTheTop) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  // 400 * 0.0025 gives a start height of 1.
  TSnowflake F(&Env, 0.5 + 0.5 * 1.0 / 200);  // height 1
  ASSERT_NEAR(F.Height, 1, 1e-9);
  F.Update(0.1);  // falls 2 units: lands
  EXPECT_EQ(F.Height, 0);
  EXPECT_EQ(F.GroundTime, 10);
  double X = F.X, Y = F.Y;
  for (int i = 0; i < 100; ++i) F.Update(0.1);  // lying: no horizontal motion
  EXPECT_EQ(F.Height, 0);
  EXPECT_EQ(F.X, X);
  EXPECT_EQ(F.Y, Y);
  F.GroundTime = 0.05;
  F.Update(0.1);  // the restart step already falls by 20 * dt
  EXPECT_DOUBLE_EQ(F.Height, 198);
  EXPECT_EQ(F.GroundTime, 10);
  EXPECT_EQ(F.X, X);
}

TEST(Snowflake, DriftIsRedrawnEveryHalfSecondOnlyWhileFalling) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  TSnowflake F(&Env, 0.9);
  ScriptedRandom S;
  S.Seq = {1.0 - 1e-12, 0.0};
  UseRandom G(S);
  F.Update(0);  // dt 0: the timer is not below 0 yet
  EXPECT_EQ(F.VelX, 0);
  EXPECT_EQ(S.Draws, 0u);
  // The timer drops below zero, so two draws set the drift: (u - 0.5) * 5 gives 2.5 and -2.5, and
  // the timer resets to 0.5.
  F.Update(0.1);
  EXPECT_EQ(F.DriftTimer, 0.5);
  EXPECT_NEAR(F.VelX, 2.5, 1e-9);
  EXPECT_EQ(F.VelY, -2.5);
  F.Update(0.1);
  EXPECT_EQ(S.Draws, 2u);
}

TEST(Snowflake, ZeroTimeStepMovesNothing) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  TSnowflake F(&Env, 0.8);
  F.VelX = 1;
  // A copy of the flake before the step, to compare against.
  TSnowflake Before = F;
  F.Update(0);
  EXPECT_EQ(F.X, Before.X);
  EXPECT_EQ(F.Height, Before.Height);
  EXPECT_EQ(F.GroundTime, Before.GroundTime);
}

}  // namespace
