/*
 * Drives the two animals one step at a time: each Live picks a mode from what the world holds,
 * runs the base step, then grows, starves or breeds the unit. Children are handed to Env->AddUnit
 * and the dead to Env->KillUnit.
 */
#include "creatures.h"

#include <cmath>

#include "env.h"
#include "seams.h"

const TUnitClass TPredator::ClassInfo{"TPredator", &TAnimal::ClassInfo};
const TUnitClass THerbivore::ClassInfo{"THerbivore", &TAnimal::ClassInfo};

// Predator -----------------------------------------------------------------

TPredator::TPredator(TEnv* W) : TAnimal(W) {
  UnitClass = &ClassInfo;
  TurnRate = 2.5;
  Hunt = std::make_unique<THuntingMode>(this, 30 + 20 * Random(), 15.0, 100.0);
  RestPeriod = 5 + 5 * Random();
  // A random phase within the rest period keeps predators made together from all turning hungry in
  // the same step.
  RestTimer = Random() * RestPeriod;
}

TEnvUnit* TPredator::FindPrey() const { return Env->NearestOfClass(this, THerbivore::ClassInfo); }

void TPredator::Live(double dt) {
  RestTimer -= dt;
  if (Mode == StopMode.get()) {
    if (RestTimer < 0) {
      if (TEnvUnit* p = FindPrey()) {
        Hunt->SetPrey(p);
        Mode = Hunt.get();
      }
    }
  } else if (Hunt->IsOver()) {
    Mode = StopMode.get();
    if (Hunt->Caught) {
      RestTimer = RestPeriod;
      Radius += 0.2;
    }
  }

  TEnvUnit::Live(dt);

  // Only a hungry predator shrinks: from 1.0, a newborn's size, it reaches the 0.8 starvation
  // limit after about 28.6 seconds without a catch.
  if (RestTimer < 0) Radius -= 0.007 * dt;

  if (Radius < 0.8) {
    // Starved: the world releases this unit at once; touch nothing after.
    Env->KillUnit(this);
    return;
  }

  // Each catch adds 0.2, so a predator at 2.0 needs three more catches (2.6) to split, less
  // whatever it shrank while hungry.
  if (Radius > 2.5) {
    Radius = 2.0;
    auto* Child = new TPredator(Env);
    Child->X = X + Radius + Random();
    Child->Y = Y + Radius + Random();
    Child->Radius = 1.0;
    Env->AddUnit(Child);
  }
}

// Herbivore ----------------------------------------------------------------

THerbivore::THerbivore(TEnv* W) : TAnimal(W) {
  UnitClass = &ClassInfo;
  TurnRate = 5.0;
  BreedTimer = 40 * Random();
  AlarmRange = 80 + 10 * Random();
  Graze = std::make_unique<TFindMode>(this, 0.5, 2.0, 10.0, 20.0);
  Mode = Graze.get();
  Escape = std::make_unique<TEscapeMode>(this, 30 + 20 * Random(), 0.5, 1.0, M_PI / 2);
}

void THerbivore::Live(double dt) {
  TEnvUnit* t = Env->NearestOfClass(this, TPredator::ClassInfo);
  if (!t) {
    Mode = Graze.get();
  } else {
    Escape->SetThreat(t);
    double g = SqrGap(t);
    // Flight starts at AlarmRange² and ends only beyond twice that.
    if (Mode == Escape.get()) {
      // With AlarmRange 80, flight starts within 80 and grazing resumes only beyond about 113, so
      // the mode does not flicker at the edge.
      if (g > 2 * AlarmRange * AlarmRange) Mode = Graze.get();
    } else if (g <= AlarmRange * AlarmRange) {
      Mode = Escape.get();
    }
  }

  if (Radius < 2.0) Radius += 0.008 * dt;

  if (Mode == Graze.get()) {
    BreedTimer -= dt;
    if (BreedTimer <= 0) {
      BreedTimer = 55 + 20 * Random();
      if (Radius > 1.8 && Env->CountOf(THerbivore::ClassInfo) < 100) {
        // A discarded child has still taken its constructor's random draws.
        auto* Child = new THerbivore(Env);
        Child->X = X + Radius + Random();
        Child->Y = Y + Radius + Random();
        if (Env->IsPlaceFree(Child, Child->X, Child->Y) && Env->IsInside(Child)) {
          Child->Radius = 0.5;
          Env->AddUnit(Child);
        } else {
          delete Child;
        }
      }
    }
  }

  TEnvUnit::Live(dt);
}
