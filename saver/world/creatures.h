// Predators and herbivores: the two creatures of the ecosystem.
#pragma once

#include <memory>

#include "modes.h"
#include "units.h"

class TPredator : public TAnimal {
public:
  static const TUnitClass ClassInfo;
  explicit TPredator(TEnv* W);
  void Live(double dt) override;
  TEnvUnit* FindPrey() const;

  double RestPeriod = 0;
  double RestTimer = 0;  // negative means hungry
  // Owned here; Mode points at it while hunting.
  std::unique_ptr<THuntingMode> Hunt;
};

class THerbivore : public TAnimal {
public:
  static const TUnitClass ClassInfo;
  explicit THerbivore(TEnv* W);
  void Live(double dt) override;

  // Fleeing starts at this distance and ends beyond about 1.41 times it.
  double AlarmRange = 0;
  std::unique_ptr<TFindMode> Graze;
  std::unique_ptr<TEscapeMode> Escape;
  // Counts down only while grazing; breeding is tried each time it reaches zero.
  double BreedTimer = 0;
};
