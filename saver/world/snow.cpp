#include "snow.h"

#include <cstddef>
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

void TSnowflake::Advance(double dt) {
  X += VelX * dt;
  Y += VelY * dt;
  Height += VelZ * dt;
  if (Height < 0) Height = 0;
}

// The batch update works on W flakes at once with the compiler's vector types
// (plain element-wise IEEE operations, so every lane computes exactly what
// the scalar code computes): two lanes with the baseline's SSE2 or, where the
// processor has it, AVX's encoding; four where it has AVX2. Each W flakes are
// loaded and turned into one vector per field (X of all W, Y of all W, ...),
// updated, and turned back.
//
// About half the flakes lie on the ground, in no order, so the update has no
// branch on falling or lying: it computes both cases and keeps the right one
// by lane masks, and notes the rare flakes that need more: a falling one due
// a new drift (two random draws; it keeps its place in the first pass and
// moves in the second, with the new drift), and a lying one due to restart at
// the top. A second pass over each block finishes the noted flakes in order.
// The values, and the order of the draws, are those of Update flake by flake.
namespace {

using TLane = std::int64_t;
using TD2 = double __attribute__((vector_size(16)));
using TL2 = TLane __attribute__((vector_size(16)));
using TD4 = double __attribute__((vector_size(32)));
using TL4 = TLane __attribute__((vector_size(32)));

static_assert(sizeof(TSnowflake) == 8 * sizeof(double), "the loads below read a flake as four pairs of doubles");
static_assert(offsetof(TSnowflake, X) == 0 && offsetof(TSnowflake, Y) == 8 && offsetof(TSnowflake, Height) == 16 &&
                  offsetof(TSnowflake, GroundTime) == 24 && offsetof(TSnowflake, VelX) == 32 &&
                  offsetof(TSnowflake, VelY) == 40 && offsetof(TSnowflake, VelZ) == 48 &&
                  offsetof(TSnowflake, DriftTimer) == 56,
              "the field pairs below are in this order");

// A flake is read as eight doubles; the field pairs, in memory order, are
// (X, Y), (Height, GroundTime), (VelX, VelY), (VelZ, DriftTimer).
constexpr std::size_t Doubles = 8;

inline TD2 LoadPair(const double* F, int Pair) {
  TD2 V;
  std::memcpy(&V, F + 2 * Pair, sizeof V);
  return V;
}
inline void StorePair(double* F, int Pair, TD2 V) { std::memcpy(F + 2 * Pair, &V, sizeof V); }

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define SNOWMERE_WIDE_VECTORS 1
#endif

// One bit per lane whose mask is set (lane 0 in bit 0).
inline unsigned Bits(TL2 M) {
#if defined(__SSE2__)
  TD2 D;
  std::memcpy(&D, &M, sizeof D);
  return static_cast<unsigned>(__builtin_ia32_movmskpd(D));
#else
  return static_cast<unsigned>((M[0] & 1) | (M[1] & 2));
#endif
}
// By halves: a template shared with the baseline cannot call an AVX builtin.
inline unsigned Bits(TL4 M) {
  return Bits(TL2(__builtin_shufflevector(M, M, 0, 1))) | Bits(TL2(__builtin_shufflevector(M, M, 2, 3))) << 2;
}

// W flakes from P, one vector per field: Lo[p] holds the first field of pair
// p for every lane, Hi[p] the second.
template <class D>
struct TFields;

template <>
struct TFields<TD2> {
  static constexpr std::size_t W = 2;
  TD2 Lo[4], Hi[4];
  __attribute__((always_inline)) void Load(const double* P) {
    for (int p = 0; p < 4; ++p) {
      const TD2 a = LoadPair(P, p), b = LoadPair(P + Doubles, p);
      Lo[p] = __builtin_shufflevector(a, b, 0, 2);
      Hi[p] = __builtin_shufflevector(a, b, 1, 3);
    }
  }
  __attribute__((always_inline)) void Store(double* P) const {
    for (int p = 0; p < 4; ++p) {
      StorePair(P, p, __builtin_shufflevector(Lo[p], Hi[p], 0, 2));
      StorePair(P + Doubles, p, __builtin_shufflevector(Lo[p], Hi[p], 1, 3));
    }
  }
};

#if SNOWMERE_WIDE_VECTORS
template <>
struct TFields<TD4> {
  static constexpr std::size_t W = 4;
  TD4 Lo[4], Hi[4];
  // Lanes 0 and 2 come from the flakes 0 and 2 (the halves of q0), lanes 1
  // and 3 from the flakes 1 and 3: lane k is flake k either way.
  __attribute__((always_inline)) void Load(const double* P) {
    for (int p = 0; p < 4; ++p) {
      const TD4 q0 = __builtin_shufflevector(LoadPair(P, p), LoadPair(P + 2 * Doubles, p), 0, 1, 2, 3);
      const TD4 q1 = __builtin_shufflevector(LoadPair(P + Doubles, p), LoadPair(P + 3 * Doubles, p), 0, 1, 2, 3);
      Lo[p] = __builtin_shufflevector(q0, q1, 0, 4, 2, 6);
      Hi[p] = __builtin_shufflevector(q0, q1, 1, 5, 3, 7);
    }
  }
  __attribute__((always_inline)) void Store(double* P) const {
    for (int p = 0; p < 4; ++p) {
      const TD4 q0 = __builtin_shufflevector(Lo[p], Hi[p], 0, 4, 2, 6);
      const TD4 q1 = __builtin_shufflevector(Lo[p], Hi[p], 1, 5, 3, 7);
      StorePair(P, p, __builtin_shufflevector(q0, q0, 0, 1));
      StorePair(P + 2 * Doubles, p, __builtin_shufflevector(q0, q0, 2, 3));
      StorePair(P + Doubles, p, __builtin_shufflevector(q1, q1, 0, 1));
      StorePair(P + 3 * Doubles, p, __builtin_shufflevector(q1, q1, 2, 3));
    }
  }
};
#endif

// The first pass for the W flakes at P: every field as Update gives it, but
// for the rare flakes' extra work. Returns one bit per rare flake and, in
// Falling, one bit per falling flake.
template <class D, class L>
__attribute__((always_inline)) inline unsigned FirstPass(double* P, double dt, unsigned& Falling) {
  TFields<D> F;
  F.Load(P);
  D& X = F.Lo[0];
  D& Y = F.Hi[0];
  D& Height = F.Lo[1];
  D& GroundTime = F.Hi[1];
  D& VelX = F.Lo[2];
  D& VelY = F.Hi[2];
  D& VelZ = F.Lo[3];
  D& DriftTimer = F.Hi[3];
  const D Zero = D{}, Floor = Zero - 20.0;
  D Dt;
  for (std::size_t k = 0; k < TFields<D>::W; ++k) Dt[k] = dt;  // dt's own bits, -0.0 included

  D NewVelZ = VelZ - 1.0 * Dt;
  NewVelZ = NewVelZ < Floor ? Floor : NewVelZ;
  const L IsFalling = Height > Zero;
  const D Drift = DriftTimer - Dt;
  const D Ground = GroundTime - Dt;
  const D NewVelX = IsFalling ? VelX : Zero;
  const D NewVelY = IsFalling ? VelY : Zero;
  const L Redrift = IsFalling & (Drift < Zero);
  const L Restart = ~IsFalling & (Ground < Zero);
  X = Redrift ? X : X + NewVelX * Dt;
  Y = Redrift ? Y : Y + NewVelY * Dt;
  VelX = NewVelX;
  VelY = NewVelY;
  DriftTimer = IsFalling ? Drift : DriftTimer;
  GroundTime = IsFalling ? GroundTime : Ground;
  VelZ = NewVelZ;
  const D NewHeight = Height + NewVelZ * Dt;
  Height = NewHeight < Zero ? Zero : NewHeight;  // lying flakes clamp, falling ones not
  F.Store(P);
  Falling = Bits(IsFalling);
  return Bits(Redrift | Restart);
}

// The noted flakes of a block, in order: each one's index times two, plus one
// for a falling flake.
template <class D, class L>
__attribute__((always_inline)) inline void UpdateBlocks(TSnowflake* First, std::size_t Count, double dt) {
  constexpr std::size_t W = TFields<D>::W;
  constexpr std::size_t Block = 128;
  static_assert(Block % W == 0, "only the last block has a part group");
  std::size_t Noted[Block];
  for (std::size_t Start = 0; Start < Count; Start += Block) {
    const std::size_t End = Count - Start < Block ? Count : Start + Block;
    std::size_t n = 0;
    for (std::size_t i = Start; i < End; i += W) {
      unsigned Falling;
      unsigned Rare;
      double* P = reinterpret_cast<double*>(First + i);
      if (End - i >= W) {
        Rare = FirstPass<D, L>(P, dt, Falling);
      } else {
        // The last few: a full group of copies, of which only the real ones
        // are kept and noted.
        double Part[W * Doubles];
        std::memcpy(Part, P, (End - i) * sizeof(TSnowflake));
        for (std::size_t k = End - i; k < W; ++k) std::memcpy(Part + k * Doubles, P, sizeof(TSnowflake));
        Rare = FirstPass<D, L>(Part, dt, Falling) & ((1u << (End - i)) - 1);
        std::memcpy(P, Part, (End - i) * sizeof(TSnowflake));
      }
      for (; Rare; Rare &= Rare - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(Rare));
        Noted[n++] = 2 * (i + k) + ((Falling >> k) & 1);
      }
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

void UpdateBaseline(TSnowflake* First, std::size_t Count, double dt) { UpdateBlocks<TD2, TL2>(First, Count, dt); }

#if defined(__GNUC__) && defined(__x86_64__)
// Two lanes in AVX's encoding (three operands, a one-instruction lane select):
// every x86-64 processor with AVX, Windows included, as only 16-byte vectors
// are used.
__attribute__((target("avx"))) void UpdateTwoLanesAvx(TSnowflake* First, std::size_t Count, double dt) {
  UpdateBlocks<TD2, TL2>(First, Count, dt);
}
bool HasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
#else
void UpdateTwoLanesAvx(TSnowflake* First, std::size_t Count, double dt) { UpdateBaseline(First, Count, dt); }
bool HasAvx() { return false; }
#endif

// Four lanes only on x86-64 outside Windows (SNOWMERE_WIDE_VECTORS above):
// there GCC may keep 32-byte vectors in stack slots it assumes aligned, which
// Windows' 16-byte stack alignment does not give.
#if SNOWMERE_WIDE_VECTORS
__attribute__((target("avx2"))) void UpdateFourLanes(TSnowflake* First, std::size_t Count, double dt) {
  UpdateBlocks<TD4, TL4>(First, Count, dt);
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
void UpdateFourLanes(TSnowflake* First, std::size_t Count, double dt) { UpdateTwoLanesAvx(First, Count, dt); }
bool HasAvx2() { return false; }
#endif

}  // namespace

void TSnowflake::UpdateAll(TSnowflake* First, std::size_t Count, double dt, TVectors Vectors) {
  static const bool Avx = HasAvx(), Avx2 = HasAvx2();
  if (Vectors == TVectors::Widest && Avx2)
    UpdateFourLanes(First, Count, dt);
  else if (Vectors != TVectors::Baseline && Avx)
    UpdateTwoLanesAvx(First, Count, dt);
  else
    UpdateBaseline(First, Count, dt);
}
