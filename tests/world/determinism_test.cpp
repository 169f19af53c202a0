// The whole world after a long seeded run, hashed bit for bit and compared
// with the hash recorded from the plain linear-scan world. Any change to the
// step order, the slot order, a tie rule, the order of the random draws or the
// arithmetic shows up here, even where every invariant still holds.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ecosystem.h"
#include "world_fixture.h"

namespace {

// FNV-1a over the bit patterns of the values fed to it.
struct Hasher {
  std::uint64_t H = 14695981039346656037ull;
  void Bytes(const void* P, std::size_t N) {
    const auto* B = static_cast<const unsigned char*>(P);
    for (std::size_t i = 0; i < N; ++i) {
      H ^= B[i];
      H *= 1099511628211ull;
    }
  }
  void Double(double V) {
    std::uint64_t Bits;
    std::memcpy(&Bits, &V, sizeof Bits);
    Bytes(&Bits, sizeof Bits);
  }
  void Int(std::int64_t V) { Bytes(&V, sizeof V); }
};

// The slot of the live unit a reference names, -1 for none.
std::int64_t SlotOf(const TEnv& Env, const TUnitRef& R) {
  for (std::size_t i = 0; i < Env.Units.size(); ++i)
    if (R.Is(Env.Units[i])) return static_cast<std::int64_t>(i);
  return -1;
}

// Units in slot order (their class, every number, their mode and the parts of
// the creatures' state that are public), the trail ring and every flake.
// Serial numbers are left out: they count every unit the process ever made.
std::uint64_t HashWorld(const TEnv& Env) {
  Hasher H;
  H.Int(static_cast<std::int64_t>(Env.Units.size()));
  for (const TEnvUnit* U : Env.Units) {
    H.Bytes(U->ClassType().Name, std::strlen(U->ClassType().Name));
    for (double V : {U->X, U->Y, U->Radius, U->Heading, U->TurnRate, U->VelX, U->VelY, U->ViewRange, U->MaxSpeed})
      H.Double(V);
    H.Int(U->Mode == U->StopMode.get());
    if (const auto* P = dynamic_cast<const TPredator*>(U)) {
      H.Int(P->Mode == P->Hunt.get());
      H.Double(P->RestPeriod);
      H.Double(P->RestTimer);
      H.Int(P->Hunt->Sprinting);
      H.Double(P->Hunt->StepLength);
      H.Int(SlotOf(Env, P->Hunt->Prey));
    } else if (const auto* B = dynamic_cast<const THerbivore*>(U)) {
      H.Int(B->Mode == B->Escape.get());
      H.Double(B->BreedTimer);
      H.Double(B->Graze->Speed);
      H.Double(B->Escape->LegTimer);
      H.Double(B->Escape->LegHeading);
      H.Int(B->Escape->LegsLeft);
      H.Int(SlotOf(Env, B->Escape->Threat));
    }
  }
  H.Int(Env.TrailPos);
  for (const TTrail& T : Env.Trails)
    for (double V : {T.X1, T.X2, T.Y1, T.Y2}) H.Double(V);
  for (const TSnowflake& F : Env.Snow)
    for (double V : {F.X, F.Y, F.Height, F.GroundTime, F.VelX, F.VelY, F.VelZ, F.DriftTimer}) H.Double(V);
  return H.H;
}

// The maths library's sines, cosines and arctangents differ in their last
// bits between C libraries (and could between processors), and the world
// follows them; so the recorded hash belongs to the library it was recorded
// with, recognised by these functions' results on a spread of arguments.
std::uint64_t HashMathLibrary() {
  Hasher H;
  for (int i = 0; i < 20000; ++i) {
    double A = -7.0 + 14.0 * i / 20000 + 1e-7 * (i % 7);
    for (double V : {std::sin(A), std::cos(A), std::atan(A), std::asin(A / 7.5), std::sqrt(i + 0.5)}) H.Double(V);
  }
  return H.H;
}

struct Recorded {
  std::uint64_t MathLibrary;
  std::uint64_t World;
};
// One line for each C library the tests run with.
constexpr Recorded Hashes[] = {
    {0xc4fa60ead802c1e6ull, 0x9a711eed630d49b1ull},  // glibc, x86-64
    {0x4a9b9ac8fdf0e922ull, 0xac0cc203ce2016a4ull},  // MinGW-w64
};

// Three minutes of the main window's world (the start-up population, its
// top-up, the full snowfall), with a slow frame now and then.
TEST(Determinism, ALongSeededRunGivesTheRecordedWorldBitForBit) {
  FakeClock Clock;
  TUniformRandom Gen(2024);
  UseRandom G(Gen);
  TEnv Env(1000, Clock);
  PopulateWorld(Env);

  for (int Step = 0; Step < 3 * 60 * 60; ++Step) {
    Clock.T += Step % 997 == 996 ? 0.2 : 1.0 / 60;
    Env.Step();
    RestockWorld(Env);
  }

  const std::uint64_t MathLibrary = HashMathLibrary();
  const std::uint64_t World = HashWorld(Env);
  char Actual[80];
  std::snprintf(Actual, sizeof Actual, "maths library 0x%016" PRIx64 ", world 0x%016" PRIx64, MathLibrary, World);
  for (const Recorded& R : Hashes) {
    if (R.MathLibrary == MathLibrary) {
      EXPECT_EQ(R.World, World) << "the world differs from the recorded one: " << Actual;
      return;
    }
  }
  GTEST_SKIP() << "no world hash recorded for this maths library: " << Actual;
}

}  // namespace
