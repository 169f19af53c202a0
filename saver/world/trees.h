// Static plants: the fir trees the animals steer around.
#pragma once

#include "units.h"

class TPlant : public TEnvUnit {
public:
  static const TUnitClass ClassInfo;
  explicit TPlant(TEnv* W);
};

class TTree : public TPlant {
public:
  static const TUnitClass ClassInfo;
  explicit TTree(TEnv* W);
};
