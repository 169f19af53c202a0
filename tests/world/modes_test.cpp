#include "world_fixture.h"

namespace {

// A hunter (plain animal driven by a hunting mode) and its prey, placed by hand.
class HuntTest : public WorldTest {
protected:
  void SetUp() override {
    Hunter = Place<TPredator>(500, 500, 1);
    Hunter->Mode = Hunter->Hunt.get();
    Hunt = Hunter->Hunt.get();
    Hunt->RunSpeed = 40;
  }
  void TearDown() override { Hunter->Mode = Hunter->StopMode.get(); }
  TPredator* Hunter = nullptr;
  THuntingMode* Hunt = nullptr;
};

TEST_F(HuntTest, CatchDistanceIsTwiceThePreviousStep) {
  // Previous step: run speed 40 at dt 0.02 covered 0.8 units -> caught below 1.6^2 = 2.56.
  struct Case {
    double Gap;
    bool Caught;
  } Cases[] = {{2.5, true}, {2.6, false}, {-0.5, true}};
  for (const auto& C : Cases) {
    auto* Prey = Place<THerbivore>(500 + std::sqrt(C.Gap + 1), 500, 1);
    Prey->Radius = 0;
    TUnitRef PreyRef = Prey;
    Hunt->SetPrey(Prey);
    Hunt->StepLength = 40 * 0.02;
    EXPECT_EQ(Hunt->IsOver(), C.Caught) << C.Gap;
    EXPECT_EQ(Hunt->Caught, C.Caught);
    EXPECT_EQ(Env.Exists(PreyRef), !C.Caught);
    if (Env.Exists(PreyRef)) Env.KillUnit(Prey);
    Env.Compact();
  }
}

TEST_F(HuntTest, StrikeRangeStartsTheSprintAndEndsItOnlyBeyond) {
  // Gap exactly 100^2: 100^2 + 1^2 centre distance less 1^2 + 0^2.
  auto* Prey = Place<THerbivore>(600, 501, 0);
  Hunt->SetPrey(Prey);
  EXPECT_FALSE(Hunt->IsOver());  // not sprinting: never gives up
  Hunt->Act(0);                  // dt 0: no move, so the gap stays exact
  EXPECT_TRUE(Hunt->Sprinting);
  EXPECT_DOUBLE_EQ(Hunt->StepLength, 0);
  EXPECT_EQ(Hunter->SqrGap(Prey), 10000);
  EXPECT_FALSE(Hunt->IsOver());  // at exactly StrikeRange^2 the hunt goes on
  Prey->X = 600.001;
  EXPECT_TRUE(Hunt->IsOver());   // escaped while sprinting
  EXPECT_FALSE(Hunt->Caught);
}

TEST_F(HuntTest, StalkThenRunSpeedsAndStepLength) {
  auto* Prey = Place<THerbivore>(800, 500, 1);
  Hunt->SetPrey(Prey);
  Hunt->Act(0.1);
  EXPECT_FALSE(Hunt->Sprinting);
  EXPECT_DOUBLE_EQ(Hunt->StepLength, 15 * 0.1);
  Prey->X = 550;
  Hunt->Act(0.1);
  EXPECT_TRUE(Hunt->Sprinting);
  EXPECT_DOUBLE_EQ(Hunt->StepLength, 40 * 0.1);
  Prey->X = 900;  // running never returns to stalking in the same hunt
  Hunt->Act(0.1);
  EXPECT_DOUBLE_EQ(Hunt->StepLength, 40 * 0.1);
}

TEST_F(HuntTest, PreyGoneEndsTheHuntWithoutACatchAndActDoesNothing) {
  auto* Prey = Place<THerbivore>(520, 500, 1);
  Hunt->SetPrey(Prey);
  Env.KillUnit(Prey);  // eaten by another hunter earlier in the step
  double H = Hunter->Heading, X = Hunter->X, Y = Hunter->Y, Vx = Hunter->VelX;
  Hunt->Act(0.1);
  EXPECT_EQ(Hunter->Heading, H);
  EXPECT_EQ(Hunter->X, X);
  EXPECT_EQ(Hunter->Y, Y);
  EXPECT_EQ(Hunter->VelX, Vx);
  EXPECT_TRUE(Hunt->IsOver());
  EXPECT_FALSE(Hunt->Caught);
}

TEST_F(HuntTest, ANearerUnitOfThePreyClassBecomesThePreyAndTheGoal) {
  auto* Prey = Place<THerbivore>(700, 500, 1);
  Hunt->SetPrey(Prey);
  Hunt->Sprinting = true;
  auto* Nearer = Place<THerbivore>(450, 500, 1);
  Place<TTree>(510, 510, 1);  // other classes are no prey
  Hunt->Act(0.01);
  EXPECT_TRUE(Hunt->Prey.Is(Nearer));
  EXPECT_TRUE(Hunt->Goal.Is(Nearer));
  EXPECT_TRUE(Hunt->Sprinting);
}

class EscapeTest : public WorldTest {
protected:
  void SetUp() override {
    Me = Place<THerbivore>(500, 500, 1, 0);
    Escape = Me->Escape.get();
    Me->Mode = Escape;
    Threat = Place<TPredator>(450, 500, 1);
  }
  void TearDown() override { Me->Mode = Me->StopMode.get(); }
  THerbivore* Me = nullptr;
  TEscapeMode* Escape = nullptr;
  TPredator* Threat = nullptr;
};

TEST_F(EscapeTest, SetThreatRestartsTheCycleOnlyForANewUnit) {
  Escape->SetThreat(Threat);
  EXPECT_EQ(Escape->LegsLeft, 1);
  EXPECT_EQ(Escape->LegTimer, 0);
  Escape->LegsLeft = 2;
  Escape->LegTimer = 0.7;
  Escape->SetThreat(Threat);
  EXPECT_EQ(Escape->LegsLeft, 2);
  EXPECT_EQ(Escape->LegTimer, 0.7);
  auto* Other = Place<TPredator>(550, 500, 1);
  Escape->SetThreat(Other);
  EXPECT_EQ(Escape->LegsLeft, 1);
  // The next leg is a straight-away leg: turn directly away from the new threat.
  Me->TurnRate = 1e9;
  Escape->Act(0.1);
  EXPECT_EQ(Escape->LegsLeft, 0);
  EXPECT_NEAR(Me->Heading, M_PI, 1e-9);
}

TEST_F(EscapeTest, LegsRunSwerveSwerveStraightThenANewDraw) {
  ScriptedRandom S;
  // Per leg: leg length r, [count r when the counter runs below zero], side r.
  S.Seq = {0, 0.9, 0.2,   // counter 0 -> -1: drawn 1 + 1 = 2, first swerve
           0, 0.7,        // second swerve
           0, 0.3,        // straight-away
           0, 0.0, 0.6,   // below zero again: drawn 1 + 0 = 1, swerve
           0, 0.1};       // straight-away
  Escape->SetThreat(Threat);
  Escape->LegsLeft = 0;
  Escape->LegTimer = 0;
  UseRandom G(S);
  std::vector<int> Legs;
  for (int i = 0; i < 5; ++i) {
    Escape->Act(1.0);  // longer than any leg: a new leg every call
    Legs.push_back(Escape->LegsLeft);
  }
  EXPECT_EQ(Legs, (std::vector<int>{2, 1, 0, 1, 0}));
  EXPECT_EQ(S.Draws, 12u);
}

TEST_F(EscapeTest, SwerveLegTurnsAQuarterToARandomSide) {
  ScriptedRandom S;
  S.Seq = {0.5, 0.2};  // leg length 0.75 s; r < 0.5: heading minus the swerve angle
  Escape->SetThreat(Threat);
  Escape->LegsLeft = 2;
  Me->Heading = 1.0;
  Me->TurnRate = 1e9;
  UseRandom G(S);
  Escape->Act(0.1);
  EXPECT_DOUBLE_EQ(Escape->LegTimer, 0.75);
  EXPECT_EQ(Escape->LegsLeft, 1);
  EXPECT_DOUBLE_EQ(Escape->LegHeading, 1.0 - M_PI / 2);
  EXPECT_DOUBLE_EQ(Me->Heading, 1.0 - M_PI / 2);
}

TEST_F(EscapeTest, ZeroTimeStepStillStartsALegAfterSetThreat) {
  Escape->SetThreat(Threat);
  Escape->Act(0);
  EXPECT_GE(Escape->LegTimer, 0.5);
  EXPECT_EQ(Escape->LegsLeft, 0);
  double T = Escape->LegTimer;
  Escape->Act(0);
  EXPECT_EQ(Escape->LegTimer, T);
}

TEST(FindMode, CreatedPausedWaitsForItsPauseThenWalks) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  auto* Me = new TAnimal(&Env);
  Env.AddUnit(Me);
  ScriptedRandom S;
  // Walk, pause and turn timers; r > 2/3 starts a pause; Turn = r / 3.
  S.Seq = {0.5, 0.3, 0.3, 0.9, 0.6};
  std::unique_ptr<TFindMode> F;
  {
    UseRandom G(S);
    F = std::make_unique<TFindMode>(Me, 0.5, 2.0, 10.0, 20.0);
  }
  EXPECT_DOUBLE_EQ(F->WalkTimer, 10);
  EXPECT_DOUBLE_EQ(F->PauseTimer, 3);
  EXPECT_DOUBLE_EQ(F->TurnTimer, 4.5);
  EXPECT_EQ(F->Speed, 0.0);
  EXPECT_DOUBLE_EQ(F->Turn, 0.2);
  Me->Mode = F.get();

  ScriptedRandom Later;
  Later.Seq = {0.4, 0.5};  // next pause length, walking speed
  UseRandom G(Later);
  double H = Me->Heading;
  F->Act(2.5);
  EXPECT_EQ(F->Speed, 0.0);
  EXPECT_NEAR(Me->Heading, H + 0.2 * 2.5, 1e-12);  // a pausing unit still turns
  F->Act(0.5);
  EXPECT_DOUBLE_EQ(F->PauseTimer, 4);
  EXPECT_DOUBLE_EQ(F->Speed, 0.5 + 0.5 * 1.5);
  Me->Mode = Me->StopMode.get();
}

TEST(FindMode, WalkEndsIntoAPauseAndTheTurnInputIsRedrawn) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  auto* Me = new TAnimal(&Env);
  Env.AddUnit(Me);
  TFindMode F(Me, 0.5, 2.0, 10.0, 20.0);
  F.Speed = 1.0;
  F.WalkTimer = 0.05;
  F.TurnTimer = 0.05;
  ScriptedRandom S;
  S.Seq = {0.25, 0.5, 0.0};  // next walk length, turn timer, turn
  UseRandom G(S);
  double H = Me->Heading;
  F.Act(0.1);
  EXPECT_EQ(F.Speed, 0.0);
  EXPECT_DOUBLE_EQ(F.WalkTimer, 5);
  EXPECT_DOUBLE_EQ(F.TurnTimer, 7.5);
  EXPECT_DOUBLE_EQ(F.Turn, -1.0 / 3);
  EXPECT_NEAR(Me->Heading, H - 0.1 / 3, 1e-12);
}

}  // namespace
