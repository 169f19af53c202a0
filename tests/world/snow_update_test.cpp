// The whole snowfall's update against the update of one flake at a time:
// every field bit for bit, and the same random draws in the same order, with
// the widest vectors this processor has, with two lanes and with the
// baseline's; for flakes in every state, for counts that end inside a vector
// group or a block, and where every flake needs its extra work.
#include <cstring>
#include <limits>
#include <string>

#include "world_fixture.h"

namespace {

bool SameBits(double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; }

TSnowflake MakeFlake(TEnv& Env, int k, double Height, double GroundTime, double DriftTimer, double VelZ) {
  TSnowflake F(&Env, 0.5);
  F.X = 10.0 * k;
  F.Y = -3.0 * k;
  F.Height = Height;
  F.GroundTime = GroundTime;
  F.DriftTimer = DriftTimer;
  F.VelX = k % 3 - 1.0;
  F.VelY = 0.25 * (k % 5);
  F.VelZ = VelZ;
  return F;
}

// Falling and lying, about to drift or restart or not, odd values and edges.
std::vector<TSnowflake> EveryState(TEnv& Env) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<TSnowflake> Flakes;
  int k = 0;
  for (double H : {0.0, -0.0, 1e-3, 0.3, 5.0, 200.0, -1.0, NaN, Inf})
    for (double G : {-1.0, 0.0, 0.01, 0.3, 10.0})
      for (double D : {-1.0, 0.0, 0.01, 0.5})
        for (double Vz : {-20.0, -19.99, 0.0}) Flakes.push_back(MakeFlake(Env, k++, H, G, D, Vz));
  return Flakes;
}

// Every flake needs the second pass at any step: falling ones overdue a new
// drift, lying ones overdue a restart, alternately.
std::vector<TSnowflake> AllRare(TEnv& Env) {
  std::vector<TSnowflake> Flakes;
  for (int k = 0; k < 300; ++k)
    Flakes.push_back(k % 2 ? MakeFlake(Env, k, 0.0, -1.0, 0.3, -20) : MakeFlake(Env, k, 50.0 + k, 10.0, -1.0, -20));
  return Flakes;
}

// Ordinary flakes with a rare one at every seventh place, so that the rare
// ones fall on every lane of a group and on both sides of a block's edge.
std::vector<TSnowflake> SparseRare(TEnv& Env) {
  std::vector<TSnowflake> Flakes;
  for (int k = 0; k < 400; ++k) {
    const bool Rare = k % 7 == 0, Lying = k % 2 == 0;
    Flakes.push_back(Lying ? MakeFlake(Env, k, 0.0, Rare ? -1.0 : 5.0, 0.3, -20)
                           : MakeFlake(Env, k, 50.0 + k, 10.0, Rare ? -1.0 : 0.4, -20));
  }
  return Flakes;
}

using TPath = TSnowflake::TVectors;

// Steps the first Count flakes both ways with the same generator and
// compares every field and the next draw.
void ExpectSame(std::vector<TSnowflake> Flakes, std::size_t Count, double dt, TPath Path, const std::string& Case) {
  std::vector<TSnowflake> One = Flakes, All = Flakes;
  TUniformRandom GenOne(5), GenAll(5);
  {
    UseRandom G(GenOne);
    for (std::size_t i = 0; i < Count; ++i) One[i].Update(dt);
  }
  {
    UseRandom G(GenAll);
    TSnowflake::UpdateAll(All.data(), Count, dt, Path);
  }
  EXPECT_EQ(GenOne.Next(), GenAll.Next()) << "as many draws: " << Case;
  for (std::size_t i = 0; i < Flakes.size(); ++i) {
    const TSnowflake &A = One[i], &B = All[i];
    const double Fa[] = {A.X, A.Y, A.Height, A.GroundTime, A.VelX, A.VelY, A.VelZ, A.DriftTimer};
    const double Fb[] = {B.X, B.Y, B.Height, B.GroundTime, B.VelX, B.VelY, B.VelZ, B.DriftTimer};
    for (int f = 0; f < 8; ++f)
      if (!SameBits(Fa[f], Fb[f])) {
        ADD_FAILURE() << Case << ": flake " << i << " field " << f << ": " << Fa[f] << " one by one, " << Fb[f]
                      << " in the batch" << (i >= Count ? " (beyond the count: must be untouched)" : "");
        return;
      }
  }
}

TEST(SnowUpdate, TheBatchGivesWhatFlakeByFlakeGives) {
  FakeClock Clock;
  TEnv Env(1000, Clock, 0);
  const struct {
    const char* Name;
    std::vector<TSnowflake> Flakes;
  } Sets[] = {{"every state", EveryState(Env)}, {"all rare", AllRare(Env)}, {"sparse rare", SparseRare(Env)}};
  // Zero, a negative zero (its sign reaches the sums), a frame, the longest
  // step and a longer one.
  const double Dts[] = {0.0, -0.0, 1.0 / 60, TEnv::MaxStep, 12.0};
  for (TPath Path : {TPath::Widest, TPath::TwoLanes, TPath::Baseline})
    for (const auto& Set : Sets) {
      ASSERT_GT(Set.Flakes.size(), 2 * 128u) << "the cases span several blocks";
      // Counts ending inside a group of two or four lanes, at a block's edge
      // and just past it, and the whole set.
      for (std::size_t Count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{6}, std::size_t{127},
                                std::size_t{128}, std::size_t{129}, std::size_t{258}, Set.Flakes.size()}) {
        std::vector<TSnowflake> Flakes = Set.Flakes;
        for (double dt : Dts) {
          const std::string Case = std::string(Set.Name) + ", " + std::to_string(Count) + " flakes, dt " +
                                   std::to_string(dt) + (Path == TPath::Widest ? ", widest" : Path == TPath::TwoLanes ? ", two lanes" : ", baseline");
          ExpectSame(Flakes, Count, dt, Path, Case);
          // The next dt starts from wherever this one leads.
          for (std::size_t i = 0; i < Count; ++i) Flakes[i].Update(dt);
        }
      }
    }
}

}  // namespace
