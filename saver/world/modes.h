// The active behaviour modes: hunting, escaping and wandering.
#pragma once

#include <cstdint>

#include "units.h"

// Stalk, then run down, the nearest unit of the prey's class.
class THuntingMode : public TMoveMode {
public:
  THuntingMode(TEnvUnit* AOwner, double ARunSpeed, double AStalkSpeed, double AStrikeRange);
  void Act(double dt) override;
  void SetPrey(TEnvUnit* U);
  bool IsOver();  // also performs the kill

  double RunSpeed;
  double StalkSpeed;
  double StrikeRange;
  TUnitRef Prey;  // always equal to Goal
  bool Sprinting = false;
  double StepLength = 0.1;
  bool Caught = false;
};

// Flee from a threat in a zig-zag of short legs.
class TEscapeMode : public TMoveMode {
public:
  TEscapeMode(TEnvUnit* AOwner, double ASpeed, double AMinLegTime, double AMaxLegTime, double ASwerveAngle);
  void Act(double dt) override;
  void SetThreat(TEnvUnit* U);

  TUnitRef Threat;
  double Speed;
  double MinLegTime;
  double MaxLegTime;
  double LegTimer = 0;
  std::int32_t LegsLeft = 0;
  double LegHeading = 0;
  double SwerveAngle;
};

// Wander: random walks and pauses with a slowly changing random turn.
class TFindMode : public TMoveMode {
public:
  TFindMode(TEnvUnit* AOwner, double AMinWalkSpeed, double AMaxWalkSpeed, double AMaxPause, double AMaxWalk);
  void Act(double dt) override;

  double Speed = 0;  // exactly 0.0 while pausing
  double MinWalkSpeed;
  double MaxWalkSpeed;
  double MaxPause;
  double MaxWalk;
  double WalkTimer = 0;
  double PauseTimer = 0;
  double TurnTimer = 0;
  double Turn = 0;
};
