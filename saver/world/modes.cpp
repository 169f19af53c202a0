/*
 * Implements the three movement modes that an animal's Live switches between and then runs by Act.
 * Hunting stalks, sprints once within strike range and ends in IsOver; escape alternates swerving
 * legs with legs straight away from the threat; wandering alternates random walks and pauses.
 */
#include "modes.h"

#include "env.h"
#include "seams.h"

// Hunting ------------------------------------------------------------------

THuntingMode::THuntingMode(TEnvUnit* AOwner, double ARunSpeed, double AStalkSpeed, double AStrikeRange)
    : TMoveMode(AOwner), RunSpeed(ARunSpeed), StalkSpeed(AStalkSpeed), StrikeRange(AStrikeRange) {}

void THuntingMode::SetPrey(TEnvUnit* U) {
  Prey = U;
  Goal = U;
  // A new hunt starts stalking with no catch recorded; the predator reads Caught right after
  // IsOver.
  Sprinting = false;
  Caught = false;
}

bool THuntingMode::IsOver() {
  TEnv* Env = Owner->Env;
  // Exists compares serials, so a prey deleted by another predator is detected before Get is used.
  if (!Env->Exists(Prey)) return true;
  double g = Owner->SqrGap(Prey.Get());
  // The catch distance is twice the ground covered in the previous step.
  if ((2 * StepLength) * (2 * StepLength) > g) {
    Env->KillUnit(Prey.Get());
    Caught = true;
    return true;
  }
  if (Sprinting) return StrikeRange * StrikeRange < g;
  return false;
}

void THuntingMode::Act(double dt) {
  TEnv* Env = Owner->Env;
  if (!Env->Exists(Prey)) return;
  // Retarget to the nearest unit of the prey's class.
  TUnitRef n = Env->NearestOfClass(Owner, Prey.Get()->ClassType());
  // Switching prey keeps Sprinting, so a sprint goes on against a nearer target.
  if (n != Prey) {
    Prey = n;
    Goal = n;
  }
  if (!Env->Exists(Prey)) return;
  TEnvUnit* P = Prey.Get();
  Owner->Seek(P, dt);
  if (!Sprinting && StrikeRange * StrikeRange >= Owner->SqrGap(P)) Sprinting = true;
  double s = Sprinting ? RunSpeed : StalkSpeed;
  StepLength = s * dt;
  Owner->Move(dt, s, 0);
}

// Escape -------------------------------------------------------------------

TEscapeMode::TEscapeMode(TEnvUnit* AOwner, double ASpeed, double AMinLegTime, double AMaxLegTime,
                         double ASwerveAngle)
    : TMoveMode(AOwner), Speed(ASpeed), MinLegTime(AMinLegTime), MaxLegTime(AMaxLegTime), SwerveAngle(ASwerveAngle) {}

void TEscapeMode::SetThreat(TEnvUnit* U) {
  if (Threat.Is(U)) return;
  Threat = U;
  // With LegTimer at zero the next Act starts a leg at once and drops LegsLeft to 0, so the first
  // leg against a new threat runs straight away from it; after each such leg 1 or 2 swerving legs
  // follow.
  LegsLeft = 1;
  LegTimer = 0.0;
}

void TEscapeMode::Act(double dt) {
  LegTimer -= dt;
  if (LegTimer <= 0) {
    LegTimer = MinLegTime + Random() * (MaxLegTime - MinLegTime);
    LegsLeft -= 1;
    if (LegsLeft < 0) LegsLeft = 1 + RandomInt(2);
    LegHeading = Owner->Heading;
    if (Random() < 0.5)
      LegHeading -= SwerveAngle;
    else
      LegHeading += SwerveAngle;
  }
  if (LegsLeft > 0) {
    Owner->TurnTo(LegHeading, dt);
  } else if (Owner->Env->Exists(Threat)) {
    // The owner refreshes the threat every step before acting, so it is
    // normally live; a gone threat just means no turn this leg.
    Owner->Flee(Threat.Get(), dt);
  }
  Owner->Move(dt, Speed, 0);
}

// Wandering ----------------------------------------------------------------

TFindMode::TFindMode(TEnvUnit* AOwner, double AMinWalkSpeed, double AMaxWalkSpeed, double AMaxPause, double AMaxWalk)
    : TMoveMode(AOwner), MinWalkSpeed(AMinWalkSpeed), MaxWalkSpeed(AMaxWalkSpeed), MaxPause(AMaxPause), MaxWalk(AMaxWalk) {
  WalkTimer = Random() * MaxWalk;
  PauseTimer = Random() * MaxPause;
  TurnTimer = Random() * (MaxWalk + MaxPause) / 2;
  // Starts walking with probability MaxWalk/(MaxWalk+MaxPause), two thirds for a herbivore's 20
  // and 10.
  if (Random() <= MaxWalk / (MaxWalk + MaxPause))
    Speed = MinWalkSpeed + Random() * (MaxWalkSpeed - MinWalkSpeed);
  else
    Speed = 0.0;
  Turn = Random() / 3;
}

void TFindMode::Act(double dt) {
  if (Speed == 0.0) {
    PauseTimer -= dt;
    if (PauseTimer <= 0) {
      PauseTimer = Random() * MaxPause;
      Speed = MinWalkSpeed + Random() * (MaxWalkSpeed - MinWalkSpeed);
    }
  } else {
    WalkTimer -= dt;
    if (WalkTimer <= 0) {
      WalkTimer = Random() * MaxWalk;
      Speed = 0.0;
    }
  }
  TurnTimer -= dt;
  if (TurnTimer <= 0) {
    TurnTimer = Random() * (MaxWalk + MaxPause) / 2;
    Turn = (2 * Random() - 1) / 3;
  }
  Owner->Move(dt, Speed, Turn);
}
