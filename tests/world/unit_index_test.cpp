// The grid behind the world's scans against the plain scans of every slot
// (what TEnv answers outside a step): the same units, in the same order, with
// the same ties, while units move, grow, die and are born the way they do
// within a step.
#include <cmath>
#include <limits>

#include "unit_index.h"
#include "world_fixture.h"

namespace {

class UnitIndexTest : public WorldTest {
protected:
  ~UnitIndexTest() override {
    for (TEnvUnit* U : Dead) delete U;
  }

  // Coordinates on a coarse lattice (many equal gaps, centres on cell
  // borders), a few anywhere, and rare far ones.
  double Coordinate() {
    double r = Pick.Next();
    if (r < 0.6) return 8.0 * static_cast<int>(Pick.Next() * 125);
    if (r < 0.97) return -200 + 1400 * Pick.Next();
    return (Pick.Next() < 0.5 ? -1 : 1) * 1e5 * Pick.Next();
  }
  double Radius() { return 0.5 * (1 + static_cast<int>(Pick.Next() * 5)); }

  TEnvUnit* NewUnit() {
    TEnvUnit* U;
    double r = Pick.Next();
    if (r < 0.5)
      U = new TTree(&Env);
    else if (r < 0.8)
      U = new THerbivore(&Env);
    else
      U = new TPredator(&Env);
    U->X = Coordinate();
    U->Y = Coordinate();
    U->Radius = Radius();
    return U;
  }

  // Every query at the unit's own place and at another, against the plain scan.
  void ExpectSameAnswers(const TUnitIndex& Index, const TEnvUnit* U, double X, double Y) {
    for (double Range : {0.0, 5.0, 30.0, 150.0}) {
      TUnits Got;
      ASSERT_TRUE(Index.InRange(Env.Units, U, Range, Got));
      EXPECT_EQ(Got, Env.UnitsInRange(U, Range)) << "range " << Range;
    }
    for (const TUnitClass* C : {&THerbivore::ClassInfo, &TPredator::ClassInfo, &TAnimal::ClassInfo,
                                &TPlant::ClassInfo, &TEnvUnit::ClassInfo}) {
      TEnvUnit* Got = nullptr;
      ASSERT_TRUE(Index.Nearest(Env.Units, U, *C, (10 * Env.Size) * (10 * Env.Size), Got));
      EXPECT_EQ(Got, Env.NearestOfClass(U, *C)) << C->Name;
    }
    bool Free = false;
    ASSERT_TRUE(Index.PlaceFree(Env.Units, U, X, Y, Free));
    EXPECT_EQ(Free, Env.IsPlaceFree(U, X, Y));
  }

  TUniformRandom Pick{777};
  std::vector<TEnvUnit*> Dead;  // emptied slots keep their unit until the end
};

TEST_F(UnitIndexTest, AnswersLikeThePlainScansWhileUnitsLiveMoveDieAndAreBorn) {
  for (int i = 0; i < 300; ++i) Env.AddUnit(NewUnit());
  TUnitIndex Index;
  for (int Round = 0; Round < 3; ++Round) {
    Env.Compact();
    Index.Build(Env.Units);
    ASSERT_TRUE(Index.IsActive());
    const std::size_t n = Env.Units.size();
    for (std::size_t i = 0; i < n; ++i) {
      TEnvUnit* U = Env.Units[i];
      if (!U) continue;
      Index.BeginLive(i);
      ExpectSameAnswers(Index, U, Coordinate(), Coordinate());
      // The living unit moves (a little, or across cells, or out of the
      // grid), may grow, and may kill another unit or give birth.
      double r = Pick.Next();
      U->X += r < 0.8 ? Pick.Next() - 0.5 : Coordinate() - U->X;
      U->Y += r < 0.8 ? Pick.Next() - 0.5 : Coordinate() - U->Y;
      if (Pick.Next() < 0.1) U->Radius += 3 * Pick.Next();
      if (Pick.Next() < 0.05) {
        std::size_t k = static_cast<std::size_t>(Pick.Next() * Env.Units.size());
        if (Env.Units[k] && k != i) {
          Index.Killed(Env.Units[k]->Serial());
          Dead.push_back(Env.Units[k]);
          Env.Units[k] = nullptr;
        }
      }
      if (Pick.Next() < 0.05) {
        Env.AddUnit(NewUnit());
        Index.Added(Env.Units, Env.Units.size() - 1);
      }
      ExpectSameAnswers(Index, U, U->X, U->Y);
      // Every unit ever placed is known exactly while it lives.
      for (const TEnvUnit* D : Dead) EXPECT_FALSE(Index.HasSerial(D->Serial())) << "a killed unit";
      for (const TEnvUnit* V : Env.Units) {
        if (V) {
          EXPECT_TRUE(Index.HasSerial(V->Serial())) << "a live unit";
        }
      }
      Index.EndLive(Env.Units, i);
      if (HasFailure()) return;
    }
    Index.Stop();
  }
}

// Equal gaps: the lower slot wins, wherever the grid files the two units.
TEST_F(UnitIndexTest, NearestTiesGoToTheLowerSlotWhicheverCellIsSearchedFirst) {
  auto* Hunter = Place<TPredator>(500, 500, 1);
  // Same gap on the far side (a later cell) for the lower slot.
  auto* Far = Place<THerbivore>(500 + 96, 500, 1);
  auto* Near = Place<THerbivore>(500 - 96, 500, 1);
  TUnitIndex Index;
  Index.Build(Env.Units);
  TEnvUnit* Got = nullptr;
  ASSERT_TRUE(Index.Nearest(Env.Units, Hunter, THerbivore::ClassInfo, 1e8, Got));
  EXPECT_EQ(Got, Far);
  EXPECT_EQ(Env.NearestOfClass(Hunter, THerbivore::ClassInfo), Far);
  (void)Near;
}

// A unit of a class of its own, made by the test: one of a chain of classes,
// each deriving from the one before.
struct TChainUnit : TEnvUnit {
  TChainUnit(TEnv* W, const TUnitClass& C) : TEnvUnit(W) { UnitClass = &C; }
};

// More classes than the grid numbers one by one: the nearest unit of every
// class and of the classes above it, as the plain scan finds it.
TEST_F(UnitIndexTest, NearestOfClassHoldsForMoreClassesThanTheGridNumbers) {
  constexpr int Classes = 40;
  std::vector<TUnitClass> Chain(Classes);
  for (int c = 0; c < Classes; ++c) Chain[c] = {"chain", c ? &Chain[c - 1] : &TEnvUnit::ClassInfo};
  for (int i = 0; i < 3 * Classes; ++i) {
    // Later slots nearer the probe: the classes met last in slot order, the
    // ones the grid does not number, are the nearest.
    auto* U = new TChainUnit(&Env, Chain[(i * 7) % Classes]);
    const double d = 8.0 * (3 * Classes - i);
    U->X = 500 + d * std::cos(i);
    U->Y = 500 + d * std::sin(i);
    U->Radius = 1;
    Env.AddUnit(U);
  }
  auto* Probe = Place<THerbivore>(500, 500, 1);
  TUnitIndex Index;
  Index.Build(Env.Units);
  for (int c = 0; c < Classes; ++c) {
    TEnvUnit* Got = nullptr;
    ASSERT_TRUE(Index.Nearest(Env.Units, Probe, Chain[c], 1e8, Got));
    EXPECT_EQ(Got, Env.NearestOfClass(Probe, Chain[c])) << "class " << c;
    EXPECT_NE(Got, nullptr) << "class " << c;
  }
}

// Units with infinite or NaN numbers are looked at directly, and a query the
// grid cannot bound is left to the plain scan.
TEST_F(UnitIndexTest, NonFiniteNumbersAreAnsweredExactlyOrHandedBack) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  auto* Probe = Place<THerbivore>(100, 100, 1);
  Place<TTree>(NaN, 100, 1);
  Place<TPredator>(Inf, 0, 1);
  Place<TPredator>(120, 100, NaN);
  Place<TPredator>(150, 100, 1);
  Place<TTree>(300, 300, Inf);  // touches everything; last, or no unit could be placed
  TUnitIndex Index;
  Index.Build(Env.Units);
  ASSERT_TRUE(Index.IsActive());
  ExpectSameAnswers(Index, Probe, 100, 100);

  TUnits Got;
  bool Free = true;
  TEnvUnit* Nearest = nullptr;
  Probe->Radius = Inf;
  EXPECT_FALSE(Index.InRange(Env.Units, Probe, 30, Got));
  Probe->Radius = 1;
  EXPECT_FALSE(Index.InRange(Env.Units, Probe, NaN, Got));
  EXPECT_FALSE(Index.PlaceFree(Env.Units, Probe, Inf, 0, Free));
  Probe->X = NaN;
  EXPECT_FALSE(Index.Nearest(Env.Units, Probe, TPredator::ClassInfo, 1e8, Nearest));
}

}  // namespace
