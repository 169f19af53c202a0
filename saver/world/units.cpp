#include "units.h"

#include <cmath>

#include "env.h"
#include "seams.h"

const TUnitClass TEnvUnit::ClassInfo{"TEnvUnit", nullptr};
const TUnitClass TAnimal::ClassInfo{"TAnimal", &TEnvUnit::ClassInfo};

namespace {
// Serial numbers are never reused, so a stale reference never matches a newer unit.
std::uint64_t NextSerial = 0;
}  // namespace

TEnvUnit::TEnvUnit(TEnv* W) : Env(W), UnitClass(&ClassInfo), SerialNo(++NextSerial) {
  Heading = Random() * 2 * M_PI;
  Radius = Random() + 1;
  MaxSpeed = 20;
  VelX = 0;
  VelY = 0;
  // Random free place with the whole disc inside the field; X before Y.
  do {
    X = Radius + Random() * (Env->Size - 2 * Radius);
    Y = Radius + Random() * (Env->Size - 2 * Radius);
  } while (!Env->IsPlaceFree(this, X, Y));
  TurnRate = 5;
  ViewRange = 30;
  StopMode = std::make_unique<TStopMode>(this);
  Mode = StopMode.get();
}

TEnvUnit::~TEnvUnit() = default;

void TEnvUnit::MoveTo(double NewX, double NewY) {
  if (Env->IsPlaceFree(this, NewX, NewY)) {
    X = NewX;
    Y = NewY;
  }
}

void TEnvUnit::TurnTo(double Angle, double dt) {
  if (dt == 0) return;
  if (std::fabs(Heading - Angle) / dt > TurnRate) {
    if (Heading <= Angle)
      Heading = Heading + TurnRate * dt;
    else
      Heading = Heading - TurnRate * dt;
  } else {
    Heading = Angle;
  }
}

// The one-argument arctangent on purpose: with dx = 0 the quotient is an
// infinity and the angle ±pi/2; the result lies in [-pi/2, 3pi/2), not the
// two-argument range, which matters because headings are never wrapped.
void TEnvUnit::TargetAngle(const TEnvUnit* O, double Extra, double dt) {
  if (O == this) return;
  double dx = O->X - X;
  double dy = O->Y - Y;
  double Angle = std::atan(dy / dx);
  if (dx < 0) Angle = Angle + M_PI;
  TurnTo(Angle + Extra, dt);
}

void TEnvUnit::Seek(const TEnvUnit* O, double dt) { TargetAngle(O, 0, dt); }

void TEnvUnit::Flee(const TEnvUnit* O, double dt) { TargetAngle(O, M_PI, dt); }

void TEnvUnit::Move(double dt, double Speed, double Turn) {
  // Free turn.
  Heading = Heading + Turn * dt;

  // Look-ahead: the nearest unit (by gap) ahead of us within the clearance corridor.
  TUnits Near = Env->UnitsInRange(this, ViewRange);
  const TEnvUnit* Best = nullptr;
  double BestGap = Env->Size * Env->Size;
  for (const TEnvUnit* V : Near) {
    if (V == this || Mode->Goal.Is(V)) continue;
    double dx = V->X - X, dy = V->Y - Y;
    double A = std::cos(Heading) * dx + std::sin(Heading) * dy;
    if (A < 0) continue;
    double S = std::sin(Heading) * dx - std::cos(Heading) * dy;
    double R = 1.5 * V->Radius + Radius;
    if (!(R > std::fabs(S))) continue;
    double g = SqrGap(V);
    if (g < BestGap) {
      Best = V;
      BestGap = g;
    }
  }

  if (Best) {
    double dx = Best->X - X, dy = Best->Y - Y;
    double A = std::cos(Heading) * dx + std::sin(Heading) * dy;
    double S = std::sin(Heading) * dx - std::cos(Heading) * dy;
    double R = 1.5 * Best->Radius + Radius;
    double D2 = S * S + A * A;
    double D = std::sqrt(D2);
    if (D2 < R * R) {
      // Close range: dodge at two and a half times the turn rate.
      if (S > 0)
        Heading = Heading + 2.5 * TurnRate * dt;
      else
        Heading = Heading - 2.5 * TurnRate * dt;
    } else {
      // Steer along the tangent of the clearance circle.
      double t = std::asin(R / D);
      double a = std::atan(S / A);
      double P, Q;
      if (S > 0) {
        P = a - t;
        Q = -t - a;
      } else {
        P = t - a;
        Q = a + t;
      }
      double Target = std::fabs(P) < std::fabs(Q) ? Heading + P : Heading - Q;
      TurnTo(Target, 2 * dt);
    }
  }

  // Soft walls, on the centre's position before the move.
  if (X < 0) VelX = VelX + 2 * dt;
  if (X > Env->Size) VelX = VelX - 2 * dt;
  if (Y < 0) VelY = VelY + 2 * dt;
  if (Y > Env->Size) VelY = VelY - 2 * dt;

  MaxSpeed = Speed / 3;

  // Propulsion into the carried velocity.
  VelX = VelX + std::cos(Heading) * Speed * dt / 5;
  VelY = VelY + std::sin(Heading) * Speed * dt / 5;

  // Limit.
  if (std::fabs(VelX) > MaxSpeed) VelX = VelX > 0 ? MaxSpeed : -MaxSpeed;
  if (std::fabs(VelY) > MaxSpeed) VelY = VelY > 0 ? MaxSpeed : -MaxSpeed;

  // Friction; a component may cross zero, and an exact 0 becomes +dt.
  if (VelX > 0)
    VelX = VelX - dt;
  else
    VelX = VelX + dt;
  if (VelY > 0)
    VelY = VelY - dt;
  else
    VelY = VelY + dt;

  double W = Speed - std::sqrt(VelX * VelX + VelY * VelY);
  double NewX = X + (std::cos(Heading) * W + VelX) * dt;
  double NewY = Y + (std::sin(Heading) * W + VelY) * dt;
  MoveTo(NewX, NewY);
}

void TEnvUnit::Live(double dt) {
  double OldX = X, OldY = Y;
  Mode->Act(dt);
  if (Mode != StopMode.get()) Env->AddTrail(OldX, OldY, X, Y);
}

TAnimal::TAnimal(TEnv* W) : TEnvUnit(W) {
  UnitClass = &ClassInfo;
  Radius = Random() + 1;
}
