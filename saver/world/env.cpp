#include "env.h"

#include <algorithm>

TEnv::TEnv(double ASize, TClock& AClock, int AFlakes) : Size(ASize), Clock(AClock) {
  TrailPos = 0;
  Trails.fill(TTrail{});
  Snow.reserve(AFlakes);
  for (int i = 0; i < AFlakes; ++i) {
    double Phase = Random();  // drawn before the flake's own draws
    Snow.emplace_back(this, Phase);
  }
  LastTime = Clock.Now();
}

TEnv::~TEnv() {
  for (TEnvUnit*& U : Units) {
    delete U;
    U = nullptr;
  }
  Units.clear();
}

double TEnv::Step() {
  double Now = Clock.Now();
  // Bounded: a gap between steps must not become one giant step.
  double dt = std::min(ElapsedSeconds(LastTime, Now), MaxStep);
  // Units may be added (appended, not stepped now) or killed (slot emptied)
  // while this loop runs: count once, read each slot afresh.
  const std::size_t n = Units.size();
  // The grid answers the scans only inside this loop; it stops at the end
  // of it, however the loop is left.
  struct TStopIndex {
    TUnitIndex& Index;
    ~TStopIndex() { Index.Stop(); }
  } Guard{Index};
  Index.Build(Units);
  for (std::size_t i = 0; i < n; ++i) {
    if (TEnvUnit* U = Units[i]) {
      Index.BeginLive(i);
      U->Live(dt);
      Index.EndLive(Units, i);
    }
  }
  Index.Stop();
  Compact();
  TSnowflake::UpdateAll(Snow.data(), Snow.size(), dt);
  LastTime = Now;
  return dt;
}

void TEnv::AddUnit(TEnvUnit* U) {
  Units.push_back(U);
  if (Index.IsActive()) Index.Added(Units, Units.size() - 1);
}

void TEnv::KillUnit(TEnvUnit* U) {
  for (TEnvUnit*& Slot : Units) {
    if (Slot && Slot->IsSame(U)) {
      Slot = nullptr;
      if (Index.IsActive()) Index.Killed(U->Serial());
      delete U;
      return;
    }
  }
}

void TEnv::Compact() { Units.erase(std::remove(Units.begin(), Units.end(), nullptr), Units.end()); }

TUnits TEnv::UnitsInRange(const TEnvUnit* U, double Range) const {
  TUnits Result;
  if (Index.IsActive() && Index.InRange(Units, U, Range, Result)) return Result;
  const double R2 = Range * Range;
  for (TEnvUnit* V : Units) {
    if (V && V != U && U->SqrGap(V) <= R2) Result.push_back(V);
  }
  return Result;
}

TEnvUnit* TEnv::NearestOfClass(const TEnvUnit* U, const TUnitClass& Class) const {
  double Best = (10 * Size) * (10 * Size);
  TEnvUnit* Result = nullptr;
  if (Index.IsActive() && Index.Nearest(Units, U, Class, Best, Result)) return Result;
  for (TEnvUnit* V : Units) {
    if (!V || V == U || !V->IsA(Class)) continue;
    double g = U->SqrGap(V);
    if (g < Best) {
      Best = g;
      Result = V;
    }
  }
  return Result;
}

bool TEnv::IsPlaceFree(const TEnvUnit* U, double X, double Y) const {
  bool Free;
  if (Index.IsActive() && Index.PlaceFree(Units, U, X, Y, Free)) return Free;
  const double R2 = U->Radius * U->Radius;
  for (const TEnvUnit* V : Units) {
    if (!V || V == U) continue;
    if (SqrDist(X, Y, V->X, V->Y) - V->Radius * V->Radius - R2 < 0) return false;
  }
  return true;
}

bool TEnv::IsInside(const TEnvUnit* U) const { return 0 < U->X && U->X < Size && 0 < U->Y && U->Y < Size; }

bool TEnv::Exists(const TUnitRef& P) const {
  if (P.IsNil()) return false;
  if (Index.IsActive()) return Index.HasSerial(P.Serial());
  // Compare serials of live units only; the object behind P is never touched.
  for (const TEnvUnit* V : Units)
    if (V && V->Serial() == P.Serial()) return true;
  return false;
}

std::int32_t TEnv::CountOf(const TUnitClass& Class) const {
  std::int32_t n = 0;
  for (const TEnvUnit* V : Units)
    if (V && V->IsA(Class)) ++n;
  return n;
}

void TEnv::AddTrail(double Xs, double Ys, double Xe, double Ye) {
  TTrail& T = Trails[TrailPos];
  T.X1 = Xs;
  T.X2 = Xe;
  T.Y1 = Ys;
  T.Y2 = Ye;
  TrailPos = TrailPos + 1;
  if (TrailPos > TrailCount - 1) TrailPos = 0;
}
