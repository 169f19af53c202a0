#include "snow.h"

#include <cstdint>
#include <cstring>

#include "env.h"
#include "seams.h"

TSnowflake::TSnowflake(TEnv* AEnv, double Phase) {
  X = (3 * Random() - 1) * AEnv->Size;
  Y = (3 * Random() - 1) * AEnv->Size;
  double h = 2 * Phase - 1;
  if (h < 0) {
    GroundTime = -10 * h;
    h = 0;
  } else {
    GroundTime = 10.0;
  }
  Height = 200 * h;
  VelX = 0;
  VelY = 0;
  VelZ = -20.0;
  DriftTimer = 0;
}

void TSnowflake::Update(double dt) {
  VelZ -= 1.0 * dt;
  if (VelZ < -20) VelZ = -20;
  if (Height > 0) {
    DriftTimer -= dt;
    if (DriftTimer < 0) {
      DriftTimer = 0.5;
      VelX = 5 * (Random() - 0.5);
      VelY = 5 * (Random() - 0.5);
    }
  } else {
    GroundTime -= dt;
    VelX = 0;
    VelY = 0;
    if (GroundTime < 0) {
      Height = 200.0;
      GroundTime = 10.0;
    }
  }
  Advance(dt);
}

namespace {

// A when every bit of Mask is set, B when none is; no branch.
inline double Pick(std::uint64_t Mask, double A, double B) {
  std::uint64_t a, b;
  std::memcpy(&a, &A, sizeof a);
  std::memcpy(&b, &B, sizeof b);
  const std::uint64_t r = (a & Mask) | (b & ~Mask);
  double R;
  std::memcpy(&R, &r, sizeof R);
  return R;
}

inline std::uint64_t MaskOf(bool C) { return std::uint64_t{0} - static_cast<std::uint64_t>(C); }

}  // namespace

// About half the flakes lie on the ground, in no order, so a branch on
// falling or lying would be mispredicted half the time. Each block is done in
// two passes instead: the first computes both cases for every flake and keeps
// the right one by bit masks, without a branch, and notes the rare flakes
// that need more: a falling one due a new drift (two random draws; it keeps
// its place in the first pass and moves in the second, with the new drift),
// and a lying one due to restart at the top. The second pass finishes the
// noted flakes in order. The values, and the order of the draws, are those of
// Update flake by flake.
void TSnowflake::UpdateAll(TSnowflake* First, std::size_t Count, double dt) {
  constexpr std::size_t Block = 128;
  std::size_t Noted[Block];  // index * 2, plus 1 for a falling flake
  for (std::size_t Start = 0; Start < Count; Start += Block) {
    const std::size_t End = Count - Start < Block ? Count : Start + Block;
    std::size_t n = 0;
    for (std::size_t i = Start; i < End; ++i) {
      TSnowflake& F = First[i];
      double NewVelZ = F.VelZ - 1.0 * dt;
      NewVelZ = NewVelZ < -20 ? -20 : NewVelZ;
      const bool IsFalling = F.Height > 0;
      const std::uint64_t Falling = MaskOf(IsFalling);
      const double Drift = F.DriftTimer - dt;
      const double Ground = F.GroundTime - dt;
      const double NewVelX = Pick(Falling, F.VelX, 0.0);
      const double NewVelY = Pick(Falling, F.VelY, 0.0);
      const std::uint64_t Redrift = Falling & MaskOf(Drift < 0);
      const std::uint64_t Restart = ~Falling & MaskOf(Ground < 0);
      F.X = Pick(Redrift, F.X, F.X + NewVelX * dt);
      F.Y = Pick(Redrift, F.Y, F.Y + NewVelY * dt);
      F.VelX = NewVelX;
      F.VelY = NewVelY;
      F.DriftTimer = Pick(Falling, Drift, F.DriftTimer);
      F.GroundTime = Pick(Falling, F.GroundTime, Ground);
      F.VelZ = NewVelZ;
      const double NewHeight = F.Height + NewVelZ * dt;
      F.Height = Pick(MaskOf(NewHeight < 0), 0.0, NewHeight);  // lying flakes clamp, falling ones not
      // Every flake is noted; the count only moves past a rare one.
      Noted[n] = 2 * i + IsFalling;
      n += (Redrift | Restart) & 1;
    }
    for (std::size_t k = 0; k < n; ++k) {
      TSnowflake& F = First[Noted[k] / 2];
      if (Noted[k] & 1) {
        F.DriftTimer = 0.5;
        F.VelX = 5 * (Random() - 0.5);
        F.VelY = 5 * (Random() - 0.5);
        F.X += F.VelX * dt;
        F.Y += F.VelY * dt;
      } else {
        const double Height = 200.0 + F.VelZ * dt;
        F.Height = Height < 0 ? 0 : Height;
        F.GroundTime = 10.0;
      }
    }
  }
}

void TSnowflake::Advance(double dt) {
  X += VelX * dt;
  Y += VelY * dt;
  Height += VelZ * dt;
  if (Height < 0) Height = 0;
}
