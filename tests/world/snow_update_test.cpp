// The whole snowfall's update against the update of one flake at a time:
// every field bit for bit, and the same random draws in the same order, for
// flakes in every state and across the blocks the batch works in.
#include <cstring>
#include <limits>

#include "world_fixture.h"

namespace {

bool SameBits(double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; }

TEST(SnowUpdate, TheBatchGivesWhatFlakeByFlakeGives) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Heights[] = {0.0, -0.0, 1e-3, 0.3, 5, 200, -1, NaN, Inf};
  const double GroundTimes[] = {-1, 0, 0.01, 0.3, 10};
  const double DriftTimers[] = {-1, 0, 0.01, 0.5};
  const double VelZs[] = {-20, -19.99, 0};

  FakeClock Clock;
  TEnv Env(1000, Clock, 0);
  std::vector<TSnowflake> Flakes;
  int k = 0;
  for (double H : Heights)
    for (double G : GroundTimes)
      for (double D : DriftTimers)
        for (double Vz : VelZs) {
          TSnowflake F(&Env, 0.5);
          F.X = 10.0 * k;
          F.Y = -3.0 * k;
          F.Height = H;
          F.GroundTime = G;
          F.DriftTimer = D;
          F.VelX = k % 3 - 1.0;
          F.VelY = 0.25 * (k % 5);
          F.VelZ = Vz;
          Flakes.push_back(F);
          ++k;
        }
  ASSERT_GT(Flakes.size(), 2 * 128u) << "the cases span several blocks";

  for (double dt : {0.0, 1.0 / 60, 0.75, 12.0}) {
    std::vector<TSnowflake> One = Flakes, All = Flakes;
    TUniformRandom GenOne(5), GenAll(5);
    {
      UseRandom G(GenOne);
      for (TSnowflake &F : One)
        F.Update(dt);
    }
    {
      UseRandom G(GenAll);
      TSnowflake::UpdateAll(All.data(), All.size(), dt);
    }
    EXPECT_EQ(GenOne.Next(), GenAll.Next()) << "as many draws, dt " << dt;
    for (std::size_t i = 0; i < Flakes.size(); ++i) {
      const TSnowflake &A = One[i], &B = All[i];
      const double Fa[] = {A.X,    A.Y,    A.Height, A.GroundTime,
                           A.VelX, A.VelY, A.VelZ,   A.DriftTimer};
      const double Fb[] = {B.X,    B.Y,    B.Height, B.GroundTime,
                           B.VelX, B.VelY, B.VelZ,   B.DriftTimer};
      for (int f = 0; f < 8; ++f)
        EXPECT_TRUE(SameBits(Fa[f], Fb[f]))
            << "flake " << i << " field " << f << " dt " << dt;
    }
    Flakes = One; // the next dt starts from wherever these states lead
  }
}

} // namespace
