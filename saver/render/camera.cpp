/*
 * Moves the chase camera each frame and picks the unit it follows. MoveCamera turns the target's
 * position into goal velocities for the eye and the look-at point, limits each change with
 * Approach, and then moves both points by Dt. When Target no longer exists, MoveCamera calls
 * FollowNext for a predator first.
 */
#include "camera.h"

#include <cmath>

#include "creatures.h"
#include "seams.h"

double Approach(double Dt, double Offset, double Current, double MaxAccel, double Gain) {
  const double goal = Gain * Offset / 3;
  const double limit = MaxAccel * Dt;
  // The goal is reached at once when the limit covers the gap. Example: Dt 0.1, Offset 30, Current
  // 0, MaxAccel 100, Gain 1 gives goal 10 and limit 10, so the result is 10.
  if (limit >= std::fabs(goal - Current)) return goal;
  return goal - Current > 0 ? Current + limit : Current - limit;
}

void TCamera::MoveCamera(const TEnv& Env, double Dt) {
  if (!Env.Exists(Target)) FollowNext(Env, TPredator::ClassInfo);
  if (!Env.Exists(Target)) {
    // No predator at all: hold the camera still until one exists.
    EyeVelX = EyeVelY = EyeVelZ = 0;
    LookVelX = LookVelY = LookVelZ = 0;
    UpX = EyeX;
    UpY = EyeY;
    return;
  }
  const TEnvUnit* t = Target.Get();
  const double a = t->Heading + OrbitAngle;
  EyeVelX = Approach(Dt, t->X + OrbitDist * std::cos(a) - EyeX, EyeVelX, MaxAccel, 1);
  EyeVelY = Approach(Dt, t->Y + OrbitDist * std::sin(a) - EyeY, EyeVelY, MaxAccel, 1);
  const double s = std::sqrt(EyeVelX * EyeVelX + EyeVelY * EyeVelY);
  // The eye climbs with its ground speed: 20 units plus a tenth of that speed.
  EyeVelZ = Approach(Dt, s / 10 + 20 - EyeZ, EyeVelZ, MaxAccel, 1);
  // A sevenfold gain and acceleration let the look-at point settle faster than the eye.
  LookVelX = Approach(Dt, t->X - LookX, LookVelX, 7 * MaxAccel, 7);
  LookVelY = Approach(Dt, t->Y - LookY, LookVelY, 7 * MaxAccel, 7);
  LookVelZ = Approach(Dt, 15 - LookZ, LookVelZ, 7 * MaxAccel, 7);
  EyeX += EyeVelX * Dt;
  EyeY += EyeVelY * Dt;
  EyeZ += EyeVelZ * Dt;
  LookX += LookVelX * Dt;
  LookY += LookVelY * Dt;
  LookZ += LookVelZ * Dt;
  // Keeps the up point directly above the eye on the ground.
  UpX = EyeX;
  UpY = EyeY;
}

void TCamera::FollowNext(const TEnv& Env, const TUnitClass& AClass) {
  const TUnits& units = Env.Units;
  auto isOfClass = [&](const TEnvUnit* u) { return u && u->IsA(AClass); };
  TEnvUnit* choice = nullptr;
  std::size_t from = 0;
  if (Env.Exists(Target)) {
    for (std::size_t k = 0; k < units.size(); ++k)
      if (Target.Is(units[k])) {
        from = k + 1;
        break;
      }
    // The search starts just past Target's slot, or at slot 0 when Target is in no slot.
    for (std::size_t i = from; i < units.size() && !choice; ++i)
      if (isOfClass(units[i])) choice = units[i];
  }
  // This wraps around, so a sole unit of the class, the current target included, is picked again.
  for (std::size_t i = 0; i < units.size() && !choice; ++i)
    if (isOfClass(units[i])) choice = units[i];
  // Nothing of the class left: keep the current target (it may be gone; the
  // camera then holds still) and draw no angle.
  if (!choice) return;
  Target = choice;
  OrbitAngle = M_PI / 2 + Random() * M_PI;
}
