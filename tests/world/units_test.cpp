#include "world_fixture.h"

namespace {

using UnitTest = WorldTest;

TEST_F(UnitTest, TurnToIsRateLimitedAndComparesRawAngles) {
  struct Case {
    double Heading, Angle, Rate, Dt, Expected;
  } Cases[] = {
      {6.2, 0.1, 5, 0.01, 6.15},   // turns down through the numbers, not across 2*pi
      {0, 1, 5, 0.1, 0.5},         // limited, upward
      {1, 0, 5, 0.1, 0.5},         // limited, downward
      {1, 1.5, 4, 0.125, 1.5},     // exactly rate*dt away: reaches the angle
      {1, 1.2, 5, 0.1, 1.2},       // within reach
      {3, -7, 5, 0, 3},            // dt = 0: nothing changes
  };
  auto* U = Place<TTree>(500, 500, 1);
  for (const auto& C : Cases) {
    U->Heading = C.Heading;
    U->TurnRate = C.Rate;
    U->TurnTo(C.Angle, C.Dt);
    EXPECT_NEAR(U->Heading, C.Expected, 1e-12) << C.Heading << " -> " << C.Angle;
  }
}

TEST_F(UnitTest, SeekAndFleeUseTheOneArgumentArctangent) {
  struct Case {
    double Dx, Dy, SeekAngle;
  } Cases[] = {
      {0, 100, M_PI / 2},         // dx = 0: +infinity quotient
      {0, -100, -M_PI / 2},       // dx = 0: -infinity quotient
      {-100, -100, 5 * M_PI / 4}, // third quadrant: never negative
      {-100, 100, 3 * M_PI / 4},
      {100, 0, 0},
      {100, -100, -M_PI / 4},
  };
  auto* Me = Place<TAnimal>(500, 500, 1);
  auto* Other = Place<TAnimal>(0, 0, 1);
  Me->TurnRate = 1e9;
  for (const auto& C : Cases) {
    Other->X = 500 + C.Dx;
    Other->Y = 500 + C.Dy;
    Me->Heading = 0.3;
    Me->Seek(Other, 1);
    EXPECT_NEAR(Me->Heading, C.SeekAngle, 1e-12) << C.Dx << "," << C.Dy;
    Me->Heading = 0.3;
    Me->Flee(Other, 1);
    EXPECT_NEAR(Me->Heading, C.SeekAngle + M_PI, 1e-12) << C.Dx << "," << C.Dy;
  }
  Me->Heading = 0.3;
  Me->Seek(Me, 1);
  Me->Flee(Me, 1);
  EXPECT_EQ(Me->Heading, 0.3);
}

TEST_F(UnitTest, SqrGapIsCentreDistanceLessSquaredRadii) {
  auto* A = Place<TAnimal>(500, 500, 1);
  auto* B = Place<TAnimal>(501, 500, 1);
  EXPECT_EQ(A->SqrGap(A), 0);
  EXPECT_EQ(A->SqrGap(B), -1);
}

TEST_F(UnitTest, MoveInTheOpenAppliesPropulsionLimitFrictionAndMoves) {
  auto* U = Place<TAnimal>(500, 500, 1, 0);
  U->Move(0.1, 10, 0);
  // Propulsion 10 * 0.1 / 5 = 0.2 on x, then friction; an exact 0 on y becomes +dt.
  EXPECT_NEAR(U->VelX, 0.1, 1e-12);
  EXPECT_NEAR(U->VelY, 0.1, 1e-12);
  EXPECT_NEAR(U->MaxSpeed, 10.0 / 3, 1e-12);
  double W = 10 - std::sqrt(0.02);
  EXPECT_NEAR(U->X, 500 + (W + 0.1) * 0.1, 1e-9);
  EXPECT_NEAR(U->Y, 500.01, 1e-9);
  EXPECT_EQ(U->Heading, 0);

  U->Move(0.5, 0, 0.4);  // free turn
  EXPECT_NEAR(U->Heading, 0.2, 1e-12);
}

TEST_F(UnitTest, MoveLimitsEachCarriedComponentToAThirdOfTheSpeed) {
  auto* U = Place<TAnimal>(500, 500, 1, M_PI / 2);
  U->VelX = 5;
  U->Move(0.1, 3, 0);
  EXPECT_NEAR(U->VelX, 1 - 0.1, 1e-12);
  U->VelX = -5;
  U->Move(0.1, 3, 0);
  EXPECT_NEAR(U->VelX, -1 + 0.1, 1e-12);
}

TEST_F(UnitTest, SoftWallsPushOnlyWhenTheCentreIsOutside) {
  // Heading along y keeps propulsion off x; VelX starts at 0.5 so friction is always -dt.
  struct Case {
    double X, VelX;
  } Cases[] = {{-1, 0.5 + 0.2 - 0.1}, {0, 0.4}, {500, 0.4}, {1000, 0.4}, {1001, 0.5 - 0.2 - 0.1}};
  for (const auto& C : Cases) {
    auto* U = Place<TAnimal>(C.X, 500, 1, M_PI / 2);
    U->VelX = 0.5;
    U->Move(0.1, 30, 0);
    EXPECT_NEAR(U->VelX, C.VelX, 1e-9) << "x = " << C.X;
    Env.KillUnit(U);
    Env.Compact();
  }
}

// Heading after one Move at speed 0 with an obstacle of radius 2 at offset (Dx, Dy).
class DodgeTest : public WorldTest {
protected:
  double Dodge(double Dx, double Dy, double Rate, bool ObstacleIsGoal = false) {
    auto* Me = Place<TAnimal>(500, 500, 1, 0);
    auto* Obstacle = Place<TTree>(500 + Dx, 500 + Dy, 2);
    Me->TurnRate = Rate;
    DriveMode Goalie(Me, 0);
    if (ObstacleIsGoal) {
      Goalie.Goal = Obstacle;
      Me->Mode = &Goalie;
    }
    Me->Move(0.1, 0, 0);
    double H = Me->Heading;
    Me->Mode = Me->StopMode.get();
    Env.KillUnit(Me);
    Env.KillUnit(Obstacle);
    Env.Compact();
    return H;
  }
};

TEST_F(DodgeTest, TangentSteeringTurnsTowardSmallerHeadingWhicheverSide) {
  const double Big = 1e6;  // let TurnTo reach its target
  EXPECT_NEAR(Dodge(10, 0, Big), -std::asin(0.4), 1e-12);
  const double Off = -(std::asin(4 / std::sqrt(109.0)) - std::atan(0.3));
  EXPECT_NEAR(Dodge(10, -3, Big), Off, 1e-12);
  EXPECT_NEAR(Dodge(10, 3, Big), Off, 1e-12);
  // At its own rate the turn may go twice as fast: 2 * dt * rate.
  EXPECT_NEAR(Dodge(10, 0, 1), -0.2, 1e-12);
}

TEST_F(DodgeTest, CloseRangeDodgeIsTwoAndAHalfTimesTheTurnRate) {
  // R = 1.5 * 2 + 1 = 4; S > 0 turns up, S <= 0 (dead ahead included) turns down.
  EXPECT_NEAR(Dodge(3, -1, 5), +1.25, 1e-12);
  EXPECT_NEAR(Dodge(3, 1, 5), -1.25, 1e-12);
  EXPECT_NEAR(Dodge(3, 0, 5), -1.25, 1e-12);
}

TEST_F(DodgeTest, CorridorAheadDecidesWhatIsAnObstacle) {
  EXPECT_NEAR(Dodge(0, 3, 5), -1.25, 1e-12);    // abeam (A = 0) counts as ahead
  EXPECT_EQ(Dodge(-0.001, 3, 5), 0);            // slightly behind: ignored
  EXPECT_EQ(Dodge(10, 4.5, 5), 0);              // outside the corridor |S| >= R
  EXPECT_EQ(Dodge(3, 1, 5, /*ObstacleIsGoal=*/true), 0);  // the goal is never avoided
}

TEST_F(UnitTest, TheObstacleWithTheSmallestGapIsTheOneAvoided) {
  auto* Me = Place<TAnimal>(500, 500, 1, 0);
  Me->TurnRate = 5;
  Place<TTree>(520, 500, 2);        // far: tangent steering
  Place<TTree>(503, -1 + 500, 2);   // near, S > 0: close-range dodge upward
  Me->Move(0.1, 0, 0);
  EXPECT_NEAR(Me->Heading, 1.25, 1e-12);
}

TEST_F(UnitTest, BlockedMoveKeepsThePlaceButUpdatesMotionAndStillLeavesATrail) {
  auto* U = Place<TAnimal>(500, 500, 1, 0);
  Place<TTree>(500.5, 500, 2);  // overlapping: every nearby place is taken
  DriveMode Drive(U, 10);
  U->Mode = &Drive;
  int Pos = Env.TrailPos;
  U->Live(0.1);
  EXPECT_EQ(U->X, 500);
  EXPECT_EQ(U->Y, 500);
  EXPECT_NE(U->VelX, 0);
  EXPECT_NEAR(U->MaxSpeed, 10.0 / 3, 1e-12);
  ASSERT_EQ(Env.TrailPos, Pos + 1);
  const TTrail& T = Env.Trails[Pos];
  EXPECT_EQ(T.X1, 500);
  EXPECT_EQ(T.X2, 500);
  EXPECT_EQ(T.Y1, 500);
  EXPECT_EQ(T.Y2, 500);
  U->Mode = U->StopMode.get();
}

TEST_F(UnitTest, StandingUnitsRecordNoTrail) {
  auto* U = Place<TTree>(500, 500, 1);
  U->Live(0.1);
  EXPECT_EQ(Env.TrailPos, 0);
  EXPECT_EQ(U->X, 500);
}

TEST(UnitCreation, DrawsHeadingRadiusThenPlacementXBeforeY) {
  FakeClock Clock;
  TEnv Env(1000, Clock);  // flakes drawn from the built-in generator
  ScriptedRandom S;
  // Heading, radius, then placement attempts (x, y) until free; animals redraw the radius.
  S.Seq = {0.25, 0.5, 0.1, 0.2, 0.75};
  UseRandom G(S);
  TAnimal A(&Env);
  EXPECT_DOUBLE_EQ(A.Heading, 0.25 * 2 * M_PI);
  EXPECT_DOUBLE_EQ(A.X, 1.5 + 0.1 * (1000 - 3));
  EXPECT_DOUBLE_EQ(A.Y, 1.5 + 0.2 * (1000 - 3));
  EXPECT_DOUBLE_EQ(A.Radius, 1.75);
  EXPECT_EQ(S.Draws, 5u);
  EXPECT_EQ(A.TurnRate, 5);
  EXPECT_EQ(A.ViewRange, 30);
  EXPECT_EQ(A.MaxSpeed, 20);
  EXPECT_EQ(A.Mode, A.StopMode.get());
}

TEST(UnitCreation, PlacementRetriesUntilTheDiscIsFree) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  ScriptedRandom S;
  auto* Blocker = new TTree(&Env);
  Blocker->X = 500;
  Blocker->Y = 500;
  Blocker->Radius = 2;
  Env.AddUnit(Blocker);
  // First attempt lands on the blocker (x = y = 500), the second is free.
  double OnIt = (500 - 1.5) / 997;
  S.Seq = {0, 0.5, OnIt, OnIt, 0.1, 0.1};
  UseRandom G(S);
  TEnvUnit U(&Env);
  EXPECT_DOUBLE_EQ(U.X, 1.5 + 0.1 * 997);
  EXPECT_EQ(S.Draws, 6u);
}

}  // namespace
