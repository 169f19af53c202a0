// The simulation world: the field, its units, the trail ring, the snowfall
// and the clock that turns elapsed time into steps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "seams.h"
#include "snow.h"
#include "unit_index.h"
#include "units.h"

struct TTrail {
  double X1 = 0;
  double X2 = 0;
  double Y1 = 0;
  double Y2 = 0;
};

class TEnv {
public:
  static constexpr int TrailCount = 10001;
  static constexpr int SnowCount = 100001;
  // The longest step, in seconds. Any longer time between two steps (the
  // view paused or covered, the machine asleep, a clock set back or forward)
  // is stepped as this much, so the world resumes where it stood. A quarter
  // second is a 4 fps frame: a slow machine's frames down to that rate are
  // stepped in full, 60 Hz frames are 1/60 s. A step this long moves an
  // animal some 12 units and widens the next catch distance to 25 units
  // (about two catches in the step after it); a one-minute step threw
  // animals kilometres out of the field and grounded every snowflake at once.
  static constexpr double MaxStep = 0.25;

  // AFlakes is a seam for tests of the units alone; the saver always has SnowCount.
  TEnv(double ASize, TClock& AClock, int AFlakes = SnowCount);
  ~TEnv();
  TEnv(const TEnv&) = delete;
  TEnv& operator=(const TEnv&) = delete;

  double Step();
  void AddUnit(TEnvUnit* U);  // the world takes ownership
  void KillUnit(TEnvUnit* U);
  void Compact();
  TUnits UnitsInRange(const TEnvUnit* U, double Range) const;
  TEnvUnit* NearestOfClass(const TEnvUnit* U, const TUnitClass& Class) const;
  bool IsPlaceFree(const TEnvUnit* U, double X, double Y) const;
  bool IsInside(const TEnvUnit* U) const;
  static double SqrDist(double Xa, double Ya, double Xb, double Yb) {
    return (Xa - Xb) * (Xa - Xb) + (Ya - Yb) * (Ya - Yb);
  }
  bool Exists(const TUnitRef& P) const;
  std::int32_t CountOf(const TUnitClass& Class) const;
  void AddTrail(double Xs, double Ys, double Xe, double Ye);

  double LastTime;
  TUnits Units;
  double Size;
  std::array<TTrail, TrailCount> Trails{};
  std::vector<TSnowflake> Snow;  // contiguous: their update is the hot loop
  std::int32_t TrailPos = 0;

private:
  TClock& Clock;
  TUnitIndex Index;  // answers the scans while the units of a step live
};
