// The chase camera: an eye and a look-at point that fly after a target unit.
// Plain state and arithmetic, no GL: the renderer draws a view through a
// camera, and the main window keeps one camera per view.
#pragma once

#include "env.h"

// New value of one velocity component that seeks Gain / 3 times Offset,
// changing by at most MaxAccel * Dt.
double Approach(double Dt, double Offset, double Current, double MaxAccel, double Gain);

class TCamera {
public:
  // At rest at its initial place: eye at (Size / 3, Size / 3, 80), looking
  // at (Size / 2, Size / 2, 10).
  explicit TCamera(const TEnv& Env)
      : EyeX(Env.Size / 3), EyeY(Env.Size / 3), LookX(Env.Size / 2), LookY(Env.Size / 2) {}

  // Advance by Dt seconds after Target (the first predator when it is gone).
  void MoveCamera(const TEnv& Env, double Dt);
  // The next unit of the class after Target in slot order (wrapping
  // around), with a new random orbit angle.
  void FollowNext(const TEnv& Env, const TUnitClass& AClass);

  double MaxAccel = 100;
  double EyeX, EyeY, EyeZ = 80;
  double LookX, LookY, LookZ = 10;
  double UpX = 0, UpY = 0;
  double EyeVelX = 0, EyeVelY = 0, EyeVelZ = 0;
  double LookVelX = 0, LookVelY = 0, LookVelZ = 0;
  TUnitRef Target;
  double OrbitAngle = 0;
  double OrbitDist = 0;

  // The chase's start: from straight behind the target, 60 units off.
  static constexpr double BehindAngle = 3.14159265358979323846;
  static constexpr double ChaseDist = 60;
  void ChaseFromBehind() {
    OrbitAngle = BehindAngle;
    OrbitDist = ChaseDist;
  }
};
